// Device calls of the device-information pages.  The pages call the library
// directly (nothing is logged or counted), but each call holds a lease on the
// page's handle, so that the handle owner never releases a handle while a
// page is using it and a released handle is never passed on again.
#pragma once

#include "DeviceHandles.h"
#include "ZavixDefs.h"

#include <utility>

namespace pages {

// fn(handle, args...) with the record's handle leased for the length of the
// call.
template <class Fn, class... Args>
int Call(const _DEVICE_INFO& info, Fn fn, Args&&... args) {
    zavix::DeviceHandles::Lease lease = zavix::DeviceHandles::Instance().Acquire(info);
    return fn(lease.Handle(), std::forward<Args>(args)...);
}

}  // namespace pages

// The wrappers of CKVLP7000S_BaseClass: every device call of a panel goes
// through here, is logged under the log mask and counted for the automatic
// reconnection.
#include "DeviceCalls.h"

#include "DeviceHandles.h"
#include "KVLP7000S_BaseClass.h"

#include <atomic>
#include <cstring>

namespace zavix {

namespace {

// One row for each entry of ZAVIX_DEVICE_CALLS, in the list's order: the wrapper name and exp as
// strings, the guard and op.
const DeviceCallInfo kCalls[] = {
#define ZAVIX_CALL_ROW(name, exp, guard, op, params, args) {#name, #exp, CallGuard::guard, op},
    ZAVIX_DEVICE_CALLS(ZAVIX_CALL_ROW)
#undef ZAVIX_CALL_ROW
};

const DeviceApi kLibraryApi{};
// Points at kLibraryApi until Install changes it. Readers load it atomically, so a swap from
// another thread never yields a torn pointer.
std::atomic<const DeviceApi*> g_api{&kLibraryApi};

}  // namespace

const DeviceCallInfo* DeviceCallTable(std::size_t* count) {
    if (count)
        *count = sizeof kCalls / sizeof kCalls[0];
    return kCalls;
}

const DeviceCallInfo* FindDeviceCall(const char* wrapper) {
    if (!wrapper)
        return nullptr;
    for (const DeviceCallInfo& c : kCalls)
        if (std::strcmp(c.wrapper, wrapper) == 0)
            return &c;
    return nullptr;
}

const DeviceApi& DeviceApi::Current() {
    // The acquire load pairs with the release store in Install and Reset, so a thread that sees an
    // installed table also sees the writes made to it before Install.
    return *g_api.load(std::memory_order_acquire);
}

void DeviceApi::Install(const DeviceApi* api) {
    // Null restores kLibraryApi, so Current never dereferences null.
    g_api.store(api ? api : &kLibraryApi, std::memory_order_release);
}

void DeviceApi::Reset() {
    g_api.store(&kLibraryApi, std::memory_order_release);
}

}  // namespace zavix

template <typename Fn, typename... Args>
int CKVLP7000S_BaseClass::CallDevice(zavix::CallGuard guard, const char* operation, Fn fn, Args... args) {
    using zavix::CallGuard;
    // A reconnection in progress, a guard that excludes the model, or a missing handle under
    // NeedDevice all return 0. The device is never reached and nothing is logged.
    if (m_bReconnecting)
        return 0;
    if (guard == CallGuard::Not7157S && m_strModel == QLatin1String("KVL-P7157S"))
        return 0;
    if (guard == CallGuard::Only7166Or7157 && m_strModel != QLatin1String("KVL-P7166S") &&
        m_strModel != QLatin1String("KVL-P7157S"))
        return 0;
    int result = 0;
    {
        // The handle stays valid for the length of the call: a reconnection
        // releases it only after this lease is dropped.
        zavix::DeviceHandles::Lease lease = zavix::DeviceHandles::Instance().Acquire(m_DeviceInfo);
        if (guard == CallGuard::NeedDevice && lease.Handle() == KVL_NO_DEVICE)
            return 0;
        result = fn(lease.Handle(), args...);
    }
    // Logging happens after the lease's block ends, so the handle is released before the log is
    // written. Every call that reached the device is logged with its result.
    LogOperation(QString::fromUtf8(operation), result);
    return result;
}

#define ZAVIX_EXPAND(...) __VA_ARGS__
// Each wrapper reads DeviceApi::Current() at every call, so a table installed later takes effect
// on the next call. ZAVIX_EXPAND strips the parentheses from the argument list.
#define ZAVIX_WRAPPER_DEF(name, exp, guard, op, params, args)                                          \
    int CKVLP7000S_BaseClass::name params {                                                            \
        return CallDevice(zavix::CallGuard::guard, op, zavix::DeviceApi::Current().name, ZAVIX_EXPAND args); \
    }
ZAVIX_DEVICE_CALLS(ZAVIX_WRAPPER_DEF)
#undef ZAVIX_WRAPPER_DEF
#undef ZAVIX_EXPAND

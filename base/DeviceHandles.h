// The single owner of device-handle replacement and release.
//
// Every copy of a module's _DEVICE_INFO (the device-list entry, its panels,
// the pages in the page list) holds the module's handle.  The device list,
// its locks and the page list are the program's, reached through the panel
// host (PanelHost.h).  A handle
// is replaced in all copies at once, and released exactly once, after no
// device call on it is still running in another thread:
//  - a wrapper holds a Lease on its panel's handle for the length of the
//    library call (never across a log row or a window message);
//  - HandOut writes a new handle into every copy of a module;
//  - Retire waits until no lease on the handle is held, then releases it,
//    once; a released handle that a copy still holds is never passed to the
//    library again (the lease gives -1 instead).
//
// Locks, in this order: the reconnection's attempt lock (the device-list lock,
// then the host's attempt mutex), then this object's own small lock.  The
// device-list lock guards the device list, the entries' panel slots and the
// page list; nobody holds it while waiting for a thread.  On
// the user-interface thread every wait here goes on running the calls that
// other threads send to windows.
#pragma once

#include "ZavixDefs.h"

#include <QString>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

class CKVLP7000S_BaseClass;

namespace zavix {

class DeviceHandles {
public:
    static DeviceHandles& Instance();

    // The library's connect and release; tests may install others.
    struct Lifecycle {
        hDevice (*create)(const char* host, int port, int sendTimeoutMs, int recvTimeoutMs) = nullptr;
        int (*release)(hDevice h) = nullptr;
    };
    // Empty members (or no argument) fall back to the library's functions.
    void SetLifecycle(const Lifecycle& lc);
    void ResetLifecycle() { SetLifecycle(Lifecycle{}); }

    // Connects (KVLP7000S_CreateDevice) and registers the new handle.
    hDevice Create(const char* ip, int port, int sendTimeoutMs, int recvTimeoutMs);
    // Registers a handle that was created elsewhere (KVL_NO_DEVICE ignored).
    void Adopt(hDevice h);
    // True when the handle was registered and not released since.
    bool IsLive(hDevice h) const;
    // True when this owner released the handle (and it was not handed out
    // again by the library since).
    bool IsReleased(hDevice h) const;

    // A device call in flight on a handle.  Handle() is what the library call
    // gets: the record's handle, or -1 when that handle was released already.
    class Lease {
    public:
        Lease() = default;
        Lease(Lease&& o) noexcept : m_owner(o.m_owner), m_h(o.m_h) { o.m_owner = nullptr; }
        Lease& operator=(Lease&&) = delete;
        ~Lease() { Drop(); }
        hDevice Handle() const { return m_h; }
        void Drop();

    private:
        friend class DeviceHandles;
        Lease(DeviceHandles* owner, hDevice h) : m_owner(owner), m_h(h) {}
        DeviceHandles* m_owner = nullptr;
        hDevice m_h = KVL_NO_DEVICE;
    };
    // Reads the record's handle and counts a call in flight on it.
    Lease Acquire(const _DEVICE_INFO& info);
    // Calls on a handle in flight now (tests).
    int InFlight(hDevice h) const;

    // Releases the handle once: waits until no lease on it is held, then
    // calls the library's release.  False (and nothing done) for -1 and for
    // a handle this owner released already.  The caller has taken the handle
    // out of every copy first (HandOut or TakeAway).
    bool Retire(hDevice h);
    // Releases counted since start (tests).
    int ReleaseCount() const;

    // Writes a handle into one record (under this owner's lock).
    void Store(_DEVICE_INFO& info, hDevice h);
    // A whole-record copy that never sees a half-written handle.
    _DEVICE_INFO Copy(const _DEVICE_INFO& info) const;

    // Gives newH to every copy of the module with this IP text: the first
    // device-list entry whose szIP equals it (its record, main panel and
    // function panels), every page of the page list with that IP,
    // and `caller` when given.  When `expected` is given (not nullptr) the
    // hand-out happens only when the present handle (the caller's, else the
    // entry's) still equals *expected, i.e. nobody replaced or took it
    // meanwhile; returns false otherwise and writes nothing.  *entryGot tells
    // whether a device-list entry received the handle.  Takes the device-list
    // lock.
    bool HandOut(const QString& ip, hDevice newH, const hDevice* expected = nullptr,
                 CKVLP7000S_BaseClass* caller = nullptr, bool* entryGot = nullptr);

    // Releases a handle that a reconnection handed to no device-list entry
    // (its module had left the list), unless an entry holds it now.  For the
    // panel that made the connection, when it goes.
    bool RetireUnlisted(hDevice h);

    // Takes the handle away from every copy of the entry's module (writes -1)
    // and returns the handle the entry held.  Takes the device-list lock.
    hDevice TakeAway(_DIALOG_ITEM* item);

private:
    DeviceHandles() = default;
    void Unlease(hDevice h);

    mutable std::mutex m_mx;
    std::condition_variable m_cv;
    std::unordered_map<hDevice, int> m_inflight;
    std::unordered_set<hDevice> m_live;
    std::unordered_set<hDevice> m_released;
    int m_releaseCount = 0;
    Lifecycle m_lc;
};

// Holds the device-list lock and then the attempt mutex of the panel host
// (the attempt lock of a reconnection) for its scope.  On the user-interface
// thread the wait goes on running sent calls.
class AttemptLock {
public:
    AttemptLock();
    ~AttemptLock();
    AttemptLock(const AttemptLock&) = delete;
    AttemptLock& operator=(const AttemptLock&) = delete;

private:
    std::recursive_mutex& m_list;
    std::recursive_mutex& m_attempt;
};

// Holds the device-list lock for its scope (the device list, the panel slots
// and the page list); on the user-interface thread the wait runs sent calls.
class DeviceStateLock {
public:
    DeviceStateLock();
    ~DeviceStateLock();
    DeviceStateLock(const DeviceStateLock&) = delete;
    DeviceStateLock& operator=(const DeviceStateLock&) = delete;

private:
    std::recursive_mutex& m_list;
};

// ---- Device-list entries --------------------------------------------------

// An entry without panels (a new entry starts so).
void ClearEntryPanels(_DIALOG_ITEM* item);
// Writes a handle into the entry's record, its main panel and its function
// panels, under the device-list lock.
void StoreEntryHandle(_DIALOG_ITEM* item, hDevice h);
// Asks every panel of the entry to stop its threads, without waiting; each
// thread's pause ends at once.
void StopEntryPanels(_DIALOG_ITEM* item);
// One wait, for all of them together, until every thread of these entries'
// panels has ended (after StopEntryPanels).  On the user-interface thread it
// runs the calls those threads send meanwhile.
void WaitEntryPanelsStopped(const std::list<_DIALOG_ITEM*>& items);
// Destroys the entry's panels, function panels first: each slot is emptied
// under the device-list lock before its panel goes, so that a hand-out never
// reaches a destroyed panel.  Their threads are asked to stop and waited for
// first; they have ended when this returns.
void DestroyEntryPanels(_DIALOG_ITEM* item);

// Menu reconnection of one entry (user-interface thread): takes the old handle
// from the entry, its panels and its pages and releases it (once no call uses
// it), then connects once to the entry's szIP with the port and time-outs of
// the settings and hands the new handle to the entry, its panels and pages.
// Returns the new handle, or KVL_NO_DEVICE when the connection failed (the
// entry and its panels then hold -1).  Message box and enabling or disabling
// the main panel are the caller's.  No operation-log row.
hDevice ReconnectDeviceEntry(_DIALOG_ITEM* item);

// Releases the entry's handle when its module is closed (deleted from the
// tree, document closed): call after the entry's panels are destroyed.  The
// entry's record then holds -1.  Safe to call twice.
void ReleaseDeviceEntry(_DIALOG_ITEM* item);

// Enters a page into the host's page list under the device-list lock; the
// page's handle is refreshed from `from` (its module panel) in the same step,
// so a hand-out never misses it.  Without a page list only the handle is
// refreshed.  Every panel that builds pages enters each one, and takes it out
// before it destroys it.
void AddPanelPage(CKVLP7000S_BaseClass* page, const CKVLP7000S_BaseClass* from = nullptr);
// Removes a page from the page list under the device-list lock (before it
// is destroyed).
void RemovePanelPage(CKVLP7000S_BaseClass* page);
// True when the page is in the page list.
bool HasPanelPage(const CKVLP7000S_BaseClass* page);

}  // namespace zavix

// The handle table: maps opaque handle values to live connections.
//
// Handle values carry a fixed tag in their high bits and a counter in the
// low bits, so they are never -1, never 0, never a value handed out before,
// and a stray integer or stale copy is not mistaken for a live handle.
#include <sys/socket.h>

#include <new>
#include <unordered_map>
#include <vector>

#include "transport.h"

namespace kvl {

namespace {

constexpr uintptr_t kHandleTag = uintptr_t(0x4B564CULL) << 40;   // "KVL"
constexpr uintptr_t kCounterMask = (uintptr_t(1) << 40) - 1;

struct HandleTable {
    std::mutex mu;
    std::unordered_map<uintptr_t, std::shared_ptr<DeviceConnection>> live;
    uintptr_t issued = 0;
};

// Built once in static storage and never destroyed: exports may run from
// other static destructors or from threads still alive at exit, and then
// find an empty table.  Nothing of it stays on the heap after the unload
// step, so unloading the library leaves no memory behind.
HandleTable& Table() {
    alignas(HandleTable) static unsigned char storage[sizeof(HandleTable)];
    static HandleTable* table = new (storage) HandleTable;
    return *table;
}

void MarkReleased(DeviceConnection& conn) {
    conn.released.store(true);
    // Wakes a call that waits in another thread, whatever it waits for: a
    // renewal's connection being made, or a reply on the socket.  The
    // descriptors themselves stay open until that call lets go of them.
    {
        std::lock_guard l(conn.connectMu);
        if (conn.connectingSocket >= 0) ::shutdown(conn.connectingSocket, SHUT_RDWR);
    }
    if (conn.hSocket >= 0) ::shutdown(conn.hSocket, SHUT_RDWR);
}

}  // namespace

ConnectionPin PinConnection(hDevice h) {
    const auto key = reinterpret_cast<uintptr_t>(h);
    if (h == KVL_NO_DEVICE || (key & ~kCounterMask) != kHandleTag) return {};
    HandleTable& t = Table();
    std::lock_guard lock(t.mu);
    auto it = t.live.find(key);
    if (it == t.live.end() || it->second->released.load()) return {};
    return ConnectionPin(it->second);
}

hDevice RegisterConnection(std::shared_ptr<DeviceConnection> conn) {
    if (!conn) return KVL_NO_DEVICE;
    HandleTable& t = Table();
    std::lock_guard lock(t.mu);
    if (t.issued >= kCounterMask) return KVL_NO_DEVICE;  // exhausted: never reuse
    const uintptr_t key = kHandleTag | ++t.issued;
    t.live.emplace(key, std::move(conn));
    return reinterpret_cast<hDevice>(key);
}

bool UnregisterConnection(hDevice h) {
    const auto key = reinterpret_cast<uintptr_t>(h);
    if (h == KVL_NO_DEVICE || (key & ~kCounterMask) != kHandleTag) return false;
    std::shared_ptr<DeviceConnection> conn;
    {
        HandleTable& t = Table();
        std::lock_guard lock(t.mu);
        auto it = t.live.find(key);
        if (it == t.live.end()) return false;
        conn = std::move(it->second);
        t.live.erase(it);
    }
    MarkReleased(*conn);
    return true;  // the last pin (possibly this one) closes the socket
}

size_t LiveConnectionCount() {
    HandleTable& t = Table();
    std::lock_guard lock(t.mu);
    return t.live.size();
}

void ReleaseAllConnections() {
    std::vector<std::shared_ptr<DeviceConnection>> all;
    {
        HandleTable& t = Table();
        std::lock_guard lock(t.mu);
        for (auto& [key, conn] : t.live) all.push_back(std::move(conn));
        decltype(t.live)().swap(t.live);  // gives back the buckets too
    }
    for (auto& conn : all) MarkReleased(*conn);
}

}  // namespace kvl

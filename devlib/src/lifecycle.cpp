// Library start-up and shut-down, and the lifecycle exports: connecting to a
// module, releasing the handle, the version text and the error code.
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

#include "conventions.h"
#include "transport.h"

namespace kvl {
namespace {

// Address of a dotted IPv4 text or a host name, in network byte order; false
// when the text is neither.  A text that begins with a digit from 1 to 9 is
// taken as a dotted address only; any other text may also be a host name.
bool ResolveHost(const char* text, in_addr* out) {
    if (::inet_aton(text, out)) return true;
    if (text[0] >= '1' && text[0] <= '9') return false;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    if (::getaddrinfo(text, nullptr, &hints, &res) != 0 || !res) return false;
    bool found = false;
    for (addrinfo* ai = res; ai; ai = ai->ai_next) {
        if (ai->ai_family == AF_INET && ai->ai_addr) {
            *out = reinterpret_cast<const sockaddr_in*>(ai->ai_addr)->sin_addr;
            found = true;
            break;
        }
    }
    ::freeaddrinfo(res);
    return found;
}

constexpr int kVersionRegs = 14;  // file 0, record 0: 28 characters

}  // namespace
}  // namespace kvl

using namespace kvl;

// Load and unload steps of the shared object.  Sockets need no start-up on
// this platform and both locks are ready before any code runs; at unload
// every handle still open is released, so no descriptor outlives the library.
__attribute__((constructor)) static void KvlLibraryLoad() {
    (void)LiveConnectionCount();  // builds the handle table
}

__attribute__((destructor)) static void KvlLibraryUnload() { ReleaseAllConnections(); }

extern "C" {

static hDevice CreateDevice(const char* host, int port, int sendTimeoutMs, int recvTimeoutMs) {
    if (!host || !host[0] || port < 1 || port > 0xFFFF) return KVL_NO_DEVICE;
    in_addr ip{};
    if (!ResolveHost(host, &ip)) return KVL_NO_DEVICE;
    // The any-address would reach this host, the broadcast address nothing.
    if (ip.s_addr == htonl(INADDR_ANY) || ip.s_addr == htonl(INADDR_BROADCAST)) return KVL_NO_DEVICE;

    auto conn = std::make_shared<DeviceConnection>();
    conn->addrDevice.sin_family = AF_INET;
    conn->addrDevice.sin_port = htons(uint16_t(port));
    conn->addrDevice.sin_addr = ip;
    conn->nSendTimeout = sendTimeoutMs < 0 ? 0 : sendTimeoutMs;
    conn->nRecvTimeout = recvTimeoutMs < 0 ? 0 : recvTimeoutMs;
    conn->hSocket = OpenConnection(conn->addrDevice, conn->nRecvTimeout, &conn->blockingReceive);
    if (conn->hSocket < 0) return KVL_NO_DEVICE;

    uint8_t version[kVersionRegs * 2 + 1] = {};
    if (!MB_ReadRegFile(*conn, 0, 0, kVersionRegs, version)) return KVL_NO_DEVICE;
    std::memset(conn->szModel, 0, sizeof conn->szModel);
    std::memcpy(conn->szModel, version, 10);
    return RegisterConnection(std::move(conn));  // the socket closes with the record on failure
}

// Nothing is thrown across the library's interface: running out of memory
// on the way is a plain failure (what was made is freed on the way out).
KVL_API hDevice KVLP7000S_CreateDevice(const char* host, int port, int sendTimeoutMs, int recvTimeoutMs) {
    try {
        return CreateDevice(host, port, sendTimeoutMs, recvTimeoutMs);
    } catch (...) {
        return KVL_NO_DEVICE;
    }
}

KVL_API int KVLP7000S_ReleaseDevice(hDevice h) { return UnregisterConnection(h) ? 1 : 0; }

KVL_API int KVLP7000S_GetDeviceVersion(hDevice h, char* buffer) {
    if (!buffer) return 0;
    KVL_PIN_OR_FAIL(conn, h);
    return MB_ReadRegFile(*conn, 0, 0, kVersionRegs, reinterpret_cast<uint8_t*>(buffer));
}

KVL_API int KVLP7000S_GetLastErrorCode(hDevice h) {
    KVL_PIN_OR_FAIL(conn, h);
    return 1;
}

}  // extern "C"

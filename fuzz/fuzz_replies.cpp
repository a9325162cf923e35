// libFuzzer target: arbitrary bytes as the module's side of the stream.
//
// Input: selector, address (2 bytes), count byte, then the bytes the "module"
// sends.  The stream is written into one end of a socket pair and closed, so
// the library sees exactly those bytes and then the end of the connection.
// It is written once the library's first request has come, as a reply would
// be (an exchange first discards what the socket already holds); for the raw
// frame read, which sends nothing, before it.
// The selected transaction runs against it, then a register read as the
// exchange that follows, which first settles what the first one left owed
// (the wait for a reply owed, or the drain after a reply that failed its
// check), as every exchange does.  Output buffers have exactly the size the
// call may fill, so any write beyond them is caught by AddressSanitizer.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "transport.h"

using namespace kvl;

namespace {

void RunOne(DeviceConnection& conn, uint8_t sel, int address, int n) {
    switch (sel % 11) {
    case 0:
    case 1: {
        std::vector<uint8_t> out(size_t(n > 0 ? n : 1));
        if (sel % 11 == 0)
            MB_ReadCoils(conn, address, n, out.data());
        else
            MB_ReadDiscretes(conn, address, n, out.data());
        for (uint8_t b : out) if (b > 1 && n > 0 && n <= kMaxBitsPerCall) __builtin_trap();
        break;
    }
    case 2:
    case 3: {
        std::vector<uint8_t> out(size_t(n > 0 ? 2 * n : 1));
        if (sel % 11 == 2)
            MB_ReadMultiRegs(conn, address, n, out.data());
        else
            MB_ReadInputRegs(conn, address, n, out.data());
        break;
    }
    case 4: MB_WriteCoil(conn, address, n); break;
    case 5: MB_WriteSingleReg(conn, address, n); break;
    case 6: {
        std::vector<uint8_t> in(size_t(n > 0 ? n : 1), 1);
        MB_ForceMultiCoils(conn, address, n, in.data());
        break;
    }
    case 7: {
        std::vector<uint8_t> in(size_t(n > 0 ? 2 * n : 1), 0x5A);
        MB_WriteMultiRegs(conn, address, n, in.data());
        break;
    }
    case 8: {
        std::vector<uint8_t> buf(size_t(n > 0 ? 2 * n + 1 : 1));
        MB_ReadRegFile(conn, address >> 8, address & 0xFF, n, buf.data());
        break;
    }
    case 9: {
        std::vector<uint8_t> buf(size_t(n > 0 ? 2 * n : 1), 0xA5);
        MB_WriteRegFile(conn, address >> 8, address & 0xFF, n, buf.data());
        break;
    }
    case 10: {
        // The raw frame reader's case: a caller-sized buffer.
        const int capacity = n > 0 ? n : 1;
        std::vector<uint8_t> buf(static_cast<size_t>(capacity));
        const int r = ReceiveFrame(conn, buf.data(), capacity);
        if (r > capacity) __builtin_trap();
        break;
    }
    }
}

// The module's side: the whole stream, then the end of the connection.
void SendStream(int fd, const uint8_t* bytes, size_t size) {
    size_t off = 0;
    while (off < size) {
        const ssize_t w = send(fd, bytes + off, size - off, MSG_NOSIGNAL);
        if (w <= 0) break;
        off += size_t(w);
    }
    shutdown(fd, SHUT_WR);
}

// Waits until the library's first request has begun to arrive; false when
// the library's end closed first.
bool RequestArrives(int fd) {
    for (;;) {
        uint8_t b;
        const ssize_t r = recv(fd, &b, 1, 0);
        if (r > 0) return true;
        if (r == 0 || (errno != EAGAIN && errno != EINTR)) return false;
        pollfd p{fd, POLLIN, 0};
        poll(&p, 1, -1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4 || size > 8192) return 0;
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, sv) != 0) return 0;
    const uint8_t sel = data[0];
    const int address = data[1] << 8 | data[2];
    const int n = int(data[3]) - 8;  // some counts out of range on purpose
    // A transaction refused without a request leaves the stream to the
    // register read's request.
    const bool raw = sel % 11 == 10;
    std::thread module;
    if (raw) {
        SendStream(sv[1], data + 4, size - 4);
    } else {
        module = std::thread([&] {
            if (RequestArrives(sv[1])) SendStream(sv[1], data + 4, size - 4);
        });
    }
    {
        DeviceConnection conn;
        conn.hSocket = sv[0];  // closed with conn, which ends the module's wait
        conn.nSendTimeout = 0;
        // Bounds only the wait for the module's side to send: once it has,
        // every wait ends with the bytes or the end of the connection.
        conn.nRecvTimeout = 1000;
        RunOne(conn, sel, address, n);
        uint8_t next[20];
        MB_ReadMultiRegs(conn, 0, 10, next);
    }
    if (module.joinable()) module.join();
    close(sv[1]);
    return 0;
}

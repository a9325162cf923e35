/*
 * Sends a function-21 write-file-record frame built from the caller's register data, polls for the
 * module's reply under the transaction lock, copies the echoed registers back into data when the
 * reply matches, and zeroes both frame buffers on every path before returning.
 */
#include "secure_exchange.h"

#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

namespace kvl {

void WipeBytes(void* p, size_t n) {
    volatile uint8_t* v = static_cast<volatile uint8_t*>(p);
    while (n--) *v++ = 0;
}

int WriteRegFileWiped(DeviceConnection& conn, int file, int record, int n, uint8_t* data) {
    if (!data || n < 1 || n > kMaxFileWriteRegs || file < 0 || file > 0xFFFF || record < 0 || record > 0xFFFF)
        return 0;
    constexpr uint8_t kFunction = 21;
    uint8_t request[kFrameBufferSize] = {};
    uint8_t reply[kFrameBufferSize] = {};
    // The whole frame is six header bytes plus length; for n = 2, length is 14, frameLength 20 and
    // the byte count 11. Bytes 0-3 stay zero from initialization.
    const int frameLength = 16 + 2 * n;
    const int length = 10 + 2 * n;  // unit id and PDU
    request[4] = uint8_t(length >> 8);
    request[5] = uint8_t(length);
    request[6] = 0;  // unit id
    request[7] = kFunction;
    request[8] = uint8_t(7 + 2 * n);  // byte count
    request[9] = 6;                   // reference type
    request[10] = uint8_t(file >> 8);
    request[11] = uint8_t(file);
    request[12] = uint8_t(record >> 8);
    request[13] = uint8_t(record);
    request[14] = uint8_t(n >> 8);
    request[15] = uint8_t(n);
    std::memcpy(request + 16, data, size_t(2 * n));

    int ok = 0;
    {
        std::lock_guard<std::recursive_mutex> transaction(TransactionLock());
        if (SendFrame(conn, request, frameLength) == frameLength) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            int got = 0;
            // Up to ten receive attempts, stopping at the first nonzero result.
            for (int i = 0; i < 10; ++i) {
                got = ReceiveFrame(conn, reply, sizeof reply);
                if (got != 0) break;
            }
            // The function code must match, and the echo must have arrived
            // whole before it is handed on.
            if (got >= frameLength && reply[7] == kFunction) {
                std::memcpy(data, reply + 16, size_t(2 * n));
                ok = 1;
            } else {
                // Clears whatever remains on the connection after a failed or mismatched reply.
                DrainSocket(conn);
            }
        }
    }
    // Runs after the lock is released, also when the send failed.
    WipeBytes(request, sizeof request);
    WipeBytes(reply, sizeof reply);
    return ok;
}

}  // namespace kvl

// Connecting a test's handle on a loaded machine.
#pragma once

#include "KVLP7000S.h"
#include "../connect_again.h"

namespace devlibtest {

// The receive time-out of a test whose module refuses requests: after each
// refusal the next call on the module first drains its connection for one
// receive time-out, so a refusal under the room the other tests give their
// replies (5 s) would cost 5 s.  1 s still leaves a loaded machine room for
// every reply; sends and the first connection keep more.
constexpr int kRefusalRecvMs = 1000;

// KVLP7000S_CreateDevice, tried again until it succeeds or boundMs have
// passed (testconnect::ConnectAgain).
inline hDevice CreateDeviceWithin(const char* host, int port, int sendTimeoutMs, int recvTimeoutMs,
                                  int boundMs = 10000) {
    return testconnect::ConnectAgain(
        [&] { return KVLP7000S_CreateDevice(host, port, sendTimeoutMs, recvTimeoutMs); }, boundMs);
}

}  // namespace devlibtest

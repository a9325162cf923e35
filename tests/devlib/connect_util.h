// Connecting a test's handle on a loaded machine.
#pragma once

#include "KVLP7000S.h"
#include "../connect_again.h"

namespace devlibtest {

// KVLP7000S_CreateDevice, tried again until it succeeds or boundMs have
// passed (testconnect::ConnectAgain).
inline hDevice CreateDeviceWithin(const char* host, int port, int sendTimeoutMs, int recvTimeoutMs,
                                  int boundMs = 10000) {
    return testconnect::ConnectAgain(
        [&] { return KVLP7000S_CreateDevice(host, port, sendTimeoutMs, recvTimeoutMs); }, boundMs);
}

}  // namespace devlibtest

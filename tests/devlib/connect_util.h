// Connecting a test's handle on a loaded machine.
#pragma once

#include <chrono>

#include "KVLP7000S.h"

namespace devlibtest {

// KVLP7000S_CreateDevice, tried again until it succeeds or boundMs have
// passed: the connect's version read must be answered within the receive
// time-out, which a loaded machine (a sanitizer build, a build beside) may
// outlast now and then where a test needs a short one.
inline hDevice CreateDeviceWithin(const char* host, int port, int sendTimeoutMs, int recvTimeoutMs,
                                  int boundMs = 10000) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    for (;;) {
        const hDevice h = KVLP7000S_CreateDevice(host, port, sendTimeoutMs, recvTimeoutMs);
        if (h != KVL_NO_DEVICE || std::chrono::steady_clock::now() >= until) return h;
    }
}

}  // namespace devlibtest

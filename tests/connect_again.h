// A test's first connection to a module on a loaded machine.
#pragma once

#include <chrono>
#include <thread>

#include "KVLP7000S.h"

namespace testconnect {

// The handle `connect()` makes, asked again while it fails, until boundMs
// have passed: the connect's first exchange must be answered within the
// receive time-out, which a loaded machine (a sanitizer build, a build
// beside) may outlast now and then.  A short pause between tries, so that a
// module that refuses at once is not asked in a tight loop.
template <class Connect>
hDevice ConnectAgain(const Connect& connect, int boundMs = 10000) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    for (;;) {
        const hDevice h = connect();
        if (h != KVL_NO_DEVICE || std::chrono::steady_clock::now() >= until) return h;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace testconnect

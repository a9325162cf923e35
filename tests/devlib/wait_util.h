// Waiting for a condition in a test, bounded.
#pragma once

#include <chrono>
#include <thread>

namespace devlibtest {

// Whether pred() held within timeoutMs; asked every millisecond.
template <typename Pred>
bool WaitUntil(Pred pred, int timeoutMs = 5000) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace devlibtest

// Live inputs: what the sensors and switches wired to a module on a test
// bench deliver, so that a simulated module started by hand shows moving
// values.  Tests' modules keep still unless a test drives them.
//
// Every input is set through the module's own model (sim/analog.h,
// sim/digital.h), so history extremes, the average channel, alarms, latches
// and counters follow from the values as they do for a test's inputs:
//   - analog inputs: a slow sine per channel (periods of 20 s to 2 min, a
//     smaller, faster one on top), phases differing by channel and module,
//     raw codes within [kAnalogLow, kAnalogHigh], 5 % to 95 % of the code
//     span (a +-10 V input between about -9 V and +9 V); the board
//     temperature drifts by a degree or so;
//   - digital inputs: square waves of 2.5 Hz, 0.5 Hz and 0.1 Hz, and a switch
//     that changes now and then (every 2 to 9 s); a counter in counter mode
//     counts their rising edges, and the frequency mode reads the square
//     wave's frequency (0 for the switch).
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <stop_token>
#include <thread>
#include <vector>

#include "device.h"

namespace sim::live {

// Band of the analog raw codes (as the host reads them, unsigned).
inline constexpr int kAnalogLow = 3300;
inline constexpr int kAnalogHigh = 62200;

// The bench signal of analog input ch at `seconds` after the start, for the
// module numbered `seed`.
uint16_t analogCode(unsigned seed, int ch, double seconds);
// The level at DI terminal ch, and the frequency it carries in Hz.
bool digitalLevel(unsigned seed, int ch, double seconds);
double digitalFrequency(unsigned seed, int ch);

// Sets every input of dev to its bench value at `seconds` and lets the
// module take one sample.
void apply(Device& dev, unsigned seed, double seconds);

// Drives the inputs of the given modules from a thread of its own, every
// periodMs, until destroyed.  Module k (in the order given) is numbered k.
// The inputs are live when the constructor returns, and the history extremes
// start from them.
class Bench {
public:
    explicit Bench(std::vector<std::shared_ptr<Device>> devices, int periodMs = 50);
    ~Bench();
    Bench(const Bench&) = delete;
    Bench& operator=(const Bench&) = delete;

private:
    void step(bool first);
    void run(std::stop_token stop);

    std::vector<std::shared_ptr<Device>> devices_;
    int periodMs_;
    std::chrono::steady_clock::time_point start_;
    std::jthread thread_;
};

}  // namespace sim::live

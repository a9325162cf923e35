// Live inputs of a simulated module (see live.h).
#include "live.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <numbers>
#include <vector>

#include "analog.h"
#include "analog_regs.h"
#include "digital.h"
#include "models.h"

namespace sim::live {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// A well-mixed number from a module, a channel and a salt (splitmix64's
// finaliser), so that channels and modules differ without looking alike.
uint64_t mix(unsigned seed, int ch, unsigned salt) {
    uint64_t z = (uint64_t(seed) << 40) ^ (uint64_t(uint32_t(ch)) << 16) ^ salt;
    z += 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// A fraction in [0, 1).
double unit(unsigned seed, int ch, unsigned salt) { return double(mix(seed, ch, salt) % 100000) / 100000.0; }

// The digital signal kinds, by channel: square waves of these half periods
// (seconds), and the switch (0).
constexpr double kHalfPeriods[] = {0.2, 1.0, 5.0, 0.0};
constexpr int kKinds = 4;
constexpr int kSwitchHolds = 8;  // hold times of one cycle of the switch

double halfPeriod(unsigned seed, int ch) { return kHalfPeriods[(unsigned(ch) + seed) % kKinds]; }

// Starts the history extremes again from the values now (the reset coils of
// analog.h), as on a module switched on with its sensors connected: its
// first sample, taken before the bench set any input, saw zeros.
void restartHistory(Device& dev) {
    using namespace analog::regs;
    const int ai = analog::aiCount(dev.model());
    if (ai == 0) return;
    std::vector<int> coils = {kCoilResetMaxAvg, kCoilResetMinAvg};
    for (int ch = 0; ch < ai; ++ch) {
        coils.push_back(kCoilResetMax + ch);
        coils.push_back(kCoilResetMin + ch);
    }
    for (const int coil : coils) {
        const uint8_t writeCoil[] = {5, uint8_t(coil >> 8), uint8_t(coil), 0xFF, 0x00};
        dev.handle(writeCoil, sizeof writeCoil);
    }
}

}  // namespace

uint16_t analogCode(unsigned seed, int ch, double seconds) {
    // A slow main swing and a smaller, faster ripple on top; centre and
    // amplitude so that the sum stays inside the band.
    const double slowPeriod = 20.0 + 100.0 * unit(seed, ch, 1);
    const double fastPeriod = 5.0 + 6.0 * unit(seed, ch, 2);
    const double centre = 24768.0 + 16000.0 * unit(seed, ch, 3);
    const double amplitude = 8000.0 + 12000.0 * unit(seed, ch, 4);
    const double ripple = 1500.0;
    const double v = centre + amplitude * std::sin(kTwoPi * (seconds / slowPeriod + unit(seed, ch, 5))) +
                     ripple * std::sin(kTwoPi * (seconds / fastPeriod + unit(seed, ch, 6)));
    return uint16_t(std::clamp(std::lround(v), long(kAnalogLow), long(kAnalogHigh)));
}

bool digitalLevel(unsigned seed, int ch, double seconds) {
    const double shift = unit(seed, ch, 7);
    if (const double half = halfPeriod(seed, ch); half > 0) {
        return std::fmod(std::floor(seconds / half + 2.0 * shift), 2.0) != 0.0;
    }
    // The switch: a cycle of hold times of 2 to 9 s, alternately off and on.
    double holds[kSwitchHolds], cycle = 0;
    for (int i = 0; i < kSwitchHolds; ++i) cycle += holds[i] = 2.0 + double(mix(seed, ch, 100 + i) % 8);
    double t = std::fmod(seconds + shift * cycle, cycle);
    for (int i = 0; i < kSwitchHolds; ++i) {
        if (t < holds[i]) return i % 2 != 0;
        t -= holds[i];
    }
    return false;
}

double digitalFrequency(unsigned seed, int ch) {
    const double half = halfPeriod(seed, ch);
    return half > 0 ? 1.0 / (2.0 * half) : 0.0;
}

void apply(Device& dev, unsigned seed, double seconds) {
    const ModelInfo* model = findModel(dev.model());
    if (!model) return;
    // One step under one lock: a request sees every input of the same moment.
    std::lock_guard lock(dev.mutex());
    const int ai = analog::aiCount(dev.model());
    for (int ch = 0; ch < ai; ++ch) analog::setInputCode(dev, ch, analogCode(seed, ch, seconds));
    if (ai > 0) {
        const double drift = std::sin(kTwoPi * (seconds / 600.0 + unit(seed, -1, 8)));
        analog::setBoardTemperature(dev, 253 + int(std::lround(12.0 * drift)));
    }
    for (int ch = 0; ch < model->di; ++ch) {
        digital::setInputFrequency(dev, ch, digitalFrequency(seed, ch));
        digital::setInput(dev, ch, digitalLevel(seed, ch, seconds));
    }
    dev.tick();
}

Bench::Bench(std::vector<std::shared_ptr<Device>> devices, int periodMs)
    : devices_(std::move(devices)), periodMs_(std::max(1, periodMs)), start_(std::chrono::steady_clock::now()) {
    // The inputs are live once the bench stands.
    step(true);
    thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
}

Bench::~Bench() = default;  // the thread stops and is joined

void Bench::step(bool first) {
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    for (size_t k = 0; k < devices_.size(); ++k) {
        apply(*devices_[k], unsigned(k), seconds);
        if (first) restartHistory(*devices_[k]);
    }
}

void Bench::run(std::stop_token stop) {
    std::mutex mu;
    std::condition_variable_any wake;
    for (;;) {
        std::unique_lock lock(mu);
        if (wake.wait_for(lock, stop, std::chrono::milliseconds(periodMs_), [] { return false; }) ||
            stop.stop_requested())
            return;
        lock.unlock();
        step(false);
    }
}

}  // namespace sim::live

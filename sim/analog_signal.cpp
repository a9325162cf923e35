// Changing input codes of a simulated analog module (analog_signal.h).
#include "analog_signal.h"

#include <chrono>
#include <cmath>
#include <memory>

#include "analog.h"
#include "device.h"

namespace sim {
namespace analog {

void playSine(Device& dev, int16_t low, int16_t high, int periodMs) {
    const auto start = std::chrono::steady_clock::now();
    const double period = periodMs > 0 ? periodMs : 1000;
    const double mid = (double(low) + double(high)) / 2, amplitude = (double(high) - double(low)) / 2;
    setInputSource(dev, [=](int ch, int16_t* code) {
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        const double phase = 2 * M_PI * (ms / period - ch / 8.0);
        *code = static_cast<int16_t>(std::lround(mid + amplitude * std::sin(phase)));
        return true;
    });
}

void playRamp(Device& dev, int16_t start, int16_t step) {
    // The source runs under the device lock, channel 0 first at each sample.
    auto sampleNo = std::make_shared<long long>(-1);
    setInputSource(dev, [=](int ch, int16_t* code) {
        if (ch == 0) ++*sampleNo;
        *code = static_cast<int16_t>(static_cast<uint16_t>(start + 100 * ch + *sampleNo * step));
        return true;
    });
}

void stopSignals(Device& dev) { setInputSource(dev, {}); }

}  // namespace analog
}  // namespace sim

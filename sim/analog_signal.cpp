// Changing input codes of a simulated analog module (analog_signal.h).
#include "analog_signal.h"

#include <memory>

#include "analog.h"
#include "device.h"

namespace sim {
namespace analog {

void playRamp(Device& dev, uint16_t start, int step) {
    // The source runs under the device lock, channel 0 first at each sample.
    auto sampleNo = std::make_shared<long long>(-1);
    setInputSource(dev, [=](int ch, uint16_t* code) {
        if (ch == 0) ++*sampleNo;
        *code = static_cast<uint16_t>(start + 100 * ch + *sampleNo * step);
        return true;
    });
}

void stopSignals(Device& dev) { setInputSource(dev, {}); }

}  // namespace analog
}  // namespace sim

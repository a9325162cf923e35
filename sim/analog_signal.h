// Changing input codes of a simulated analog module in steps that a test can
// count on: every input channel follows a ramp sampled by the module at each
// request (and at Device::tick()), so that each read sees codes of its own
// and values, averages and history extremes move.  (Bench-like signals in
// real time: live.h.)  Built on analog::setInputSource; setInputCode's fixed
// codes come back with stopSignals.
#pragma once

#include <cstdint>

namespace sim {

class Device;

namespace analog {

// At the k-th sample from now (k = 0, 1, ...) channel ch delivers
// start + 100 * ch + k * step, wrapping within 16 bits.
void playRamp(Device& dev, uint16_t start, int step);
// Every channel delivers its fixed code again.
void stopSignals(Device& dev);

}  // namespace analog
}  // namespace sim

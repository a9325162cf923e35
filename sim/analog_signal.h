// Changing input codes of a simulated analog module: every input channel
// follows a signal, sampled by the module at each request (and at
// Device::tick()), so that values, averages and history extremes move as on
// a real module.  Built on analog::setInputSource; setInputCode's fixed codes
// come back with stopSignals.
#pragma once

#include <cstdint>

namespace sim {

class Device;

namespace analog {

// A sine between the codes low and high with the given period (real time);
// channel ch runs ch / 8 of a period behind channel 0.
void playSine(Device& dev, int16_t low, int16_t high, int periodMs);
// Deterministic steps: at the k-th sample from now (k = 0, 1, ...) channel ch
// delivers start + 100 * ch + k * step, wrapping within 16 bits.
void playRamp(Device& dev, int16_t start, int16_t step);
// Every channel delivers its fixed code again.
void stopSignals(Device& dev);

}  // namespace analog
}  // namespace sim

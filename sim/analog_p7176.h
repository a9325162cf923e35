// The KVL-P7176S as the simulator plays it (analog.cpp), for tests: its
// ground mode in holding register 521 (0 single-ended, 8 inputs; non-zero
// differential, the inputs paired: 4 deliver values, the others read 0 and
// stay out of the average), one range register per input (256 + ch, written
// together by the panel), the average enables (coils 368 + ch), the history
// extremes (inputs 400/401 + ch, 417/418 + ch) and the six digital outputs
// with their power-on and safe values (coils 0, 32 and 64 + k, digital.cpp).
#pragma once

#include <cstdint>

namespace sim {

class Device;

namespace analog {

// Ground mode: true while the inputs are paired.
bool differential(Device& dev);
void setDifferential(Device& dev, bool on);

// History extreme as the module holds it now; index 0 the average channel,
// ch + 1 channel ch.
uint16_t historyMax(Device& dev, int index);
uint16_t historyMin(Device& dev, int index);

}  // namespace analog
}  // namespace sim

// Test access to the KVL-P7176S's own settings (analog_p7176.h).
#include "analog_p7176.h"

#include <mutex>

#include "analog.h"
#include "device.h"

namespace sim {
namespace analog {

namespace {

constexpr int kHoldGroundRef = 521;
constexpr int kInMaxAvg = 400, kInMinAvg = 417;
constexpr int kInputs = 8;

}  // namespace

bool differential(Device& dev) {
    std::lock_guard l(dev.mutex());
    return dev.holding(kHoldGroundRef) != 0;
}

void setDifferential(Device& dev, bool on) {
    std::lock_guard l(dev.mutex());
    sample(dev);  // factory settings first
    dev.setHolding(kHoldGroundRef, on ? 1 : 0);
    sample(dev);
}

int activeInputs(Device& dev) { return differential(dev) ? kInputs / 2 : kInputs; }

uint16_t historyMax(Device& dev, int index) {
    std::lock_guard l(dev.mutex());
    return dev.input(kInMaxAvg + index);
}

uint16_t historyMin(Device& dev, int index) {
    std::lock_guard l(dev.mutex());
    return dev.input(kInMinAvg + index);
}

}  // namespace analog
}  // namespace sim

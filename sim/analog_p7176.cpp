// Test access to the KVL-P7176S's own settings (analog_p7176.h).
#include "analog_p7176.h"

#include <mutex>

#include "analog.h"
#include "analog_regs.h"
#include "device.h"

namespace sim {
namespace analog {

using namespace regs;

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

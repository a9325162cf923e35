// Test access to the alarms of a simulated analog module (analog_alarm.h).
#include "analog_alarm.h"

#include <mutex>

#include "analog.h"
#include "analog_regs.h"
#include "device.h"

namespace sim {
namespace analog {

using namespace regs;

// Any type other than 1 counts as lower. Example: type 2, index 3 gives mode 372, limit 308,
// binding 406 and state coil 352 + 2 = 354 (channel 2); index 0 uses coils 336/337.
AlarmAddress alarmAddress(int type, int index) {
    const bool upper = type == 1;
    AlarmAddress a{};
    a.mode = (upper ? kHoldModeUp : kHoldModeLow) + index;
    a.limit = (upper ? kHoldUpper : kHoldLower) + index;
    a.binding = (upper ? kHoldBindUp : kHoldBindLow) + index;
    a.state = index == 0 ? (upper ? kCoilUpperAvg : kCoilLowerAvg) : (upper ? kCoilUpper : kCoilLower) + index - 1;
    return a;
}

// Reads the registers as they are, without taking a sample first.
Alarm alarm(Device& dev, int type, int index) {
    std::lock_guard l(dev.mutex());
    const AlarmAddress at = alarmAddress(type, index);
    Alarm a;
    a.mode = dev.holding(at.mode);
    a.limit = dev.holding(at.limit);
    a.binding = dev.holding(at.binding);
    a.state = dev.coil(at.state);
    return a;
}

void setAlarm(Device& dev, int type, int index, const Alarm& a) {
    std::lock_guard l(dev.mutex());
    sample(dev);  // factory settings first
    const AlarmAddress at = alarmAddress(type, index);
    dev.setHolding(at.mode, static_cast<uint16_t>(a.mode));
    dev.setHolding(at.limit, a.limit);
    dev.setHolding(at.binding, static_cast<uint16_t>(a.binding));
    dev.setCoil(at.state, a.state);
}

// The written state lasts only as far as the next sample allows: a latched alarm keeps 1, while
// momentary and off alarms recompute it.
void setAlarmState(Device& dev, int type, int index, bool on) {
    std::lock_guard l(dev.mutex());
    sample(dev);
    dev.setCoil(alarmAddress(type, index).state, on);
}

// Reads without taking the device lock or a sample.
int inputRange(Device& dev, int ch) {
    return dev.holding(kHoldRange + ch);
}

void setInputRange(Device& dev, int ch, int code) {
    std::lock_guard l(dev.mutex());
    sample(dev);
    dev.setHolding(kHoldRange + ch, static_cast<uint16_t>(code));
}

// The average changes at the next sample, not here.
void setCountedInAverage(Device& dev, int ch, bool counted) {
    std::lock_guard l(dev.mutex());
    sample(dev);
    dev.setCoil(kCoilAvgEnable + ch, counted);
}

}  // namespace analog
}  // namespace sim

// Alarms of a simulated analog module, for tests: where each alarm keeps its
// mode, limit, DO binding and state, and direct access to them and to the
// input settings an alarm page reads (ranges, average enables).  analog.cpp
// plays the behaviour: every request first evaluates each alarm of each
// channel and of the average channel (a latched alarm holds its state until
// the state coil is written 0, a momentary one follows its condition, an
// alarm that is off shows 0) and switches the DO it is bound to.
//
// type: 1 upper alarm, 2 lower alarm.  index: 0 the average channel, ch + 1
// channel ch (as the "_Ex" calls count).
#pragma once

#include <cstdint>

namespace sim {

class Device;

namespace analog {

enum AlarmMode : int { kAlarmOff = 0, kAlarmLatched = 1, kAlarmMomentary = 2 };

// Register and coil addresses of one alarm (as on the wire).
struct AlarmAddress {
    int mode;      // holding register: 0 off, 1 latched, 2 momentary
    int limit;     // holding register: the raw limit code
    int binding;   // holding register: 0 none, k + 1 DO k
    int state;     // coil: 1 in alarm
};
AlarmAddress alarmAddress(int type, int index);

struct Alarm {
    int mode = kAlarmOff;
    uint16_t limit = 0;
    int binding = 0;
    bool state = false;
};

// Reads or writes one alarm whole.  The module's factory settings are in
// place before the first write, so a later request does not replace it.
Alarm alarm(Device& dev, int type, int index);
void setAlarm(Device& dev, int type, int index, const Alarm& a);
// The state alone: it holds while the alarm is latched (or its condition
// holds); an alarm that is off drops it at the next request.
void setAlarmState(Device& dev, int type, int index, bool on);

// Input range code of channel ch (holding 256 + ch) and whether it counts
// into the average channel (coil 368 + ch).
int inputRange(Device& dev, int ch);
void setInputRange(Device& dev, int ch, int code);
void setCountedInAverage(Device& dev, int ch, bool counted);

}  // namespace analog
}  // namespace sim

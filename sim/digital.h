// Digital side of a simulated module: what a test can do to it from outside.
//
// The module's digital behaviour (sim/digital.cpp) plays the DI levels seen at
// the terminals, latches, counters, frequency measurement, input filters, DO
// outputs with their delays, pulse output, power-on and safe states.  Its
// clock runs in real time by default; a test switches it to manual time and
// advances it explicitly, so that pulse trains and filters are deterministic.
//
// Each helper is one call into the device under its lock (a private request
// with the user-defined function code kTestFunction, which the digital
// behaviour answers); none of them sends anything over the network.
#pragma once

#include <cstdint>

#include "device.h"

namespace sim::digital {

// User-defined Modbus function code of the test requests, followed by the
// family tag 'D'.
constexpr uint8_t kTestFunction = 0x41;

// Sets the level at the terminal of DI channel ch.  Without the channel's
// filter the change takes effect at once; with the filter it takes effect
// once the level has lasted the minimum width of that level.
void setInput(Device& dev, int ch, bool level);
// The frequency that DI channel ch measures in frequency mode, in Hz.
void setInputFrequency(Device& dev, int ch, double hz);
// Stops real time: from now on the clock moves only by advance().
void useManualClock(Device& dev);
// Advances the module's clock by the given time in units of 0.1 ms.
void advance(Device& dev, uint32_t tenthsOfMs);
// Pulses that DO channel ch has put out since power-on.
uint32_t pulsesOutput(Device& dev, int ch);
// Power off and on again: outputs take their power-on states, pulse output
// stops, latches and overflow flags clear, counters not kept over power-off
// restart from 0.
void powerCycle(Device& dev);
// Source status of output group g (outputs 4g to 4g+3) of a source-type model.
void setSourceStatus(Device& dev, int group, bool on);

}  // namespace sim::digital

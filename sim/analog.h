// Analog side of a simulated module: input codes, the average channel,
// history extremes, alarms with their latches and DO bindings, open circuit,
// board temperature and the analog outputs.  The behaviour lives in
// analog.cpp; these helpers let a test drive and inspect it.
//
// Register model (addresses as on the wire):
//   input  256 average value, 257+ch channel value (raw codes, 0 to 65535
//          across the channel's range, as the host converts them)
//   input  399 board temperature, r = 400 + tenths of a degree + trim
//   input  400/401+ch history maximum, 417/418+ch history minimum
//   hold   256+ch range code, 264+ch ground mode, 287 temperature trim (signed byte)
//   hold   288/289+ch upper limit, 305/306+ch lower limit (raw codes)
//   hold   352/353+ch upper mode, 369/370+ch lower mode: 0 off, 1 latched, 2 momentary
//   hold   386/387+ch DO bound to the upper alarm, 403/404+ch lower: 0 none, k+1 DO k
//   hold   521 ground reference (KVL-P7176S: nonzero = differential, 4 channels)
//   hold   529+ch AO range, 535+ch value, 541+ch power-on, 547+ch safe, 553+ch slope
//   coil   256+ch/272 reset maximum, 288+ch/273 reset minimum (self-clearing)
//   coil   304+ch open circuit, 320+ch/336 upper state, 352+ch/337 lower state
//   coil   368+ch counted into the average, 384+ch sampling enabled
// A channel whose sampling is off keeps the value it had last.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace sim {

class Device;

namespace analog {

// Analog inputs, analog outputs and the digital outputs an alarm can drive,
// by model name (0 for the digital models).
int aiCount(const std::string& model);
int aoCount(const std::string& model);
int alarmDoCount(const std::string& model);

// What the sensor of channel ch delivers now (a raw code).  Takes
// effect at the module's next sample (every request, or Device::tick()).
void setInputCode(Device& dev, int ch, uint16_t code);
void setOpenCircuit(Device& dev, int ch, bool open);
// Board temperature in tenths of a degree, before the trim.
void setBoardTemperature(Device& dev, int tenths);

// Where the channels' codes come from at each sample instead of the fixed
// codes of setInputCode (analog_signal.h builds such sources): source(ch,
// &code) sets channel ch's code and returns true, or returns false to keep
// the fixed one.  It runs with the device lock held.  Empty: fixed codes.
using InputSource = std::function<bool(int ch, uint16_t* code)>;
void setInputSource(Device& dev, InputSource source);

// Runs one sampling step now (same as Device::tick()).
void sample(Device& dev);

// The module refuses (exception 4) every request with function code fc that
// touches a register or coil in [addr, addr + count).  count 0 removes all.
void refuse(Device& dev, uint8_t fc, int addr, int count);

}  // namespace analog
}  // namespace sim

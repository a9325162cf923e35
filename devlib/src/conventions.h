// Conventions shared by every device export: handle test, channel ranges,
// register encodings and the model test.
//
// - An export starts with KVL_PIN_OR_FAIL(conn, h): the handle -1, an unknown
//   or a released handle returns 0 at once, without any traffic.
// - Results: 1 success, 0 failure; a failed exchange leaves outputs untouched.
// - Channel ranges are inclusive [first, last]; caller arrays are indexed by
//   absolute channel number (element ch for channel ch).
// - Registers are big-endian 16-bit words; 32-bit values take two registers,
//   high word first.  A "code" lives in the low byte (high byte 0 on writes,
//   ignored on reads).
#pragma once

#include <cstdint>
#include <cstring>

#include "transport.h"

namespace kvl {

// Per-call channel limits.
constexpr int kMaxBitChannels = 16;    // coil and discrete-input ranges
constexpr int kMaxRangeChannels = 60;  // every other range export (unless stated)
constexpr int kMaxAiBlockRegs = 32;    // AI register readers: registers per block

// Type argument of the alarm and history exports.
constexpr int kTypeUpper = 1;          // upper alarm / history maximum
constexpr int kTypeLower = 2;          // lower alarm / history minimum
constexpr int kTypeAvgMax = 3;         // history reset only: average channel's maximum
constexpr int kTypeAvgMin = 4;         // history reset only: average channel's minimum

// [first, last] with 0 <= first <= last and at most maxChannels channels;
// first stays within the 16-bit address space, so that a block's base plus
// first cannot overflow.
inline bool ValidRange(int first, int last, int maxChannels) {
    return first >= 0 && first <= 0xFFFF && last >= first && last - first < maxChannels;
}

// Plain AI register readers read a block from channel 0's register holding
// last + 1 registers: valid range and last + 1 <= maxRegs.
inline bool ValidBlockFromZero(int first, int last, int maxRegs) {
    return first >= 0 && last >= first && last < maxRegs;  // last + 1 <= maxRegs, without overflow
}

// "_Ex" readers read a block from the average channel's register holding
// last + 2 registers; element 0 is the average channel, element ch + 1 channel
// ch.  last = -1 reads the average channel alone (first is then not used).
inline bool ValidExRange(int first, int last, int maxRegs) {
    if (last == -1) return true;
    return first >= 0 && last >= first && last <= maxRegs - 2;  // last + 2 <= maxRegs, without overflow
}

// Big-endian register access.
inline uint16_t GetU16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
inline int16_t GetS16(const uint8_t* p) { return int16_t(GetU16(p)); }
inline uint32_t GetU32(const uint8_t* p) { return uint32_t(GetU16(p)) << 16 | GetU16(p + 2); }
// Low 16 bits of v, high byte first.
inline void PutU16(uint8_t* p, uint32_t v) { p[0] = uint8_t(v >> 8); p[1] = uint8_t(v); }
// High word first.
inline void PutU32(uint8_t* p, uint32_t v) { PutU16(p, v >> 16); PutU16(p + 2, v); }

// Codes: the register's low byte.  Reads give 0..255; writes put the low byte
// of the caller's value with the high byte 0.
inline int GetCode(const uint8_t* p) { return p[1]; }
inline void PutCode(uint8_t* p, int code) { p[0] = 0; p[1] = uint8_t(code); }

// 16-bit register to the caller's output types: short outputs are signed,
// int outputs unsigned (0..65535).
inline short RegToShort(const uint8_t* p) { return GetS16(p); }
inline int RegToInt(const uint8_t* p) { return GetU16(p); }

// True when the connection's module is a KVL-P7141S (16-bit pulse and width
// layouts); compares the first 10 characters of szModel.
inline bool isModel7141(const DeviceConnection& conn) {
    return std::memcmp(conn.szModel, "KVL-P7141S", 10) == 0;
}

}  // namespace kvl

// Start of every device export: pins the handle's connection into `var`
// (a kvl::ConnectionPin) or returns 0.
#define KVL_PIN_OR_FAIL(var, h)                     \
    ::kvl::ConnectionPin var = ::kvl::PinConnection(h); \
    if (!var) return 0

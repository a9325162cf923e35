// Digital I/O exports: inputs, latches, counters, frequency, minimum widths,
// outputs, output modes, power-on and safe states, delays and pulse output,
// with the KVL-P7141S's own 16-bit layouts.
//
// Every range export checks its range before anything else: 0 <= first <=
// last, at most the export's channel limit, and a block that stays inside the
// 16-bit address space.  A range outside them returns 0 without a request, so
// that nothing is read or written beyond the caller's arrays or the buffers
// here (each sized for the largest block an export may move).
#include <climits>
#include <cstdint>
#include <cstring>

#include "KVLP7000S.h"
#include "conventions.h"
#include "transport.h"

namespace kvl {
namespace {

// Coils.
constexpr int kCoilDo = 0, kCoilPowerOn = 32, kCoilSafe = 64, kCoilPulseRun7141 = 96;
// Coil bases of the digital-input blocks; channel ch of a block is the coil at base + ch.
constexpr int kCoilLatch = 648, kCoilFilter = 664, kCoilInvert = 680, kCoilCntRun = 696;
constexpr int kCoilOverflow = 728, kCoilCntKeep = 744, kCoilSource = 760;
// Holding registers.
constexpr int kRegDoMode = 0, kRegPulseHigh = 32, kRegPulseLow = 64, kRegAdd7141 = 96;
// kRegDelay7141 and kRegLowToHigh share address 160: the KVL-P7141S delay exports use one 16-bit
// register per channel there, while the low-to-high time exports use two registers per channel.
constexpr int kRegPulseCount = 128, kRegDelay7141 = 160, kRegLowToHigh = 160, kRegHighToLow = 192;
constexpr int kRegPulseAdd = 224;
// kRegMinHigh and kRegMinLow are 32 registers apart, room for 16 channels of two registers. The
// KVL-P7141S low block at 712 is 16 registers past kRegMinHigh, room for 16 channels of one
// register.
constexpr int kRegDiMode = 648, kRegCounter = 664, kRegMinHigh = 696, kRegMinLow = 728;
constexpr int kRegMinLow7141 = 712;

// Per-call channel limits beyond the general ones of conventions.h.
constexpr int kMaxModeReadChannels = 16;   // DIGetMode, DOGetMode, DISetCNTInitialValue
constexpr int kMaxDiWidthChannels = 8;     // DIGetPulseWidth, 32-bit layout
constexpr int kMaxDiWidthChannels7141 = 16;

// Largest register block of a range export: 60 channels of two registers.
constexpr int kMaxBlockRegs = 2 * kMaxRangeChannels;
// Every buffer here holds one range export's block, moved in a single request. Compilation fails
// if the transport's per-request limits fall below 120 registers.
static_assert(kMaxBlockRegs <= kMaxReadRegs && kMaxBlockRegs <= kMaxWriteRegs);

// How a register (pair) reaches a caller's element and back.
enum class Enc {
    Code,  // low byte: reads 0..255, writes the low byte with the high byte 0
    U16,   // 16-bit: reads 0..65535 (int) or -32768..32767 (short), writes the low 16 bits
    U32,   // two registers, high word first
};

// U32 takes two consecutive registers per channel; Code and U16 take one.
constexpr int regsPer(Enc e) { return e == Enc::U32 ? 2 : 1; }

// The range passes the channel limit, and `stride` registers (or coils) per
// channel from `base` stay inside the 16-bit address space.
bool RangeOk(long first, long last, int limit, int base, int stride) {
    // first and last are long, so the C++-linkage export's long arguments are checked before any
    // narrowing to int. Example with limit 60: first 10, last 69 passes (59 < 60); last 70 fails.
    if (first < 0 || last < first || last - first >= limit || last >= 65536) return false;
    // The last channel's final register must be at most 0xFFFF. The arithmetic is done in 64 bits
    // so it cannot overflow. Example: base 664, stride 2, last 59 gives 664 + 120 = 784.
    return int64_t(base) + int64_t(stride) * (int64_t(last) + 1) <= 65536;
}

// A single channel at `base` + `stride` * ch, `width` points wide.
bool ChannelOk(int ch, int base, int stride, int width = 1) {
    // width counts the points the channel occupies. DIClearCNTValue passes stride 2 and width 2,
    // so ch 0 needs registers 664..665 and the check is 664 + 0 + 2 <= 65536.
    return ch >= 0 && int64_t(base) + int64_t(stride) * ch + width <= 65536;
}

template <class T>
void Decode(Enc e, const uint8_t* p, T& out) {
    switch (e) {
    case Enc::Code: out = T(GetCode(p)); break;
    case Enc::U16:
        // The output type picks the sign. For a short output the register 0xFFFF becomes -1; for
        // an int output it becomes 65535.
        if constexpr (sizeof(T) == sizeof(short)) out = T(GetS16(p));
        else out = T(GetU16(p));
        break;
    case Enc::U32: out = T(GetU32(p)); break;
    }
}

template <class T>
void Encode(Enc e, uint8_t* p, T v) {
    switch (e) {
    // Only the low byte reaches the device. Example: 300 (0x12C) is written as high byte 0 and low
    // byte 0x2C (44).
    case Enc::Code: PutCode(p, int(v)); break;
    // The low 16 bits are kept, so -1 is written as 0xFFFF.
    case Enc::U16: PutU16(p, uint32_t(v)); break;
    case Enc::U32: PutU32(p, uint32_t(v)); break;
    }
}

// Reads the holding registers of channels first..last (range already checked)
// into out[first..last].  Outputs stay untouched on failure.
template <class T>
int ReadRegs(DeviceConnection& c, int base, Enc e, T* out, int first, int last) {
    // Channel ch's register(s) start at base + per * ch. Example: U32 at 664 with first 3 and last
    // 5 reads from register 670, n = 6 registers.
    const int per = regsPer(e), n = (last - first + 1) * per;
    // 240 bytes hold the largest block: every caller's limit is at most 60 channels, and per is at
    // most 2.
    uint8_t buf[2 * kMaxBlockRegs] = {};
    // Nothing is decoded until the whole block has arrived, so a failed read leaves out[] as it
    // was.
    if (!MB_ReadMultiRegs(c, base + per * first, n, buf)) return 0;
    // Each channel's bytes start 2 * per * (ch - first) into the buffer; the caller's array is
    // indexed by absolute channel.
    for (int ch = first; ch <= last; ++ch) Decode(e, buf + 2 * per * (ch - first), out[ch]);
    return 1;
}

// Writes in[first..last] to the holding registers of channels first..last.
template <class T>
int WriteRegs(DeviceConnection& c, int base, Enc e, const T* in, int first, int last) {
    const int per = regsPer(e), n = (last - first + 1) * per;
    uint8_t buf[2 * kMaxBlockRegs] = {};
    // The whole range is encoded first and then sent as one write request.
    for (int ch = first; ch <= last; ++ch) Encode(e, buf + 2 * per * (ch - first), in[ch]);
    return MB_WriteMultiRegs(c, base + per * first, n, buf);
}

// One-block register reader / writer exports.
template <class T>
int RegRangeRead(hDevice h, int base, Enc e, T* out, int first, int last, int limit) {
    // The pointer and range are checked before the handle is pinned, so a bad range returns 0
    // without touching the handle table or the network.
    if (!out || !RangeOk(first, last, limit, base, regsPer(e))) return 0;
    KVL_PIN_OR_FAIL(c, h);
    return ReadRegs(*c, base, e, out, first, last);
}

template <class T>
int RegRangeWrite(hDevice h, int base, Enc e, const T* in, int first, int last, int limit) {
    if (!in || !RangeOk(first, last, limit, base, regsPer(e))) return 0;
    KVL_PIN_OR_FAIL(c, h);
    return WriteRegs(*c, base, e, in, first, last);
}

// Coil or discrete-input range into out[first..last] (1 or 0).
int BitRangeRead(hDevice h, bool discrete, int base, unsigned char* out, int first, int last) {
    // One byte per channel, at most 16 channels.
    if (!out || !RangeOk(first, last, kMaxBitChannels, base, 1)) return 0;
    KVL_PIN_OR_FAIL(c, h);
    uint8_t bits[kMaxBitChannels] = {};
    const int n = last - first + 1;
    // Discrete inputs are read only for DIGetValue; every other bit export reads coils.
    const int ok = discrete ? MB_ReadDiscretes(*c, base + first, n, bits) : MB_ReadCoils(*c, base + first, n, bits);
    if (!ok) return 0;
    // A nonzero bit becomes 1, so callers only ever see 0 or 1.
    for (int ch = first; ch <= last; ++ch) out[ch] = bits[ch - first] ? 1 : 0;
    return 1;
}

// in[first..last] (nonzero = on) to the coils of channels first..last.
int BitRangeWrite(hDevice h, int base, const unsigned char* in, int first, int last) {
    if (!in || !RangeOk(first, last, kMaxBitChannels, base, 1)) return 0;
    KVL_PIN_OR_FAIL(c, h);
    uint8_t bits[kMaxBitChannels] = {};
    // Any nonzero caller byte is sent as on.
    for (int ch = first; ch <= last; ++ch) bits[ch - first] = in[ch] ? 1 : 0;
    return MB_ForceMultiCoils(*c, base + first, last - first + 1, bits);
}

// One coil into *out as 0 or 1.
int CoilRead(hDevice h, int address, int* out) {
    if (!out) return 0;
    KVL_PIN_OR_FAIL(c, h);
    uint8_t bit = 0;
    // *out is set only after a successful read.
    if (!MB_ReadCoils(*c, address, 1, &bit)) return 0;
    *out = bit ? 1 : 0;
    return 1;
}

// CoilRead and CoilWrite do no address check of their own; each caller runs ChannelOk first. value
// goes to MB_WriteCoil as given.
int CoilWrite(hDevice h, int address, int value) {
    KVL_PIN_OR_FAIL(c, h);
    return MB_WriteCoil(*c, address, value);
}

}  // namespace
}  // namespace kvl

using namespace kvl;

extern "C" {

// ---- Digital inputs ---------------------------------------------------------

KVL_API int KVLP7000S_DIGetValue(hDevice h, unsigned char* out, int first, int last) {
    // Input values come from discrete inputs starting at address 0, not from coils.
    return BitRangeRead(h, true, 0, out, first, last);
}

KVL_API int KVLP7000S_DIGetMode(hDevice h, int* out, int first, int last) {
    // Mode reads are limited to 16 channels and return the full 16-bit register. DISetMode accepts
    // up to 60 channels and writes only the low byte, with the high byte 0.
    return RegRangeRead(h, kRegDiMode, Enc::U16, out, first, last, kMaxModeReadChannels);
}

KVL_API int KVLP7000S_DISetMode(hDevice h, const int* in, int first, int last) {
    return RegRangeWrite(h, kRegDiMode, Enc::Code, in, first, last, kMaxRangeChannels);
}

KVL_API int KVLP7000S_DIGetInvert(hDevice h, unsigned char* out, int first, int last) {
    return BitRangeRead(h, false, kCoilInvert, out, first, last);
}

KVL_API int KVLP7000S_DISetInvert(hDevice h, const unsigned char* in, int first, int last) {
    return BitRangeWrite(h, kCoilInvert, in, first, last);
}

KVL_API int KVLP7000S_DIGetEnableFilter(hDevice h, int* out, int ch) {
    // ChannelOk rejects a negative ch and any coil past 0xFFFF before the handle is pinned.
    if (!ChannelOk(ch, kCoilFilter, 1)) return 0;
    return CoilRead(h, kCoilFilter + ch, out);
}

KVL_API int KVLP7000S_DISetEnableFilter(hDevice h, int value, int ch) {
    if (!ChannelOk(ch, kCoilFilter, 1)) return 0;
    return CoilWrite(h, kCoilFilter + ch, value);
}

KVL_API int KVLP7000S_DIGetLatchStatus(hDevice h, unsigned char* out, int first, int last) {
    return BitRangeRead(h, false, kCoilLatch, out, first, last);
}

KVL_API int KVLP7000S_DIClearLatchStatus(hDevice h, int ch) {
    if (!ChannelOk(ch, kCoilLatch, 1)) return 0;
    // Writing 0 to the channel's latch coil clears its latch status.
    return CoilWrite(h, kCoilLatch + ch, 0);
}

KVL_API int KVLP7000S_DIGetStartCNT(hDevice h, unsigned char* out, int first, int last) {
    return BitRangeRead(h, false, kCoilCntRun, out, first, last);
}

KVL_API int KVLP7000S_DISetStartCNT(hDevice h, const unsigned char* in, int first, int last) {
    return BitRangeWrite(h, kCoilCntRun, in, first, last);
}

KVL_API int KVLP7000S_DIGetCNTorFreqValue(hDevice h, int* out, int first, int last) {
    // Each counter or frequency value spans two registers at 664 + 2 * ch, high word first.
    return RegRangeRead(h, kRegCounter, Enc::U32, out, first, last, kMaxRangeChannels);
}

KVL_API int KVLP7000S_DISetCNTInitialValue(hDevice h, const int* in, int first, int last) {
    // Initial values are limited to 16 channels per call, fewer than the 60 the counter read
    // allows.
    return RegRangeWrite(h, kRegCounter, Enc::U32, in, first, last, kMaxModeReadChannels);
}

KVL_API int KVLP7000S_DIClearCNTValue(hDevice h, int ch) {
    // Stride 2 and width 2: both registers of channel ch must lie inside the address space.
    if (!ChannelOk(ch, kRegCounter, 2, 2)) return 0;
    KVL_PIN_OR_FAIL(c, h);
    const uint8_t zeros[4] = {};
    // Zeroing both registers of the pair clears the 32-bit counter.
    return MB_WriteMultiRegs(*c, kRegCounter + 2 * ch, 2, zeros);
}

KVL_API int KVLP7000S_DIGetCNTOverFlg(hDevice h, unsigned char* out, int first, int last) {
    return BitRangeRead(h, false, kCoilOverflow, out, first, last);
}

KVL_API int KVLP7000S_DIClearCNTOverFlg(hDevice h, int first, int last) {
    // There is no output array here, so the range check is the only precondition.
    if (!RangeOk(first, last, kMaxBitChannels, kCoilOverflow, 1)) return 0;
    KVL_PIN_OR_FAIL(c, h);
    const uint8_t zeros[kMaxBitChannels] = {};
    // Writing zero to each overflow coil in the range clears those flags.
    return MB_ForceMultiCoils(*c, kCoilOverflow + first, last - first + 1, zeros);
}

KVL_API int KVLP7000S_DIEnablePoweroffSaveforCNT(hDevice h, int value, int ch) {
    if (!ChannelOk(ch, kCoilCntKeep, 1)) return 0;
    return CoilWrite(h, kCoilCntKeep + ch, value);
}

KVL_API int KVLP7000S_DIGetEnablePoweroffSaveforCNT(hDevice h, int* out, int ch) {
    if (!ChannelOk(ch, kCoilCntKeep, 1)) return 0;
    return CoilRead(h, kCoilCntKeep + ch, out);
}

KVL_API int KVLP7000S_DIGetPulseWidth(hDevice h, int* low, int* high, int first, int last) {
    if (!low || !high) return 0;
    KVL_PIN_OR_FAIL(c, h);
    // The layout depends on the module model, which is only known from the pinned connection, so
    // the range check follows the pin but still precedes any request.
    if (isModel7141(*c)) {
        // The range is checked against the higher of the two bases, 712, so the high block at 696
        // fits as well.
        if (!RangeOk(first, last, kMaxDiWidthChannels7141, kRegMinLow7141, 1)) return 0;
        // The high widths are read before the low widths; the second read is sent only if the
        // first succeeds.
        if (!ReadRegs(*c, kRegMinHigh, Enc::U16, high, first, last)) return 0;
        return ReadRegs(*c, kRegMinLow7141, Enc::U16, low, first, last);
    }
    // On other models each width takes two registers, at most 8 channels per call; the range is
    // checked against kRegMinLow, the higher base.
    if (!RangeOk(first, last, kMaxDiWidthChannels, kRegMinLow, 2)) return 0;
    if (!ReadRegs(*c, kRegMinHigh, Enc::U32, high, first, last)) return 0;
    return ReadRegs(*c, kRegMinLow, Enc::U32, low, first, last);
}

KVL_API int KVLP7000S_DISetPulseWidth(hDevice h, const int* low, const int* high, int first, int last) {
    if (!low || !high) return 0;
    KVL_PIN_OR_FAIL(c, h);
    if (isModel7141(*c)) {
        // The set export allows up to 60 channels, unlike the 16 channels of the KVL-P7141S read.
        if (!RangeOk(first, last, kMaxRangeChannels, kRegMinLow7141, 1)) return 0;
        if (!WriteRegs(*c, kRegMinHigh, Enc::U16, high, first, last)) return 0;
        return WriteRegs(*c, kRegMinLow7141, Enc::U16, low, first, last);
    }
    // The low widths go first.
    if (!RangeOk(first, last, kMaxRangeChannels, kRegMinLow, 2)) return 0;
    if (!WriteRegs(*c, kRegMinLow, Enc::U32, low, first, last)) return 0;
    return WriteRegs(*c, kRegMinHigh, Enc::U32, high, first, last);
}

// ---- Digital outputs --------------------------------------------------------

KVL_API int KVLP7000S_DOGetValue(hDevice h, unsigned char* out, int first, int last) {
    return BitRangeRead(h, false, kCoilDo, out, first, last);
}

KVL_API int KVLP7000S_DOSetValue(hDevice h, const unsigned char* in, int first, int last) {
    return BitRangeWrite(h, kCoilDo, in, first, last);
}

KVL_API int KVLP7000S_DOSetValue_Line(hDevice h, int value, int ch) {
    if (!ChannelOk(ch, kCoilDo, 1)) return 0;
    return CoilWrite(h, kCoilDo + ch, value);
}

KVL_API int KVLP7000S_DOGetMode(hDevice h, int* out, int first, int last) {
    return RegRangeRead(h, kRegDoMode, Enc::Code, out, first, last, kMaxModeReadChannels);
}

KVL_API int KVLP7000S_DOSetMode(hDevice h, const int* in, int first, int last) {
    return RegRangeWrite(h, kRegDoMode, Enc::Code, in, first, last, kMaxRangeChannels);
}

KVL_API int KVLP7000S_DOGetPowerOnValue(hDevice h, unsigned char* out, int first, int last) {
    return BitRangeRead(h, false, kCoilPowerOn, out, first, last);
}

KVL_API int KVLP7000S_DOSetPowerOnValue(hDevice h, const unsigned char* in, int first, int last) {
    return BitRangeWrite(h, kCoilPowerOn, in, first, last);
}

KVL_API int KVLP7000S_DOGetSafeValue(hDevice h, unsigned char* out, int first, int last) {
    return BitRangeRead(h, false, kCoilSafe, out, first, last);
}

KVL_API int KVLP7000S_DOSetSafeValue(hDevice h, const unsigned char* in, int first, int last) {
    return BitRangeWrite(h, kCoilSafe, in, first, last);
}

KVL_API int KVLP7000S_DOGetSourceStatus(hDevice h, int ch, int* out) {
    if (!ChannelOk(ch, kCoilSource, 1)) return 0;
    return CoilRead(h, kCoilSource + ch, out);
}

KVL_API int KVLP7000S_DOGetLowToHighTime(hDevice h, int* out, int first, int last) {
    return RegRangeRead(h, kRegLowToHigh, Enc::U32, out, first, last, kMaxRangeChannels);
}

KVL_API int KVLP7000S_DOSetLowToHighTime(hDevice h, const int* in, int first, int last) {
    return RegRangeWrite(h, kRegLowToHigh, Enc::U32, in, first, last, kMaxRangeChannels);
}

KVL_API int KVLP7000S_DOGetHighToLowTime(hDevice h, int* out, int first, int last) {
    return RegRangeRead(h, kRegHighToLow, Enc::U32, out, first, last, kMaxRangeChannels);
}

KVL_API int KVLP7000S_DOSetHighToLowTime(hDevice h, const int* in, int first, int last) {
    return RegRangeWrite(h, kRegHighToLow, Enc::U32, in, first, last, kMaxRangeChannels);
}

KVL_API int KVLP7000S_DOGetPulseWidth(hDevice h, int* low, int* high, int first, int last) {
    // The range is checked with stride 2 from kRegPulseLow, the higher base, which also covers the
    // KVL-P7141S interleaved block that starts at kRegPulseHigh.
    if (!low || !high || !RangeOk(first, last, kMaxRangeChannels, kRegPulseLow, 2)) return 0;
    KVL_PIN_OR_FAIL(c, h);
    if (isModel7141(*c)) {
        // One block: per channel the pair (high, low), 16-bit each.
        const int n = 2 * (last - first + 1);
        uint8_t buf[2 * kMaxBlockRegs] = {};
        if (!MB_ReadMultiRegs(*c, kRegPulseHigh + 2 * first, n, buf)) return 0;
        for (int ch = first; ch <= last; ++ch) {
            // Both widths are read unsigned, 0..65535.
            high[ch] = GetU16(buf + 4 * (ch - first));
            low[ch] = GetU16(buf + 4 * (ch - first) + 2);
        }
        return 1;
    }
    // Other models keep separate high and low blocks of 32-bit values; high is read first.
    if (!ReadRegs(*c, kRegPulseHigh, Enc::U32, high, first, last)) return 0;
    return ReadRegs(*c, kRegPulseLow, Enc::U32, low, first, last);
}

KVL_API int KVLP7000S_DOSetPulseWidth(hDevice h, const int* low, const int* high, int first, int last) {
    if (!low || !high || !RangeOk(first, last, kMaxRangeChannels, kRegPulseLow, 2)) return 0;
    KVL_PIN_OR_FAIL(c, h);
    if (isModel7141(*c)) {
        const int n = 2 * (last - first + 1);
        uint8_t buf[2 * kMaxBlockRegs] = {};
        for (int ch = first; ch <= last; ++ch) {
            // Only the low 16 bits of each caller value are sent.
            PutU16(buf + 4 * (ch - first), uint32_t(high[ch]));
            PutU16(buf + 4 * (ch - first) + 2, uint32_t(low[ch]));
        }
        return MB_WriteMultiRegs(*c, kRegPulseHigh + 2 * first, n, buf);
    }
    // On other models the high block is written before the low block, unlike DISetPulseWidth's
    // order.
    if (!WriteRegs(*c, kRegPulseHigh, Enc::U32, high, first, last)) return 0;
    return WriteRegs(*c, kRegPulseLow, Enc::U32, low, first, last);
}

KVL_API int KVLP7000S_DOGetPulseOutputCountLeft(hDevice h, int* out, int first, int last) {
    if (!out || !RangeOk(first, last, kMaxRangeChannels, kRegPulseCount, 2)) return 0;
    KVL_PIN_OR_FAIL(c, h);
    // The KVL-P7141S keeps one register per channel at 128 + ch, other models two at 128 + 2 * ch.
    // The stride-2 range check covers both layouts.
    return ReadRegs(*c, kRegPulseCount, isModel7141(*c) ? Enc::U16 : Enc::U32, out, first, last);
}

KVL_API int KVLP7000S_DOSetPulseOutputCount(hDevice h, const int* in, int first, int last) {
    if (!in || !RangeOk(first, last, kMaxRangeChannels, kRegPulseCount, 2)) return 0;
    KVL_PIN_OR_FAIL(c, h);
    return WriteRegs(*c, kRegPulseCount, isModel7141(*c) ? Enc::U16 : Enc::U32, in, first, last);
}

KVL_API int KVLP7000S_DOGetPulseOutputAddCount(hDevice h, int* out, int first, int last) {
    return RegRangeRead(h, kRegPulseAdd, Enc::U32, out, first, last, kMaxRangeChannels);
}

KVL_API int KVLP7000S_DOSetPulseOutputAddCount(hDevice h, const int* in, int first, int last) {
    return RegRangeWrite(h, kRegPulseAdd, Enc::U32, in, first, last, kMaxRangeChannels);
}

// ---- KVL-P7141S alone -------------------------------------------------------

KVL_API int KVLP7000S_7141S_DOStartPulseOutput(hDevice h, int ch) {
    if (!ChannelOk(ch, kCoilPulseRun7141, 1)) return 0;
    // Writing 1 to the channel's run coil starts the pulse output; the stop export writes 0 to the
    // same coil.
    return CoilWrite(h, kCoilPulseRun7141 + ch, 1);
}

KVL_API int KVLP7000S_7141S_DOStopPulseOutput(hDevice h, int ch) {
    if (!ChannelOk(ch, kCoilPulseRun7141, 1)) return 0;
    return CoilWrite(h, kCoilPulseRun7141 + ch, 0);
}

KVL_API int KVLP7000S_7141S_DOGetPulseOutputStatus(hDevice h, unsigned char* out, int first, int last) {
    return BitRangeRead(h, false, kCoilPulseRun7141, out, first, last);
}

KVL_API int KVLP7000S_7141S_GetDOPulseAddCount(hDevice h, int* out, int first, int last) {
    // The KVL-P7141S add count is one 16-bit register per channel at 96 + ch, read unsigned.
    return RegRangeRead(h, kRegAdd7141, Enc::U16, out, first, last, kMaxRangeChannels);
}

KVL_API int KVLP7000S_7141S_DOSetPulseAddCount(hDevice h, const int* in, int first, int last) {
    return RegRangeWrite(h, kRegAdd7141, Enc::U16, in, first, last, kMaxRangeChannels);
}

KVL_API int KVLP7000S_7141S_DOGetDelayTime(hDevice h, short* out, int first, int last) {
    // Delay times go to short outputs, so register values above 0x7FFF are read back as negative
    // numbers.
    return RegRangeRead(h, kRegDelay7141, Enc::U16, out, first, last, kMaxRangeChannels);
}

KVL_API int KVLP7000S_7141S_DOSetDelayTime(hDevice h, const short* in, int first, int last) {
    return RegRangeWrite(h, kRegDelay7141, Enc::U16, in, first, last, kMaxRangeChannels);
}

}  // extern "C"

// C++ linkage: exported under its decorated name.
KVL_API int KVLP7000S_GetDevicePulseOutputLeftNum(void* h, unsigned long* out, long first, long last) {
    // RangeOk runs on the long values, so first <= 65535 and last - first < 60 hold before the
    // narrowing to int below keeps them unchanged.
    if (!out || !RangeOk(first, last, kMaxRangeChannels, kRegPulseCount, 2)) return 0;
    KVL_PIN_OR_FAIL(c, h);
    const int f = int(first), l = int(last);
    const int n = 2 * (l - f + 1);
    uint8_t buf[2 * kMaxBlockRegs] = {};
    if (!MB_ReadMultiRegs(*c, kRegPulseCount + 2 * f, n, buf)) return 0;
    // This export always uses the two-register, high-word-first layout and never checks the model;
    // each value lands in out[ch] as 0..4294967295.
    for (int ch = f; ch <= l; ++ch) out[ch] = GetU32(buf + 4 * (ch - f));
    return 1;
}

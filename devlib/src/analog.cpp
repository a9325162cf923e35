// Analog I/O and alarm exports: input values with the average channel,
// ranges, enables, ground reference and mode, history, alarm limits, modes,
// bindings, states and latches, board temperature, analog outputs.
//
// Every export: pin the handle (0 for -1), check the channel range against
// the per-call limits (0 without a request outside them), one transaction
// (two for the ground mode), decode into the caller's elements first..last.
#include "KVLP7000S.h"
#include "conventions.h"
#include "transport.h"

namespace kvl {
namespace {

// Input registers.
constexpr int kInAvgValue = 256;    // 257 + ch: channel ch
constexpr int kInTemperature = 399;
constexpr int kInAvgMax = 400;      // 401 + ch
constexpr int kInAvgMin = 417;      // 418 + ch
// Holding registers.
constexpr int kHoldRange = 256;     // + ch
constexpr int kHoldGroundMode = 264; // + ch
constexpr int kHoldTrim = 287;
constexpr int kHoldAvgUpperLimit = 288, kHoldAvgLowerLimit = 305;  // + index
constexpr int kHoldAvgUpperMode = 352, kHoldAvgLowerMode = 369;    // + index
constexpr int kHoldAvgUpperBind = 386, kHoldAvgLowerBind = 403;    // + index
constexpr int kHoldGroundRef = 521;
constexpr int kHoldAoRange = 529, kHoldAoValue = 535, kHoldAoPowerOn = 541, kHoldAoSafe = 547,
              kHoldAoSlope = 553;  // + ch
// Coils.
constexpr int kCoilResetMax = 256, kCoilResetMaxAvg = 272, kCoilResetMinAvg = 273, kCoilResetMin = 288;
constexpr int kCoilOpenCircuit = 304, kCoilUpperAlarm = 320, kCoilAvgUpperAlarm = 336,
              kCoilAvgLowerAlarm = 337, kCoilLowerAlarm = 352, kCoilAvgEnable = 368, kCoilSampleEnable = 384;
// Ground mode codes in file 3, channel ch at record 16 + ch.
constexpr int kGroundModeFile = 3, kGroundModeRecord = 16;

// Per-call limits of the exports that have their own.
constexpr int kMaxRangeRead = 16;   // KVLP7000S_AIGetRange
constexpr int kMaxRangeWrite = 8;   // KVLP7000S_AISetRange, KVLP7000S_SetGroundModeAD

// A channel or index of a single-channel export: never negative (the
// register below the block belongs to another quantity).
bool ValidChannel(int ch) { return ch >= 0 && ch <= 0xFFFF; }

// The register of the average channel (type 1 or 2), or -1 for another type.
int ByType(int type, int upper, int lower) {
    return type == kTypeUpper ? upper : type == kTypeLower ? lower : -1;
}

int ReadRegs(DeviceConnection& c, int fc, int address, int n, uint8_t* out) {
    return fc == 4 ? MB_ReadInputRegs(c, address, n, out) : MB_ReadMultiRegs(c, address, n, out);
}

// Plain reader: one block from channel 0's register (avgReg + 1), last + 1
// registers; out[ch] = register ch for ch = first..last.  avgReg < 0: an
// unknown type, zeros without a request.
int ReadFromZero(hDevice h, short* out, int first, int last, int fc, int avgReg) {
    KVL_PIN_OR_FAIL(conn, h);
    if (!out || !ValidBlockFromZero(first, last, kMaxAiBlockRegs)) return 0;
    if (avgReg < 0) {
        for (int ch = first; ch <= last; ++ch) out[ch] = 0;
        return 1;
    }
    uint8_t buf[2 * kMaxAiBlockRegs] = {};
    if (!ReadRegs(*conn, fc, avgReg + 1, last + 1, buf)) return 0;
    for (int ch = first; ch <= last; ++ch) out[ch] = RegToShort(buf + 2 * ch);
    return 1;
}

// "_Ex" reader: one block from the average channel's register, last + 2
// registers; out[0] = the average, out[ch + 1] = channel ch.
int ReadEx(hDevice h, short* out, int first, int last, int fc, int avgReg) {
    KVL_PIN_OR_FAIL(conn, h);
    if (!out || !ValidExRange(first, last, kMaxAiBlockRegs)) return 0;
    if (avgReg < 0) {
        out[0] = 0;
        if (last >= 0)
            for (int ch = first; ch <= last; ++ch) out[ch + 1] = 0;
        return 1;
    }
    uint8_t buf[2 * kMaxAiBlockRegs] = {};
    if (!ReadRegs(*conn, fc, avgReg, last + 2, buf)) return 0;
    out[0] = RegToShort(buf);
    if (last >= 0)
        for (int ch = first; ch <= last; ++ch) out[ch + 1] = RegToShort(buf + 2 * (ch + 1));
    return 1;
}

// "_Avg" reader: the average channel's register alone.
int ReadAvg(hDevice h, short* out, int fc, int reg) {
    KVL_PIN_OR_FAIL(conn, h);
    if (!out) return 0;
    if (reg < 0) {
        *out = 0;
        return 1;
    }
    uint8_t buf[2] = {};
    if (!ReadRegs(*conn, fc, reg, 1, buf)) return 0;
    *out = RegToShort(buf);
    return 1;
}

// Coil reader over [first, last]; out[ch] (absolute) or out[ch - first]
// (fromZero) receives 1 or 0.
int ReadCoilRange(hDevice h, uint8_t* out, int first, int last, int base, bool fromZero) {
    KVL_PIN_OR_FAIL(conn, h);
    if (!out || !ValidRange(first, last, kMaxBitChannels)) return 0;
    const int n = last - first + 1;
    uint8_t bits[kMaxBitChannels] = {};
    if (!MB_ReadCoils(*conn, base + first, n, bits)) return 0;
    for (int k = 0; k < n; ++k) out[fromZero ? k : first + k] = bits[k] ? 1 : 0;
    return 1;
}

int ReadOneCoil(hDevice h, uint8_t* out, int address) {
    KVL_PIN_OR_FAIL(conn, h);
    if (!out) return 0;
    uint8_t bit = 0;
    if (!MB_ReadCoils(*conn, address, 1, &bit)) return 0;
    *out = bit ? 1 : 0;
    return 1;
}

// Single coil write of the channel ch of the block at base.
int WriteChannelCoil(hDevice h, int base, int ch, int value) {
    KVL_PIN_OR_FAIL(conn, h);
    if (!ValidChannel(ch)) return 0;
    return MB_WriteCoil(*conn, base + ch, value);
}

// Typed setter: 1 without a request for an unknown type (base < 0).
int WriteTypedReg(hDevice h, int base, int ch, int value) {
    KVL_PIN_OR_FAIL(conn, h);
    if (!ValidChannel(ch)) return 0;
    if (base < 0) return 1;
    return MB_WriteSingleReg(*conn, base + ch, value);
}

// Analog output register of channel ch: one register read (unsigned or code).
int ReadAoReg(hDevice h, int* out, int base, int ch, bool code) {
    KVL_PIN_OR_FAIL(conn, h);
    if (!out || !ValidChannel(ch)) return 0;
    uint8_t buf[2] = {};
    if (!MB_ReadMultiRegs(*conn, base + ch, 1, buf)) return 0;
    *out = code ? GetCode(buf) : RegToInt(buf);
    return 1;
}

// Analog output setters write with function 16, one register.
int WriteAoReg(hDevice h, int base, int ch, int value, bool code) {
    KVL_PIN_OR_FAIL(conn, h);
    if (!ValidChannel(ch)) return 0;
    uint8_t buf[2];
    if (code) PutCode(buf, value);
    else PutU16(buf, uint32_t(value));
    return MB_WriteMultiRegs(*conn, base + ch, 1, buf);
}

}  // namespace
}  // namespace kvl

using namespace kvl;

extern "C" {

// ---- Input values, ranges, enables ----

KVL_API int KVLP7000S_AIReadData(hDevice h, short out[], int first, int last) {
    return ReadFromZero(h, out, first, last, 4, kInAvgValue);
}

KVL_API int KVLP7000S_AIReadData_Ex(hDevice h, short out[], int first, int last) {
    return ReadEx(h, out, first, last, 4, kInAvgValue);
}

KVL_API int KVLP7000S_AIReadData_Avg(hDevice h, short* out) { return ReadAvg(h, out, 4, kInAvgValue); }

KVL_API int KVLP7000S_AIGetRange(hDevice h, int out[], int first, int last) {
    KVL_PIN_OR_FAIL(conn, h);
    if (!out || !ValidRange(first, last, kMaxRangeRead)) return 0;
    const int n = last - first + 1;
    uint8_t buf[2 * kMaxRangeRead] = {};
    if (!MB_ReadMultiRegs(*conn, kHoldRange + first, n, buf)) return 0;
    for (int k = 0; k < n; ++k) out[first + k] = GetCode(buf + 2 * k);
    return 1;
}

KVL_API int KVLP7000S_AISetRange(hDevice h, const int in[], int first, int last) {
    KVL_PIN_OR_FAIL(conn, h);
    if (!in || !ValidRange(first, last, kMaxRangeWrite)) return 0;
    const int n = last - first + 1;
    uint8_t buf[2 * kMaxRangeWrite] = {};
    for (int k = 0; k < n; ++k) PutCode(buf + 2 * k, in[first + k]);
    return MB_WriteMultiRegs(*conn, kHoldRange + first, n, buf);
}

KVL_API int KVLP7000S_AIGetEnable(hDevice h, unsigned char out[], int first, int last) {
    return ReadCoilRange(h, out, first, last, kCoilSampleEnable, false);
}

KVL_API int KVLP7000S_AISetEnable(hDevice h, int ch, int value) {
    return WriteChannelCoil(h, kCoilSampleEnable, ch, value);
}

KVL_API int KVLP7000S_AIGetEnableForAvg(hDevice h, unsigned char out[], int first, int last) {
    return ReadCoilRange(h, out, first, last, kCoilAvgEnable, false);
}

KVL_API int KVLP7000S_AISetEnableForAvg(hDevice h, int ch, int value) {
    return WriteChannelCoil(h, kCoilAvgEnable, ch, value);
}

KVL_API int KVLP7000S_AIGetBrokenLotusSts(hDevice h, unsigned char out[], int first, int last) {
    return ReadCoilRange(h, out, first, last, kCoilOpenCircuit, false);
}

KVL_API int KVLP7000S_AIGetGroundRef(hDevice h, int* out) {
    KVL_PIN_OR_FAIL(conn, h);
    if (!out) return 0;
    uint8_t buf[2] = {};
    if (!MB_ReadMultiRegs(*conn, kHoldGroundRef, 1, buf)) return 0;
    *out = RegToInt(buf);
    return 1;
}

KVL_API int KVLP7000S_AISetGroundRef(hDevice h, int value) {
    KVL_PIN_OR_FAIL(conn, h);
    return MB_WriteSingleReg(*conn, kHoldGroundRef, value ? 1 : 0);
}

KVL_API int KVLP7000S_ReadTemperature(hDevice h, double* out) {
    KVL_PIN_OR_FAIL(conn, h);
    if (!out) return 0;
    uint8_t buf[2] = {};
    if (!MB_ReadInputRegs(*conn, kInTemperature, 1, buf)) return 0;
    *out = (static_cast<int>(GetU16(buf)) - 400) * 0.1;
    return 1;
}

KVL_API int KVLP7000S_AdjustTemperature(hDevice h, int value) {
    KVL_PIN_OR_FAIL(conn, h);
    return MB_WriteSingleReg(*conn, kHoldTrim, value & 0xFF);
}

// ---- History ----

KVL_API int KVLP7000S_AIReadHistData(hDevice h, short out[], int type, int first, int last) {
    return ReadFromZero(h, out, first, last, 4, ByType(type, kInAvgMax, kInAvgMin));
}

KVL_API int KVLP7000S_AIReadHistData_Ex(hDevice h, short out[], int type, int first, int last) {
    return ReadEx(h, out, first, last, 4, ByType(type, kInAvgMax, kInAvgMin));
}

KVL_API int KVLP7000S_AIReadHistData_Avg(hDevice h, short* out, int type) {
    return ReadAvg(h, out, 4, ByType(type, kInAvgMax, kInAvgMin));
}

KVL_API int KVLP7000S_AIResetHistValue_Ex(hDevice h, int type, int ch) {
    KVL_PIN_OR_FAIL(conn, h);
    switch (type) {
    case kTypeUpper: return ValidChannel(ch) ? MB_WriteCoil(*conn, kCoilResetMax + ch, 1) : 0;
    case kTypeLower: return ValidChannel(ch) ? MB_WriteCoil(*conn, kCoilResetMin + ch, 1) : 0;
    case kTypeAvgMax: return MB_WriteCoil(*conn, kCoilResetMaxAvg, 1);
    case kTypeAvgMin: return MB_WriteCoil(*conn, kCoilResetMinAvg, 1);
    default: return 1;
    }
}

// ---- Alarm limits, modes, bindings ----

KVL_API int KVLP7000S_AIGetLimitVal(hDevice h, short out[], int type, int first, int last) {
    return ReadFromZero(h, out, first, last, 3, ByType(type, kHoldAvgUpperLimit, kHoldAvgLowerLimit));
}

KVL_API int KVLP7000S_AIGetLimitVal_Ex(hDevice h, short out[], int type, int first, int last) {
    return ReadEx(h, out, first, last, 3, ByType(type, kHoldAvgUpperLimit, kHoldAvgLowerLimit));
}

KVL_API int KVLP7000S_AIGetLimitVal_Avg(hDevice h, short* out, int type) {
    return ReadAvg(h, out, 3, ByType(type, kHoldAvgUpperLimit, kHoldAvgLowerLimit));
}

KVL_API int KVLP7000S_AISetLimitVal(hDevice h, int value, int type, int ch) {
    const int avg = ByType(type, kHoldAvgUpperLimit, kHoldAvgLowerLimit);
    return WriteTypedReg(h, avg < 0 ? -1 : avg + 1, ch, value);
}

KVL_API int KVLP7000S_AISetLimitVal_Ex(hDevice h, int value, int type, int index) {
    return WriteTypedReg(h, ByType(type, kHoldAvgUpperLimit, kHoldAvgLowerLimit), index, value);
}

KVL_API int KVLP7000S_AIGetAlarmMode(hDevice h, short out[], int type, int first, int last) {
    return ReadFromZero(h, out, first, last, 3, ByType(type, kHoldAvgUpperMode, kHoldAvgLowerMode));
}

KVL_API int KVLP7000S_AIGetAlarmMode_Ex(hDevice h, short out[], int type, int first, int last) {
    return ReadEx(h, out, first, last, 3, ByType(type, kHoldAvgUpperMode, kHoldAvgLowerMode));
}

KVL_API int KVLP7000S_AIGetAlarmMode_Avg(hDevice h, short* out, int type) {
    return ReadAvg(h, out, 3, ByType(type, kHoldAvgUpperMode, kHoldAvgLowerMode));
}

KVL_API int KVLP7000S_AISetAlarmMode(hDevice h, int value, int type, int ch) {
    const int avg = ByType(type, kHoldAvgUpperMode, kHoldAvgLowerMode);
    return WriteTypedReg(h, avg < 0 ? -1 : avg + 1, ch, value);
}

KVL_API int KVLP7000S_AISetAlarmMode_Ex(hDevice h, int value, int type, int index) {
    return WriteTypedReg(h, ByType(type, kHoldAvgUpperMode, kHoldAvgLowerMode), index, value);
}

KVL_API int KVLP7000S_AIGetAlarmBindingStatus(hDevice h, short out[], int type, int first, int last) {
    return ReadFromZero(h, out, first, last, 3, ByType(type, kHoldAvgUpperBind, kHoldAvgLowerBind));
}

KVL_API int KVLP7000S_AIGetAlarmBindingStatus_Ex(hDevice h, short out[], int type, int first, int last) {
    return ReadEx(h, out, first, last, 3, ByType(type, kHoldAvgUpperBind, kHoldAvgLowerBind));
}

KVL_API int KVLP7000S_AIGetAlarmBindingStatus_Avg(hDevice h, short* out, int type) {
    return ReadAvg(h, out, 3, ByType(type, kHoldAvgUpperBind, kHoldAvgLowerBind));
}

KVL_API int KVLP7000S_AISetAlarmBindingStatus(hDevice h, int value, int type, int index) {
    return WriteTypedReg(h, ByType(type, kHoldAvgUpperBind, kHoldAvgLowerBind), index, value);
}

// ---- Alarm states and latches ----

KVL_API int KVLP7000S_AIGetAlarmStatus(hDevice h, unsigned char out[], int type, int first, int last) {
    const int base = ByType(type, kCoilUpperAlarm, kCoilLowerAlarm);
    if (base >= 0) return ReadCoilRange(h, out, first, last, base, true);
    KVL_PIN_OR_FAIL(conn, h);
    if (!out || !ValidRange(first, last, kMaxBitChannels)) return 0;
    for (int k = 0; k <= last - first; ++k) out[k] = 0;
    return 1;
}

KVL_API int KVLP7000S_AIGetAlarmStatus_Avg(hDevice h, unsigned char* out, int type) {
    const int coil = ByType(type, kCoilAvgUpperAlarm, kCoilAvgLowerAlarm);
    if (coil >= 0) return ReadOneCoil(h, out, coil);
    KVL_PIN_OR_FAIL(conn, h);
    if (!out) return 0;
    *out = 0;
    return 1;
}

KVL_API int KVLP7000S_AIClearLatchStatus(hDevice h, int value, int type, int ch) {
    const int base = ByType(type, kCoilUpperAlarm, kCoilLowerAlarm);
    if (base >= 0) return WriteChannelCoil(h, base, ch, value);
    KVL_PIN_OR_FAIL(conn, h);
    return ValidChannel(ch) ? 1 : 0;
}

KVL_API int KVLP7000S_AIClearLatchSts_Avg(hDevice h, int value, int type) {
    KVL_PIN_OR_FAIL(conn, h);
    const int coil = ByType(type, kCoilAvgUpperAlarm, kCoilAvgLowerAlarm);
    if (coil < 0) return 1;
    return MB_WriteCoil(*conn, coil, value);
}

// ---- Analog outputs ----

KVL_API int KVLP7000S_AOReadData(hDevice h, int* out, int ch) { return ReadAoReg(h, out, kHoldAoValue, ch, false); }
KVL_API int KVLP7000S_AOWriteData(hDevice h, int value, int ch) { return WriteAoReg(h, kHoldAoValue, ch, value, false); }
KVL_API int KVLP7000S_AOGetRange(hDevice h, int* out, int ch) { return ReadAoReg(h, out, kHoldAoRange, ch, true); }
KVL_API int KVLP7000S_AOSetRange(hDevice h, int range, int ch) { return WriteAoReg(h, kHoldAoRange, ch, range, true); }
KVL_API int KVLP7000S_AOGetPowerOnValue(hDevice h, int* out, int ch) {
    return ReadAoReg(h, out, kHoldAoPowerOn, ch, false);
}
KVL_API int KVLP7000S_AOSetPowerOnValue(hDevice h, int value, int ch) {
    return WriteAoReg(h, kHoldAoPowerOn, ch, value, false);
}
KVL_API int KVLP7000S_AOGetSafeValue(hDevice h, int* out, int ch) { return ReadAoReg(h, out, kHoldAoSafe, ch, false); }
KVL_API int KVLP7000S_AOSetSafeValue(hDevice h, int value, int ch) { return WriteAoReg(h, kHoldAoSafe, ch, value, false); }
KVL_API int KVLP7000S_AOGetSlope(hDevice h, int* out, int ch) { return ReadAoReg(h, out, kHoldAoSlope, ch, false); }
KVL_API int KVLP7000S_AOSetSlope(hDevice h, int value, int ch) { return WriteAoReg(h, kHoldAoSlope, ch, value, false); }

}  // extern "C"

// C++ linkage: exported under its decorated name.
KVL_API int KVLP7000S_SetGroundModeAD(void* h, long modes[], long first, long last) {
    KVL_PIN_OR_FAIL(conn, h);
    // Both blocks (file records 16 + ch, holding registers 264 + ch) must fit
    // the 16-bit address space before the first of them goes out.
    if (!modes || first < 0 || last < first || last - first >= kMaxRangeWrite || last > 0xFFFF - kHoldGroundMode)
        return 0;
    const int f = static_cast<int>(first);
    const int n = static_cast<int>(last - first) + 1;  // 1..kMaxRangeWrite, checked above
    uint8_t regs[2 * kMaxRangeWrite] = {};
    for (int k = 0; k < n && k < kMaxRangeWrite; ++k) PutCode(regs + 2 * k, static_cast<int>(modes[f + k] & 0xFF));
    if (!MB_WriteRegFile(*conn, kGroundModeFile, kGroundModeRecord + f, n, regs)) return 0;
    // The module's echo of the file write now fills regs.
    return MB_WriteMultiRegs(*conn, kHoldGroundMode + f, n, regs);
}

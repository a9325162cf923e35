// The device calls that module panels make through CKVLP7000S_BaseClass: one
// wrapper per library function, the operation text it logs, and the table of
// library functions the wrappers call (replaceable by tests).
//
// Each row: X(wrapper, library export, guard, "operation text",
//             (parameters after the handle), (argument names))
// The wrapper takes the export's parameters after the device handle, in the
// same order and with the same types, and returns the export's int result (0
// when it returns early).  Guards:
//   None       - the common pattern;
//   NeedDevice - also 0 at once, without call or log, when the handle is -1;
//   Not7157S   - 0 without call or log on a KVL-P7157S;
//   Only7166Or7157 - called only on a KVL-P7166S or KVL-P7157S.
#pragma once

#include "ZavixDefs.h"

#include <cstddef>

// clang-format off
#define ZAVIX_DEVICE_CALLS(X) \
  X(AIReadData, KVLP7000S_AIReadData, NeedDevice, "获取AI数据", (short out[], int first, int last), (out, first, last)) \
  X(AIReadData_Ex, KVLP7000S_AIReadData_Ex, NeedDevice, "获取AI_Ex数据", (short out[], int first, int last), (out, first, last)) \
  X(AIReadData_Avg, KVLP7000S_AIReadData_Avg, None, "获取AI平均值", (short* out), (out)) \
  X(AISetEnableForAvg, KVLP7000S_AISetEnableForAvg, None, "设置AI平均值通道使能", (int ch, int value), (ch, value)) \
  X(AIGetEnableForAvg, KVLP7000S_AIGetEnableForAvg, None, "获取AI平均值通道使能", (unsigned char out[], int first, int last), (out, first, last)) \
  X(AISetEnable, KVLP7000S_AISetEnable, Not7157S, "设置AI采样使能", (int ch, int value), (ch, value)) \
  X(AIGetEnable, KVLP7000S_AIGetEnable, Not7157S, "获取AI采样使能", (unsigned char out[], int first, int last), (out, first, last)) \
  X(AIReadHistData_Ex, KVLP7000S_AIReadHistData_Ex, None, "获取AI_Ex历史数据", (short out[], int type, int first, int last), (out, type, first, last)) \
  X(AISetRange, KVLP7000S_AISetRange, None, "设置AI量程", (const int in[], int first, int last), (in, first, last)) \
  X(AIGetRange, KVLP7000S_AIGetRange, None, "获取AI量程", (int out[], int first, int last), (out, first, last)) \
  X(AIGetLimitVal_Ex, KVLP7000S_AIGetLimitVal_Ex, None, "获取AI_Ex上下限值", (short out[], int type, int first, int last), (out, type, first, last)) \
  X(AISetLimitVal_Ex, KVLP7000S_AISetLimitVal_Ex, None, "设置AI_Ex上下限值", (int value, int type, int index), (value, type, index)) \
  X(AIGetAlarmStatus_Avg, KVLP7000S_AIGetAlarmStatus_Avg, None, "获取AI平均值通道上下限值", (unsigned char* out, int type), (out, type)) \
  X(AIGetAlarmStatus, KVLP7000S_AIGetAlarmStatus, None, "获取AI报警状态", (unsigned char out[], int type, int first, int last), (out, type, first, last)) \
  X(AIClearLatchStatus, KVLP7000S_AIClearLatchStatus, None, "设置AI锁存状态（清除锁存状态）", (int value, int type, int ch), (value, type, ch)) \
  X(AIClearLatchSts_Avg, KVLP7000S_AIClearLatchSts_Avg, None, "设置AI平均值通道锁存状态（清除锁存状态）", (int value, int type), (value, type)) \
  X(AIGetAlarmMode_Ex, KVLP7000S_AIGetAlarmMode_Ex, None, "获取AI_Ex报警模式", (short out[], int type, int first, int last), (out, type, first, last)) \
  X(AISetAlarmMode_Ex, KVLP7000S_AISetAlarmMode_Ex, None, "设置AI_Ex报警模式", (int value, int type, int index), (value, type, index)) \
  X(AIResetHistValue_Ex, KVLP7000S_AIResetHistValue_Ex, None, "设置AI_Ex历史值（复位）", (int type, int ch), (type, ch)) \
  X(AIGetBrokenLotusSts, KVLP7000S_AIGetBrokenLotusSts, Only7166Or7157, "获取断偶状态", (unsigned char out[], int first, int last), (out, first, last)) \
  X(AISetGroundRef, KVLP7000S_AISetGroundRef, None, "设置AI接地模式", (int value), (value)) \
  X(AIGetGroundRef, KVLP7000S_AIGetGroundRef, None, "获取AI接地模式", (int* out), (out)) \
  X(AIGetAlarmBindingStatus_Ex, KVLP7000S_AIGetAlarmBindingStatus_Ex, None, "获取AI_Ex报警绑定DO状态", (short out[], int type, int first, int last), (out, type, first, last)) \
  X(AISetAlarmBindingStatus, KVLP7000S_AISetAlarmBindingStatus, None, "设置AI报警绑定DO状态", (int value, int type, int index), (value, type, index)) \
  X(AOReadData, KVLP7000S_AOReadData, None, "获取AO值", (int* out, int ch), (out, ch)) \
  X(AOWriteData, KVLP7000S_AOWriteData, None, "设置AO值", (int value, int ch), (value, ch)) \
  X(AOGetRange, KVLP7000S_AOGetRange, None, "获取AO量程", (int* out, int ch), (out, ch)) \
  X(AOSetRange, KVLP7000S_AOSetRange, None, "设置AO量程", (int range, int ch), (range, ch)) \
  X(AOGetPowerOnValue, KVLP7000S_AOGetPowerOnValue, None, "获取AO上电值", (int* out, int ch), (out, ch)) \
  X(AOSetPowerOnValue, KVLP7000S_AOSetPowerOnValue, None, "设置AO上电值", (int value, int ch), (value, ch)) \
  X(AOGetSafeValue, KVLP7000S_AOGetSafeValue, None, "获取AO安全值", (int* out, int ch), (out, ch)) \
  X(AOSetSafeValue, KVLP7000S_AOSetSafeValue, None, "设置AO安全值", (int value, int ch), (value, ch)) \
  X(AOGetSlope, KVLP7000S_AOGetSlope, None, "获取AO斜率", (int* out, int ch), (out, ch)) \
  X(AOSetSlope, KVLP7000S_AOSetSlope, None, "设置AO斜率", (int value, int ch), (value, ch)) \
  X(DISetMode, KVLP7000S_DISetMode, None, "设置DI模式", (const int* in, int first, int last), (in, first, last)) \
  X(DIGetMode, KVLP7000S_DIGetMode, None, "获取DI模式", (int* out, int first, int last), (out, first, last)) \
  X(DISetInvert, KVLP7000S_DISetInvert, None, "设置DI反向逻辑", (const unsigned char* in, int first, int last), (in, first, last)) \
  X(DIGetInvert, KVLP7000S_DIGetInvert, None, "获取DI反向逻辑状态", (unsigned char* out, int first, int last), (out, first, last)) \
  X(DIGetValue, KVLP7000S_DIGetValue, None, "获取DI值", (unsigned char* out, int first, int last), (out, first, last)) \
  X(DISetEnableFilter, KVLP7000S_DISetEnableFilter, None, "设置DI滤波使能", (int value, int ch), (value, ch)) \
  X(DIGetEnableFilter, KVLP7000S_DIGetEnableFilter, None, "获取DI滤波使能", (int* out, int ch), (out, ch)) \
  X(DISetPulseWidth, KVLP7000S_DISetPulseWidth, None, "设置DI脉冲宽度(滤波参数)", (const int* low, const int* high, int first, int last), (low, high, first, last)) \
  X(DIGetPulseWidth, KVLP7000S_DIGetPulseWidth, None, "获取DI脉冲宽度(滤波参数)", (int* low, int* high, int first, int last), (low, high, first, last)) \
  X(DIEnablePoweroffSaveforCNT, KVLP7000S_DIEnablePoweroffSaveforCNT, None, "设置DI断电保存计数器值功能使能状态", (int value, int ch), (value, ch)) \
  X(DIGetEnablePoweroffSaveforCNT, KVLP7000S_DIGetEnablePoweroffSaveforCNT, None, "获取DI断电保存计数器值功能使能状态", (int* out, int ch), (out, ch)) \
  X(DISetCNTInitialValue, KVLP7000S_DISetCNTInitialValue, None, "设置DI计数器初值", (const int* in, int first, int last), (in, first, last)) \
  X(DIGetCNTorFreqValue, KVLP7000S_DIGetCNTorFreqValue, None, "获取DI计数器初值", (int* out, int first, int last), (out, first, last)) \
  X(DIGetCNTOverFlg, KVLP7000S_DIGetCNTOverFlg, None, "获取DI计数器溢出标志", (unsigned char* out, int first, int last), (out, first, last)) \
  X(DIClearCNTOverFlg, KVLP7000S_DIClearCNTOverFlg, None, "设置DI计数器标志清空", (int first, int last), (first, last)) \
  X(DISetStartCNT, KVLP7000S_DISetStartCNT, None, "设置DI计数器开始(停止)", (const unsigned char* in, int first, int last), (in, first, last)) \
  X(DIGetStartCNT, KVLP7000S_DIGetStartCNT, None, "获取DI计数器开始(停止)状态", (unsigned char* out, int first, int last), (out, first, last)) \
  X(DIClearCNTValue, KVLP7000S_DIClearCNTValue, None, "设置清除DI计数器值", (int ch), (ch)) \
  X(DIGetLatchStatus, KVLP7000S_DIGetLatchStatus, None, "获取DI锁存器状态", (unsigned char* out, int first, int last), (out, first, last)) \
  X(DIClearLatchStatus, KVLP7000S_DIClearLatchStatus, None, "设置清除DI锁存器状态", (int ch), (ch)) \
  X(DOSetMode, KVLP7000S_DOSetMode, None, "设置DO工作模式", (const int* in, int first, int last), (in, first, last)) \
  X(DOGetMode, KVLP7000S_DOGetMode, None, "获取DO工作模式", (int* out, int first, int last), (out, first, last)) \
  X(DOGetValue, KVLP7000S_DOGetValue, None, "获取DO值", (unsigned char* out, int first, int last), (out, first, last)) \
  X(DOSetValue, KVLP7000S_DOSetValue, None, "设置DO值", (const unsigned char* in, int first, int last), (in, first, last)) \
  X(DOSetValue_Line, KVLP7000S_DOSetValue_Line, None, "设置DO值(单通道)", (int value, int ch), (value, ch)) \
  X(DOSetPowerOnValue, KVLP7000S_DOSetPowerOnValue, None, "设置DO上电值", (const unsigned char* in, int first, int last), (in, first, last)) \
  X(DOGetPowerOnValue, KVLP7000S_DOGetPowerOnValue, None, "获取DO上电值", (unsigned char* out, int first, int last), (out, first, last)) \
  X(DOSetSafeValue, KVLP7000S_DOSetSafeValue, None, "设置DO安全值", (const unsigned char* in, int first, int last), (in, first, last)) \
  X(DOGetSafeValue, KVLP7000S_DOGetSafeValue, None, "获取DO安全值", (unsigned char* out, int first, int last), (out, first, last)) \
  X(DOStartPulseOutput_7141S, KVLP7000S_7141S_DOStartPulseOutput, None, "设置DO脉冲输出(7141S)", (int ch), (ch)) \
  X(DOStopPulseOutput_7141S, KVLP7000S_7141S_DOStopPulseOutput, None, "设置DO脉冲输出停止(7141S)", (int ch), (ch)) \
  X(DOGetPulseOutputStatus_7141S, KVLP7000S_7141S_DOGetPulseOutputStatus, None, "获取DO脉冲输出状态(7141S)", (unsigned char* out, int first, int last), (out, first, last)) \
  X(DOSetPulseWidth, KVLP7000S_DOSetPulseWidth, None, "设置DO脉冲输出宽度", (const int* low, const int* high, int first, int last), (low, high, first, last)) \
  X(DOGetPulseWidth, KVLP7000S_DOGetPulseWidth, None, "获取DO脉冲输出宽度", (int* low, int* high, int first, int last), (low, high, first, last)) \
  X(DOSetPulseAddCount_7141S, KVLP7000S_7141S_DOSetPulseAddCount, None, "设置DO脉冲追加数量(7141S)", (const int* in, int first, int last), (in, first, last)) \
  X(GetDOPulseAddCount_7141S, KVLP7000S_7141S_GetDOPulseAddCount, None, "获取DO脉冲追加数量(7141S)", (int* out, int first, int last), (out, first, last)) \
  X(DOSetPulseOutputAddCount, KVLP7000S_DOSetPulseOutputAddCount, None, "设置DO脉冲追加数量", (const int* in, int first, int last), (in, first, last)) \
  X(DOGetPulseOutputAddCount, KVLP7000S_DOGetPulseOutputAddCount, None, "获取DO脉冲输出追加数量", (int* out, int first, int last), (out, first, last)) \
  X(DOSetPulseOutputCount, KVLP7000S_DOSetPulseOutputCount, None, "设置DO脉冲输出数量", (const int* in, int first, int last), (in, first, last)) \
  X(DOGetPulseOutputCountLeft, KVLP7000S_DOGetPulseOutputCountLeft, None, "获取DO脉冲输出剩余数量", (int* out, int first, int last), (out, first, last)) \
  X(DOSetDelayTime_7141S, KVLP7000S_7141S_DOSetDelayTime, None, "设置DO高低变化延时时间(7141S)", (const short* in, int first, int last), (in, first, last)) \
  X(DOGetDelayTime_7141S, KVLP7000S_7141S_DOGetDelayTime, None, "获取DO高低变化延时时间(7141S)", (short* out, int first, int last), (out, first, last)) \
  X(DOSetLowToHighTime, KVLP7000S_DOSetLowToHighTime, None, "设置DO由低到高延时时间", (const int* in, int first, int last), (in, first, last)) \
  X(DOGetLowToHighTime, KVLP7000S_DOGetLowToHighTime, None, "获取DO由低到高延时时间", (int* out, int first, int last), (out, first, last)) \
  X(DOSetHighToLowTime, KVLP7000S_DOSetHighToLowTime, None, "设置DO由高到低延时时间", (const int* in, int first, int last), (in, first, last)) \
  X(DOGetHighToLowTime, KVLP7000S_DOGetHighToLowTime, None, "获取DO由高到低延时时间", (int* out, int first, int last), (out, first, last)) \
  X(DOGetSourceStatus, KVLP7000S_DOGetSourceStatus, None, "获取DO源状态", (int ch, int* out), (ch, out)) \
  X(AdjustTemperature, KVLP7000S_AdjustTemperature, None, "设置温度校准", (int value), (value)) \
  X(ReadTemperature, KVLP7000S_ReadTemperature, None, "获取环境温度", (double* out), (out))
// clang-format on

namespace zavix {

// Early-return rule of a wrapper beyond the reconnection test.
enum class CallGuard { None, NeedDevice, Not7157S, Only7166Or7157 };

// One wrapper: its name, the library export it calls, its guard and the
// operation text it logs (UTF-8).
struct DeviceCallInfo {
    // The wrapper's name exactly as in the row's first column, for example "AIReadData";
    // FindDeviceCall looks a row up by this text.
    const char* wrapper;
    // The library export as text, the row's second column. Its wording can differ from the
    // wrapper's: the row for wrapper DOStartPulseOutput_7141S names
    // KVLP7000S_7141S_DOStartPulseOutput.
    const char* exportName;
    // The row's third column. In the table above, NeedDevice is on AIReadData and AIReadData_Ex
    // only, Not7157S on AISetEnable and AIGetEnable only, and Only7166Or7157 on
    // AIGetBrokenLotusSts only. Every other row is None.
    CallGuard guard;
    // The text a wrapper logs for this call, the row's fourth column. Several rows that set or get
    // the same setting differ only in this text and their name, so this text tells the rows apart
    // in the log.
    const char* operation;
};

// Every wrapper, in the order of the table above.
const DeviceCallInfo* DeviceCallTable(std::size_t* count);
// The row of a wrapper by name, null when there is none.
const DeviceCallInfo* FindDeviceCall(const char* wrapper);

// The library functions the wrappers call, one pointer per export; by default
// the library's own.  Tests may install another table (DeviceApi::Install,
// kept alive by the caller while installed) and put the library's back with
// DeviceApi::Reset.
struct DeviceApi {
// Each row becomes one member, and only the name and exp columns are used. The member's type comes
// from the export's own declaration through decltype, so its parameters and result always match
// the library, and it starts out pointing at that export. For example, the row AOWriteData gives a
// member AOWriteData of type decltype(&::KVLP7000S_AOWriteData), initialised to
// &::KVLP7000S_AOWriteData. A default-constructed DeviceApi is therefore the library's own table.
#define ZAVIX_API_MEMBER(name, exp, guard, op, params, args) decltype(&::exp) name = &::exp;
    // One member per row, in row order. Adding a row to ZAVIX_DEVICE_CALLS adds its pointer here
    // with no other edit, and the macro is undefined right after so its name stays local to this
    // struct.
    ZAVIX_DEVICE_CALLS(ZAVIX_API_MEMBER)
#undef ZAVIX_API_MEMBER

    static const DeviceApi& Current();
    // Takes a pointer to the table. A test table made from a default DeviceApi with only some
    // members overwritten still reaches the library for every member it leaves alone.
    static void Install(const DeviceApi* api);
    // Puts the library's table back, so Current again returns the default members. Call it before
    // an installed table goes out of scope, since only its address was handed over.
    static void Reset();
};

}  // namespace zavix

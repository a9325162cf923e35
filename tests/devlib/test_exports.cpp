// The shared object's dynamic symbol table: exactly the device API, under
// the names callers bind to (plain C names, and the two exports that keep
// their decorated C++ names), with no internals or library template
// instances beside them.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#ifdef KVL_SHARED_LIBRARY_PATH

namespace {

// Names the dynamic symbol table must contain, and no others; order is free because the list
// becomes a set. Every export added to or removed from the library has to be added to or removed
// from this list as well, or one of the two loops below fails.
const char* const kExports[] = {
    "ForceMultiCoils", "KVLP7000S_7141S_DOGetDelayTime", "KVLP7000S_7141S_DOGetPulseOutputStatus",
    "KVLP7000S_7141S_DOSetDelayTime", "KVLP7000S_7141S_DOSetPulseAddCount", "KVLP7000S_7141S_DOStartPulseOutput",
    "KVLP7000S_7141S_DOStopPulseOutput", "KVLP7000S_7141S_GetDOPulseAddCount", "KVLP7000S_AIClearLatchStatus",
    "KVLP7000S_AIClearLatchSts_Avg", "KVLP7000S_AIGetAlarmBindingStatus", "KVLP7000S_AIGetAlarmBindingStatus_Avg",
    "KVLP7000S_AIGetAlarmBindingStatus_Ex", "KVLP7000S_AIGetAlarmMode", "KVLP7000S_AIGetAlarmMode_Avg",
    "KVLP7000S_AIGetAlarmMode_Ex", "KVLP7000S_AIGetAlarmStatus", "KVLP7000S_AIGetAlarmStatus_Avg",
    "KVLP7000S_AIGetBrokenLotusSts", "KVLP7000S_AIGetEnable", "KVLP7000S_AIGetEnableForAvg",
    "KVLP7000S_AIGetGroundRef", "KVLP7000S_AIGetLimitVal", "KVLP7000S_AIGetLimitVal_Avg",
    "KVLP7000S_AIGetLimitVal_Ex", "KVLP7000S_AIGetRange", "KVLP7000S_AIReadData",
    "KVLP7000S_AIReadData_Avg", "KVLP7000S_AIReadData_Ex", "KVLP7000S_AIReadHistData",
    "KVLP7000S_AIReadHistData_Avg", "KVLP7000S_AIReadHistData_Ex", "KVLP7000S_AIResetHistValue_Ex",
    "KVLP7000S_AISetAlarmBindingStatus", "KVLP7000S_AISetAlarmMode", "KVLP7000S_AISetAlarmMode_Ex",
    "KVLP7000S_AISetEnable", "KVLP7000S_AISetEnableForAvg", "KVLP7000S_AISetGroundRef",
    "KVLP7000S_AISetLimitVal", "KVLP7000S_AISetLimitVal_Ex", "KVLP7000S_AISetRange",
    "KVLP7000S_AOGetPowerOnValue", "KVLP7000S_AOGetRange", "KVLP7000S_AOGetSafeValue",
    "KVLP7000S_AOGetSlope", "KVLP7000S_AOReadData", "KVLP7000S_AOSetPowerOnValue",
    "KVLP7000S_AOSetRange", "KVLP7000S_AOSetSafeValue", "KVLP7000S_AOSetSlope",
    "KVLP7000S_AOWriteData", "KVLP7000S_AdjustTemperature", "KVLP7000S_CloseWatchdog",
    "KVLP7000S_CreateDevice", "KVLP7000S_DIClearCNTOverFlg", "KVLP7000S_DIClearCNTValue",
    "KVLP7000S_DIClearLatchStatus", "KVLP7000S_DIEnablePoweroffSaveforCNT", "KVLP7000S_DIGetCNTOverFlg",
    "KVLP7000S_DIGetCNTorFreqValue", "KVLP7000S_DIGetEnableFilter", "KVLP7000S_DIGetEnablePoweroffSaveforCNT",
    "KVLP7000S_DIGetInvert", "KVLP7000S_DIGetLatchStatus", "KVLP7000S_DIGetMode",
    "KVLP7000S_DIGetPulseWidth", "KVLP7000S_DIGetStartCNT", "KVLP7000S_DIGetValue",
    "KVLP7000S_DISetCNTInitialValue", "KVLP7000S_DISetEnableFilter", "KVLP7000S_DISetInvert",
    "KVLP7000S_DISetMode", "KVLP7000S_DISetPulseWidth", "KVLP7000S_DISetStartCNT",
    "KVLP7000S_DOGetHighToLowTime", "KVLP7000S_DOGetLowToHighTime", "KVLP7000S_DOGetMode",
    "KVLP7000S_DOGetPowerOnValue", "KVLP7000S_DOGetPulseOutputAddCount", "KVLP7000S_DOGetPulseOutputCountLeft",
    "KVLP7000S_DOGetPulseWidth", "KVLP7000S_DOGetSafeValue", "KVLP7000S_DOGetSourceStatus",
    "KVLP7000S_DOGetValue", "KVLP7000S_DOSetHighToLowTime", "KVLP7000S_DOSetLowToHighTime",
    "KVLP7000S_DOSetMode", "KVLP7000S_DOSetPowerOnValue", "KVLP7000S_DOSetPulseOutputAddCount",
    "KVLP7000S_DOSetPulseOutputCount", "KVLP7000S_DOSetPulseWidth", "KVLP7000S_DOSetSafeValue",
    "KVLP7000S_DOSetValue", "KVLP7000S_DOSetValue_Line", "KVLP7000S_DevCalibration",
    "KVLP7000S_DeviceFacDefault", "KVLP7000S_DeviceRestart", "KVLP7000S_EnableWatchdog",
    "KVLP7000S_GetDeviceVersion", "KVLP7000S_GetIPMACFilter", "KVLP7000S_GetLastErrorCode",
    "KVLP7000S_GetNetworkConfig", "KVLP7000S_GetNetworkConfigEx", "KVLP7000S_GetSendToIP",
    "KVLP7000S_GetTCPConnectControl", "KVLP7000S_GetTCPConnectTime", "KVLP7000S_GetUDPSearchPort",
    "KVLP7000S_GetWatchdogSts", "KVLP7000S_GetWatchdogTimeout", "KVLP7000S_HostIsOK",
    "KVLP7000S_LoadIPAddress", "KVLP7000S_PasswordOperation", "KVLP7000S_ReadDeviceChar",
    "KVLP7000S_ReadTemperature", "KVLP7000S_ReleaseDevice", "KVLP7000S_Reset",
    "KVLP7000S_ResetWatchdog", "KVLP7000S_RestartBoard", "KVLP7000S_SaveIPAddress",
    "KVLP7000S_SearchDevice", "KVLP7000S_SetIPMACFilter", "KVLP7000S_SetNetworkConfig",
    "KVLP7000S_SetNetworkConfigEx", "KVLP7000S_SetNetworkInfo", "KVLP7000S_SetSendToIP",
    "KVLP7000S_SetTCPConnectControl", "KVLP7000S_SetTCPConnectTime", "KVLP7000S_SetUDPSearchPort",
    "KVLP7000S_SetWatchdogTimeoutVal", "KVLP7000S_WriteDeviceChar", "ReadCoils",
    "ReadDiscretes", "ReadInputRegs", "ReadMultiRegs",
    "ReadRegFile", "WriteCoil", "WriteMultiRegs",
    "WriteRegFile", "WriteSingleReg",
    // C++ linkage: (void*, long*, long, long) and (void*, unsigned long*, long, long).
    "_Z25KVLP7000S_SetGroundModeADPvPlll",
    "_Z37KVLP7000S_GetDevicePulseOutputLeftNumPvPmll",
};

}  // namespace

// Built only when the library path is defined at compile time, so builds without the shared object
// skip it rather than fail.
TEST(Exports, TheSharedObjectExportsTheApiAndNothingElse) {
    // nm -D --defined-only prints the defined symbols of the dynamic table only, so imported names
    // such as libc functions are left out. The path is single-quoted for the shell so spaces in it
    // pass through, and nm's error text is discarded so it cannot be parsed as symbol lines.
    const std::string cmd = std::string("nm -D --defined-only '") + KVL_SHARED_LIBRARY_PATH + "' 2>/dev/null";
    // popen only starts a shell, so a missing nm or an unreadable file is not seen here; it shows
    // up in the exit status checked after the loop.
    FILE* p = ::popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::set<std::string> found;
    // fgets reads at most 511 characters per call, which is enough for every name in the list.
    char line[512];
    while (std::fgets(line, sizeof line, p)) {
        // The trailing newline, and a carriage return if present, is stripped on the next line so
        // the name compares equal to the list entries.
        std::string s(line);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        // Each nm line is address, type letter and name, separated by spaces, so the name is
        // whatever follows the last space. For example "0000000000012340 T ReadCoils" gives
        // "ReadCoils". A line without a space is skipped.
        const size_t sp = s.rfind(' ');
        if (sp != std::string::npos) found.insert(s.substr(sp + 1));
    }
    // Checked after reading so the pipe is always closed. A nonzero status means nm failed, and
    // the empty or partial set would otherwise show up as a list of misleading "not exported"
    // failures.
    ASSERT_EQ(::pclose(p), 0) << "nm could not read the shared object";
    // A duplicate entry in the list collapses here and goes unnoticed.
    const std::set<std::string> expected(std::begin(kExports), std::end(kExports));
    // Both directions are checked separately, rather than comparing the sets, so each missing
    // export and each extra symbol is named in its own failure.
    for (const auto& name : expected) EXPECT_TRUE(found.count(name)) << "not exported: " << name;
    // Catches internals, template instances or helper functions that became visible in the shared
    // object.
    for (const auto& name : found) EXPECT_TRUE(expected.count(name)) << "exported beside the API: " << name;
}

#endif

// Software watchdog and module settings exports (holding 512 to 520).
#include <mutex>

#include "KVLP7000S.h"
#include "conventions.h"
#include "netsettings.h"

using namespace kvl;

namespace {

// One register, signed, into a short output.
int ReadShort(hDevice h, int address, short* out) {
    KVL_PIN_OR_FAIL(conn, h);
    if (!out) return 0;
    uint8_t b[2];
    if (!MB_ReadMultiRegs(*conn, address, 1, b)) return 0;
    *out = RegToShort(b);
    return 1;
}

// Function 6: the low 16 bits of value.
int WriteSingle(hDevice h, int address, int value) {
    KVL_PIN_OR_FAIL(conn, h);
    return MB_WriteSingleReg(*conn, address, value);
}

// Function 16, one register: the low 16 bits of value.
int WriteOne(hDevice h, int address, int value) {
    KVL_PIN_OR_FAIL(conn, h);
    uint8_t b[2];
    PutU16(b, uint32_t(value));
    return MB_WriteMultiRegs(*conn, address, 1, b);
}

// Reads the watchdog word and writes it back with the low byte changed
// ((low & keep) | set), high byte unchanged.  Both exchanges run in one turn
// at the connection, under the transaction lock, so no other caller's write
// can fall between them and be lost.
int WatchdogReadModifyWrite(hDevice h, uint8_t keep, uint8_t set) {
    KVL_PIN_OR_FAIL(conn, h);
    ExchangeTurn sequence(*conn);
    if (!sequence) return 0;
    uint8_t b[2];
    if (!MB_ReadMultiRegs(*conn, kRegWatchdog, 1, b)) return 0;
    b[1] = uint8_t((b[1] & keep) | set);
    return MB_WriteMultiRegs(*conn, kRegWatchdog, 1, b);
}

}  // namespace

extern "C" {

KVL_API int KVLP7000S_GetWatchdogSts(hDevice h, int* sts) {
    KVL_PIN_OR_FAIL(conn, h);
    if (!sts) return 0;
    uint8_t b[2];
    if (!MB_ReadMultiRegs(*conn, kRegWatchdog, 1, b)) return 0;
    sts[0] = b[1] & kWatchdogEnabled ? 1 : 0;
    sts[1] = b[1] & kWatchdogHostOffline ? 1 : 0;
    sts[2] = b[1] & kWatchdogReset ? 1 : 0;
    return 1;
}

KVL_API int KVLP7000S_GetWatchdogTimeout(hDevice h, int* seconds) {
    KVL_PIN_OR_FAIL(conn, h);
    if (!seconds) return 0;
    uint8_t b[2];
    if (!MB_ReadMultiRegs(*conn, kRegWatchdogTimeout, 1, b)) return 0;
    *seconds = RegToInt(b);
    return 1;
}

KVL_API int KVLP7000S_SetWatchdogTimeoutVal(hDevice h, int seconds) { return WriteOne(h, kRegWatchdogTimeout, seconds); }

KVL_API int KVLP7000S_EnableWatchdog(hDevice h) { return WatchdogReadModifyWrite(h, 0xFF, kWatchdogEnabled); }
KVL_API int KVLP7000S_CloseWatchdog(hDevice h) {
    return WatchdogReadModifyWrite(h, uint8_t(~kWatchdogEnabled), 0);
}
KVL_API int KVLP7000S_ResetWatchdog(hDevice h) { return WatchdogReadModifyWrite(h, 0xFF, kWatchdogReset); }

KVL_API int KVLP7000S_HostIsOK(hDevice h) { return WriteOne(h, kRegHeartbeat, kHostAliveWord); }

KVL_API int KVLP7000S_GetUDPSearchPort(hDevice h, short* port) { return ReadShort(h, kRegUdpSearchPort, port); }
KVL_API int KVLP7000S_SetUDPSearchPort(hDevice h, int port) { return WriteSingle(h, kRegUdpSearchPort, port); }
KVL_API int KVLP7000S_GetTCPConnectControl(hDevice h, short* value) { return ReadShort(h, kRegTcpControl, value); }
KVL_API int KVLP7000S_SetTCPConnectControl(hDevice h, int value) { return WriteSingle(h, kRegTcpControl, value); }
KVL_API int KVLP7000S_GetTCPConnectTime(hDevice h, short* seconds) { return ReadShort(h, kRegTcpIdleTime, seconds); }
KVL_API int KVLP7000S_SetTCPConnectTime(hDevice h, int seconds) { return WriteSingle(h, kRegTcpIdleTime, seconds); }

KVL_API int KVLP7000S_RestartBoard(hDevice h, int value) { return WriteSingle(h, kRegRestart, value); }
KVL_API int KVLP7000S_Reset(hDevice h, int value) { return WriteSingle(h, kRegFactoryDefaults, value); }
KVL_API int KVLP7000S_DevCalibration(hDevice h, int value) { return WriteSingle(h, kRegCalibration, value); }
KVL_API int KVLP7000S_DeviceRestart(hDevice h) { return WriteOne(h, kRegRestart, 1); }
KVL_API int KVLP7000S_DeviceFacDefault(hDevice h) { return WriteOne(h, kRegFactoryDefaults, 1); }

}  // extern "C"

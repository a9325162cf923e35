// Where the module keeps its network and device settings, and the fixed
// words the library writes there.
#pragma once

#include <cstdint>

namespace kvl {

// The heartbeat word written to holding 514 by KVLP7000S_HostIsOK.  The
// module's watchdog takes exactly this value as the sign that the host is
// alive; it is the same for every call and every module.
inline constexpr uint16_t kHostAliveWord = 0xA55A;

// File records (function 20 / 21, reference type 6).
inline constexpr int kNetFile = 1, kNetRecord = 0, kNetRegs = 13;     // addresses, MAC, ports, IP mode
inline constexpr int kNameRecord = 32, kNameRegs = 16;                // module name, 32 bytes
inline constexpr int kFilterFile = 3, kFilterRecord = 96, kFilterRegs = 43;
inline constexpr int kSendFile = 3, kSendRecord = 182, kSendRegs = 21;
inline constexpr int kPasswordFile = 7, kPasswordRecord = 52, kPasswordRegs = 7;

// Holding registers.
inline constexpr int kRegWatchdog = 512;         // bit 0 enabled, 1 host off line, 2 reset
inline constexpr int kRegWatchdogTimeout = 513;  // seconds
inline constexpr int kRegHeartbeat = 514;
inline constexpr int kRegUdpSearchPort = 515;
inline constexpr int kRegTcpControl = 516;
inline constexpr int kRegTcpIdleTime = 517;      // seconds
inline constexpr int kRegRestart = 518;
inline constexpr int kRegFactoryDefaults = 519;
inline constexpr int kRegCalibration = 520;

inline constexpr uint8_t kWatchdogEnabled = 0x01, kWatchdogHostOffline = 0x02, kWatchdogReset = 0x04;

// Byte 1 of the password record's echo when the module refused the operation.
inline constexpr uint8_t kPasswordRefused = 3;

}  // namespace kvl

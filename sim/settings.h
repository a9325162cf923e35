// Settings behaviour of the simulated module: network record and name,
// password, software watchdog and heartbeat, UDP search port, TCP connection
// settings, restart, factory defaults, calibration, IP/MAC filter and timed
// sending.  (The board temperature, input 399, belongs to the analog
// behaviour: sim/analog.h.)
//
// Register and record layout as the device library uses them:
//   file 1 record 0   (13 regs)  IP, mask, gateway, MAC, TCP/web/UDP port, IP mode
//   file 1 record 32  (16 regs)  module name, 32 bytes
//   file 3 record 96  (43 regs)  IP/MAC filter (stored as written)
//   file 3 record 182 (21 regs)  timed sending (stored as written)
//   file 7 record 52  (7 regs)   password check (op 1) / change (op 2); echo with
//                                3 in the low byte of the first register = refused.
//                                The password is never stored in the file.
//   holding 512 watchdog bits (0 enabled, 1 host off line, 2 reset)
//   holding 513 watchdog time-out (s), 514 heartbeat, 515 UDP search port,
//   516 TCP connection control, 517 TCP idle time-out (s), 518 restart,
//   519 factory defaults, 520 calibration
//
// Until file 1 record 0 is written (over Modbus, or by another part of the
// simulator with Device::setFileRecord), the record reports the address and
// port the module listens on (Device::listenIp / listenPort) and a MAC derived
// from them.  Written values stay until factory defaults.  The record is
// refreshed before every request and by Device::tick(); code that reads it
// directly with Device::fileRecord should call Device::tick() first, or use
// the accessors below.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string>

#include "device.h"

namespace sim {

// The word the host writes to holding 514 to show that it is alive; must equal
// the library's heartbeat word.  Any other value written there is ignored.
inline constexpr uint16_t kHeartbeatWord = 0xA55A;

// Factory settings.
inline constexpr const char* kDefaultPassword = "000000";
inline constexpr uint16_t kDefaultUdpSearchPort = 5001;
inline constexpr uint16_t kDefaultWebPort = 80;
inline constexpr uint16_t kDefaultWatchdogTimeout = 5;   // seconds
inline constexpr uint16_t kDefaultTcpIdleTimeout = 60;   // seconds

// The MAC a module listening on ip:port reports: 02-4b followed by four bytes
// mixed from the address and port (locally administered, stable per address).
std::array<uint8_t, 6> macForAddress(uint32_t ipv4HostOrder, uint16_t port);

namespace settings {

// Test access to a device's settings state.  Each takes the device lock.
std::string password(Device& dev);
void setPassword(Device& dev, const std::string& sixDigits);
// The 26 bytes of file 1 record 0 as the module reports them now.
std::array<uint8_t, 26> networkRecord(Device& dev);
std::array<uint8_t, 6> mac(Device& dev);
// Sets IP, mask and gateway (first octet first) in file 1 record 0, as a
// set-IP-by-MAC packet does; MAC and ports stay.  Kept until factory defaults.
void setAddresses(Device& dev, const uint8_t ip[4], const uint8_t mask[4], const uint8_t gateway[4]);
// Moves the watchdog's clock forward (time-outs are checked on every request
// and on Device::tick()).
void advanceClock(Device& dev, std::chrono::milliseconds by);
int acceptedHeartbeats(Device& dev);  // writes of kHeartbeatWord to 514
int ignoredHeartbeats(Device& dev);   // writes of any other word to 514
int restarts(Device& dev);            // restarts requested (518, and 519)
int factoryResets(Device& dev);
int calibrations(Device& dev);

}  // namespace settings
}  // namespace sim

// UDP side of a simulated module: answers the search packet (AA 55 61) with
// the model name and MAC, and the set-IP-by-MAC packet (AA 55 62) addressed
// to its MAC by storing the new IP, mask and gateway in its network record
// (file 1, record 0) and confirming with AA 55 62 .. 01.  Requests are checked
// as a module would: header, length and CRC-16/MODBUS; anything else is
// ignored.
//
// Reply layout of the search (34 bytes):
//   0-2 AA 55 61, 3-4 length, 5-14 model name (10 characters), 15-18 IP,
//   19-22 mask, 23-25 zero, 26-31 MAC, 32-33 CRC (low-order byte first).
// Reply of an accepted set-IP (8 bytes): AA 55 62, 00 08, 01, CRC.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <thread>
#include <vector>

#include "device.h"

namespace sim {

// CRC-16/MODBUS, the module's own (bitwise) computation.
uint16_t udpCrc16(const uint8_t* bytes, size_t length);

class UdpResponder {
public:
    enum class ReplyTo {
        Sender,     // unicast to the address and port the request came from
        Broadcast,  // to 255.255.255.255 at the sender's port
    };

    // Binds to bindIp:port (host byte order; port 0 picks a free one).  Bound
    // to the wildcard address (INADDR_ANY) it receives broadcasts, and shares
    // the port with other responders (SO_REUSEADDR); its replies then leave
    // from the device's listen address (Device::listenIp), which must be an
    // address of this host.  Bound to a unicast address it answers only
    // datagrams sent to that address.  ok() tells whether the socket is up.
    UdpResponder(Device& dev, uint32_t bindIp, uint16_t port, ReplyTo replyTo = ReplyTo::Sender);
    ~UdpResponder();
    UdpResponder(const UdpResponder&) = delete;
    UdpResponder& operator=(const UdpResponder&) = delete;

    bool ok() const { return fd_ >= 0; }
    uint16_t port() const { return port_; }

    int searchesAnswered() const { return searches_.load(); }
    int setIpAccepted() const { return setIps_.load(); }

    // The module's answer to one datagram, or nothing (not for this module,
    // malformed).  A matching set-IP request changes the device's record.
    static std::optional<std::vector<uint8_t>> answer(Device& dev, const uint8_t* data, size_t len);
    // The MAC the module reports: bytes 12-17 of file 1 record 0, or the one
    // derived from its listen address while that record holds none.
    static std::array<uint8_t, 6> macOf(Device& dev);

private:
    void run();

    Device& dev_;
    ReplyTo replyTo_;
    int fd_ = -1;
    int stopFd_ = -1;  // eventfd that wakes the thread for shut-down
    uint16_t port_ = 0;
    bool wildcard_ = false;
    std::atomic<int> searches_{0}, setIps_{0};
    std::thread thread_;
};

}  // namespace sim

// Internals of the UDP search and set-IP-by-MAC, shared with the tests.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace kvl::udp {

// Packet headers and sizes.
constexpr uint8_t kMagic0 = 0xAA, kMagic1 = 0x55;
constexpr uint8_t kSearchCommand = 0x61, kSetIpCommand = 0x62;
constexpr size_t kSearchRequestSize = 7;
constexpr size_t kSetIpRequestSize = 25;
constexpr size_t kMaxDatagram = 256;  // bytes read of each reply
// Reply fields the search uses: model name at 5-14, MAC at 26-31.  A shorter
// datagram is not a module.
constexpr size_t kModelOffset = 5, kModelLength = 10;
constexpr size_t kMacOffset = 26, kMacLength = 6;
constexpr size_t kSearchReplyMinSize = kMacOffset + kMacLength;
// A set-IP reply is tested at bytes 0-2 (header) and 5 (1 = accepted).
constexpr size_t kSetIpReplyMinSize = 6;

constexpr int kMaxModules = 256;
constexpr int kMaxLocalAddresses = 256;

// A receive loop ends after this long without a datagram ...
constexpr std::chrono::milliseconds kSilence{1000};
// ... and in any case this long after its request went out.
constexpr std::chrono::milliseconds kMaxWait{3000};

struct LocalAddress {
    uint32_t ip = 0;        // network byte order
    unsigned ifindex = 0;   // interface that holds it (0 when unknown)
    std::string ifname;
};

// The machine's IPv4 addresses in interface order, loopback excluded, at most
// kMaxLocalAddresses; empty when they cannot be read.
std::vector<LocalAddress> localAddresses();

std::vector<uint8_t> searchRequest();
// Builds the set-IP request; false (nothing built) for an invalid text.
bool setIpRequest(const char* mac, const char* ip, const char* mask, const char* gateway,
                  std::vector<uint8_t>& out);

}  // namespace kvl::udp

// CRC-16/MODBUS and the UDP request packets, without touching the network
// (the exports themselves are tested in tests/devlib_netns only).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "crc16.h"
#include "search_internal.h"
#include "udp.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Each case gives the CRC's low byte, then its high byte, the order in which the packets below
// carry it; empty data leaves the initial 0xFFFF unchanged.
TEST(Crc16Modbus, KnownValues) {
    struct Case { Bytes data; uint8_t lo, hi; };
    const std::string check = "123456789";
    const Case cases[] = {
        {{0xAA, 0x55, 0x61, 0x00, 0x07}, 0x3D, 0xC8},     // the search request
        {Bytes(check.begin(), check.end()), 0x37, 0x4B},  // the published check value 0x4B37
        {{}, 0xFF, 0xFF},                                 // initial value only
        {{0x01, 0x03, 0x00, 0x00, 0x00, 0x0A}, 0xC5, 0xCD},  // a Modbus RTU read request
    };
    for (const auto& c : cases) {
        const uint16_t crc = kvl::Crc16Modbus(c.data.data(), c.data.size());
        EXPECT_EQ(uint8_t(crc), c.lo) << testing::PrintToString(c.data);
        EXPECT_EQ(uint8_t(crc >> 8), c.hi) << testing::PrintToString(c.data);
    }
}

TEST(Crc16Modbus, TablesAgreeWithBitwiseComputation) {
    // The library's table-driven CRC against the simulator's bitwise one.
    Bytes data;
    // The check runs before each push, so lengths 0 to 299 are covered; the byte at index i is (i
    // * 37 + 11) mod 256, so index 0 is 11 and index 1 is 48.
    for (int len = 0; len < 300; ++len) {
        ASSERT_EQ(kvl::Crc16Modbus(data.data(), data.size()), sim::udpCrc16(data.data(), data.size())) << len;
        data.push_back(uint8_t(len * 37 + 11));
    }
}

TEST(UdpPackets, SearchRequestOnTheWire) {
    // The five header bytes, then their CRC low byte first: the same bytes as the first
    // known-value case.
    EXPECT_EQ(kvl::udp::searchRequest(), (Bytes{0xAA, 0x55, 0x61, 0x00, 0x07, 0x3D, 0xC8}));
}

TEST(UdpPackets, SetIpRequestLayout) {
    Bytes p;
    ASSERT_TRUE(kvl::udp::setIpRequest("02-11-2a-3B-4c-5d", "10.0.8.20", "255.255.255.0", "010.000.008.001", p));
    ASSERT_EQ(p.size(), 25u);
    // The order is marker, 0x62, the length 0x0019 (the packet's 25 bytes), then IP, mask, gateway
    // and MAC, with the CRC in the last two bytes.
    const Bytes head{0xAA, 0x55, 0x62, 0x00, 0x19, 10, 0, 8, 20, 255, 255, 255, 0, 10, 0, 8, 1,
                     0x02, 0x11, 0x2A, 0x3B, 0x4C, 0x5D};
    EXPECT_EQ(Bytes(p.begin(), p.begin() + 23), head);
    const uint16_t crc = kvl::Crc16Modbus(p.data(), 23);
    EXPECT_EQ(p[23], uint8_t(crc));
    EXPECT_EQ(p[24], uint8_t(crc >> 8));
}

TEST(UdpPackets, InvalidTextsBuildNothing) {
    struct Case { const char *mac, *ip, *mask, *gw; };
    // Rejected in turn: an octet over 255, a word, an empty mask, a trailing space, a fifth octet,
    // colons, five and seven MAC groups, a one-digit group, a non-hex digit, and null texts.
    const Case cases[] = {
        {"02-11-2a-3b-4c-5d", "10.0.0.300", "255.255.255.0", "10.0.0.1"},
        {"02-11-2a-3b-4c-5d", "10.0.0.5", "255.255.255.0", "gateway"},
        {"02-11-2a-3b-4c-5d", "10.0.0.5", "", "10.0.0.1"},
        {"02-11-2a-3b-4c-5d", "10.0.0.5 ", "255.255.255.0", "10.0.0.1"},
        {"02-11-2a-3b-4c-5d", "10.0.0.5", "255.255.255.0.0", "10.0.0.1"},
        {"02:11:2a:3b:4c:5d", "10.0.0.5", "255.255.255.0", "10.0.0.1"},
        {"02-11-2a-3b-4c", "10.0.0.5", "255.255.255.0", "10.0.0.1"},
        {"02-11-2a-3b-4c-5d-6e", "10.0.0.5", "255.255.255.0", "10.0.0.1"},
        {"2-11-2a-3b-4c-5d", "10.0.0.5", "255.255.255.0", "10.0.0.1"},
        {"02-11-2g-3b-4c-5d", "10.0.0.5", "255.255.255.0", "10.0.0.1"},
        {nullptr, "10.0.0.5", "255.255.255.0", "10.0.0.1"},
        {"02-11-2a-3b-4c-5d", nullptr, "255.255.255.0", "10.0.0.1"},
    };
    for (const auto& c : cases) {
        // Filled beforehand, so that a refusal is seen to leave the output as it was.
        Bytes p{1, 2, 3};
        EXPECT_FALSE(kvl::udp::setIpRequest(c.mac, c.ip, c.mask, c.gw, p)) << (c.mac ? c.mac : "null");
        EXPECT_EQ(p, (Bytes{1, 2, 3}));
    }
}

}  // namespace

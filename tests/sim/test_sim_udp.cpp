// The simulated module's UDP side: search reply, set-IP-by-MAC, request checks.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "device.h"
#include "udp.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Appends the CRC-16 of every byte so far, low byte first, then high byte; a CRC of 0x1234 adds
// 0x34, 0x12.
Bytes withCrc(Bytes p) {
    const uint16_t crc = sim::udpCrc16(p.data(), p.size());
    p.push_back(uint8_t(crc));
    p.push_back(uint8_t(crc >> 8));
    return p;
}

Bytes setIpPacket(const std::array<uint8_t, 6>& mac) {
    Bytes p{0xAA, 0x55, 0x62, 0x00, 0x19, 10, 1, 2, 3, 255, 255, 0, 0, 10, 1, 0, 254};
    p.insert(p.end(), mac.begin(), mac.end());
    return withCrc(p);
}

TEST(SimUdp, SearchReply) {
    sim::Device dev("KVL-P7141S");
    dev.setListenAddress(0x0A000105, 502);  // 10.0.1.5
    // The length field 0x07 counts the whole frame, CRC included; the last two bytes are that CRC.
    const Bytes req{0xAA, 0x55, 0x61, 0x00, 0x07, 0x3D, 0xC8};
    const auto r = sim::UdpResponder::answer(dev, req.data(), req.size());
    ASSERT_TRUE(r);
    ASSERT_EQ(r->size(), 34u);
    // As in the request, the reply's length byte (34) equals its total size.
    EXPECT_EQ(Bytes(r->begin(), r->begin() + 5), (Bytes{0xAA, 0x55, 0x61, 0x00, 34}));
    EXPECT_EQ(std::string(r->begin() + 5, r->begin() + 15), "KVL-P7141S");
    const auto mac = sim::UdpResponder::macOf(dev);
    EXPECT_NE(mac, (std::array<uint8_t, 6>{}));
    // The device's MAC sits at reply bytes 26 to 31.
    EXPECT_TRUE(std::equal(mac.begin(), mac.end(), r->begin() + 26));
    // Recomputing the CRC over all but the last two bytes must give back the same reply.
    EXPECT_EQ(withCrc(Bytes(r->begin(), r->end() - 2)), *r);
}

TEST(SimUdp, MalformedRequestsAreIgnored) {
    sim::Device dev("KVL-P7132S");
    // Each case breaks one rule of a valid search (CRC, length, command, first header byte, or no
    // bytes at all).
    const Bytes cases[] = {
        {0xAA, 0x55, 0x61, 0x00, 0x07, 0x3D, 0xC9},  // CRC wrong
        {0xAA, 0x55, 0x61, 0x00, 0x08, 0x3D, 0xC8},  // length field wrong
        {0xAA, 0x55, 0x61, 0x00, 0x07},              // CRC missing
        withCrc({0xAA, 0x55, 0x63, 0x00, 0x07}),     // unknown command
        withCrc({0xAB, 0x55, 0x61, 0x00, 0x07}),
        {},
    };
    // PrintToString names the failing case in the message.
    for (const auto& c : cases) EXPECT_FALSE(sim::UdpResponder::answer(dev, c.data(), c.size())) << testing::PrintToString(c);
}

TEST(SimUdp, SetIpByMacStoresTheRecordOnlyForItsMac) {
    sim::Device dev("KVL-P7166S");
    dev.setListenAddress(0x0A000106, 502);
    const auto mac = sim::UdpResponder::macOf(dev);
    auto other = mac;
    // Flipping the lowest bit of the last byte gives a MAC that differs from the device's by one
    // bit.
    other[5] ^= 1;
    const Bytes wrong = setIpPacket(other);
    EXPECT_FALSE(sim::UdpResponder::answer(dev, wrong.data(), wrong.size()));

    const Bytes right = setIpPacket(mac);
    const auto r = sim::UdpResponder::answer(dev, right.data(), right.size());
    ASSERT_TRUE(r);
    // Reply of six bytes plus CRC, so its length field is 0x08.
    EXPECT_EQ(*r, withCrc({0xAA, 0x55, 0x62, 0x00, 0x08, 0x01}));
    dev.tick();
    const auto regs = dev.fileRecord(1, 0, 13);
    EXPECT_EQ(regs[0], 0x0A01);  // 10.1.2.3
    EXPECT_EQ(regs[1], 0x0203);
    EXPECT_EQ(regs[2], 0xFFFF);  // 255.255.0.0
    EXPECT_EQ(regs[3], 0x0000);
    EXPECT_EQ(regs[4], 0x0A01);  // 10.1.0.254
    EXPECT_EQ(regs[5], 0x00FE);
    EXPECT_EQ(sim::UdpResponder::macOf(dev), mac);  // the MAC stays
}

// A real exchange over loopback (unicast to the responder's own address).
TEST(SimUdp, AnswersOverLoopback) {
    sim::Device dev("KVL-P7174S");
    dev.setListenAddress(0x7F000001, 502);
    // Port 0 is passed here; port() supplies the destination used below.
    sim::UdpResponder responder(dev, 0x7F000001, 0);
    ASSERT_TRUE(responder.ok());

    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(0x7F000001);
    to.sin_port = htons(responder.port());
    const Bytes req{0xAA, 0x55, 0x61, 0x00, 0x07, 0x3D, 0xC8};
    ASSERT_EQ(::sendto(fd, req.data(), req.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to), 7);
    pollfd p{fd, POLLIN, 0};
    // The 5000 ms bound turns a lost reply into a failure instead of a blocked recvfrom.
    ASSERT_EQ(::poll(&p, 1, 5000), 1);
    uint8_t buf[256];
    sockaddr_in from{};
    socklen_t flen = sizeof from;
    const ssize_t n = ::recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &flen);
    ::close(fd);
    ASSERT_EQ(n, 34);
    EXPECT_EQ(std::string(buf + 5, buf + 15), "KVL-P7174S");
    // The reply comes from the responder's own port, not another socket.
    EXPECT_EQ(ntohs(from.sin_port), responder.port());
    EXPECT_EQ(responder.searchesAnswered(), 1);
}

}  // namespace

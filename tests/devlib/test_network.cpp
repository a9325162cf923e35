// Network, settings and raw access exports against the simulated module.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "addrparse.h"
#include "settings.h"

#include <chrono>
#include <vector>

namespace {

// ---------------------------------------------------------------------------
// Strict address and MAC parsing (shared by every export that writes them).

TEST(AddrParse, IPv4Table) {
    struct Case { const char* text; bool ok; uint8_t b[4]; };
    const Case cases[] = {
        {"192.168.1.10", true, {192, 168, 1, 10}},
        {"0.0.0.0", true, {0, 0, 0, 0}},
        {"255.255.255.255", true, {255, 255, 255, 255}},
        {"010.001.000.099", true, {10, 1, 0, 99}},  // leading zeros: decimal, not octal
        {"08.09.1.1", true, {8, 9, 1, 1}},
        {"", false, {}},
        {"1.2.3", false, {}},
        {"1.2.3.4.5", false, {}},
        {"1.2.3.256", false, {}},
        {"1.2.3.4 ", false, {}},
        {" 1.2.3.4", false, {}},
        {"1..3.4", false, {}},
        {"1.2.3.", false, {}},
        {"0x1.2.3.4", false, {}},
        {"1.2.3.0004", false, {}},
        {"+1.2.3.4", false, {}},
        {"1.2.3.-4", false, {}},
        {"a.b.c.d", false, {}},
        {"localhost", false, {}},
        {"16777217", false, {}},  // inet_addr would take this as 1.0.0.1
    };
    for (const auto& c : cases) {
        uint8_t out[4] = {7, 7, 7, 7};
        char buf[kvl::kIpTextSize] = {};
        std::strncpy(buf, c.text, sizeof buf - 1);
        EXPECT_EQ(kvl::ParseIPv4Strict(buf, sizeof buf, out), c.ok) << c.text;
        if (c.ok) EXPECT_EQ(0, std::memcmp(out, c.b, 4)) << c.text;
        else EXPECT_EQ(out[0], 7) << c.text;  // untouched on failure
    }
}

TEST(AddrParse, IPv4NeedsNulWithinBuffer) {
    char full[16];
    std::memset(full, '1', sizeof full);  // no NUL anywhere
    uint8_t out[4];
    EXPECT_FALSE(kvl::ParseIPv4Strict(full, sizeof full, out));
    EXPECT_FALSE(kvl::ParseIPv4Strict("1.2.3.4", 7, out));  // NUL just outside
    EXPECT_TRUE(kvl::ParseIPv4Strict("1.2.3.4", 8, out));
    EXPECT_FALSE(kvl::ParseIPv4Strict(nullptr, 16, out));
}

TEST(AddrParse, MacTable) {
    struct Case { const char* text; bool ok; uint8_t b[6]; };
    const Case cases[] = {
        {"02-11-2a-3b-4c-5d", true, {0x02, 0x11, 0x2a, 0x3b, 0x4c, 0x5d}},
        {"FF-EE-DD-CC-BB-AA", true, {0xff, 0xee, 0xdd, 0xcc, 0xbb, 0xaa}},
        {"02:11:2a:3b:4c:5d", false, {}},
        {"02-11-2a-3b-4c", false, {}},
        {"02-11-2a-3b-4c-5d-", false, {}},
        {"02-11-2a-3b-4c-5", false, {}},
        {"2-11-2a-3b-4c-5d", false, {}},
        {"02-11-2g-3b-4c-5d", false, {}},
        {"021-1-2a-3b-4c-5d", false, {}},
        {" 02-11-2a-3b-4c-5d", false, {}},
        {"", false, {}},
    };
    for (const auto& c : cases) {
        uint8_t out[6] = {7, 7, 7, 7, 7, 7};
        char buf[kvl::kMacTextSize] = {};
        std::strncpy(buf, c.text, sizeof buf - 1);
        EXPECT_EQ(kvl::ParseMacStrict(buf, sizeof buf, out), c.ok) << c.text;
        if (c.ok) EXPECT_EQ(0, std::memcmp(out, c.b, 6)) << c.text;
        else EXPECT_EQ(out[0], 7) << c.text;
    }
    uint8_t out[6];
    EXPECT_FALSE(kvl::ParseMacStrict("02-11-2a-3b-4c-5d", 17, out));  // no NUL within 17
}

}  // namespace

// ---------------------------------------------------------------------------
// Simulator settings behaviour, driven by request PDUs.

namespace simpdu {

std::vector<uint8_t> writeFile(int file, int rec, const std::vector<uint8_t>& data) {
    const int n = int(data.size() / 2);
    std::vector<uint8_t> p(9 + data.size());
    const uint8_t head[9] = {21, uint8_t(7 + 2 * n), 6, uint8_t(file >> 8), uint8_t(file), uint8_t(rec >> 8),
                             uint8_t(rec), uint8_t(n >> 8), uint8_t(n)};
    std::copy(head, head + 9, p.begin());
    std::copy(data.begin(), data.end(), p.begin() + 9);
    return p;
}

std::vector<uint8_t> writeReg(int addr, uint16_t v) {
    return {16, uint8_t(addr >> 8), uint8_t(addr), 0, 1, 2, uint8_t(v >> 8), uint8_t(v)};
}

std::vector<uint8_t> call(sim::Device& d, const std::vector<uint8_t>& pdu) { return d.handle(pdu.data(), pdu.size()); }

std::vector<uint8_t> password(int op, const char* pw, const char* fresh) {
    std::vector<uint8_t> d = {0, uint8_t(op)};
    for (int i = 0; i < 6; ++i) d.push_back(uint8_t(pw[i] - '0'));
    for (int i = 0; i < 6; ++i) d.push_back(fresh ? uint8_t(fresh[i] - '0') : 0);
    return writeFile(7, 52, d);
}

}  // namespace simpdu

TEST(SimSettings, PasswordCheckAndChange) {
    sim::Device dev("KVL-P7132S");
    using simpdu::call, simpdu::password;
    struct Step { int op; const char* pw; const char* fresh; uint8_t echo; const char* after; };
    const Step steps[] = {
        {1, "000000", nullptr, 1, "000000"},   // default password accepted
        {1, "123456", nullptr, 3, "000000"},   // wrong one refused
        {2, "111111", "654321", 3, "000000"},  // change needs the current password
        {2, "000000", "654321", 2, "654321"},
        {1, "000000", nullptr, 3, "654321"},
        {1, "654321", nullptr, 1, "654321"},
        {7, "654321", nullptr, 3, "654321"},   // unknown operation
    };
    for (const auto& s : steps) {
        auto r = call(dev, password(s.op, s.pw, s.fresh));
        ASSERT_EQ(r.size(), 9u + 14u);
        EXPECT_EQ(r[0], 21);
        EXPECT_EQ(r[10], s.echo) << s.op << " " << s.pw;
        for (size_t i = 11; i < r.size(); ++i) EXPECT_EQ(r[i], 0) << "echo carries no digits";
        EXPECT_EQ(sim::settings::password(dev), s.after);
    }
    // The record is an operation: nothing of it is stored or readable.
    EXPECT_EQ(dev.fileRecord(7, 52, 7), std::vector<uint16_t>(7));
    auto partial = call(dev, simpdu::writeFile(7, 53, {0, 1}));
    EXPECT_EQ(partial, (std::vector<uint8_t>{0x80 | 21, 2}));
}

TEST(SimSettings, NetworkRecordFollowsListenAddressUntilWritten) {
    sim::Device a("KVL-P7157S"), b("KVL-P7157S");
    a.setListenAddress(0x0A000102, 1502);  // 10.0.1.2
    b.setListenAddress(0x0A000103, 1502);
    auto ra = sim::settings::networkRecord(a);
    EXPECT_EQ((std::vector<uint8_t>(ra.begin(), ra.begin() + 12)),
              (std::vector<uint8_t>{10, 0, 1, 2, 255, 255, 255, 0, 10, 0, 1, 1}));
    EXPECT_EQ(ra[18] << 8 | ra[19], 1502);
    EXPECT_EQ(ra[22] << 8 | ra[23], sim::kDefaultUdpSearchPort);
    auto macA = sim::settings::mac(a);
    EXPECT_EQ(macA, sim::macForAddress(0x0A000102, 1502));
    EXPECT_EQ(macA, sim::settings::mac(a)) << "stable";
    EXPECT_NE(macA, sim::settings::mac(b)) << "distinct per address";
    EXPECT_EQ(macA[0] & 0x03, 0x02) << "locally administered unicast";

    // The UDP search port register and the record agree.
    simpdu::call(a, simpdu::writeReg(515, 6000));
    ra = sim::settings::networkRecord(a);
    EXPECT_EQ(ra[22] << 8 | ra[23], 6000);

    // Written by another part of the simulator (set-IP-by-MAC): kept.
    a.setFileRecord(1, 0, {0xC0A8, 0x0164});  // 192.168.1.100
    a.setListenAddress(0x0A000109, 1502);
    a.tick();
    ra = sim::settings::networkRecord(a);
    EXPECT_EQ(ra[0], 192);
    EXPECT_EQ(ra[3], 100);
    EXPECT_EQ(sim::settings::mac(a), macA);
}

TEST(SimSettings, WatchdogHeartbeatAndTimeout) {
    sim::Device dev("KVL-P7134S");
    using simpdu::call, simpdu::writeReg;
    call(dev, writeReg(513, 3));
    call(dev, writeReg(512, 0x0001));
    sim::settings::advanceClock(dev, std::chrono::milliseconds(2500));
    call(dev, writeReg(514, sim::kHeartbeatWord));
    sim::settings::advanceClock(dev, std::chrono::milliseconds(2500));
    EXPECT_EQ(dev.holding(512), 0x0001) << "heartbeat within the time-out";
    call(dev, writeReg(514, 0x1234));  // not the heartbeat word: ignored
    EXPECT_EQ(sim::settings::ignoredHeartbeats(dev), 1);
    EXPECT_EQ(sim::settings::acceptedHeartbeats(dev), 1);
    sim::settings::advanceClock(dev, std::chrono::milliseconds(600));
    EXPECT_EQ(dev.holding(512), 0x0003) << "host off line after a missed heartbeat";
    call(dev, writeReg(514, sim::kHeartbeatWord));
    EXPECT_EQ(dev.holding(512), 0x0003) << "off line latches until a reset";
    call(dev, writeReg(512, 0x0007));
    EXPECT_EQ(dev.holding(512), 0x0001) << "reset clears off line and itself";
    call(dev, writeReg(512, 0x0000));
    sim::settings::advanceClock(dev, std::chrono::seconds(10));
    EXPECT_EQ(dev.holding(512), 0x0000) << "a stopped watchdog never trips";
}

TEST(SimSettings, RestartFactoryDefaultsCalibration) {
    sim::Device dev("KVL-P7176S");
    int hooks = 0;
    dev.setRestartHook([&] { ++hooks; });
    using simpdu::call, simpdu::writeReg;
    call(dev, simpdu::password(2, "000000", "135790"));
    call(dev, writeReg(515, 7000));
    call(dev, writeReg(520, 1));
    EXPECT_EQ(sim::settings::calibrations(dev), 1);
    EXPECT_EQ(dev.holding(520), 0);
    EXPECT_EQ(hooks, 0);
    call(dev, {6, 0x02, 0x06, 0, 1});  // 518 := 1
    EXPECT_EQ(hooks, 1);
    EXPECT_EQ(sim::settings::password(dev), "135790") << "a restart keeps the settings";
    call(dev, writeReg(519, 1));
    EXPECT_EQ(hooks, 2) << "factory defaults restart the module";
    EXPECT_EQ(sim::settings::factoryResets(dev), 1);
    EXPECT_EQ(sim::settings::password(dev), sim::kDefaultPassword);
    EXPECT_EQ(dev.holding(515), sim::kDefaultUdpSearchPort);
    EXPECT_EQ(dev.input(399), sim::kDefaultTemperatureRaw);
}

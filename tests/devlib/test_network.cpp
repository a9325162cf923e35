// Network, settings and raw access exports against the simulated module.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "connect_util.h"
#include "KVLP7000S.h"
#include "addrparse.h"
#include "analog.h"
#include "netsettings.h"
#include "server.h"
#include "settings.h"

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include <chrono>
#include <vector>

namespace {

// ---------------------------------------------------------------------------
// Strict address and MAC parsing (shared by every export that writes them).

TEST(AddrParse, IPv4Table) {
    // Expected result and, for accepted texts, the four octets in order.
    struct Case { const char* text; bool ok; uint8_t b[4]; };
    // Each text fits well inside kIpTextSize, so the copy below never truncates it. Accepted forms
    // are four dot-separated decimal octets of one to three digits, each 0 to 255, with nothing
    // before, between or after them.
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
        // Prefilled with 7 so that a failed parse which still wrote into the output can be
        // detected.
        uint8_t out[4] = {7, 7, 7, 7};
        char buf[kvl::kIpTextSize] = {};
        // The buffer is zeroed and at most size minus 1 bytes are copied, so the text always ends
        // with a NUL inside the length passed. That is the precondition the next test exercises.
        std::strncpy(buf, c.text, sizeof buf - 1);
        EXPECT_EQ(kvl::ParseIPv4Strict(buf, sizeof buf, out), c.ok) << c.text;
        // On success all four bytes are compared. On failure only the first byte is checked to
        // show the output was left alone.
        if (c.ok) EXPECT_EQ(0, std::memcmp(out, c.b, 4)) << c.text;
        else EXPECT_EQ(out[0], 7) << c.text;  // untouched on failure
    }
}

// The parser needs a NUL inside the length it is given, so it never reads past the caller's
// buffer.
TEST(AddrParse, IPv4NeedsNulWithinBuffer) {
    char full[16];
    std::memset(full, '1', sizeof full);  // no NUL anywhere
    uint8_t out[4];
    EXPECT_FALSE(kvl::ParseIPv4Strict(full, sizeof full, out));
    EXPECT_FALSE(kvl::ParseIPv4Strict("1.2.3.4", 7, out));  // NUL just outside
    EXPECT_TRUE(kvl::ParseIPv4Strict("1.2.3.4", 8, out));
    // A null text is refused rather than read.
    EXPECT_FALSE(kvl::ParseIPv4Strict(nullptr, 16, out));
}

// MAC texts are six hyphen-separated fields of exactly two hex digits each, in either case.
// Colons, short fields, trailing separators and leading spaces are all refused.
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
        // Prefilled with 7 for the same untouched-on-failure check as the IPv4 table.
        uint8_t out[6] = {7, 7, 7, 7, 7, 7};
        char buf[kvl::kMacTextSize] = {};
        std::strncpy(buf, c.text, sizeof buf - 1);
        EXPECT_EQ(kvl::ParseMacStrict(buf, sizeof buf, out), c.ok) << c.text;
        if (c.ok) EXPECT_EQ(0, std::memcmp(out, c.b, 6)) << c.text;
        else EXPECT_EQ(out[0], 7) << c.text;
    }
    uint8_t out[6];
    // The text is exactly 17 characters, so its NUL sits at index 17, just outside the length
    // given.
    EXPECT_FALSE(kvl::ParseMacStrict("02-11-2a-3b-4c-5d", 17, out));  // no NUL within 17
}


// ---------------------------------------------------------------------------
// Simulator settings behaviour, driven by request PDUs.

namespace simpdu {

// Builds a function 21 (write file record) request PDU with a single sub-request of n registers
// taken from data, two bytes each, high byte first. The byte count is 7 header bytes (reference
// type 6, file, record, length) plus the data. For example, 14 data bytes give n = 7, a byte count
// of 21 and a 23-byte PDU.
std::vector<uint8_t> writeFile(int file, int rec, const std::vector<uint8_t>& data) {
    const int n = int(data.size() / 2);
    std::vector<uint8_t> p(9 + data.size());
    const uint8_t head[9] = {21, uint8_t(7 + 2 * n), 6, uint8_t(file >> 8), uint8_t(file), uint8_t(rec >> 8),
                             uint8_t(rec), uint8_t(n >> 8), uint8_t(n)};
    std::copy(head, head + 9, p.begin());
    std::copy(data.begin(), data.end(), p.begin() + 9);
    return p;
}

// Function 16 request writing one register: address, quantity 1, byte count 2, then the value high
// byte first.
std::vector<uint8_t> writeReg(int addr, uint16_t v) {
    return {16, uint8_t(addr >> 8), uint8_t(addr), 0, 1, 2, uint8_t(v >> 8), uint8_t(v)};
}

// Feeds the PDU straight to the simulated device's handler, with no socket involved, and returns
// its response PDU.
std::vector<uint8_t> call(sim::Device& d, const std::vector<uint8_t>& pdu) { return d.handle(pdu.data(), pdu.size()); }

// Password record 7/52 payload: a zero byte, the operation, six digits of the current password,
// then six digits of the new one, or six zeros when fresh is null. That is 14 bytes, or 7
// registers. Digits travel as their values 0 to 9, not as characters, and pw must have at least
// six characters.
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
    // echo is the byte the module returns in the operation's place; after is the password stored
    // once the step has run.
    struct Step { int op; const char* pw; const char* fresh; uint8_t echo; const char* after; };
    // Steps run in order and each one sees the password left by the previous step. In this table,
    // 1 means a check accepted, 2 a change made, and 3 a refusal.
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
        // The reply has the request's length: the 9-byte header plus 14 data bytes.
        ASSERT_EQ(r.size(), 9u + 14u);
        EXPECT_EQ(r[0], 21);
        // Byte 10 is the second data byte, where the request carried the operation and the reply
        // carries the result.
        EXPECT_EQ(r[10], s.echo) << s.op << " " << s.pw;
        // The reply carries no password digits, neither the old ones nor the new ones.
        for (size_t i = 11; i < r.size(); ++i) EXPECT_EQ(r[i], 0) << "echo carries no digits";
        EXPECT_EQ(sim::settings::password(dev), s.after);
    }
    // The record is an operation: nothing of it is stored or readable.
    EXPECT_EQ(dev.fileRecord(7, 52, 7), std::vector<uint16_t>(7));
    // A one-register write to record 53 is answered with an exception reply: the function code
    // with its high bit set, followed by exception code 2.
    auto partial = call(dev, simpdu::writeFile(7, 53, {0, 1}));
    EXPECT_EQ(partial, (std::vector<uint8_t>{0x80 | 21, 2}));
}

TEST(SimSettings, NetworkRecordFollowsListenAddressUntilWritten) {
    sim::Device a("KVL-P7157S"), b("KVL-P7157S");
    // Both devices listen on port 1502, so their MACs differ only through their addresses.
    a.setListenAddress(0x0A000102, 1502);  // 10.0.1.2
    b.setListenAddress(0x0A000103, 1502);
    auto ra = sim::settings::networkRecord(a);
    // Record bytes 0 to 11 hold the IP, the mask and the gateway. Until the record is written they
    // follow the listen address, with a /24 mask and the gateway on .1 of the same network.
    EXPECT_EQ((std::vector<uint8_t>(ra.begin(), ra.begin() + 12)),
              (std::vector<uint8_t>{10, 0, 1, 2, 255, 255, 255, 0, 10, 0, 1, 1}));
    // Bytes 18 to 19 hold the TCP port and bytes 22 to 23 the UDP search port, both high byte
    // first.
    EXPECT_EQ(ra[18] << 8 | ra[19], 1502);
    EXPECT_EQ(ra[22] << 8 | ra[23], sim::kDefaultUdpSearchPort);
    auto macA = sim::settings::mac(a);
    // The MAC is derived from the listen address and port, so it is the same on every call and
    // different for a different address.
    EXPECT_EQ(macA, sim::macForAddress(0x0A000102, 1502));
    EXPECT_EQ(macA, sim::settings::mac(a)) << "stable";
    EXPECT_NE(macA, sim::settings::mac(b)) << "distinct per address";
    // In the first octet the low bit (multicast) is clear and the next bit (locally administered)
    // is set.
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

    // Written before the module ever answered a request: kept as well.
    sim::Device c("KVL-P7132S");
    // A write made before any request was handled also sticks.
    c.setFileRecord(1, 0, {0x0A01, 0x0203});
    EXPECT_EQ(sim::settings::networkRecord(c)[0], 10);
    const uint8_t ip[4] = {172, 16, 5, 6}, mask[4] = {255, 255, 0, 0}, gw[4] = {172, 16, 0, 1};
    // Addresses written on b, then its listen address changed. The record keeps the written
    // values, and the MAC stays the one derived from b's earlier address, 10.0.1.3.
    sim::settings::setAddresses(b, ip, mask, gw);
    b.setListenAddress(0x0A000104, 1502);
    const auto rb = sim::settings::networkRecord(b);
    EXPECT_EQ((std::vector<uint8_t>(rb.begin(), rb.begin() + 12)),
              (std::vector<uint8_t>{172, 16, 5, 6, 255, 255, 0, 0, 172, 16, 0, 1}));
    EXPECT_EQ(sim::settings::mac(b), sim::macForAddress(0x0A000103, 1502)) << "MAC kept";
}

TEST(SimSettings, WatchdogHeartbeatAndTimeout) {
    sim::Device dev("KVL-P7134S");
    using simpdu::call, simpdu::writeReg;
    // Timeout register 513 := 3. The clock steps below show it counts in seconds: 3100 ms without
    // a heartbeat trips the watchdog, while 2500 ms does not.
    call(dev, writeReg(513, 3));
    // Control register 512: bit 0 turns the watchdog on, bit 1 reads as host off line, and bit 2
    // is a reset request.
    call(dev, writeReg(512, 0x0001));
    // The simulated clock is advanced directly, so the test does not sleep.
    sim::settings::advanceClock(dev, std::chrono::milliseconds(2500));
    call(dev, writeReg(514, sim::kHeartbeatWord));
    // The heartbeat at 2500 ms restarts the count, so at 5000 ms only 2500 ms have passed.
    sim::settings::advanceClock(dev, std::chrono::milliseconds(2500));
    EXPECT_EQ(dev.holding(512), 0x0001) << "heartbeat within the time-out";
    // A write of any other value to 514 counts as ignored and does not restart the count.
    call(dev, writeReg(514, 0x1234));  // not the heartbeat word: ignored
    EXPECT_EQ(sim::settings::ignoredHeartbeats(dev), 1);
    EXPECT_EQ(sim::settings::acceptedHeartbeats(dev), 1);
    // Last heartbeat at 2500 ms, clock now at 5600 ms: 3100 ms exceeds the 3000 ms time-out.
    sim::settings::advanceClock(dev, std::chrono::milliseconds(600));
    EXPECT_EQ(dev.holding(512), 0x0003) << "host off line after a missed heartbeat";
    call(dev, writeReg(514, sim::kHeartbeatWord));
    EXPECT_EQ(dev.holding(512), 0x0003) << "off line latches until a reset";
    // 0x0007 keeps the watchdog on and requests a reset. The reset clears the off-line bit and its
    // own bit, leaving 0x0001.
    call(dev, writeReg(512, 0x0007));
    EXPECT_EQ(dev.holding(512), 0x0001) << "reset clears off line and itself";
    // Writing 0 turns the watchdog off, and no amount of elapsed time then sets the off-line bit.
    call(dev, writeReg(512, 0x0000));
    sim::settings::advanceClock(dev, std::chrono::seconds(10));
    EXPECT_EQ(dev.holding(512), 0x0000) << "a stopped watchdog never trips";
}

TEST(SimSettings, RestartFactoryDefaultsCalibration) {
    sim::Device dev("KVL-P7176S");
    int hooks = 0;
    // The hook counts module restarts.
    dev.setRestartHook([&] { ++hooks; });
    using simpdu::call, simpdu::writeReg;
    // Settings are changed first so the test can tell whether a restart or a factory reset keeps
    // them.
    call(dev, simpdu::password(2, "000000", "135790"));
    call(dev, writeReg(515, 7000));
    // Writing 1 to 520 starts a calibration, and the register reads 0 again afterwards.
    call(dev, writeReg(520, 1));
    EXPECT_EQ(sim::settings::calibrations(dev), 1);
    EXPECT_EQ(dev.holding(520), 0);
    EXPECT_EQ(hooks, 0);
    // A raw function 6 PDU writing register 0x0206 (518) with the value 1, which restarts the
    // module.
    call(dev, {6, 0x02, 0x06, 0, 1});  // 518 := 1
    EXPECT_EQ(hooks, 1);
    EXPECT_EQ(sim::settings::password(dev), "135790") << "a restart keeps the settings";
    // Writing 1 to 519 restores factory defaults and also restarts, so the hook count rises to 2
    // and the password and UDP search port return to their defaults.
    call(dev, writeReg(519, 1));
    EXPECT_EQ(hooks, 2) << "factory defaults restart the module";
    EXPECT_EQ(sim::settings::factoryResets(dev), 1);
    EXPECT_EQ(sim::settings::password(dev), sim::kDefaultPassword);
    EXPECT_EQ(dev.holding(515), sim::kDefaultUdpSearchPort);
}
// ---------------------------------------------------------------------------
// Library exports against a simulated module on loopback.

uint16_t be16(const std::vector<uint8_t>& f, size_t at) { return uint16_t(f[at] << 8 | f[at + 1]); }

// Receive time-out for tests that make exchanges fail (each failure waits for
// one drain).
constexpr int kShortRecvTimeoutMs = 250;

// Each test gets a fresh simulated module with one handle on it. open may be called again inside a
// test to switch model or receive time-out, and it releases whatever was open before.
class NetworkExports : public ::testing::Test {
protected:
    void SetUp() override { open("KVL-P7157S"); }
    void TearDown() override { close(); }

    // Closes first so a previous handle and module are never left behind. The frame log is cleared
    // after connecting, so the version read made by the create call does not show up in the test's
    // own frame checks.
    void open(const char* model, int recvTimeoutMs = 1000) {
        close();
        module_ = std::make_unique<sim::Module>(model);
        ASSERT_TRUE(module_->start()) << module_->error();
        h_ = devlibtest::CreateDeviceWithin("127.0.0.1", module_->port(), 1000, recvTimeoutMs);
        ASSERT_NE(h_, KVL_NO_DEVICE);
        module_->clearFrames();
    }
    // The handle is released before the module it talks to is destroyed. Calling close twice is
    // harmless because the handle is reset to KVL_NO_DEVICE.
    void close() {
        if (h_ != KVL_NO_DEVICE) KVLP7000S_ReleaseDevice(h_);
        h_ = KVL_NO_DEVICE;
        module_.reset();
    }
    sim::Device& dev() { return module_->device(); }
    std::vector<std::vector<uint8_t>> frames() { return module_->frames(); }

    // Owned by the fixture and replaced on each open.
    std::unique_ptr<sim::Module> module_;
    hDevice h_ = KVL_NO_DEVICE;
};

// What one request looks like in the frame log: function code, then the
// register / point address and count, or for 20 and 21 file, record, count.
struct Req {
    // For functions 20 and 21: a is the file, b the record and n the register count. Otherwise a
    // is the address, b is -1 and n is the count.
    int fc, a, b, n;
};

// Frames start with the 7-byte Modbus TCP header, so the function code is at byte 7. File requests
// then carry a byte count and a reference type before file, record and length at bytes 10, 12 and
// 14. Functions 5 and 6 carry a value at byte 10, not a count, so n is fixed at 1. For example, a
// write of 5002 to 515 decodes to {6, 515, -1, 1}.
Req decode(const std::vector<uint8_t>& f) {
    const int fc = f.at(7);
    if (fc == 20 || fc == 21) return {fc, be16(f, 10), be16(f, 12), be16(f, 14)};
    if (fc == 5 || fc == 6) return {fc, be16(f, 8), -1, 1};
    return {fc, be16(f, 8), -1, be16(f, 10)};
}

// Each export is called once with the live handle and must send exactly the listed requests, in
// order. It is then called with the dead handle and must return 0 without sending anything.
TEST_F(NetworkExports, RequestsOnTheWire) {
    // Static so the capture-less lambdas in the table can use these buffers.
    static _NETWORK_CONFIG cfg;
    static char t[4][20];
    static int i4[4];
    static short s1, s3, s4[4];
    static BYTE b32[32], b48[48], pw[6], b64[64];
    static int sts[3];
    // Valid texts, so SetNetworkConfig gets past parsing and reaches the wire.
    std::strcpy(cfg.szIP, "10.0.0.5");
    std::strcpy(cfg.szMask, "255.255.255.0");
    std::strcpy(cfg.szGateway, "10.0.0.1");
    std::strcpy(cfg.szMAC, "02-11-2a-3b-4c-5d");
    struct Case {
        const char* name;
        std::function<int(hDevice)> call;
        std::vector<Req> reqs;  // fc, address or file, record (-1), count
    };
    // The two-request exports read or write the address record 1/0 (13 registers) and the name
    // record 1/32 (16 registers). The getter reads the address first; the setter writes the name
    // first. The watchdog enable, close and reset exports each read 512 before writing it.
    const Case cases[] = {
        {"GetNetworkConfig", [](hDevice h) { return KVLP7000S_GetNetworkConfig(h, &cfg); }, {{20, 1, 0, 13}, {20, 1, 32, 16}}},
        {"SetNetworkConfig", [](hDevice h) { return KVLP7000S_SetNetworkConfig(h, &cfg); }, {{21, 1, 32, 16}, {21, 1, 0, 13}}},
        {"GetNetworkConfigEx", [](hDevice h) { return KVLP7000S_GetNetworkConfigEx(h, t[0], t[1], t[2], t[3], &i4[0], &i4[1], &i4[2], &i4[3]); }, {{20, 1, 0, 13}}},
        {"SetNetworkConfigEx", [](hDevice h) { return KVLP7000S_SetNetworkConfigEx(h, "10.0.0.5", "255.0.0.0", "10.0.0.1", "02-11-2a-3b-4c-5d", 502, 80, 5001, 0); }, {{21, 1, 0, 13}}},
        {"GetIPMACFilter", [](hDevice h) { return KVLP7000S_GetIPMACFilter(h, &s1, &s3, &s4[0], b32, b48); }, {{20, 3, 96, 43}}},
        {"SetIPMACFilter", [](hDevice h) { return KVLP7000S_SetIPMACFilter(h, 1, 3, 0, b32, b48); }, {{21, 3, 96, 43}}},
        {"GetSendToIP", [](hDevice h) { return KVLP7000S_GetSendToIP(h, &s1, b32, s4); }, {{20, 3, 182, 21}}},
        {"SetSendToIP", [](hDevice h) { return KVLP7000S_SetSendToIP(h, 1, b32, s4); }, {{21, 3, 182, 21}}},
        {"PasswordOperation", [](hDevice h) { return KVLP7000S_PasswordOperation(h, 1, pw, pw); }, {{21, 7, 52, 7}}},
        {"GetWatchdogSts", [](hDevice h) { return KVLP7000S_GetWatchdogSts(h, sts); }, {{3, 512, -1, 1}}},
        {"GetWatchdogTimeout", [](hDevice h) { return KVLP7000S_GetWatchdogTimeout(h, &i4[0]); }, {{3, 513, -1, 1}}},
        {"SetWatchdogTimeoutVal", [](hDevice h) { return KVLP7000S_SetWatchdogTimeoutVal(h, 9); }, {{16, 513, -1, 1}}},
        {"EnableWatchdog", [](hDevice h) { return KVLP7000S_EnableWatchdog(h); }, {{3, 512, -1, 1}, {16, 512, -1, 1}}},
        {"CloseWatchdog", [](hDevice h) { return KVLP7000S_CloseWatchdog(h); }, {{3, 512, -1, 1}, {16, 512, -1, 1}}},
        {"ResetWatchdog", [](hDevice h) { return KVLP7000S_ResetWatchdog(h); }, {{3, 512, -1, 1}, {16, 512, -1, 1}}},
        {"HostIsOK", [](hDevice h) { return KVLP7000S_HostIsOK(h); }, {{16, 514, -1, 1}}},
        {"GetUDPSearchPort", [](hDevice h) { return KVLP7000S_GetUDPSearchPort(h, &s1); }, {{3, 515, -1, 1}}},
        {"SetUDPSearchPort", [](hDevice h) { return KVLP7000S_SetUDPSearchPort(h, 5002); }, {{6, 515, -1, 1}}},
        {"GetTCPConnectControl", [](hDevice h) { return KVLP7000S_GetTCPConnectControl(h, &s1); }, {{3, 516, -1, 1}}},
        {"SetTCPConnectControl", [](hDevice h) { return KVLP7000S_SetTCPConnectControl(h, 1); }, {{6, 516, -1, 1}}},
        {"GetTCPConnectTime", [](hDevice h) { return KVLP7000S_GetTCPConnectTime(h, &s1); }, {{3, 517, -1, 1}}},
        {"SetTCPConnectTime", [](hDevice h) { return KVLP7000S_SetTCPConnectTime(h, 30); }, {{6, 517, -1, 1}}},
        {"DevCalibration", [](hDevice h) { return KVLP7000S_DevCalibration(h, 1); }, {{6, 520, -1, 1}}},
        {"ReadCoils", [](hDevice h) { return ReadCoils(h, 304, 5, b64); }, {{1, 304, -1, 5}}},
        {"ReadDiscretes", [](hDevice h) { return ReadDiscretes(h, 2, 16, b64); }, {{2, 2, -1, 16}}},
        {"ReadMultiRegs", [](hDevice h) { return ReadMultiRegs(h, 256, 9, b64); }, {{3, 256, -1, 9}}},
        {"ReadInputRegs", [](hDevice h) { return ReadInputRegs(h, 399, 1, b64); }, {{4, 399, -1, 1}}},
        {"WriteCoil", [](hDevice h) { return WriteCoil(h, 7, 1); }, {{5, 7, -1, 1}}},
        {"WriteSingleReg", [](hDevice h) { return WriteSingleReg(h, 264, 3); }, {{6, 264, -1, 1}}},
        {"ForceMultiCoils", [](hDevice h) { return ForceMultiCoils(h, 384, 12, b64); }, {{15, 384, -1, 12}}},
        {"WriteMultiRegs", [](hDevice h) { return WriteMultiRegs(h, 289, 4, b64); }, {{16, 289, -1, 4}}},
        {"ReadRegFile", [](hDevice h) { return ReadRegFile(h, 0, 0, 14, b64); }, {{20, 0, 0, 14}}},
        {"WriteRegFile", [](hDevice h) { return WriteRegFile(h, 3, 16, 2, b64); }, {{21, 3, 16, 2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        module_->clearFrames();
        EXPECT_EQ(c.call(h_), 1);
        auto log = frames();
        // Asserted, because indexing the wanted list below depends on equal sizes.
        ASSERT_EQ(log.size(), c.reqs.size());
        for (size_t i = 0; i < log.size(); ++i) {
            const Req got = decode(log[i]), want = c.reqs[i];
            EXPECT_EQ(got.fc, want.fc);
            EXPECT_EQ(got.a, want.a);
            // Only file requests have a record number to compare.
            if (want.b >= 0) {
                EXPECT_EQ(got.b, want.b);
            }
            EXPECT_EQ(got.n, want.n);
        }
        // The handle -1: 0 and no traffic, for every export.
        module_->clearFrames();
        // Each export returns 0 for the dead handle before any request is built.
        EXPECT_EQ(c.call(KVL_NO_DEVICE), 0);
        EXPECT_EQ(module_->frameCount(), 0u);
    }
}

TEST_F(NetworkExports, NetworkRecordDecodesAndRoundTrips) {
    // The module's record reports where it listens.
    _NETWORK_CONFIG cfg;
    // Filling with 0x5A shows any field the export leaves unwritten or unterminated.
    std::memset(&cfg, 0x5A, sizeof cfg);
    ASSERT_EQ(KVLP7000S_GetNetworkConfig(h_, &cfg), 1);
    // The untouched record reports where the simulated module listens.
    EXPECT_STREQ(cfg.szIP, "127.0.0.1");
    EXPECT_EQ(cfg.nTcpPort, module_->port());
    EXPECT_EQ(cfg.nUdpPort, sim::kDefaultUdpSearchPort);
    const auto mac = sim::settings::mac(dev());
    char macText[20];
    // The export formats the MAC as lower-case hex pairs joined by hyphens.
    std::snprintf(macText, sizeof macText, "%02x-%02x-%02x-%02x-%02x-%02x", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    EXPECT_STREQ(cfg.szMAC, macText);
    EXPECT_STREQ(cfg.szName, "KVL-P7157S");

    // Byte layout: ports and MAC from known bytes; a 32-byte name has no NUL.
    dev().setFileRecord(1, 0, {0xC0A8, 0x010A, 0xFFFF, 0xFF00, 0xC0A8, 0x0101, 0x0211, 0x2A3B, 0x4C5D, 0x01F6, 0x0050,
                               0xFFFF, 0x0001});
    dev().setFileRecord(1, 32, std::vector<uint16_t>(16, 0x4142));  // "ABAB...", 32 characters
    std::memset(&cfg, 0x5A, sizeof cfg);
    ASSERT_EQ(KVLP7000S_GetNetworkConfig(h_, &cfg), 1);
    EXPECT_STREQ(cfg.szIP, "192.168.1.10");
    EXPECT_STREQ(cfg.szMask, "255.255.255.0");
    EXPECT_STREQ(cfg.szGateway, "192.168.1.1");
    EXPECT_STREQ(cfg.szMAC, "02-11-2a-3b-4c-5d");
    EXPECT_EQ(cfg.nTcpPort, 502);
    EXPECT_EQ(cfg.nWebPort, 80);
    // 0xFFFF is read as unsigned 65535, not as -1.
    EXPECT_EQ(cfg.nUdpPort, 65535);
    EXPECT_EQ(cfg.nIPMode, 1);
    std::string name32;
    for (int i = 0; i < 16; ++i) name32 += "AB";
    // Compared over 32 bytes, because the name field holds all 32 characters with no NUL and a
    // string compare would read past it.
    EXPECT_EQ(std::string(cfg.szName, 32), name32);

    // Ex form gives the same, and what it writes reads back through both.
    char ip[16], mask[16], gw[16], macEx[20];
    int tcp = 0, web = 0, udp = 0, mode = 0;
    // The leading zeros read as decimal, giving 10.0.1.2. The mixed-case MAC is stored as bytes
    // and reads back in lower case. 70000 keeps its low 16 bits: 70000 - 65536 = 4464 = 0x1170.
    // The port 1502 is 0x05DE and 8080 is 0x1F90.
    ASSERT_EQ(KVLP7000S_SetNetworkConfigEx(h_, "010.000.001.002", "255.255.0.0", "10.0.0.254", "A0-b1-C2-d3-E4-f5",
                                           1502, 8080, 70000, 0), 1);
    const auto rec = sim::settings::networkRecord(dev());
    EXPECT_EQ((std::vector<uint8_t>(rec.begin(), rec.end())),
              (std::vector<uint8_t>{10, 0, 1, 2, 255, 255, 0, 0, 10, 0, 0, 254, 0xA0, 0xB1, 0xC2, 0xD3, 0xE4, 0xF5,
                                    0x05, 0xDE, 0x1F, 0x90, 0x11, 0x70, 0, 0}));  // 70000 -> low 16 bits
    ASSERT_EQ(KVLP7000S_GetNetworkConfigEx(h_, ip, mask, gw, macEx, &tcp, &web, &udp, &mode), 1);
    ASSERT_EQ(KVLP7000S_GetNetworkConfig(h_, &cfg), 1);
    EXPECT_STREQ(ip, "10.0.1.2");
    EXPECT_STREQ(cfg.szIP, ip);
    EXPECT_STREQ(mask, "255.255.0.0");
    EXPECT_STREQ(cfg.szGateway, gw);
    EXPECT_STREQ(macEx, "a0-b1-c2-d3-e4-f5");
    EXPECT_STREQ(cfg.szMAC, macEx);
    EXPECT_EQ(tcp, 1502);
    EXPECT_EQ(web, 8080);
    EXPECT_EQ(udp, 4464);
    EXPECT_EQ(cfg.nUdpPort, udp);
    // The record's UDP port and holding 515 are the same storage, so 4464 appears in both.
    EXPECT_EQ(dev().holding(515), 4464) << "the record's UDP port is the search port";

    // SetNetworkConfig writes name and record.
    std::memset(cfg.szName, 0, sizeof cfg.szName);
    std::strcpy(cfg.szName, "Line 3 pump");
    std::strcpy(cfg.szIP, "172.16.0.9");
    ASSERT_EQ(KVLP7000S_SetNetworkConfig(h_, &cfg), 1);
    _NETWORK_CONFIG back;
    ASSERT_EQ(KVLP7000S_GetNetworkConfig(h_, &back), 1);
    EXPECT_STREQ(back.szIP, "172.16.0.9");
    EXPECT_STREQ(back.szName, "Line 3 pump");
}

TEST_F(NetworkExports, BadAddressTextsSendNothing) {
    struct Case { const char* ip; const char* mask; const char* gw; const char* mac; };
    // Each case spoils one field, or passes null, while the others stay valid.
    const Case cases[] = {
        {"192.168.1.300", "255.255.255.0", "192.168.1.1", "02-11-2a-3b-4c-5d"},
        {"192.168.1", "255.255.255.0", "192.168.1.1", "02-11-2a-3b-4c-5d"},
        {"not an ip", "255.255.255.0", "192.168.1.1", "02-11-2a-3b-4c-5d"},
        {"", "255.255.255.0", "192.168.1.1", "02-11-2a-3b-4c-5d"},
        {"192.168.1.10", "255.255.255.0 ", "192.168.1.1", "02-11-2a-3b-4c-5d"},
        {"192.168.1.10", "255.255.255.0", "0x7f.0.0.1", "02-11-2a-3b-4c-5d"},
        {"192.168.1.10", "255.255.255.0", "192.168.1.1", "02-11-2a-3b-4c"},
        {"192.168.1.10", "255.255.255.0", "192.168.1.1", "02:11:2a:3b:4c:5d"},
        {"192.168.1.10", "255.255.255.0", "192.168.1.1", "zz-11-2a-3b-4c-5d"},
        {"192.168.1.10", "255.255.255.0", "192.168.1.1", nullptr},
        {nullptr, "255.255.255.0", "192.168.1.1", "02-11-2a-3b-4c-5d"},
    };
    const auto before = sim::settings::networkRecord(dev());
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.ip ? c.ip : "(null)") + " / " + (c.mac ? c.mac : "(null)"));
        EXPECT_EQ(KVLP7000S_SetNetworkConfigEx(h_, c.ip, c.mask, c.gw, c.mac, 502, 80, 5001, 0), 0);
        // SetNetworkConfig takes the same texts through a struct. It is skipped for null texts,
        // which strcpy cannot copy.
        if (c.ip && c.mac) {
            _NETWORK_CONFIG cfg{};
            std::strcpy(cfg.szIP, c.ip);
            std::strcpy(cfg.szMask, c.mask);
            std::strcpy(cfg.szGateway, c.gw);
            std::strcpy(cfg.szMAC, c.mac);
            std::strcpy(cfg.szName, "renamed");
            EXPECT_EQ(KVLP7000S_SetNetworkConfig(h_, &cfg), 0);
        }
        // Both exports must refuse during parsing, before anything reaches the module.
        EXPECT_EQ(module_->frameCount(), 0u) << "nothing may reach the module";
    }
    // An IP field that fills all 16 bytes without a NUL is refused, and
    // nothing past the field is read as part of it.
    _NETWORK_CONFIG cfg{};
    // Sixteen bytes with no NUL fill szIP completely.
    std::memcpy(cfg.szIP, "1.1.1.1.1.1.1.11", 16);
    std::strcpy(cfg.szMask, "1");
    std::strcpy(cfg.szGateway, "1.1.1.1");
    std::strcpy(cfg.szMAC, "02-11-2a-3b-4c-5d");
    EXPECT_EQ(KVLP7000S_SetNetworkConfig(h_, &cfg), 0);
    EXPECT_EQ(module_->frameCount(), 0u);
    // The record is compared with its state before the loop, so no case changed it.
    EXPECT_EQ(sim::settings::networkRecord(dev()), before);
}

TEST_F(NetworkExports, TwoStepExportsStopAtTheFirstFailure) {
    // Short receive time-out, because each failed exchange waits out one drain.
    open("KVL-P7157S", kShortRecvTimeoutMs);  // every failure below costs a drain
    _NETWORK_CONFIG cfg{};
    std::strcpy(cfg.szIP, "10.1.1.1");
    std::strcpy(cfg.szMask, "255.0.0.0");
    std::strcpy(cfg.szGateway, "10.0.0.1");
    std::strcpy(cfg.szMAC, "02-00-00-00-00-01");
    // The fault hits the first request, which is the name write to record 32. The address record
    // must then never be sent.
    module_->inject(sim::Fault::exception());
    EXPECT_EQ(KVLP7000S_SetNetworkConfig(h_, &cfg), 0);
    ASSERT_EQ(module_->frameCount(), 1u) << "no address record after a failed name write";
    EXPECT_EQ(decode(frames()[0]).b, 32);

    // The second read fails: address fields filled, name left as it was.
    module_->inject(sim::Fault::late(0));
    module_->inject(sim::Fault::exception());
    std::memset(&cfg, 0, sizeof cfg);
    std::strcpy(cfg.szName, "kept");
    EXPECT_EQ(KVLP7000S_GetNetworkConfig(h_, &cfg), 0);
    // The address fields of the first read are already in place when the second read fails.
    EXPECT_STREQ(cfg.szIP, "127.0.0.1");
    EXPECT_STREQ(cfg.szName, "kept");

    // A failed read leaves every output untouched.
    module_->inject(sim::Fault::exception());
    char ip[16] = "untouched", mask[16] = "", gw[16] = "", mac[20] = "";
    int tcp = -7, web = -7, udp = -7, mode = -7;
    EXPECT_EQ(KVLP7000S_GetNetworkConfigEx(h_, ip, mask, gw, mac, &tcp, &web, &udp, &mode), 0);
    EXPECT_STREQ(ip, "untouched");
    EXPECT_EQ(tcp, -7);

    // Watchdog read fails: no write.
    module_->clearFrames();
    // The failed read of 512 ends the sequence, so only one frame is logged and no write follows.
    module_->inject(sim::Fault::exception());
    EXPECT_EQ(KVLP7000S_EnableWatchdog(h_), 0);
    EXPECT_EQ(module_->frameCount(), 1u);
}

TEST_F(NetworkExports, FilterAndTimedSendingLayouts) {
    BYTE ip[32], mac[48];
    for (int i = 0; i < 32; ++i) ip[i] = BYTE(i + 1);
    for (int i = 0; i < 48; ++i) mac[i] = BYTE(0xA0 + i);
    // 0x10081 keeps only its low 16 bits, 0x0081.
    ASSERT_EQ(KVLP7000S_SetIPMACFilter(h_, 2, 0x10081, 0xFF, ip, mac), 1);
    // Record 3/96 layout, 43 registers: register 0 is the mode, register 1 the IP enable mask,
    // registers 2 to 17 the 32 IP bytes in pairs with the high byte first (1, 2 gives 0x0102; 31,
    // 32 gives 0x1F20), register 18 the MAC enable mask, and registers 19 to 42 the 48 MAC bytes
    // (the last pair 0xCE, 0xCF).
    auto regs = dev().fileRecord(3, 96, 43);
    EXPECT_EQ(regs[0], 2);
    EXPECT_EQ(regs[1], 0x0081) << "low 16 bits";
    EXPECT_EQ(regs[2], 0x0102);
    EXPECT_EQ(regs[17], 0x1F20);
    EXPECT_EQ(regs[18], 0x00FF);
    EXPECT_EQ(regs[19], 0xA0A1);
    EXPECT_EQ(regs[42], 0xCECF);
    short mode = 0, ipEn = 0, macEn = 0;
    BYTE ip2[32] = {}, mac2[48] = {};
    ASSERT_EQ(KVLP7000S_GetIPMACFilter(h_, &mode, &ipEn, &macEn, ip2, mac2), 1);
    EXPECT_EQ(mode, 2);
    // Reads back as 0x81, so the bits above 16 that were passed in are gone.
    EXPECT_EQ(ipEn, 0x81);
    EXPECT_EQ(macEn, 0xFF);
    EXPECT_EQ(0, std::memcmp(ip, ip2, 32));
    EXPECT_EQ(0, std::memcmp(mac, mac2, 48));

    const short interval[4] = {1, 30, 59, -1};
    // Record 3/182 layout, 21 registers: register 0 is the enable mask, registers 1 to 16 the IP
    // bytes, and registers 17 to 20 the four intervals. The interval -1 is stored as 0xFFFF and
    // read back as -1.
    ASSERT_EQ(KVLP7000S_SetSendToIP(h_, 0x1FF, ip, interval), 1);
    regs = dev().fileRecord(3, 182, 21);
    EXPECT_EQ(regs[0], 0x01FF);
    EXPECT_EQ(regs[1], 0x0102);
    EXPECT_EQ(regs[17], 1);
    EXPECT_EQ(regs[20], 0xFFFF);
    short enable = 0, interval2[4] = {};
    ASSERT_EQ(KVLP7000S_GetSendToIP(h_, &enable, ip2, interval2), 1);
    EXPECT_EQ(enable, 0x1FF);
    EXPECT_EQ(0, std::memcmp(ip, ip2, 32));
    EXPECT_EQ(interval2[1], 30);
    EXPECT_EQ(interval2[3], -1);
}

TEST_F(NetworkExports, PasswordFlow) {
    const BYTE zero[6] = {0, 0, 0, 0, 0, 0};
    const BYTE wrong[6] = {1, 2, 3, 4, 5, 6};
    const BYTE fresh[6] = {9, 8, 7, 6, 5, 4};
    EXPECT_EQ(KVLP7000S_PasswordOperation(h_, KVL_PASSWORD_CHECK, zero, zero), 1);
    module_->clearFrames();
    // The exchange itself succeeds, but the module answers with its refusal code, so the export
    // returns 0.
    EXPECT_EQ(KVLP7000S_PasswordOperation(h_, KVL_PASSWORD_CHECK, wrong, zero), 0) << "refused by the module";
    ASSERT_EQ(module_->frameCount(), 1u) << "the exchange itself succeeded";
    auto f = frames()[0];
    // The data starts at byte 16, after the 7-byte header, the function code, the byte count, the
    // reference type, and the file, record and length fields. It holds 0, operation 1, the six
    // digits as values, then six zeros for the new password.
    EXPECT_EQ((std::vector<uint8_t>(f.begin() + 16, f.end())),
              (std::vector<uint8_t>{0, 1, 1, 2, 3, 4, 5, 6, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(KVLP7000S_PasswordOperation(h_, KVL_PASSWORD_CHANGE, wrong, fresh), 0);
    EXPECT_EQ(KVLP7000S_PasswordOperation(h_, KVL_PASSWORD_CHANGE, zero, fresh), 1);
    EXPECT_EQ(sim::settings::password(dev()), "987654");
    // After the change, the old all-zero password no longer passes the check, and a null new
    // password is accepted for a check.
    EXPECT_EQ(KVLP7000S_PasswordOperation(h_, KVL_PASSWORD_CHECK, zero, nullptr), 0);
    EXPECT_EQ(KVLP7000S_PasswordOperation(h_, KVL_PASSWORD_CHECK, fresh, nullptr), 1);
    // A null current password gives 0.
    EXPECT_EQ(KVLP7000S_PasswordOperation(h_, KVL_PASSWORD_CHECK, nullptr, nullptr), 0);
    // A failed exchange is 0 as well.
    open("KVL-P7157S", kShortRecvTimeoutMs);
    sim::settings::setPassword(dev(), "987654");
    module_->inject(sim::Fault::exception());
    EXPECT_EQ(KVLP7000S_PasswordOperation(h_, KVL_PASSWORD_CHECK, fresh, nullptr), 0);
}

TEST_F(NetworkExports, WatchdogReadModifyWrite) {
    struct Case { const char* name; int (*fn)(hDevice); uint16_t before, written; };
    // Enable sets bit 0 (0x0102 to 0x0103), Reset sets bit 2 (0x0001 to 0x0005), and Close clears
    // bit 0 (0x0103 to 0x0102). The other bits of the read value are written back unchanged.
    const Case cases[] = {
        {"Enable", KVLP7000S_EnableWatchdog, 0x0102, 0x0103},
        {"Reset", KVLP7000S_ResetWatchdog, 0x0001, 0x0005},
        {"Close", KVLP7000S_CloseWatchdog, 0x0103, 0x0102},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dev().setHolding(512, c.before);
        module_->clearFrames();
        EXPECT_EQ(c.fn(h_), 1);
        auto log = frames();
        ASSERT_EQ(log.size(), 2u);
        // In the function 16 write frame the value sits at bytes 13 to 14, after the address, the
        // count and the byte count.
        EXPECT_EQ(be16(log[1], 13), c.written);
    }
    int sts[3] = {7, 7, 7};
    // 0xFF06 has bit 0 clear and bits 1 and 2 set. The status array reports those three bits, and
    // the upper byte plays no part.
    dev().setHolding(512, 0xFF06);
    ASSERT_EQ(KVLP7000S_GetWatchdogSts(h_, sts), 1);
    EXPECT_EQ(sts[0], 0);
    EXPECT_EQ(sts[1], 1);
    EXPECT_EQ(sts[2], 1);
    int timeout = 0;
    dev().setHolding(513, 0xFFFF);
    ASSERT_EQ(KVLP7000S_GetWatchdogTimeout(h_, &timeout), 1);
    // The register is read as unsigned into the int, so 0xFFFF gives 65535.
    EXPECT_EQ(timeout, 65535);
    short port = 0;
    dev().setHolding(515, 0xFFFF);
    ASSERT_EQ(KVLP7000S_GetUDPSearchPort(h_, &port), 1);
    // The short output takes 0xFFFF as -1.
    EXPECT_EQ(port, -1);
}

TEST_F(NetworkExports, WatchdogReadModifyWriteIsOneSequence) {
    // Another connection keeps writing holding 512 while read-modify-writes
    // run.  None of its writes may fall between a sequence's read and its
    // write (it would be lost): in the module's log every read of 512 is
    // followed directly by the sequence's own write.
    hDevice other = KVLP7000S_CreateDevice("127.0.0.1", module_->port(), 1000, 5000);
    ASSERT_NE(other, KVL_NO_DEVICE);
    module_->clearFrames();
    std::atomic<bool> done{false};
    // The writer uses WriteSingleReg, function 6, so its frames can be told apart from the
    // sequences' function 16 writes.
    std::thread writer([&] {
        while (!done.load()) WriteSingleReg(other, 512, 0x0100);
    });
    // Counted, not asserted: the writer is stopped and joined whatever fails.
    int failed = 0;
    // Alternates Enable and Close so every sequence changes the value it writes.
    for (int i = 0; i < 200; ++i)
        if ((i % 2 ? KVLP7000S_CloseWatchdog(h_) : KVLP7000S_EnableWatchdog(h_)) != 1) ++failed;
    done = true;
    writer.join();
    KVLP7000S_ReleaseDevice(other);
    ASSERT_EQ(failed, 0) << "sequences that failed";
    auto log = frames();
    int sequences = 0;
    // Only the sequences read 512, because the writer never reads. Each function 3 frame therefore
    // starts a sequence, and the frame after it must be that sequence's function 16 write.
    for (size_t i = 0; i < log.size(); ++i) {
        if (decode(log[i]).fc != 3) continue;
        ++sequences;
        // A read as the very last frame would be a sequence whose write never came.
        ASSERT_LT(i + 1, log.size());
        ASSERT_EQ(decode(log[i + 1]).fc, 16) << "a foreign write slipped into sequence " << sequences;
    }
    // Exactly one read per sequence, 200 in all.
    EXPECT_EQ(sequences, 200);
}

TEST_F(NetworkExports, HeartbeatKeepsTheWatchdogHappy) {
    // The library and the simulator must agree on the heartbeat word, or every heartbeat below
    // would be counted as ignored.
    EXPECT_EQ(kvl::kHostAliveWord, sim::kHeartbeatWord);
    // A 2-second time-out. Each 1500 ms step is followed by a heartbeat, so the gap never exceeds
    // 2000 ms.
    ASSERT_EQ(KVLP7000S_SetWatchdogTimeoutVal(h_, 2), 1);
    ASSERT_EQ(KVLP7000S_EnableWatchdog(h_), 1);
    for (int i = 0; i < 3; ++i) {
        sim::settings::advanceClock(dev(), std::chrono::milliseconds(1500));
        ASSERT_EQ(KVLP7000S_HostIsOK(h_), 1);
    }
    EXPECT_EQ(sim::settings::acceptedHeartbeats(dev()), 3);
    int sts[3];
    ASSERT_EQ(KVLP7000S_GetWatchdogSts(h_, sts), 1);
    EXPECT_EQ(sts[1], 0);
    // 2500 ms with no heartbeat exceeds the 2000 ms time-out.
    sim::settings::advanceClock(dev(), std::chrono::milliseconds(2500));
    ASSERT_EQ(KVLP7000S_GetWatchdogSts(h_, sts), 1);
    EXPECT_EQ(sts[0], 1);
    EXPECT_EQ(sts[1], 1) << "host off line after a missed heartbeat";
    // The reset clears the off-line bit, which stays set until then.
    ASSERT_EQ(KVLP7000S_ResetWatchdog(h_), 1);
    ASSERT_EQ(KVLP7000S_GetWatchdogSts(h_, sts), 1);
    EXPECT_EQ(sts[1], 0);
}

TEST_F(NetworkExports, RestartAndFactoryDefaultsCloseTheConnection) {
    struct Case { const char* name; std::function<int(hDevice)> fn; int resets; };
    const Case cases[] = {
        {"RestartBoard", [](hDevice h) { return KVLP7000S_RestartBoard(h, 1); }, 0},
        {"DeviceRestart", [](hDevice h) { return KVLP7000S_DeviceRestart(h); }, 0},
        {"Reset", [](hDevice h) { return KVLP7000S_Reset(h, 1); }, 1},
        {"DeviceFacDefault", [](hDevice h) { return KVLP7000S_DeviceFacDefault(h); }, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh module for each case, because each export closes the connection.
        open("KVL-P7141S");
        const BYTE zero[6] = {}, fresh[6] = {1, 1, 1, 1, 1, 1};
        // The password is changed so it shows afterwards whether the settings survived: a restart
        // keeps 111111, and a factory reset brings back 000000.
        ASSERT_EQ(KVLP7000S_PasswordOperation(h_, KVL_PASSWORD_CHANGE, zero, fresh), 1);
        EXPECT_EQ(c.fn(h_), 1) << "the reply goes out before the module closes";
        EXPECT_TRUE(module_->waitForOpenConnections(0, 3000));
        EXPECT_EQ(sim::settings::restarts(dev()), 1);
        EXPECT_EQ(sim::settings::factoryResets(dev()), c.resets);
        EXPECT_EQ(sim::settings::password(dev()), c.resets ? "000000" : "111111");
        short v;
        // The module has closed the connection, so a call through the old handle fails.
        EXPECT_EQ(KVLP7000S_GetUDPSearchPort(h_, &v), 0) << "the old connection is gone";
    }
}

TEST_F(NetworkExports, CalibrationAndModuleSettings) {
    ASSERT_EQ(KVLP7000S_DevCalibration(h_, 1), 1);
    EXPECT_EQ(sim::settings::calibrations(dev()), 1);
    // 65536 + 30 keeps its low 16 bits, so 30 is stored.
    ASSERT_EQ(KVLP7000S_SetTCPConnectTime(h_, 65536 + 30), 1);
    short v = 0;
    ASSERT_EQ(KVLP7000S_GetTCPConnectTime(h_, &v), 1);
    EXPECT_EQ(v, 30);
    ASSERT_EQ(KVLP7000S_SetTCPConnectControl(h_, 1), 1);
    ASSERT_EQ(KVLP7000S_GetTCPConnectControl(h_, &v), 1);
    EXPECT_EQ(v, 1);
    // Register 399 then reads 715 for a set value of 315.
    sim::analog::setBoardTemperature(dev(), 315);  // 31.5 degrees
    BYTE raw[2];
    ASSERT_EQ(ReadInputRegs(h_, 399, 1, raw), 1);
    EXPECT_EQ(raw[0] << 8 | raw[1], 715);
}

TEST_F(NetworkExports, ModbusStyleAccess) {
    // ReadCoils stores one byte, 0 or 1, per coil, not packed bits. Five coils fill out[2] to
    // out[6], and the 0xEE bytes on either side must stay unchanged.
    for (int a : {304, 306, 308}) dev().setCoil(a, true);
    BYTE out[20];
    std::memset(out, 0xEE, sizeof out);
    ASSERT_EQ(ReadCoils(h_, 304, 5, out + 2), 1);
    EXPECT_EQ((std::vector<BYTE>(out, out + 8)), (std::vector<BYTE>{0xEE, 0xEE, 1, 0, 1, 0, 1, 0xEE}));

    dev().setHolding(100, 0x1234);
    dev().setHolding(101, 0xFFFF);
    // Each register comes out as two bytes, high byte first.
    ASSERT_EQ(ReadMultiRegs(h_, 100, 2, out), 1);
    EXPECT_EQ((std::vector<BYTE>(out, out + 4)), (std::vector<BYTE>{0x12, 0x34, 0xFF, 0xFF}));

    // Only the low byte of the value counts: 257 has a low byte of 1, which is sent as the on
    // value 0xFF00.
    ASSERT_EQ(WriteCoil(h_, 5, 257), 1);
    EXPECT_EQ(be16(frames().back(), 10), 0xFF00) << "low byte 1 -> FF 00";
    // 0x12345 keeps its low 16 bits, 0x2345.
    ASSERT_EQ(WriteSingleReg(h_, 102, 0x12345), 1);
    EXPECT_EQ(dev().holding(102), 0x2345);
    // Any nonzero byte switches a coil on, so the 2 at index 2 sets coil 386.
    const BYTE coils[12] = {1, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    ASSERT_EQ(ForceMultiCoils(h_, 384, 12, coils), 1);
    EXPECT_TRUE(dev().coil(384) && dev().coil(386) && dev().coil(395) && !dev().coil(385));

    BYTE file[29];
    std::memset(file, 0xEE, sizeof file);
    // Fourteen registers fill bytes 0 to 27, and the export writes a zero at byte 28 after them.
    ASSERT_EQ(ReadRegFile(h_, 0, 0, 14, file), 1);
    EXPECT_EQ(0, std::memcmp(file, "KVL-P7157S", 10));
    EXPECT_EQ(file[28], 0);
    BYTE rec[4] = {0, 1, 0, 2};
    // The bytes are taken in pairs with the high byte first, giving the registers 1 and 2.
    ASSERT_EQ(WriteRegFile(h_, 3, 16, 2, rec), 1);
    EXPECT_EQ(dev().fileRecord(3, 16, 2), (std::vector<uint16_t>{1, 2}));

    // Counts beyond one transaction's buffer, or none: 0 without a request.
    module_->clearFrames();
    // Each call below is refused by its count, its address range or its null buffer before a
    // request is built, so the frame count must stay 0.
    BYTE big[300] = {};
    EXPECT_EQ(ReadCoils(h_, 0, 17, big), 0);
    EXPECT_EQ(ReadDiscretes(h_, 0, 0, big), 0);
    EXPECT_EQ(ReadMultiRegs(h_, 0, 124, big), 0);
    EXPECT_EQ(ReadInputRegs(h_, -1, 1, big), 0);
    EXPECT_EQ(ForceMultiCoils(h_, 0, 17, big), 0);
    EXPECT_EQ(WriteMultiRegs(h_, 65535, 2, big), 0);
    EXPECT_EQ(ReadRegFile(h_, 0, 0, 123, big), 0);
    EXPECT_EQ(WriteRegFile(h_, 0, 0, 121, big), 0);
    EXPECT_EQ(ReadCoils(h_, 0, 4, nullptr), 0);
    EXPECT_EQ(module_->frameCount(), 0u);
}

TEST_F(NetworkExports, RawFrames) {
    // A read of holding 515: 12 bytes out, an 11-byte reply back.
    const BYTE request[12] = {0x00, 0x07, 0, 0, 0, 6, 0, 3, 0x02, 0x03, 0, 1};
    // The reply has length 5, byte count 2 and the value 0x1389 = 5001, the search port read back
    // after the loop.
    const BYTE expected[11] = {0x00, 0x07, 0, 0, 0, 5, 0, 3, 2, 0x13, 0x89};
    struct Case { int capacity; int result; };
    // The reply is 11 bytes. Capacities below 11 give 0, 11 or more give 1, and nothing may be
    // written past the capacity.
    const Case cases[] = {{1, 0}, {5, 0}, {6, 0}, {10, 0}, {11, 1}, {64, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.capacity);
        // Each case sends its own request, so every read has a reply to take.
        ASSERT_EQ(KVLP7000S_WriteDeviceChar(h_, request, 12), 1);
        BYTE buf[80];
        std::memset(buf, 0xEE, sizeof buf);
        EXPECT_EQ(KVLP7000S_ReadDeviceChar(h_, buf, c.capacity), c.result);
        // Bytes from the capacity on must keep the 0xEE fill.
        for (int i = c.capacity; i < 80; ++i) ASSERT_EQ(buf[i], 0xEE) << "written beyond the capacity at " << i;
        if (c.result) {
            EXPECT_EQ(0, std::memcmp(buf, expected, 11));
        }
    }
    // The stream stays in step after refused frames.
    short port = 0;
    // A normal exchange after the refused reads still gets its own reply, so no leftover bytes
    // from those reads remain in the stream.
    ASSERT_EQ(KVLP7000S_GetUDPSearchPort(h_, &port), 1);
    EXPECT_EQ(port, 5001);
    BYTE buf[8];
    // A zero length, a null frame, a zero capacity and a dead handle each give 0.
    EXPECT_EQ(KVLP7000S_WriteDeviceChar(h_, request, 0), 0);
    EXPECT_EQ(KVLP7000S_WriteDeviceChar(h_, nullptr, 12), 0);
    EXPECT_EQ(KVLP7000S_ReadDeviceChar(h_, buf, 0), 0);
    EXPECT_EQ(KVLP7000S_ReadDeviceChar(KVL_NO_DEVICE, buf, 8), 0);
}

}  // namespace

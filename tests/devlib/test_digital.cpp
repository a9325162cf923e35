// Digital I/O exports against simulated modules: the requests that reach the
// module, the decoded results, the KVL-P7141S layouts against a 32-bit model,
// range checks, two-block failures, and the module's digital behaviour
// (latches, counters, filter, frequency, delays, pulse output, safe states).
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "KVLP7000S.h"
#include "connect_util.h"
#include "digital.h"
#include "server.h"

namespace {

// Refuses (exception 4) every request with the armed function code and start
// address, so that a test can fail one block of a two-block export.
std::atomic<int> gRefuseFc{-1}, gRefuseAddr{-1};

// Answers only the armed pair. Function code and address come from the first three bytes of the
// request, the address big-endian. Example: a read of holding registers at 728 arrives as {3,
// 0x02, 0xD8}, and 0x02D8 is 728, so it matches when Refuse(3, 728) is armed.
class RefuseBehaviour : public sim::Behaviour {
public:
    // The string argument is ignored; the behaviour's whole state is the two globals above.
    explicit RefuseBehaviour(const std::string&) {}
    std::vector<uint8_t> intercept(sim::Device&, const uint8_t* pdu, size_t len) override {
        // The length check keeps a short request from reading past its end. A PDU byte is unsigned
        // and the address is built from two bytes, so neither can equal the disarmed value -1.
        if (len >= 3 && pdu[0] == gRefuseFc.load() && (pdu[1] << 8 | pdu[2]) == gRefuseAddr.load())
            return {uint8_t(pdu[0] | 0x80), 4};
        // Every request that doesn't match gets an empty vector, and the tests below expect such
        // requests to succeed as usual.
        return {};
    }
};
SIM_REGISTER_BEHAVIOUR(RefuseBehaviour);

// Arms the refusal for one scope and disarms it on exit. There is one shared pair of globals, so a
// second Refuse overwrites the first, and either destructor disarms both.
struct Refuse {
    Refuse(int fc, int addr) { gRefuseFc = fc; gRefuseAddr = addr; }
    ~Refuse() { gRefuseFc = -1; gRefuseAddr = -1; }
};

// One request as the module saw it: function code, start address and count
// (for function 5 the value word instead of a count), and the data bytes of
// functions 15 and 16.
struct Req {
    // For a write of one coil, count holds the value word: 0xFF00 for on and 0 for off, as the
    // request table shows.
    int fc, addr, count;
    std::vector<uint8_t> data = {};
    // Equality ignores data, so list comparisons check only function code, address and count. The
    // coil and register payloads are checked on their own in CoilDataAndPulseWidthOrderOnTheWire.
    bool operator==(const Req& o) const { return fc == o.fc && addr == o.addr && count == o.count; }
};

// gtest uses this to print both request lists when an EXPECT_EQ on them fails.
std::ostream& operator<<(std::ostream& os, const Req& r) {
    return os << "{fc " << r.fc << ", addr " << r.addr << ", count " << r.count << "}";
}

// Test fixture that owns one simulated module and one library handle to it. Tests must check ok
// before using h. The destructor releases the handle before stopping the module.
class Digital {
public:
    // No test here checks a time-out: the sends and the first connection get
    // room on a loaded machine, and so do the replies but where the module
    // refuses requests (recvTimeoutMs devlibtest::kRefusalRecvMs: each
    // refusal costs the next call a drain of one receive time-out).
    explicit Digital(const char* model, int recvTimeoutMs = 5000) : mod(model) {
        // If the module fails to start, h stays KVL_NO_DEVICE and ok stays false, so the
        // destructor only stops the module.
        ok = mod.start();
        if (!ok) return;
        // The clock is switched before connecting. In the tests, module time moves only through
        // sim::digital::advance, and the comments there treat one step as 0.1 ms (19 steps are 1.9
        // ms).
        sim::digital::useManualClock(dev());
        // Failure to connect shows as KVL_NO_DEVICE, which also stops the destructor from
        // releasing anything.
        h = devlibtest::CreateDeviceWithin("127.0.0.1", mod.port(), 5000, recvTimeoutMs);
        ok = h != KVL_NO_DEVICE;
        // Drops anything recorded while connecting, so requests() starts with the first export
        // call of the test.
        mod.clearFrames();
    }
    ~Digital() {
        if (h != KVL_NO_DEVICE) KVLP7000S_ReleaseDevice(h);
        mod.stop();
    }
    sim::Device& dev() { return mod.device(); }
    // Parses each recorded frame as Modbus TCP: a 7-byte header, then function code at byte 7,
    // start address at 8–9 and count or value at 10–11, all big-endian. For functions 15 and 16,
    // byte 12 is the byte count and the data starts at 13. Frames under 12 bytes are skipped, not
    // reported.
    std::vector<Req> requests() const {
        std::vector<Req> out;
        for (const auto& f : mod.frames()) {
            if (f.size() < 12) continue;
            Req r{f[7], f[8] << 8 | f[9], f[10] << 8 | f[11], {}};
            // Only multi-coil and multi-register writes carry data. A reply or request of another
            // function keeps an empty data vector.
            if ((r.fc == 15 || r.fc == 16) && f.size() > 13) r.data.assign(f.begin() + 13, f.end());
            out.push_back(r);
        }
        return out;
    }
    // Stores a 32-bit value high word first. Example: 700000 is 0x000AAE60, so addr gets 0x000A
    // and addr+1 gets 0xAE60, the order the library uses for 32-bit registers.
    void set32(int addr, uint32_t v) {
        dev().setHolding(addr, uint16_t(v >> 16));
        dev().setHolding(addr + 1, uint16_t(v));
    }
    // Reads back in the same high-then-low order as set32.
    uint32_t get32(int addr) { return uint32_t(dev().holding(addr)) << 16 | dev().holding(addr + 1); }

    // Declared first among the data fields, so mod is built before ok and h get their initial
    // values, and the constructor body can then set them.
    sim::Module mod;
    bool ok = false;
    hDevice h = KVL_NO_DEVICE;
};

constexpr const char* k7141 = "KVL-P7141S";
constexpr const char* k7142 = "KVL-P7142S";

// ---- Requests of every export ----------------------------------------------

struct RequestCase {
    // A case's model decides which of the two module types runs it; EveryExportSendsItsRequests
    // skips a case whose model differs.
    const char* name;
    const char* model;
    std::function<int(hDevice)> call;
    // The requests in the order they must reach the module; two entries mean a two-block export.
    std::vector<Req> expected;
};

// Namespace-scope buffers, because the case lambdas capture nothing and can reach only these. They
// start zeroed, and 64 entries cover every index the cases touch, including the second array at
// ints + 32.
unsigned char bytes[64];
int ints[64];
short shorts[64];
unsigned long ulongs[64];
// Single output slot for the exports that return one value through a pointer.
int one;

std::vector<RequestCase> requestCases() {
    const unsigned char b101[] = {1, 0, 1};
    std::memcpy(bytes, b101, 3);
    // The expected addresses follow from a base plus the channel. DI modes are base 648, so
    // channel 3 is 651. Counters use two registers per channel from 664, so channel 2 is 668,
    // count 4 for channels 2–3. DI values 2–5 read 4 inputs from 2. On the KVL-P7141S, pulse
    // counts, add counts and delays take one register per channel (129, 97, 161 for channel 1),
    // while GetDevicePulseOutputLeftNum keeps the 32-bit address 130 on both models.
    return {
        {"DIGetValue", k7142, [](hDevice h) { return KVLP7000S_DIGetValue(h, bytes, 2, 5); }, {{2, 2, 4}}},
        {"DIGetMode", k7142, [](hDevice h) { return KVLP7000S_DIGetMode(h, ints, 3, 3); }, {{3, 651, 1}}},
        {"DISetMode", k7142, [](hDevice h) { return KVLP7000S_DISetMode(h, ints, 1, 2); }, {{16, 649, 2}}},
        {"DIGetInvert", k7142, [](hDevice h) { return KVLP7000S_DIGetInvert(h, bytes, 1, 4); }, {{1, 681, 4}}},
        {"DISetInvert", k7142, [](hDevice h) { return KVLP7000S_DISetInvert(h, bytes, 0, 7); }, {{15, 680, 8}}},
        {"DIGetEnableFilter", k7142, [](hDevice h) { return KVLP7000S_DIGetEnableFilter(h, &one, 3); }, {{1, 667, 1}}},
        {"DISetEnableFilter", k7142, [](hDevice h) { return KVLP7000S_DISetEnableFilter(h, 1, 2); }, {{5, 666, 0xFF00}}},
        {"DIGetLatchStatus", k7142, [](hDevice h) { return KVLP7000S_DIGetLatchStatus(h, bytes, 0, 7); }, {{1, 648, 8}}},
        {"DIClearLatchStatus", k7142, [](hDevice h) { return KVLP7000S_DIClearLatchStatus(h, 3); }, {{5, 651, 0}}},
        {"DIGetStartCNT", k7142, [](hDevice h) { return KVLP7000S_DIGetStartCNT(h, bytes, 0, 7); }, {{1, 696, 8}}},
        {"DISetStartCNT", k7142, [](hDevice h) { return KVLP7000S_DISetStartCNT(h, bytes, 0, 2); }, {{15, 696, 3}}},
        {"DIGetCNTorFreqValue", k7142, [](hDevice h) { return KVLP7000S_DIGetCNTorFreqValue(h, ints, 2, 3); }, {{3, 668, 4}}},
        {"DISetCNTInitialValue", k7142, [](hDevice h) { return KVLP7000S_DISetCNTInitialValue(h, ints, 1, 1); }, {{16, 666, 2}}},
        {"DIClearCNTValue", k7142, [](hDevice h) { return KVLP7000S_DIClearCNTValue(h, 2); }, {{16, 668, 2}}},
        {"DIGetCNTOverFlg", k7142, [](hDevice h) { return KVLP7000S_DIGetCNTOverFlg(h, bytes, 1, 2); }, {{1, 729, 2}}},
        {"DIClearCNTOverFlg", k7142, [](hDevice h) { return KVLP7000S_DIClearCNTOverFlg(h, 0, 7); }, {{15, 728, 8}}},
        {"DIEnablePoweroffSaveforCNT", k7142, [](hDevice h) { return KVLP7000S_DIEnablePoweroffSaveforCNT(h, 1, 4); }, {{5, 748, 0xFF00}}},
        {"DIGetEnablePoweroffSaveforCNT", k7142, [](hDevice h) { return KVLP7000S_DIGetEnablePoweroffSaveforCNT(h, &one, 5); }, {{1, 749, 1}}},
        {"DIGetPulseWidth", k7142, [](hDevice h) { return KVLP7000S_DIGetPulseWidth(h, ints, ints + 32, 0, 1); }, {{3, 696, 4}, {3, 728, 4}}},
        {"DIGetPulseWidth7141", k7141, [](hDevice h) { return KVLP7000S_DIGetPulseWidth(h, ints, ints + 32, 0, 1); }, {{3, 696, 2}, {3, 712, 2}}},
        {"DISetPulseWidth", k7142, [](hDevice h) { return KVLP7000S_DISetPulseWidth(h, ints, ints + 32, 0, 1); }, {{16, 728, 4}, {16, 696, 4}}},
        {"DISetPulseWidth7141", k7141, [](hDevice h) { return KVLP7000S_DISetPulseWidth(h, ints, ints + 32, 0, 1); }, {{16, 696, 2}, {16, 712, 2}}},
        {"DOGetValue", k7142, [](hDevice h) { return KVLP7000S_DOGetValue(h, bytes, 0, 7); }, {{1, 0, 8}}},
        {"DOSetValue", k7142, [](hDevice h) { return KVLP7000S_DOSetValue(h, bytes, 0, 7); }, {{15, 0, 8}}},
        {"DOSetValue_Line", k7142, [](hDevice h) { return KVLP7000S_DOSetValue_Line(h, 1, 3); }, {{5, 3, 0xFF00}}},
        {"DOGetMode", k7142, [](hDevice h) { return KVLP7000S_DOGetMode(h, ints, 2, 5); }, {{3, 2, 4}}},
        {"DOSetMode", k7142, [](hDevice h) { return KVLP7000S_DOSetMode(h, ints, 2, 5); }, {{16, 2, 4}}},
        {"DOGetPowerOnValue", k7142, [](hDevice h) { return KVLP7000S_DOGetPowerOnValue(h, bytes, 2, 5); }, {{1, 34, 4}}},
        {"DOSetPowerOnValue", k7142, [](hDevice h) { return KVLP7000S_DOSetPowerOnValue(h, bytes, 2, 5); }, {{15, 34, 4}}},
        {"DOGetSafeValue", k7142, [](hDevice h) { return KVLP7000S_DOGetSafeValue(h, bytes, 2, 5); }, {{1, 66, 4}}},
        {"DOSetSafeValue", k7142, [](hDevice h) { return KVLP7000S_DOSetSafeValue(h, bytes, 2, 5); }, {{15, 66, 4}}},
        {"DOGetSourceStatus", k7142, [](hDevice h) { return KVLP7000S_DOGetSourceStatus(h, 1, &one); }, {{1, 761, 1}}},
        {"DOGetLowToHighTime", k7142, [](hDevice h) { return KVLP7000S_DOGetLowToHighTime(h, ints, 1, 2); }, {{3, 162, 4}}},
        {"DOSetLowToHighTime", k7142, [](hDevice h) { return KVLP7000S_DOSetLowToHighTime(h, ints, 1, 2); }, {{16, 162, 4}}},
        {"DOGetHighToLowTime", k7142, [](hDevice h) { return KVLP7000S_DOGetHighToLowTime(h, ints, 1, 2); }, {{3, 194, 4}}},
        {"DOSetHighToLowTime", k7142, [](hDevice h) { return KVLP7000S_DOSetHighToLowTime(h, ints, 1, 2); }, {{16, 194, 4}}},
        {"DOGetPulseWidth", k7142, [](hDevice h) { return KVLP7000S_DOGetPulseWidth(h, ints, ints + 32, 0, 1); }, {{3, 32, 4}, {3, 64, 4}}},
        {"DOGetPulseWidth7141", k7141, [](hDevice h) { return KVLP7000S_DOGetPulseWidth(h, ints, ints + 32, 0, 1); }, {{3, 32, 4}}},
        {"DOSetPulseWidth", k7142, [](hDevice h) { return KVLP7000S_DOSetPulseWidth(h, ints, ints + 32, 0, 1); }, {{16, 32, 4}, {16, 64, 4}}},
        {"DOSetPulseWidth7141", k7141, [](hDevice h) { return KVLP7000S_DOSetPulseWidth(h, ints, ints + 32, 0, 1); }, {{16, 32, 4}}},
        {"DOGetPulseOutputCountLeft", k7142, [](hDevice h) { return KVLP7000S_DOGetPulseOutputCountLeft(h, ints, 1, 2); }, {{3, 130, 4}}},
        {"DOGetPulseOutputCountLeft7141", k7141, [](hDevice h) { return KVLP7000S_DOGetPulseOutputCountLeft(h, ints, 1, 2); }, {{3, 129, 2}}},
        {"DOSetPulseOutputCount", k7142, [](hDevice h) { return KVLP7000S_DOSetPulseOutputCount(h, ints, 1, 2); }, {{16, 130, 4}}},
        {"DOSetPulseOutputCount7141", k7141, [](hDevice h) { return KVLP7000S_DOSetPulseOutputCount(h, ints, 1, 2); }, {{16, 129, 2}}},
        {"GetDevicePulseOutputLeftNum", k7142, [](hDevice h) { return KVLP7000S_GetDevicePulseOutputLeftNum(h, ulongs, 1, 2); }, {{3, 130, 4}}},
        {"GetDevicePulseOutputLeftNum7141", k7141, [](hDevice h) { return KVLP7000S_GetDevicePulseOutputLeftNum(h, ulongs, 1, 2); }, {{3, 130, 4}}},
        {"DOGetPulseOutputAddCount", k7142, [](hDevice h) { return KVLP7000S_DOGetPulseOutputAddCount(h, ints, 1, 2); }, {{3, 226, 4}}},
        {"DOSetPulseOutputAddCount", k7142, [](hDevice h) { return KVLP7000S_DOSetPulseOutputAddCount(h, ints, 1, 2); }, {{16, 226, 4}}},
        {"7141S_DOStartPulseOutput", k7141, [](hDevice h) { return KVLP7000S_7141S_DOStartPulseOutput(h, 2); }, {{5, 98, 0xFF00}}},
        {"7141S_DOStopPulseOutput", k7141, [](hDevice h) { return KVLP7000S_7141S_DOStopPulseOutput(h, 2); }, {{5, 98, 0}}},
        {"7141S_DOGetPulseOutputStatus", k7141, [](hDevice h) { return KVLP7000S_7141S_DOGetPulseOutputStatus(h, bytes, 1, 2); }, {{1, 97, 2}}},
        {"7141S_GetDOPulseAddCount", k7141, [](hDevice h) { return KVLP7000S_7141S_GetDOPulseAddCount(h, ints, 1, 2); }, {{3, 97, 2}}},
        {"7141S_DOSetPulseAddCount", k7141, [](hDevice h) { return KVLP7000S_7141S_DOSetPulseAddCount(h, ints, 1, 2); }, {{16, 97, 2}}},
        {"7141S_DOGetDelayTime", k7141, [](hDevice h) { return KVLP7000S_7141S_DOGetDelayTime(h, shorts, 1, 2); }, {{3, 161, 2}}},
        {"7141S_DOSetDelayTime", k7141, [](hDevice h) { return KVLP7000S_7141S_DOSetDelayTime(h, shorts, 1, 2); }, {{16, 161, 2}}},
    };
}

// Each export is checked against both a live handle and KVL_NO_DEVICE. The frames are cleared
// before each call, so the comparison sees only that call's requests.
TEST(DigitalExports, EveryExportSendsItsRequests) {
    for (const char* model : {k7141, k7142}) {
        Digital d(model);
        ASSERT_TRUE(d.ok) << d.mod.error();
        ASSERT_NE(d.h, KVL_NO_DEVICE);
        for (const auto& c : requestCases()) {
            if (std::string(c.model) != model) continue;
            d.mod.clearFrames();
            EXPECT_EQ(c.call(d.h), 1) << c.name;
            EXPECT_EQ(d.requests(), c.expected) << c.name;
            // The handle -1 sends nothing.
            d.mod.clearFrames();
            EXPECT_EQ(c.call(KVL_NO_DEVICE), 0) << c.name;
            // A call on the invalid handle must return 0 without reaching the module at all.
            EXPECT_EQ(d.mod.frameCount(), 0u) << c.name;
        }
    }
}

TEST(DigitalExports, CoilDataAndPulseWidthOrderOnTheWire) {
    {
        Digital d(k7142);
        ASSERT_TRUE(d.ok);
        // Coil data packs channel 0 into bit 0. {1, 0, 7} gives bits 0 and 2, so the byte is 0x05.
        // The clear of 8 overflow flags sends all zeros, so its byte is 0x00.
        const unsigned char run[] = {1, 0, 7};  // any nonzero counts as on
        ASSERT_EQ(KVLP7000S_DISetStartCNT(d.h, run, 0, 2), 1);
        ASSERT_EQ(KVLP7000S_DIClearCNTOverFlg(d.h, 0, 7), 1);
        auto r = d.requests();
        ASSERT_EQ(r.size(), 2u);
        EXPECT_EQ(r[0].data, (std::vector<uint8_t>{0x05}));
        EXPECT_EQ(r[1].data, (std::vector<uint8_t>{0x00}));

        d.mod.clearFrames();
        // On the KVL-P7142S, output widths go out as two 32-bit blocks, the high widths first.
        // 0x30003 becomes bytes 0,3,0,3, and the low widths follow in a second request.
        const int low[] = {0x10001, 0x20002}, high[] = {0x30003, 0x40004};
        ASSERT_EQ(KVLP7000S_DOSetPulseWidth(d.h, low, high, 0, 1), 1);
        r = d.requests();
        ASSERT_EQ(r.size(), 2u);
        EXPECT_EQ(r[0].data, (std::vector<uint8_t>{0, 3, 0, 3, 0, 4, 0, 4}));
        EXPECT_EQ(r[1].data, (std::vector<uint8_t>{0, 1, 0, 1, 0, 2, 0, 2}));
    }
    {
        Digital d(k7141);
        ASSERT_TRUE(d.ok);
        // The 1 in bit 16 of 0x10011 must not reach the wire; only 0x0011 is sent.
        const int low[] = {0x10011, 0x22}, high[] = {0x33, 0x44};
        ASSERT_EQ(KVLP7000S_DOSetPulseWidth(d.h, low, high, 0, 1), 1);
        auto r = d.requests();
        ASSERT_EQ(r.size(), 1u);
        // high 0, low 0, high 1, low 1; low 16 bits each.
        EXPECT_EQ(r[0].data, (std::vector<uint8_t>{0, 0x33, 0, 0x11, 0, 0x44, 0, 0x22}));
    }
}

// ---- Decoding and encoding ------------------------------------------------------

TEST(DigitalExports, ReadersDecodeIntoTheRangeOnly) {
    Digital d(k7142);
    ASSERT_TRUE(d.ok);
    auto& dev = d.dev();
    // The same raw 0x0107 is stored in both mode registers so that the two readers can be
    // compared. The DI reader returns the whole word, while the DO reader keeps only the low byte,
    // giving 7.
    dev.setHolding(651, 0x0107);      // DI mode of channel 3: 16-bit
    dev.setHolding(3, 0x0107);        // DO mode of channel 3: a code
    int preset[8] = {};
    preset[4] = 65536;
    preset[5] = -1;
    // Channel 4 of the counters starts at 664 + 2*4 = 672. 65536 is 0x00010000, so 672 holds 1 and
    // 673 holds 0. The -1 of channel 5 fills 674–675 with 0xFFFF, which reads back as 0xFFFFFFFF.
    ASSERT_EQ(KVLP7000S_DISetCNTInitialValue(d.h, preset, 4, 5), 1);
    EXPECT_EQ(dev.holding(672), 1);  // high word first
    EXPECT_EQ(dev.holding(673), 0);
    dev.setCoil(66, true);            // safe state of DO 2

    int out[16];
    // The -7 and 0x5A sentinels show that each reader writes only the indices from first to last
    // and leaves its neighbours alone.
    std::fill(std::begin(out), std::end(out), -7);
    ASSERT_EQ(KVLP7000S_DIGetMode(d.h, out, 3, 3), 1);
    EXPECT_EQ(out[3], 0x0107);
    EXPECT_EQ(out[2], -7);
    EXPECT_EQ(out[4], -7);
    ASSERT_EQ(KVLP7000S_DOGetMode(d.h, out, 3, 3), 1);
    EXPECT_EQ(out[3], 7);
    ASSERT_EQ(KVLP7000S_DIGetCNTorFreqValue(d.h, out, 4, 5), 1);
    EXPECT_EQ(out[4], 65536);
    EXPECT_EQ(uint32_t(out[5]), 0xFFFFFFFFu);
    EXPECT_EQ(out[6], -7);

    unsigned char b[16];
    std::memset(b, 0x5A, sizeof b);
    ASSERT_EQ(KVLP7000S_DOGetSafeValue(d.h, b, 2, 5), 1);
    EXPECT_EQ(b[1], 0x5A);
    // The safe values start at coil 64, so coil 66 is DO 2 and reads as 1. The other channels in
    // range read as 0.
    EXPECT_EQ(b[2], 1);
    EXPECT_EQ(b[3], 0);
    EXPECT_EQ(b[5], 0);
    EXPECT_EQ(b[6], 0x5A);
}

TEST(DigitalExports, WritersEncodeCodesAnd16And32BitValues) {
    Digital d(k7142);
    ASSERT_TRUE(d.ok);
    auto& dev = d.dev();
    int in[16] = {};
    in[2] = 0x1234;
    // A DI mode write keeps only the code's low byte: 0x1234 is sent as 0x0034 to 648 + 2.
    ASSERT_EQ(KVLP7000S_DISetMode(d.h, in, 2, 2), 1);
    EXPECT_EQ(dev.holding(650), 0x34);  // the code's low byte, high byte 0
    in[1] = 65536;
    ASSERT_EQ(KVLP7000S_DISetCNTInitialValue(d.h, in, 1, 1), 1);
    EXPECT_EQ(dev.holding(666), 1);
    EXPECT_EQ(dev.holding(667), 0);
    in[3] = 0x7FFFFFFF;
    // High-to-low times are 32-bit from 192, so channel 3 sits at 192 + 6 = 198. INT_MAX must
    // arrive without any loss of its top bit.
    ASSERT_EQ(KVLP7000S_DOSetHighToLowTime(d.h, in, 3, 3), 1);
    EXPECT_EQ(d.get32(198), 0x7FFFFFFFu);
}

TEST(DigitalExports, Kvl7141LayoutsAgainstThe32BitLayouts) {
    Digital a(k7141), b(k7142);
    ASSERT_TRUE(a.ok && b.ok);
    // Pulse counts: one 16-bit register per channel on the KVL-P7141S, so
    // that the 32-bit pair of channel 1 there holds the counts of channels 2
    // and 3; a 32-bit pair per channel elsewhere.
    int left[8] = {};
    left[1] = -1;  // low 16 bits: 65535
    left[2] = 1;
    left[3] = 2;
    // On the KVL-P7141S, channels 1–3 go to registers 129, 130 and 131 as 0xFFFF, 1 and 2. The
    // 32-bit reader later joins 130 and 131 into 0x00010002.
    ASSERT_EQ(KVLP7000S_DOSetPulseOutputCount(a.h, left, 1, 3), 1);
    EXPECT_EQ(a.dev().holding(129), 0xFFFF);
    left[1] = 0x00010002;
    ASSERT_EQ(KVLP7000S_DOSetPulseOutputCount(b.h, left, 1, 1), 1);
    EXPECT_EQ(b.get32(130), 0x00010002u);
    std::fill(std::begin(left), std::end(left), 0);
    unsigned long leftNum[8] = {};
    ASSERT_EQ(KVLP7000S_DOGetPulseOutputCountLeft(a.h, left, 1, 1), 1);
    EXPECT_EQ(left[1], 65535);
    ASSERT_EQ(KVLP7000S_GetDevicePulseOutputLeftNum(a.h, leftNum, 1, 1), 1);  // 32-bit on every model
    EXPECT_EQ(leftNum[1], 0x00010002ul);
    ASSERT_EQ(KVLP7000S_DOGetPulseOutputCountLeft(b.h, left, 1, 1), 1);
    EXPECT_EQ(left[1], 0x00010002);

    // Pulse widths: (high, low) pairs of 16 bits against two 32-bit blocks.
    a.dev().setHolding(34, 70);
    a.dev().setHolding(35, 30);
    b.set32(34, 700000);
    b.set32(66, 300000);
    int low[4] = {}, high[4] = {};
    ASSERT_EQ(KVLP7000S_DOGetPulseWidth(a.h, low, high, 1, 1), 1);
    EXPECT_EQ(high[1], 70);
    EXPECT_EQ(low[1], 30);
    ASSERT_EQ(KVLP7000S_DOGetPulseWidth(b.h, low, high, 1, 1), 1);
    EXPECT_EQ(high[1], 700000);
    EXPECT_EQ(low[1], 300000);

    // Minimum input widths.
    const int wl[2] = {0x12345, 5}, wh[2] = {0x23456, 6};
    // The KVL-P7141S keeps only 16 bits of each input width. 0x23456 becomes 0x3456 in the high
    // block at 696, and 0x12345 becomes 0x2345 in the low block at 712. The KVL-P7142S stores both
    // widths in full as 32-bit pairs at 696 and 728.
    ASSERT_EQ(KVLP7000S_DISetPulseWidth(a.h, wl, wh, 0, 1), 1);
    EXPECT_EQ(a.dev().holding(696), 0x3456);
    EXPECT_EQ(a.dev().holding(712), 0x2345);
    ASSERT_EQ(KVLP7000S_DISetPulseWidth(b.h, wl, wh, 0, 1), 1);
    EXPECT_EQ(b.get32(696), 0x23456u);
    EXPECT_EQ(b.get32(728), 0x12345u);

    // 16-bit outputs: short signed, int unsigned.
    a.dev().setHolding(161, 0xFFFF);
    short delays[4] = {};
    int add[4] = {0, -1};
    ASSERT_EQ(KVLP7000S_7141S_DOSetPulseAddCount(a.h, add, 1, 1), 1);
    // Cleared so that the later read must write this slot itself.
    add[1] = 0;
    ASSERT_EQ(KVLP7000S_7141S_DOGetDelayTime(a.h, delays, 1, 1), 1);
    EXPECT_EQ(delays[1], -1);
    ASSERT_EQ(KVLP7000S_7141S_GetDOPulseAddCount(a.h, add, 1, 1), 1);
    EXPECT_EQ(add[1], 65535);
}

// ---- Range checks and failures ---------------------------------------------------

TEST(DigitalExports, RangesOutsideTheLimitsSendNothing) {
    Digital d(k7142);
    ASSERT_TRUE(d.ok);
    unsigned char b[64];
    int v[128], w[128] = {};
    short s[64];
    unsigned long ul[64];
    std::memset(b, 0x5A, sizeof b);
    std::fill(std::begin(v), std::end(v), -7);
    // Each case must return 0, send no frame, and leave the 0x5A and -7 sentinels untouched. The
    // last two cases pass null pointers.
    const struct {
        const char* name;
        std::function<int()> call;
    } cases[] = {
        {"bits: 17 channels", [&] { return KVLP7000S_DIGetValue(d.h, b, 0, 16); }},
        {"bits: last < first", [&] { return KVLP7000S_DOGetValue(d.h, b, 3, 2); }},
        {"bits: first < 0", [&] { return KVLP7000S_DOSetValue(d.h, b, -1, 2); }},
        {"bits: clear 17 flags", [&] { return KVLP7000S_DIClearCNTOverFlg(d.h, 0, 16); }},
        {"DI mode read: 17", [&] { return KVLP7000S_DIGetMode(d.h, v, 0, 16); }},
        {"DO mode read: 17", [&] { return KVLP7000S_DOGetMode(d.h, v, 0, 16); }},
        {"counter preset: 17", [&] { return KVLP7000S_DISetCNTInitialValue(d.h, v, 0, 16); }},
        {"input widths: 9 (32-bit)", [&] { return KVLP7000S_DIGetPulseWidth(d.h, v, w, 0, 8); }},
        {"counter read: 61", [&] { return KVLP7000S_DIGetCNTorFreqValue(d.h, v, 0, 60); }},
        {"DO mode write: 61", [&] { return KVLP7000S_DOSetMode(d.h, v, 0, 60); }},
        {"delays: last < first", [&] { return KVLP7000S_7141S_DOGetDelayTime(d.h, s, 5, 4); }},
        {"pulse widths: 61", [&] { return KVLP7000S_DOSetPulseWidth(d.h, v, w, 0, 60); }},
        {"pulses left: huge first", [&] { return KVLP7000S_GetDevicePulseOutputLeftNum(d.h, ul, LONG_MAX - 1, LONG_MAX); }},
        {"pulses left: beyond int", [&] { return KVLP7000S_GetDevicePulseOutputLeftNum(d.h, ul, 0x100000000L, 0x100000001L); }},
        {"counter: INT_MAX", [&] { return KVLP7000S_DIGetCNTorFreqValue(d.h, v, INT_MAX, INT_MAX); }},
        {"single channel < 0", [&] { return KVLP7000S_DOSetValue_Line(d.h, 1, -1); }},
        {"single channel beyond the address space", [&] { return KVLP7000S_DIClearCNTValue(d.h, 40000); }},
        {"null output", [&] { return KVLP7000S_DIGetEnableFilter(d.h, nullptr, 0); }},
        {"null array", [&] { return KVLP7000S_DIGetLatchStatus(d.h, nullptr, 0, 1); }},
    };
    // The frame count is never cleared in this loop, so one stray frame from any case also fails
    // every case after it.
    for (const auto& c : cases) {
        EXPECT_EQ(c.call(), 0) << c.name;
        EXPECT_EQ(d.mod.frameCount(), 0u) << c.name;
    }
    for (unsigned char x : b) EXPECT_EQ(x, 0x5A);
    for (int x : v) EXPECT_EQ(x, -7);

    // The limits themselves pass: 16 bits, 60 counter channels, 16 input
    // widths on the KVL-P7141S.
    EXPECT_EQ(KVLP7000S_DIGetValue(d.h, b, 0, 15), 1);
    EXPECT_EQ(KVLP7000S_DIGetCNTorFreqValue(d.h, v, 0, 59), 1);
    // The 16 input widths allowed on the KVL-P7141S need that model. On the KVL-P7142S, the case
    // above shows that channels 0–8 of 32-bit widths are refused.
    Digital a(k7141);
    ASSERT_TRUE(a.ok);
    EXPECT_EQ(KVLP7000S_DIGetPulseWidth(a.h, v, w, 0, 15), 1);
}

TEST(DigitalExports, TwoBlockExportsStopAtTheFailingBlock) {
    // Each refusal here slows the next call by one receive time-out, so the shorter time-out keeps
    // the test quick.
    Digital d(k7142, devlibtest::kRefusalRecvMs);
    ASSERT_TRUE(d.ok);
    d.set32(696, 11);  // minimum high width of channel 0
    d.set32(728, 22);
    int low[2] = {-7, -7}, high[2] = {-7, -7};
    {
        Refuse r(3, 728);  // the second read (low widths) fails
        EXPECT_EQ(KVLP7000S_DIGetPulseWidth(d.h, low, high, 0, 0), 0);
    }
    // The high block at 696 was read first and succeeded, so its value stays in the output even
    // though the call returned 0. Only the refused low block is left unwritten.
    EXPECT_EQ(high[0], 11);
    EXPECT_EQ(low[0], -7);
    {
        Refuse r(3, 696);  // the first fails: both untouched
        high[0] = -7;
        EXPECT_EQ(KVLP7000S_DIGetPulseWidth(d.h, low, high, 0, 0), 0);
        EXPECT_EQ(high[0], -7);
    }
    {
        // The refusal hits the first write, so exactly one request is recorded, and the high width
        // at 696 keeps the 11 stored above.
        Refuse r(16, 728);  // the low widths go first; no second write after a failure
        d.mod.clearFrames();
        const int wl[1] = {5}, wh[1] = {6};
        EXPECT_EQ(KVLP7000S_DISetPulseWidth(d.h, wl, wh, 0, 0), 0);
        EXPECT_EQ(d.requests().size(), 1u);
        EXPECT_EQ(d.get32(696), 11u);
    }
    {
        // The high widths at 32 are read first and hold 0 in a fresh module. The refused block at
        // 64 leaves the low output at -7.
        Refuse r(3, 64);  // output widths: high filled, low untouched
        int ol[1] = {-7}, oh[1] = {-7};
        EXPECT_EQ(KVLP7000S_DOGetPulseWidth(d.h, ol, oh, 0, 0), 0);
        EXPECT_EQ(oh[0], 0);
        EXPECT_EQ(ol[0], -7);
    }
    {
        // Group 0 of the source status is coil 760, one below group 1's 761 in the request table.
        Refuse r(1, 760);  // a refused read leaves the output alone
        int status = -7;
        EXPECT_EQ(KVLP7000S_DOGetSourceStatus(d.h, 0, &status), 0);
        EXPECT_EQ(status, -7);
    }
}

// ---- The module's digital behaviour, through the exports ----------------------

TEST(DigitalModule, LatchesCountersInversionAndFrequency) {
    Digital d(k7142);
    ASSERT_TRUE(d.ok);
    auto& dev = d.dev();
    // Modes are codes per channel, so channels 0–3 get one code each. Raising inputs 0–2 then
    // gives a rising edge on channel 0, no falling edge yet on channel 1, and a first count on
    // channel 2.
    const int modes[4] = {2, 3, 4, 5};  // latch rising, latch falling, counter, frequency
    ASSERT_EQ(KVLP7000S_DISetMode(d.h, modes, 0, 3), 1);
    sim::digital::setInputFrequency(dev, 3, 12.3);
    for (int ch = 0; ch < 3; ++ch) sim::digital::setInput(dev, ch, true);

    unsigned char latch[8] = {}, level[8] = {}, flags[8] = {};
    int values[8] = {};
    ASSERT_EQ(KVLP7000S_DIGetLatchStatus(d.h, latch, 0, 1), 1);
    EXPECT_EQ(latch[0], 1);  // rising edge
    EXPECT_EQ(latch[1], 0);
    sim::digital::setInput(dev, 0, false);
    sim::digital::setInput(dev, 1, false);
    ASSERT_EQ(KVLP7000S_DIGetLatchStatus(d.h, latch, 0, 1), 1);
    EXPECT_EQ(latch[0], 1);  // stays latched
    EXPECT_EQ(latch[1], 1);  // falling edge
    // Clears only channel 0. Channel 1's falling-edge latch must survive.
    ASSERT_EQ(KVLP7000S_DIClearLatchStatus(d.h, 0), 1);
    ASSERT_EQ(KVLP7000S_DIGetLatchStatus(d.h, latch, 0, 1), 1);
    EXPECT_EQ(latch[0], 0);
    EXPECT_EQ(latch[1], 1);

    // Counter: rising edges while it runs; overflow past 0xFFFFFFFF.
    sim::digital::setInput(dev, 2, false);
    sim::digital::setInput(dev, 2, true);
    ASSERT_EQ(KVLP7000S_DIGetCNTorFreqValue(d.h, values, 2, 3), 1);
    EXPECT_EQ(values[2], 2);
    EXPECT_EQ(values[3], 123);  // tenths of a hertz
    const unsigned char stop[8] = {};
    // All-zero start bits stop channel 2's counter, so the next rising edge must leave it at 2.
    ASSERT_EQ(KVLP7000S_DISetStartCNT(d.h, stop, 2, 2), 1);
    sim::digital::setInput(dev, 2, false);
    sim::digital::setInput(dev, 2, true);
    ASSERT_EQ(KVLP7000S_DIGetCNTorFreqValue(d.h, values, 2, 2), 1);
    EXPECT_EQ(values[2], 2);
    const unsigned char run[8] = {0, 0, 1};
    ASSERT_EQ(KVLP7000S_DISetStartCNT(d.h, run, 2, 2), 1);
    // Presetting 0xFFFF_FFFF makes the next edge wrap the counter to 0 and set its overflow flag.
    values[2] = -1;  // 0xFFFFFFFF
    ASSERT_EQ(KVLP7000S_DISetCNTInitialValue(d.h, values, 2, 2), 1);
    sim::digital::setInput(dev, 2, false);
    sim::digital::setInput(dev, 2, true);
    ASSERT_EQ(KVLP7000S_DIGetCNTorFreqValue(d.h, values, 2, 2), 1);
    EXPECT_EQ(values[2], 0);
    ASSERT_EQ(KVLP7000S_DIGetCNTOverFlg(d.h, flags, 2, 2), 1);
    EXPECT_EQ(flags[2], 1);
    ASSERT_EQ(KVLP7000S_DIClearCNTOverFlg(d.h, 2, 2), 1);
    ASSERT_EQ(KVLP7000S_DIGetCNTOverFlg(d.h, flags, 2, 2), 1);
    EXPECT_EQ(flags[2], 0);

    // Inversion turns the level the module reports.
    const unsigned char inv[8] = {0, 0, 0, 0, 1};
    // Only channel 4 is inverted. Its input is low and reports 1, while channel 5 is not inverted
    // and reports 0.
    ASSERT_EQ(KVLP7000S_DISetInvert(d.h, inv, 4, 4), 1);
    ASSERT_EQ(KVLP7000S_DIGetValue(d.h, level, 4, 5), 1);
    EXPECT_EQ(level[4], 1);
    EXPECT_EQ(level[5], 0);

    // The KVL-P7141S reports frequencies in hundredths of a hertz.
    Digital a(k7141);
    ASSERT_TRUE(a.ok);
    // Code 5 is the frequency mode used for channel 3 above. The same 12.3 Hz reads as 1230 here
    // against 123 on the KVL-P7142S.
    const int freq[1] = {5};
    ASSERT_EQ(KVLP7000S_DISetMode(a.h, freq, 0, 0), 1);
    sim::digital::setInputFrequency(a.dev(), 0, 12.3);
    ASSERT_EQ(KVLP7000S_DIGetCNTorFreqValue(a.h, values, 0, 0), 1);
    EXPECT_EQ(values[0], 1230);
}

TEST(DigitalModule, FilterIgnoresPulsesShorterThanTheMinimumWidth) {
    for (const char* model : {k7141, k7142}) {
        Digital d(model);
        ASSERT_TRUE(d.ok);
        auto& dev = d.dev();
        // Widths are in 0.1 ms steps, so the high minimum of 20 is 2 ms. The 10 ms low phase
        // between pulses is far above the low minimum of 10.
        const int counter[1] = {4}, low[1] = {10}, high[1] = {20};
        ASSERT_EQ(KVLP7000S_DISetMode(d.h, counter, 0, 0), 1);
        ASSERT_EQ(KVLP7000S_DISetPulseWidth(d.h, low, high, 0, 0), 1);
        ASSERT_EQ(KVLP7000S_DISetEnableFilter(d.h, 1, 0), 1);
        int filter = 0;
        ASSERT_EQ(KVLP7000S_DIGetEnableFilter(d.h, &filter, 0), 1);
        EXPECT_EQ(filter, 1);

        sim::digital::setInput(dev, 0, true);  // 1.9 ms high: too short
        sim::digital::advance(dev, 19);
        sim::digital::setInput(dev, 0, false);
        sim::digital::advance(dev, 100);
        // A high level held exactly as long as the minimum is counted. The count of 1 therefore
        // means only the 1.9 ms pulse was dropped.
        sim::digital::setInput(dev, 0, true);  // 2 ms high: counted
        sim::digital::advance(dev, 20);
        int count[1] = {-1};
        ASSERT_EQ(KVLP7000S_DIGetCNTorFreqValue(d.h, count, 0, 0), 1);
        EXPECT_EQ(count[0], 1) << model;
    }
}

TEST(DigitalModule, DirectStoresAreKeptAndCounted) {
    // What a test (or an alarm binding) stores directly stays visible, and a
    // level stored at an input is an input change like any other.
    Digital d(k7142);
    ASSERT_TRUE(d.ok);
    auto& dev = d.dev();
    const int counter[2] = {0, 4};
    ASSERT_EQ(KVLP7000S_DISetMode(d.h, counter, 1, 1), 1);
    // Channel 1 is in counter mode, so storing a high level directly must count one rising edge.
    dev.setDiscrete(1, true);
    dev.setCoil(2, true);
    unsigned char level[8] = {}, out[8] = {};
    int count[8] = {};
    ASSERT_EQ(KVLP7000S_DIGetValue(d.h, level, 1, 1), 1);
    EXPECT_EQ(level[1], 1);
    ASSERT_EQ(KVLP7000S_DOGetValue(d.h, out, 2, 2), 1);
    EXPECT_EQ(out[2], 1);
    ASSERT_EQ(KVLP7000S_DIGetCNTorFreqValue(d.h, count, 1, 1), 1);
    EXPECT_EQ(count[1], 1);
}

TEST(DigitalModule, PulseTrainCountsDownAndTakesAddedPulses) {
    Digital d(k7142);
    ASSERT_TRUE(d.ok);
    auto& dev = d.dev();
    // High 7 plus low 3 gives a period of 10 steps, i.e. 1 ms per pulse, on DO channel 1 in mode
    // 4.
    const int mode[2] = {0, 4}, low[2] = {0, 3}, high[2] = {0, 7}, count[2] = {0, 5};
    ASSERT_EQ(KVLP7000S_DOSetMode(d.h, mode, 1, 1), 1);
    ASSERT_EQ(KVLP7000S_DOSetPulseWidth(d.h, low, high, 1, 1), 1);
    ASSERT_EQ(KVLP7000S_DOSetPulseOutputCount(d.h, count, 1, 1), 1);  // starts 5 pulses of 1 ms

    int left[2] = {};
    unsigned char out[2] = {};
    ASSERT_EQ(KVLP7000S_DOGetValue(d.h, out, 1, 1), 1);
    EXPECT_EQ(out[1], 1);  // high phase first
    // 25 steps complete two periods (20 steps) and start a third. So 5 - 2 = 3 pulses remain.
    sim::digital::advance(dev, 25);
    ASSERT_EQ(KVLP7000S_DOGetPulseOutputCountLeft(d.h, left, 1, 1), 1);
    EXPECT_EQ(left[1], 3);
    const int add[2] = {0, 4};
    ASSERT_EQ(KVLP7000S_DOSetPulseOutputAddCount(d.h, add, 1, 1), 1);
    sim::digital::advance(dev, 1);
    int pending[2] = {-1, -1};
    // One step later the 4 added pulses have moved into the train, leaving the pending add count
    // at 0.
    ASSERT_EQ(KVLP7000S_DOGetPulseOutputAddCount(d.h, pending, 1, 1), 1);
    EXPECT_EQ(pending[1], 0);  // taken into the train
    // 1000 steps are far more than the 7 pulses then remaining need. The train ends with 5 + 4 = 9
    // pulses and the output low.
    sim::digital::advance(dev, 1000);
    unsigned long leftNum[2] = {9, 9};
    ASSERT_EQ(KVLP7000S_GetDevicePulseOutputLeftNum(d.h, leftNum, 1, 1), 1);
    EXPECT_EQ(leftNum[1], 0ul);
    EXPECT_EQ(sim::digital::pulsesOutput(dev, 1), 9u);
    ASSERT_EQ(KVLP7000S_DOGetValue(d.h, out, 1, 1), 1);
    EXPECT_EQ(out[1], 0);
}

TEST(DigitalModule, Kvl7141StartsAndStopsPulseOutputByCoil) {
    Digital d(k7141);
    ASSERT_TRUE(d.ok);
    auto& dev = d.dev();
    int modes[8] = {0, 0, 5, 4};  // channel 2 finite, channel 3 continuous
    ASSERT_EQ(KVLP7000S_DOSetMode(d.h, modes, 2, 3), 1);
    const int low[8] = {0, 0, 5, 5}, high[8] = {0, 0, 5, 5};
    // Widths 5 and 5 give 10 steps per pulse. Channels 0 and 1 get zero widths but are not
    // started.
    ASSERT_EQ(KVLP7000S_DOSetPulseWidth(d.h, low, high, 0, 7), 1);
    int count[8] = {};
    count[2] = 0x10004;  // low 16 bits: 4 pulses
    ASSERT_EQ(KVLP7000S_DOSetPulseOutputCount(d.h, count, 2, 2), 1);
    ASSERT_EQ(KVLP7000S_7141S_DOStartPulseOutput(d.h, 2), 1);
    ASSERT_EQ(KVLP7000S_7141S_DOStartPulseOutput(d.h, 3), 1);

    unsigned char status[8] = {};
    ASSERT_EQ(KVLP7000S_7141S_DOGetPulseOutputStatus(d.h, status, 2, 3), 1);
    EXPECT_EQ(status[2], 1);
    EXPECT_EQ(status[3], 1);
    // After 15 steps one pulse of the four is done, so 3 remain. By 115 steps the finite run
    // needed only 40 steps and has stopped, while the continuous one runs until the stop coil.
    sim::digital::advance(dev, 15);
    int left[8] = {};
    ASSERT_EQ(KVLP7000S_DOGetPulseOutputCountLeft(d.h, left, 2, 2), 1);
    EXPECT_EQ(left[2], 3);
    sim::digital::advance(dev, 100);  // the finite run ends by itself
    ASSERT_EQ(KVLP7000S_7141S_DOGetPulseOutputStatus(d.h, status, 2, 3), 1);
    EXPECT_EQ(status[2], 0);
    EXPECT_EQ(status[3], 1);
    EXPECT_EQ(sim::digital::pulsesOutput(dev, 2), 4u);
    ASSERT_EQ(KVLP7000S_7141S_DOStopPulseOutput(d.h, 3), 1);
    ASSERT_EQ(KVLP7000S_7141S_DOGetPulseOutputStatus(d.h, status, 3, 3), 1);
    EXPECT_EQ(status[3], 0);
}

TEST(DigitalModule, DelaysPowerOnAndSafeStates) {
    Digital d(k7142);
    ASSERT_TRUE(d.ok);
    auto& dev = d.dev();
    const int modes[1] = {2}, delay[1] = {50};
    ASSERT_EQ(KVLP7000S_DOSetMode(d.h, modes, 0, 0), 1);
    ASSERT_EQ(KVLP7000S_DOSetLowToHighTime(d.h, delay, 0, 0), 1);
    // Mode 2 with a 50-step low-to-high delay holds the output low after the write. It goes high
    // only once 50 steps have passed.
    ASSERT_EQ(KVLP7000S_DOSetValue_Line(d.h, 1, 0), 1);
    unsigned char out[8] = {};
    ASSERT_EQ(KVLP7000S_DOGetValue(d.h, out, 0, 0), 1);
    EXPECT_EQ(out[0], 0);
    sim::digital::advance(dev, 50);
    ASSERT_EQ(KVLP7000S_DOGetValue(d.h, out, 0, 0), 1);
    EXPECT_EQ(out[0], 1);

    const unsigned char powerOn[8] = {0, 1, 0, 1}, safe[8] = {0, 0, 1, 1};
    ASSERT_EQ(KVLP7000S_DOSetPowerOnValue(d.h, powerOn, 0, 3), 1);
    ASSERT_EQ(KVLP7000S_DOSetSafeValue(d.h, safe, 0, 3), 1);
    // Only counter 0 keeps its value over power-off. After the cycle it still shows its preset 10,
    // while counter 1 falls back to 0 despite its preset 20.
    ASSERT_EQ(KVLP7000S_DIEnablePoweroffSaveforCNT(d.h, 1, 0), 1);
    int keep = 0;
    ASSERT_EQ(KVLP7000S_DIGetEnablePoweroffSaveforCNT(d.h, &keep, 0), 1);
    EXPECT_EQ(keep, 1);
    const int start[2] = {10, 20};
    const int counters[2] = {4, 4};
    ASSERT_EQ(KVLP7000S_DISetMode(d.h, counters, 0, 1), 1);
    ASSERT_EQ(KVLP7000S_DISetCNTInitialValue(d.h, start, 0, 1), 1);

    sim::digital::powerCycle(dev);
    ASSERT_EQ(KVLP7000S_DOGetValue(d.h, out, 0, 3), 1);
    // After the power cycle the outputs take the power-on pattern {0,1,0,1}, not the levels set
    // before it.
    EXPECT_EQ(std::vector<int>(out, out + 4), (std::vector<int>{0, 1, 0, 1}));
    int values[2] = {};
    ASSERT_EQ(KVLP7000S_DIGetCNTorFreqValue(d.h, values, 0, 1), 1);
    EXPECT_EQ(values[0], 10);  // kept over power-off
    EXPECT_EQ(values[1], 0);

    dev.setHolding(512, 0x3);  // watchdog: host off line
    // The tick applies the watchdog state just stored, and the outputs then switch to the safe
    // pattern {0,0,1,1}.
    dev.tick();
    ASSERT_EQ(KVLP7000S_DOGetValue(d.h, out, 0, 3), 1);
    EXPECT_EQ(std::vector<int>(out, out + 4), (std::vector<int>{0, 0, 1, 1}));

    // The source status is read only; a source-type module reports it per group.
    sim::digital::setSourceStatus(dev, 1, false);
    int source[2] = {-1, -1};
    ASSERT_EQ(KVLP7000S_DOGetSourceStatus(d.h, 0, &source[0]), 1);
    ASSERT_EQ(KVLP7000S_DOGetSourceStatus(d.h, 1, &source[1]), 1);
    EXPECT_EQ(source[0], 1);
    EXPECT_EQ(source[1], 0);
}

}  // namespace

// Analog I/O and alarm exports against the simulated module: the requests
// that reach the module (function code, address, count), the decoded
// results, range checks, unknown types, failures, and the module's analog
// behaviour (average channel, history, alarms, outputs).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "KVLP7000S.h"
#include "analog.h"
#include "analog_signal.h"
#include "connect_util.h"
#include "server.h"

namespace {

// Fills every short output buffer before a call, so an element the call must leave alone still
// holds this value afterwards and any stray write shows up in the vector comparison.
constexpr short kSentinel = 0x5A5A;
// The byte-sized counterpart of kSentinel, used for coil outputs, which are written one unsigned
// char per channel.
constexpr unsigned char kByteSentinel = 0xA5;

// One request as the module received it; each field stays -1 when the frame is too short to carry
// it, so a truncated frame fails the comparison instead of matching by chance.
struct Request {
    int fc = -1, addr = -1, word = -1;  // word: count, or the value of functions 5 and 6
};

// Reads a Modbus TCP frame: byte 7 is the function code after the seven-byte MBAP header, and
// bytes 8 to 11 hold the big-endian address and count or value.
Request Decode(const std::vector<uint8_t>& f) {
    Request r;
    // Twelve bytes are the header, function code, address and word; anything shorter leaves all
    // three fields at -1.
    if (f.size() < 12) return r;
    r.fc = f[7];
    // File-record requests put a byte count and reference type at bytes 8 and 9 and the file
    // number at 10 and 11. So addr takes the record number and word takes the record length, and
    // the file number must be read from the raw frame.
    if (r.fc == 20 || r.fc == 21) {  // byte count, type, file, record, n
        if (f.size() < 16) return r;
        r.addr = f[12] << 8 | f[13];
        r.word = f[14] << 8 | f[15];
    } else {
        // For example, a read of four input registers from 257 arrives as bytes 04 01 01 00 04,
        // decoding to fc 4, addr 257, word 4.
        r.addr = f[8] << 8 | f[9];
        r.word = f[10] << 8 | f[11];
    }
    return r;
}

// No test here checks a time-out: the sends and the first connection (its
// version read) get room on a loaded machine, and so do the replies but in
// the tests whose module refuses requests (devlibtest::kRefusalRecvMs: each
// refusal costs the next call a drain of one receive time-out).
constexpr int kRoomMs = 5000;

// Each test gets a fresh simulated module on a local port and a library handle connected to it;
// the module records every frame it receives, so a test asserts on the exact requests the library
// sent.
class AnalogTest : public ::testing::Test {
protected:
    // A new module of that model in place of the last, and a handle on it.
    void open(const char* model, int recvTimeoutMs = kRoomMs) {
        // The old handle is released and the old module destroyed first, so a test that reopens
        // with another model or time-out never leaves a handle pointing at a module that is gone.
        close();
        module_ = std::make_unique<sim::Module>(model);
        ASSERT_TRUE(module_->start()) << module_->error();
        // Sends always get kRoomMs; only the reply time-out varies, which the refusal tests
        // shorten to devlibtest::kRefusalRecvMs.
        h_ = devlibtest::CreateDeviceWithin("127.0.0.1", module_->port(), kRoomMs, recvTimeoutMs);
        ASSERT_NE(h_, KVL_NO_DEVICE);
        // Connecting already sends requests (the version read), so the recorded frames are cleared
        // to leave each test only its own requests.
        module_->clearFrames();
    }
    void close() {
        // The handle is released while the module still runs, before the reset below destroys it.
        if (h_ != KVL_NO_DEVICE) KVLP7000S_ReleaseDevice(h_);
        h_ = KVL_NO_DEVICE;
        module_.reset();
    }
    void SetUp() override { open("KVL-P7178S"); }
    void TearDown() override { close(); }

    sim::Device& dev() { return module_->device(); }
    // One decoded Request per frame recorded since the last clearFrames, in arrival order.
    std::vector<Request> requests() {
        std::vector<Request> out;
        for (const auto& f : module_->frames()) out.push_back(Decode(f));
        return out;
    }
    // Exactly one request reached the module, and it is fc / addr / word.
    void expectOneRequest(int fc, int addr, int word, const std::string& what) {
        // ASSERT_EQ returns from this helper only. The later EXPECTs are skipped when the count is
        // wrong, and the calling test goes on.
        auto r = requests();
        ASSERT_EQ(r.size(), 1u) << what;
        EXPECT_EQ(r[0].fc, fc) << what;
        EXPECT_EQ(r[0].addr, addr) << what;
        EXPECT_EQ(r[0].word, word) << what;
    }

    std::unique_ptr<sim::Module> module_;
    hDevice h_ = KVL_NO_DEVICE;
};

// Register values with a sign bit, 0xFFFF and small codes among them.
uint16_t Pattern(int addr) {
    // Multiples of 5 give 0xFFFF, odd addresses get the sign bit and even ones a small code;
    // Pattern(257) is 0x8101, Pattern(258) is 0x0202, Pattern(260) is 0xFFFF.
    if (addr % 5 == 0) return 0xFFFF;
    return uint16_t(addr % 2 ? 0x8000 + addr : 0x0100 + addr);
}

// ---- Readers into short arrays ----

struct ShortReadCase {
    // The call under test is a lambda that takes the handle and output buffer. fc, addr and count
    // are the single request it must send. elements lists the only output slots it may write, with
    // the register each one comes from; every other slot must keep kSentinel.
    const char* name;
    std::function<int(hDevice, short*)> call;
    int fc, addr, count;
    std::vector<std::pair<int, int>> elements;  // element -> register address
};

TEST_F(AnalogTest, ShortReadersRequestAndDecode) {
    // Input values: channel codes the module samples; holding registers: a pattern.
    for (int ch = 0; ch < 8; ++ch) sim::analog::setInputCode(dev(), ch, Pattern(257 + ch));
    // Channel k's code is Pattern(257 + k), so the input register read back as element k of
    // AIReadData carries a sign-bit, 0xFFFF or small code.
    sim::analog::sample(dev());
    // Covers every holding register the fc 3 cases read, from 288 (average upper limit) through
    // 420.
    for (int a = 288; a < 421; ++a) dev().setHolding(a, Pattern(a));

    using E = std::vector<std::pair<int, int>>;
    // The table shows two layouts. Plain readers request from channel 0's register through last
    // but write only elements first..last: AIReadData 2..3 asks for 257..260 and fills slots 2 and
    // 3. _Ex readers put the average at element 0 and channel k at k + 1, and always start at the
    // average: AIReadData_Ex 6..7 asks for 9 registers and fills slots 0, 7 and 8.
    const ShortReadCase cases[] = {
        {"AIReadData 2..3", [](hDevice h, short* o) { return KVLP7000S_AIReadData(h, o, 2, 3); }, 4, 257, 4, E{{2, 259}, {3, 260}}},
        {"AIReadData_Ex 0..3", [](hDevice h, short* o) { return KVLP7000S_AIReadData_Ex(h, o, 0, 3); }, 4, 256, 5,
         E{{0, 256}, {1, 257}, {2, 258}, {3, 259}, {4, 260}}},
        {"AIReadData_Ex 6..7", [](hDevice h, short* o) { return KVLP7000S_AIReadData_Ex(h, o, 6, 7); }, 4, 256, 9,
         E{{0, 256}, {7, 263}, {8, 264}}},
        {"AIReadData_Ex average alone", [](hDevice h, short* o) { return KVLP7000S_AIReadData_Ex(h, o, 0, -1); }, 4, 256, 1, E{{0, 256}}},
        {"AIReadData_Avg", [](hDevice h, short* o) { return KVLP7000S_AIReadData_Avg(h, o); }, 4, 256, 1, E{{0, 256}}},
        {"AIReadHistData max 0..5", [](hDevice h, short* o) { return KVLP7000S_AIReadHistData(h, o, 1, 0, 5); }, 4, 401, 6,
         E{{0, 401}, {1, 402}, {2, 403}, {3, 404}, {4, 405}, {5, 406}}},
        {"AIReadHistData_Ex min 0..3", [](hDevice h, short* o) { return KVLP7000S_AIReadHistData_Ex(h, o, 2, 0, 3); }, 4, 417, 5,
         E{{0, 417}, {1, 418}, {2, 419}, {3, 420}, {4, 421}}},
        {"AIReadHistData_Avg max", [](hDevice h, short* o) { return KVLP7000S_AIReadHistData_Avg(h, o, 1); }, 4, 400, 1, E{{0, 400}}},
        {"AIReadHistData_Avg min", [](hDevice h, short* o) { return KVLP7000S_AIReadHistData_Avg(h, o, 2); }, 4, 417, 1, E{{0, 417}}},
        {"AIGetLimitVal lower 2..3", [](hDevice h, short* o) { return KVLP7000S_AIGetLimitVal(h, o, 2, 2, 3); }, 3, 306, 4, E{{2, 308}, {3, 309}}},
        {"AIGetLimitVal_Ex upper 1..2", [](hDevice h, short* o) { return KVLP7000S_AIGetLimitVal_Ex(h, o, 1, 1, 2); }, 3, 288, 4,
         E{{0, 288}, {2, 290}, {3, 291}}},
        {"AIGetLimitVal_Avg lower", [](hDevice h, short* o) { return KVLP7000S_AIGetLimitVal_Avg(h, o, 2); }, 3, 305, 1, E{{0, 305}}},
        {"AIGetAlarmMode upper 0..1", [](hDevice h, short* o) { return KVLP7000S_AIGetAlarmMode(h, o, 1, 0, 1); }, 3, 353, 2, E{{0, 353}, {1, 354}}},
        {"AIGetAlarmMode_Ex lower 0..0", [](hDevice h, short* o) { return KVLP7000S_AIGetAlarmMode_Ex(h, o, 2, 0, 0); }, 3, 369, 2, E{{0, 369}, {1, 370}}},
        {"AIGetAlarmMode_Avg upper", [](hDevice h, short* o) { return KVLP7000S_AIGetAlarmMode_Avg(h, o, 1); }, 3, 352, 1, E{{0, 352}}},
        {"AIGetAlarmBindingStatus lower 1..1", [](hDevice h, short* o) { return KVLP7000S_AIGetAlarmBindingStatus(h, o, 2, 1, 1); }, 3, 404, 2,
         E{{1, 405}}},
        {"AIGetAlarmBindingStatus_Ex upper 0..7", [](hDevice h, short* o) { return KVLP7000S_AIGetAlarmBindingStatus_Ex(h, o, 1, 0, 7); }, 3, 386, 9,
         E{{0, 386}, {1, 387}, {2, 388}, {3, 389}, {4, 390}, {5, 391}, {6, 392}, {7, 393}, {8, 394}}},
        {"AIGetAlarmBindingStatus_Avg lower", [](hDevice h, short* o) { return KVLP7000S_AIGetAlarmBindingStatus_Avg(h, o, 2); }, 3, 403, 1,
         E{{0, 403}}},
    };
    // Each case clears the frames first, so expectOneRequest sees that case's request alone.
    for (const auto& c : cases) {
        module_->clearFrames();
        std::vector<short> out(40, kSentinel);
        // ASSERT stops the whole test at the first failing call, because the decoding checks below
        // would mean nothing after it.
        ASSERT_EQ(c.call(h_, out.data()), 1) << c.name;
        expectOneRequest(c.fc, c.addr, c.count, c.name);
        // The expected values are read from the simulated registers after the call, so the check
        // covers the library's decoding and placement, not fixed numbers.
        std::vector<short> want(40, kSentinel);
        // A register value is truncated to short, so 0x8101 becomes a negative element, as the
        // library's signed output must.
        for (auto [element, reg] : c.elements)
            want[element] = short(c.fc == 4 ? dev().input(reg) : dev().holding(reg));
        EXPECT_EQ(out, want) << c.name;
    }
}

// The same 0xFFFF decodes as -1 through a short output and as 65535 through an int output. Range
// codes keep only their low byte, read unsigned.
TEST_F(AnalogTest, SignedAndUnsignedDecoding) {
    // The channel-0 code is 0xFFFF, which AIReadData must turn into -1 in its short array.
    sim::analog::setInputCode(dev(), 0, 0xFFFF);
    // Register 521 is the ground reference, which AIGetGroundRef returns widened to int without
    // sign extension.
    dev().setHolding(521, 0xFFFF);
    // 0x0107 must come back as 7, so the high byte is dropped.
    dev().setHolding(256 + 4, 0x0107);
    // 0x00FF must come back as 255, not -1, so the low byte is read unsigned.
    dev().setHolding(256 + 5, 0x00FF);
    short v[2] = {0, 0};
    ASSERT_EQ(KVLP7000S_AIReadData(h_, v, 0, 0), 1);
    EXPECT_EQ(v[0], -1);
    int ref = 0;
    ASSERT_EQ(KVLP7000S_AIGetGroundRef(h_, &ref), 1);
    EXPECT_EQ(ref, 65535);

    int ranges[8];
    // -7 marks the elements outside 4..5; elements 3 and 6 must keep it.
    std::fill(std::begin(ranges), std::end(ranges), -7);
    module_->clearFrames();
    ASSERT_EQ(KVLP7000S_AIGetRange(h_, ranges, 4, 5), 1);
    // Unlike AIReadData, AIGetRange requests just first..last: channels 4..5 are registers 260 and
    // 261, count 2.
    expectOneRequest(3, 260, 2, "AIGetRange 4..5");
    EXPECT_EQ(ranges[4], 7);
    EXPECT_EQ(ranges[5], 255);
    EXPECT_EQ(ranges[3], -7);
    EXPECT_EQ(ranges[6], -7);
}

// ---- Coil readers ----

TEST_F(AnalogTest, CoilReadersRequestAndDecode) {
    // Each coil reader sends function 1 (read coils), so a case needs only address, count and the
    // element-to-coil map.
    struct Case {
        const char* name;
        std::function<int(hDevice, unsigned char*)> call;
        int addr, count;
        std::vector<std::pair<int, int>> elements;  // element -> coil
    };
    using E = std::vector<std::pair<int, int>>;
    // Enable, average-enable and open-circuit readers request first..last and write elements
    // first..last; AIGetAlarmStatus also requests first..last but writes from element 0 (upper
    // 4..4 puts coil 324 in slot 0), and its type picks the upper block at 320 + ch or the lower
    // block at 352 + ch.
    const Case cases[] = {
        {"AIGetEnable 3..5", [](hDevice h, unsigned char* o) { return KVLP7000S_AIGetEnable(h, o, 3, 5); }, 387, 3, E{{3, 387}, {4, 388}, {5, 389}}},
        {"AIGetEnableForAvg 0..7", [](hDevice h, unsigned char* o) { return KVLP7000S_AIGetEnableForAvg(h, o, 0, 7); }, 368, 8,
         E{{0, 368}, {1, 369}, {2, 370}, {3, 371}, {4, 372}, {5, 373}, {6, 374}, {7, 375}}},
        {"AIGetBrokenLotusSts 6..7", [](hDevice h, unsigned char* o) { return KVLP7000S_AIGetBrokenLotusSts(h, o, 6, 7); }, 310, 2,
         E{{6, 310}, {7, 311}}},
        {"AIGetAlarmStatus upper 4..4", [](hDevice h, unsigned char* o) { return KVLP7000S_AIGetAlarmStatus(h, o, 1, 4, 4); }, 324, 1, E{{0, 324}}},
        {"AIGetAlarmStatus lower 2..4", [](hDevice h, unsigned char* o) { return KVLP7000S_AIGetAlarmStatus(h, o, 2, 2, 4); }, 354, 3,
         E{{0, 354}, {1, 355}, {2, 356}}},
        {"AIGetAlarmStatus_Avg upper", [](hDevice h, unsigned char* o) { return KVLP7000S_AIGetAlarmStatus_Avg(h, o, 1); }, 336, 1, E{{0, 336}}},
        {"AIGetAlarmStatus_Avg lower", [](hDevice h, unsigned char* o) { return KVLP7000S_AIGetAlarmStatus_Avg(h, o, 2); }, 337, 1, E{{0, 337}}},
    };
    // Alarm states come from the alarm logic: a latched alarm on channels 2
    // and 4 (upper) and 3 (lower), and on the average channel (lower).
    for (int ch : {2, 4}) {
        // Code 200 is above the upper limit of 100 set next, so channels 2 and 4 raise their
        // latched upper alarms.
        sim::analog::setInputCode(dev(), ch, 200);
        ASSERT_EQ(KVLP7000S_AISetLimitVal(h_, 100, 1, ch), 1);
        ASSERT_EQ(KVLP7000S_AISetAlarmMode(h_, 1, 1, ch), 1);
    }
    // Channel 3's input stays at its starting code, which sits below this lower limit of 100 and
    // so gives a lower alarm in mode 2.
    ASSERT_EQ(KVLP7000S_AISetLimitVal(h_, 100, 2, 3), 1);
    ASSERT_EQ(KVLP7000S_AISetAlarmMode(h_, 2, 2, 3), 1);
    // Index 0 of the _Ex setters addresses the average channel, here its lower limit and latched
    // mode.
    ASSERT_EQ(KVLP7000S_AISetLimitVal_Ex(h_, 100, 2, 0), 1);
    ASSERT_EQ(KVLP7000S_AISetAlarmMode_Ex(h_, 1, 2, 0), 1);
    // Channel 4's sampling is switched off, and channel 1 is taken out of the average next, so the
    // read cases meet mixed enable states.
    ASSERT_EQ(KVLP7000S_AISetEnable(h_, 4, 0), 1);
    ASSERT_EQ(KVLP7000S_AISetEnableForAvg(h_, 1, 0), 1);
    // Channel 7 reports an open circuit, which shows in the status coil 310 + 1 that
    // AIGetBrokenLotusSts 6..7 reads.
    sim::analog::setOpenCircuit(dev(), 7, true);
    sim::analog::sample(dev());
    // These asserts confirm that both set and clear coils exist before the reads, so a reader that
    // returned all zeros or all ones would fail the comparison below.
    ASSERT_TRUE(dev().coil(324));
    ASSERT_TRUE(dev().coil(355));
    ASSERT_TRUE(dev().coil(337));
    ASSERT_FALSE(dev().coil(336));
    for (const auto& c : cases) {
        module_->clearFrames();
        std::vector<unsigned char> out(20, kByteSentinel);
        ASSERT_EQ(c.call(h_, out.data()), 1) << c.name;
        expectOneRequest(1, c.addr, c.count, c.name);
        std::vector<unsigned char> want(20, kByteSentinel);
        // Each coil is expected as exactly 1 or 0 in its byte, never the raw coil bit pattern.
        for (auto [element, coil] : c.elements) want[element] = dev().coil(coil) ? 1 : 0;
        EXPECT_EQ(out, want) << c.name;
    }
}

// ---- Setters ----

TEST_F(AnalogTest, SettersRequestAndEncoding) {
    // Every setter must send exactly one single-write request: function 5 for a coil, function 6
    // for a register.
    struct Case {
        const char* name;
        std::function<int(hDevice)> call;
        int fc, addr, word;
    };
    // Worked encodings: enable on sends the coil value 0xFF00 and off sends 0; GroundRef 7 is sent
    // as 1. AdjustTemperature -5 keeps the low byte 0xFB. LimitVal -2 becomes 0xFFFE, and 0x12345
    // is cut to 0x2345. _Ex and binding indices count the average as 0, so upper index 2 is
    // channel 1 at 290. AIClearLatchStatus sends its value as given (2 stays 0x0002).
    const Case cases[] = {
        {"AISetEnable off", [](hDevice h) { return KVLP7000S_AISetEnable(h, 3, 0); }, 5, 387, 0x0000},
        {"AISetEnable on", [](hDevice h) { return KVLP7000S_AISetEnable(h, 3, 1); }, 5, 387, 0xFF00},
        {"AISetEnableForAvg", [](hDevice h) { return KVLP7000S_AISetEnableForAvg(h, 2, 1); }, 5, 370, 0xFF00},
        {"AISetGroundRef 7", [](hDevice h) { return KVLP7000S_AISetGroundRef(h, 7); }, 6, 521, 1},
        {"AISetGroundRef 0", [](hDevice h) { return KVLP7000S_AISetGroundRef(h, 0); }, 6, 521, 0},
        {"AdjustTemperature -5", [](hDevice h) { return KVLP7000S_AdjustTemperature(h, -5); }, 6, 287, 0x00FB},
        {"AIResetHistValue_Ex max ch3", [](hDevice h) { return KVLP7000S_AIResetHistValue_Ex(h, 1, 3); }, 5, 259, 0xFF00},
        {"AIResetHistValue_Ex min ch3", [](hDevice h) { return KVLP7000S_AIResetHistValue_Ex(h, 2, 3); }, 5, 291, 0xFF00},
        {"AIResetHistValue_Ex avg max", [](hDevice h) { return KVLP7000S_AIResetHistValue_Ex(h, 3, 5); }, 5, 272, 0xFF00},
        {"AIResetHistValue_Ex avg min", [](hDevice h) { return KVLP7000S_AIResetHistValue_Ex(h, 4, 5); }, 5, 273, 0xFF00},
        {"AISetLimitVal upper ch4", [](hDevice h) { return KVLP7000S_AISetLimitVal(h, -2, 1, 4); }, 6, 293, 0xFFFE},
        {"AISetLimitVal lower ch0", [](hDevice h) { return KVLP7000S_AISetLimitVal(h, 0x12345, 2, 0); }, 6, 306, 0x2345},
        {"AISetLimitVal_Ex lower avg", [](hDevice h) { return KVLP7000S_AISetLimitVal_Ex(h, 100, 2, 0); }, 6, 305, 100},
        {"AISetLimitVal_Ex upper ch1", [](hDevice h) { return KVLP7000S_AISetLimitVal_Ex(h, 100, 1, 2); }, 6, 290, 100},
        {"AISetAlarmMode lower ch1", [](hDevice h) { return KVLP7000S_AISetAlarmMode(h, 2, 2, 1); }, 6, 371, 2},
        {"AISetAlarmMode_Ex upper avg", [](hDevice h) { return KVLP7000S_AISetAlarmMode_Ex(h, 1, 1, 0); }, 6, 352, 1},
        {"AISetAlarmBindingStatus lower avg", [](hDevice h) { return KVLP7000S_AISetAlarmBindingStatus(h, 3, 2, 0); }, 6, 403, 3},
        {"AISetAlarmBindingStatus upper ch0", [](hDevice h) { return KVLP7000S_AISetAlarmBindingStatus(h, 1, 1, 1); }, 6, 387, 1},
        {"AIClearLatchStatus upper ch5", [](hDevice h) { return KVLP7000S_AIClearLatchStatus(h, 0, 1, 5); }, 5, 325, 0},
        {"AIClearLatchStatus lower ch5 value 2", [](hDevice h) { return KVLP7000S_AIClearLatchStatus(h, 2, 2, 5); }, 5, 357, 0x0002},
        {"AIClearLatchSts_Avg lower", [](hDevice h) { return KVLP7000S_AIClearLatchSts_Avg(h, 0, 2); }, 5, 337, 0},
    };
    // Frames are cleared per case, so a setter that sent two requests fails the single-request
    // check.
    for (const auto& c : cases) {
        module_->clearFrames();
        ASSERT_EQ(c.call(h_), 1) << c.name;
        expectOneRequest(c.fc, c.addr, c.word, c.name);
    }
}

TEST_F(AnalogTest, SetRangeWritesCodesInOneRequest) {
    int in[8];
    // For example k = 0 gives 0x109, which must go out as the word 9.
    for (int k = 0; k < 8; ++k) in[k] = 0x100 + 9 + k;  // high byte dropped
    ASSERT_EQ(KVLP7000S_AISetRange(h_, in, 0, 7), 1);
    auto f = module_->frames();
    ASSERT_EQ(f.size(), 1u);
    Request r = Decode(f[0]);
    EXPECT_EQ(r.fc, 16);
    EXPECT_EQ(r.addr, 256);
    EXPECT_EQ(r.word, 8);
    // Thirteen bytes are the MBAP header, function code, address, count and byte count; the eight
    // codes then take two bytes each.
    ASSERT_EQ(f[0].size(), 13u + 16u);
    for (int k = 0; k < 8; ++k) {
        // Each word is big-endian, so its high byte comes first and must be 0 once the high byte
        // of the input has been dropped.
        EXPECT_EQ(f[0][13 + 2 * k], 0);
        EXPECT_EQ(f[0][14 + 2 * k], 9 + k);
        // The module stored the same codes at 256 + k, confirming the write landed where
        // AIGetRange reads.
        EXPECT_EQ(dev().holding(256 + k), 9 + k);
    }
}

// ---- Unknown type ----

TEST_F(AnalogTest, UnknownTypeGivesOneAndZerosWithoutRequest) {
    using ShortCall = std::function<int(hDevice, short*, int)>;
    // zeroed lists the slots a reader must set to 0 when its type is unknown, for first 2 and last
    // 4. Plain readers zero 2..4, _Ex readers zero the average slot and 3..5, and _Avg readers
    // zero slot 0.
    struct Case {
        const char* name;
        ShortCall call;
        std::vector<int> zeroed;  // elements set to 0 (first = 2, last = 4)
    };
    // Every other slot must keep kSentinel, so an unknown type returns the zeroed layout of a
    // valid read without writing beyond it.
    const std::vector<int> plain{2, 3, 4}, ex{0, 3, 4, 5}, avg{0};
    const Case readers[] = {
        {"AIReadHistData", [](hDevice h, short* o, int t) { return KVLP7000S_AIReadHistData(h, o, t, 2, 4); }, plain},
        {"AIReadHistData_Ex", [](hDevice h, short* o, int t) { return KVLP7000S_AIReadHistData_Ex(h, o, t, 2, 4); }, ex},
        {"AIReadHistData_Avg", [](hDevice h, short* o, int t) { return KVLP7000S_AIReadHistData_Avg(h, o, t); }, avg},
        {"AIGetLimitVal", [](hDevice h, short* o, int t) { return KVLP7000S_AIGetLimitVal(h, o, t, 2, 4); }, plain},
        {"AIGetLimitVal_Ex", [](hDevice h, short* o, int t) { return KVLP7000S_AIGetLimitVal_Ex(h, o, t, 2, 4); }, ex},
        {"AIGetLimitVal_Avg", [](hDevice h, short* o, int t) { return KVLP7000S_AIGetLimitVal_Avg(h, o, t); }, avg},
        {"AIGetAlarmMode", [](hDevice h, short* o, int t) { return KVLP7000S_AIGetAlarmMode(h, o, t, 2, 4); }, plain},
        {"AIGetAlarmMode_Ex", [](hDevice h, short* o, int t) { return KVLP7000S_AIGetAlarmMode_Ex(h, o, t, 2, 4); }, ex},
        {"AIGetAlarmMode_Avg", [](hDevice h, short* o, int t) { return KVLP7000S_AIGetAlarmMode_Avg(h, o, t); }, avg},
        {"AIGetAlarmBindingStatus", [](hDevice h, short* o, int t) { return KVLP7000S_AIGetAlarmBindingStatus(h, o, t, 2, 4); }, plain},
        {"AIGetAlarmBindingStatus_Ex", [](hDevice h, short* o, int t) { return KVLP7000S_AIGetAlarmBindingStatus_Ex(h, o, t, 2, 4); }, ex},
        {"AIGetAlarmBindingStatus_Avg", [](hDevice h, short* o, int t) { return KVLP7000S_AIGetAlarmBindingStatus_Avg(h, o, t); }, avg},
    };
    // Types 0, 3 and -1 all fall outside the accepted upper (1) and lower (2) values; each must
    // return 1 with zeros and send nothing.
    for (int type : {0, 3, -1}) {
        for (const auto& c : readers) {
            std::vector<short> out(10, kSentinel), want(10, kSentinel);
            for (int e : c.zeroed) want[e] = 0;
            EXPECT_EQ(c.call(h_, out.data(), type), 1) << c.name << " type " << type;
            EXPECT_EQ(out, want) << c.name << " type " << type;
        }
        std::vector<unsigned char> bits(10, kByteSentinel), wantBits(10, kByteSentinel);
        // AIGetAlarmStatus writes from element 0, so channels 5..7 zero slots 0..2.
        wantBits[0] = wantBits[1] = wantBits[2] = 0;
        EXPECT_EQ(KVLP7000S_AIGetAlarmStatus(h_, bits.data(), type, 5, 7), 1);
        EXPECT_EQ(bits, wantBits);
        unsigned char one = kByteSentinel;
        EXPECT_EQ(KVLP7000S_AIGetAlarmStatus_Avg(h_, &one, type), 1);
        EXPECT_EQ(one, 0);

        // Setters given an unknown type report success but write nothing.
        EXPECT_EQ(KVLP7000S_AISetLimitVal(h_, 1, type, 0), 1);
        EXPECT_EQ(KVLP7000S_AISetLimitVal_Ex(h_, 1, type, 0), 1);
        EXPECT_EQ(KVLP7000S_AISetAlarmMode(h_, 1, type, 0), 1);
        EXPECT_EQ(KVLP7000S_AISetAlarmMode_Ex(h_, 1, type, 0), 1);
        EXPECT_EQ(KVLP7000S_AISetAlarmBindingStatus(h_, 1, type, 0), 1);
        EXPECT_EQ(KVLP7000S_AIClearLatchStatus(h_, 0, type, 0), 1);
        EXPECT_EQ(KVLP7000S_AIClearLatchSts_Avg(h_, 0, type), 1);
    }
    // Only types 1 to 4 reach a reset coil, so 5 and 0 must return 1 without a request.
    EXPECT_EQ(KVLP7000S_AIResetHistValue_Ex(h_, 5, 0), 1);
    EXPECT_EQ(KVLP7000S_AIResetHistValue_Ex(h_, 0, 0), 1);
    // A single check over all the calls above: not one frame reached the module.
    EXPECT_TRUE(requests().empty());
}

// ---- Range checks: 0 and no request outside the per-call limits ----

TEST_F(AnalogTest, RangesOutsideTheLimitsAreRefusedWithoutRequest) {
    // Each buffer is larger than any accepted block, so an overrun into the tail would also show
    // in the final comparisons.
    std::vector<short> s(80, kSentinel);
    std::vector<int> n(80, -7);
    std::vector<unsigned char> b(80, kByteSentinel);
    std::vector<long> modes(80, 1);
    // farModes has an entry for every channel up to 65272, so SetGroundModeAD can be refused for
    // its address and not for reading past its array.
    std::vector<long> farModes(65280, 1);
    struct Case {
        const char* name;
        std::function<int()> call;
    };
    // The lambdas capture the handle by reference through this local, not through the fixture
    // member.
    hDevice h = h_;
    // Worked limits: AIReadData reads at most 32 registers from channel 0, so last 31 is the top
    // and 30..32 is refused; _Ex adds the average, so last 30 is its top. An unknown type does not
    // rescue a bad range. For the record 65272, 16 + 65272 fits in 16 bits but the register 264 +
    // 65272 = 65536 does not. Index -1 on the upper limit _Ex would be 288 - 1 = 287, the trim
    // register.
    const Case cases[] = {
        {"AIReadData 33 registers", [&] { return KVLP7000S_AIReadData(h, s.data(), 30, 32); }},
        {"AIReadData first < 0", [&] { return KVLP7000S_AIReadData(h, s.data(), -1, 2); }},
        {"AIReadData last < first", [&] { return KVLP7000S_AIReadData(h, s.data(), 3, 2); }},
        {"AIReadData_Ex 33 registers", [&] { return KVLP7000S_AIReadData_Ex(h, s.data(), 0, 31); }},
        {"AIReadData_Ex first < 0", [&] { return KVLP7000S_AIReadData_Ex(h, s.data(), -2, 3); }},
        {"AIReadData_Ex last -2", [&] { return KVLP7000S_AIReadData_Ex(h, s.data(), 0, -2); }},
        {"AIReadHistData 33 registers", [&] { return KVLP7000S_AIReadHistData(h, s.data(), 1, 0, 32); }},
        {"AIReadHistData unknown type, bad range", [&] { return KVLP7000S_AIReadHistData(h, s.data(), 3, 0, 70); }},
        {"AIGetLimitVal_Ex unknown type, bad range", [&] { return KVLP7000S_AIGetLimitVal_Ex(h, s.data(), 9, 0, 70); }},
        {"AIGetAlarmMode huge last", [&] { return KVLP7000S_AIGetAlarmMode(h, s.data(), 1, 0, 0x7FFFFFFF); }},
        {"AIReadData_Ex huge last", [&] { return KVLP7000S_AIReadData_Ex(h, s.data(), 0, 0x7FFFFFFE); }},
        {"AIReadHistData_Ex largest last", [&] { return KVLP7000S_AIReadHistData_Ex(h, s.data(), 1, 0, 0x7FFFFFFF); }},
        // A first channel near the top of int must not overflow the block address.
        {"AIGetRange huge first", [&] { return KVLP7000S_AIGetRange(h, n.data(), 0x7FFFFFF0, 0x7FFFFFF1); }},
        {"AISetRange huge first", [&] { return KVLP7000S_AISetRange(h, n.data(), 0x7FFFFFF0, 0x7FFFFFF1); }},
        {"AIGetEnable huge first", [&] { return KVLP7000S_AIGetEnable(h, b.data(), 0x7FFFFFF0, 0x7FFFFFF1); }},
        {"AIGetAlarmStatus huge first", [&] { return KVLP7000S_AIGetAlarmStatus(h, b.data(), 2, 0x7FFFFFF0, 0x7FFFFFF1); }},
        {"AIGetRange 17 channels", [&] { return KVLP7000S_AIGetRange(h, n.data(), 0, 16); }},
        {"AISetRange 9 channels", [&] { return KVLP7000S_AISetRange(h, n.data(), 0, 8); }},
        {"AISetRange first < 0", [&] { return KVLP7000S_AISetRange(h, n.data(), -1, 0); }},
        {"AIGetEnable 17 channels", [&] { return KVLP7000S_AIGetEnable(h, b.data(), 0, 16); }},
        {"AIGetEnableForAvg last < first", [&] { return KVLP7000S_AIGetEnableForAvg(h, b.data(), 5, 4); }},
        {"AIGetBrokenLotusSts first < 0", [&] { return KVLP7000S_AIGetBrokenLotusSts(h, b.data(), -1, 3); }},
        {"AIGetAlarmStatus 17 channels", [&] { return KVLP7000S_AIGetAlarmStatus(h, b.data(), 1, 0, 16); }},
        {"AIGetAlarmStatus unknown type, 17 channels", [&] { return KVLP7000S_AIGetAlarmStatus(h, b.data(), 3, 0, 16); }},
        {"SetGroundModeAD 9 channels", [&] { return KVLP7000S_SetGroundModeAD(h, modes.data(), 0, 8); }},
        {"SetGroundModeAD first < 0", [&] { return KVLP7000S_SetGroundModeAD(h, modes.data(), -1, 2); }},
        {"SetGroundModeAD beyond int", [&] { return KVLP7000S_SetGroundModeAD(h, modes.data(), 0x100000000L, 0x100000001L); }},
        // The file record would fit, the holding registers behind it would not.
        {"SetGroundModeAD beyond the registers", [&] { return KVLP7000S_SetGroundModeAD(h, farModes.data(), 65272, 65272); }},
        // Negative channels and indices would address the quantity below the block.
        {"AISetLimitVal_Ex index -1 (trim)", [&] { return KVLP7000S_AISetLimitVal_Ex(h, 5, 1, -1); }},
        {"AISetLimitVal ch -1 (average)", [&] { return KVLP7000S_AISetLimitVal(h, 5, 1, -1); }},
        {"AISetAlarmBindingStatus index -1", [&] { return KVLP7000S_AISetAlarmBindingStatus(h, 1, 2, -1); }},
        {"AIClearLatchStatus ch -1", [&] { return KVLP7000S_AIClearLatchStatus(h, 0, 1, -1); }},
        {"AISetEnable ch -1", [&] { return KVLP7000S_AISetEnable(h, -1, 1); }},
        {"AIResetHistValue_Ex ch -1", [&] { return KVLP7000S_AIResetHistValue_Ex(h, 1, -1); }},
        {"AOWriteData ch -1", [&] { return KVLP7000S_AOWriteData(h, 1, -1); }},
        {"AOReadData ch -1", [&] { return KVLP7000S_AOReadData(h, n.data(), -1); }},
        {"AIReadData null array", [&] { return KVLP7000S_AIReadData(h, nullptr, 0, 1); }},
    };
    // Every refused call returns 0.
    for (const auto& c : cases) EXPECT_EQ(c.call(), 0) << c.name;
    // Every refusal happens before anything is sent.
    EXPECT_TRUE(requests().empty());
    // The buffers must be untouched too, so a refused call never writes a partial result.
    EXPECT_EQ(s, std::vector<short>(80, kSentinel));
    EXPECT_EQ(n, std::vector<int>(80, -7));
    EXPECT_EQ(b, std::vector<unsigned char>(80, kByteSentinel));

    // The largest accepted blocks go out whole.
    EXPECT_EQ(KVLP7000S_AIReadData(h, s.data(), 0, 31), 1);
    EXPECT_EQ(KVLP7000S_AIReadData_Ex(h, s.data(), 0, 30), 1);
    EXPECT_EQ(KVLP7000S_AIGetAlarmStatus(h, b.data(), 2, 0, 15), 1);
    // The counts confirm the library sends each block as one request and does not split it.
    auto r = requests();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].word, 32);
    EXPECT_EQ(r[1].word, 32);
    EXPECT_EQ(r[2].word, 16);
}

// With no device handle every call returns 0 before it checks its arguments or type, and leaves
// its outputs alone.
TEST_F(AnalogTest, NoDeviceHandleFailsAtOnce) {
    short s[4] = {kSentinel, kSentinel, kSentinel, kSentinel};
    double t = 1.5;
    EXPECT_EQ(KVLP7000S_AIReadData_Ex(KVL_NO_DEVICE, s, 0, 2), 0);
    EXPECT_EQ(KVLP7000S_ReadTemperature(KVL_NO_DEVICE, &t), 0);
    // With a real handle, type 3 returns 1 with zeros; here the missing handle wins.
    EXPECT_EQ(KVLP7000S_AIReadHistData(KVL_NO_DEVICE, s, 3, 0, 1), 0);  // even with an unknown type
    EXPECT_EQ(KVLP7000S_AISetLimitVal(KVL_NO_DEVICE, 1, 3, 0), 0);
    long m[1] = {1};
    EXPECT_EQ(KVLP7000S_SetGroundModeAD(KVL_NO_DEVICE, m, 0, 0), 0);
    EXPECT_EQ(s[0], kSentinel);
    EXPECT_EQ(t, 1.5);
    EXPECT_TRUE(requests().empty());
}

// ---- Failures ----

TEST_F(AnalogTest, FailedReadLeavesOutputUntouched) {
    // The short reply time-out keeps the refusals cheap (see devlibtest::kRefusalRecvMs); open
    // replaces the module that SetUp started.
    open("KVL-P7178S", devlibtest::kRefusalRecvMs);
    // The module answers the next request with exception code 2 instead of data.
    module_->inject(sim::Fault::exception(2));
    std::vector<short> s(10, kSentinel);
    EXPECT_EQ(KVLP7000S_AIReadData_Ex(h_, s.data(), 0, 7), 0);
    // The read failed, so not one sentinel may be overwritten, not even the average slot.
    EXPECT_EQ(s, std::vector<short>(10, kSentinel));
    double t = 1.5;
    // The fault is injected again before the second call, which must fail by itself.
    module_->inject(sim::Fault::exception(2));
    // The temperature output keeps 1.5 on failure.
    EXPECT_EQ(KVLP7000S_ReadTemperature(h_, &t), 0);
    EXPECT_EQ(t, 1.5);
    // The connection is still good afterwards.
    EXPECT_EQ(KVLP7000S_ReadTemperature(h_, &t), 1);
}

// SetGroundModeAD writes each channel's mode twice, first to file 3, record 16 + ch, then to
// holding register 264 + ch, keeping only the low byte of each long.
TEST_F(AnalogTest, GroundModeWritesFileThenRegisters) {
    // Only elements 1 and 2 are sent, and 0x101 and 0x1FF must become 0x0001 and 0x00FF.
    long modes[8] = {9, 0x101, 0x1FF, 9, 9, 9, 9, 9};
    ASSERT_EQ(KVLP7000S_SetGroundModeAD(h_, modes, 1, 2), 1);
    auto f = module_->frames();
    ASSERT_EQ(f.size(), 2u);
    // Frame order matters: the file record is written before the registers.
    Request file = Decode(f[0]), regs = Decode(f[1]);
    EXPECT_EQ(file.fc, 21);
    // The file number is not in Request, so it is read from bytes 10 and 11 of the raw frame.
    EXPECT_EQ(f[0][10] << 8 | f[0][11], 3);  // file 3
    EXPECT_EQ(file.addr, 17);                // record 16 + ch
    EXPECT_EQ(file.word, 2);
    EXPECT_EQ(regs.fc, 16);
    // Channel 1 maps to register 264 + 1.
    EXPECT_EQ(regs.addr, 265);
    EXPECT_EQ(regs.word, 2);
    // The low bytes reached both places in the module.
    EXPECT_EQ(dev().fileRecord(3, 17, 2), (std::vector<uint16_t>{0x0001, 0x00FF}));
    EXPECT_EQ(dev().holding(265), 0x0001);
    EXPECT_EQ(dev().holding(266), 0x00FF);
}

// The two writes run in order, and a failure stops the call at once with 0, without undoing what
// was already written.
TEST_F(AnalogTest, GroundModeStopsAtTheFirstFailingWrite) {
    open("KVL-P7178S", devlibtest::kRefusalRecvMs);
    long modes[2] = {1, 1};
    // Second write refused: 0, although the file record was written.
    sim::analog::refuse(dev(), 16, 264, 8);
    // The register write for channels 0..1 (register 264, count 2) meets the refusal, so the call
    // returns 0.
    EXPECT_EQ(KVLP7000S_SetGroundModeAD(h_, modes, 0, 1), 0);
    auto r = requests();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].fc, 21);
    EXPECT_EQ(r[1].fc, 16);
    // The file write ahead of it had already landed in record 16.
    EXPECT_EQ(dev().fileRecord(3, 16, 2), (std::vector<uint16_t>{1, 1}));
    // The refused register write left holding 264 untouched.
    EXPECT_EQ(dev().holding(264), 0);

    // First write refused: the registers are not written at all.
    sim::analog::refuse(dev(), 0, 0, 0);
    sim::analog::refuse(dev(), 21, 0, 256);
    module_->clearFrames();
    // With the file write refused, the call must not go on to the registers.
    EXPECT_EQ(KVLP7000S_SetGroundModeAD(h_, modes, 0, 1), 0);
    r = requests();
    // Only the refused file-record request was sent.
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].fc, 21);
}

// ---- The module's analog behaviour, seen through the library ----

// Raw codes run from 0 to 65535 across a channel's range: the module's mean
// and comparisons are unsigned, also above the middle of the span.
TEST_F(AnalogTest, AverageChannelIsTheMeanOfTheCountedChannels) {
    // Channels 4..7 are dropped from the mean next, so it is (100 + 200 + 60000 + 400) / 4 =
    // 15175. A signed mean would read 60000 as -5536 and get a negative result.
    const uint16_t codes[8] = {100, 200, 60000, 400, 1000, 1000, 1000, 1000};
    for (int ch = 0; ch < 8; ++ch) sim::analog::setInputCode(dev(), ch, codes[ch]);
    for (int ch = 4; ch < 8; ++ch) ASSERT_EQ(KVLP7000S_AISetEnableForAvg(h_, ch, 0), 1);
    short avg = 0;
    ASSERT_EQ(KVLP7000S_AIReadData_Avg(h_, &avg), 1);
    // The short is cast back to uint16_t because 15175 is compared as a raw code.
    EXPECT_EQ(uint16_t(avg), 15175);
    short all[9] = {};
    ASSERT_EQ(KVLP7000S_AIReadData_Ex(h_, all, 0, 7), 1);
    // Element 0 of the _Ex read is the same average.
    EXPECT_EQ(uint16_t(all[0]), 15175);
    // Channel 2 sits at element 3 and keeps its full unsigned code.
    EXPECT_EQ(uint16_t(all[3]), 60000);

    // A channel whose sampling is off keeps its last value.
    ASSERT_EQ(KVLP7000S_AISetEnable(h_, 1, 0), 1);
    // Code 999 goes in after channel 1's sampling was switched off, so the read must still show
    // 200.
    sim::analog::setInputCode(dev(), 1, 999);
    short v[2] = {};
    ASSERT_EQ(KVLP7000S_AIReadData(h_, v, 1, 1), 1);
    EXPECT_EQ(v[1], 200);
}

TEST_F(AnalogTest, HistoryTracksExtremesUntilReset) {
    // Four samples of channel 0: history must keep 40000 as its maximum.
    for (uint16_t code : {500, 40000, 20, 300}) {
        sim::analog::setInputCode(dev(), 0, code);
        sim::analog::sample(dev());
    }
    short mx[9] = {}, mn[9] = {};
    ASSERT_EQ(KVLP7000S_AIReadHistData_Ex(h_, mx, 1, 0, 0), 1);
    ASSERT_EQ(KVLP7000S_AIReadHistData_Ex(h_, mn, 2, 0, 0), 1);
    EXPECT_EQ(uint16_t(mx[1]), 40000);
    // The minimum is 0, not the lowest code set (20), because a sample taken before any code was
    // set also counts.
    EXPECT_EQ(mn[1], 0);  // the first sample, before any input was set

    // Type 1 resets the maximum and type 2 the minimum of channel 0.
    ASSERT_EQ(KVLP7000S_AIResetHistValue_Ex(h_, 1, 0), 1);
    ASSERT_EQ(KVLP7000S_AIResetHistValue_Ex(h_, 2, 0), 1);
    short one[1] = {};
    ASSERT_EQ(KVLP7000S_AIReadHistData(h_, one, 1, 0, 0), 1);
    // After a reset both extremes restart from the present code, 300.
    EXPECT_EQ(one[0], 300);
    ASSERT_EQ(KVLP7000S_AIReadHistData(h_, one, 2, 0, 0), 1);
    EXPECT_EQ(one[0], 300);
    // The reset coil for channel 0's maximum reads false again once the reset has taken effect, so
    // later resets need no clearing.
    EXPECT_FALSE(dev().coil(256));  // reset coils clear themselves

    // The average channel's own reset.
    sim::analog::setInputCode(dev(), 0, 48000);
    sim::analog::sample(dev());
    // Channel 0 goes back to 0 before the reset, and the maximum read after type 3 must show 0.
    sim::analog::setInputCode(dev(), 0, 0);
    short avgMax = 0;
    ASSERT_EQ(KVLP7000S_AIReadHistData_Avg(h_, &avgMax, 1), 1);
    EXPECT_EQ(avgMax, 6000);  // 48000 / 8 channels
    // Type 3 resets the average channel's maximum; the channel argument plays no part here.
    ASSERT_EQ(KVLP7000S_AIResetHistValue_Ex(h_, 3, 0), 1);
    ASSERT_EQ(KVLP7000S_AIReadHistData_Avg(h_, &avgMax, 1), 1);
    EXPECT_EQ(avgMax, 0);
}

// Changing inputs: a ramp moves every channel at each sample (the history
// follows), and the fixed codes come back.
TEST_F(AnalogTest, SignalsMoveTheInputsAtEachSample) {
    // The ramp starts at 1000 and steps by 10 at each sample; the expectations below place channel
    // k at 100 * k above channel 0.
    sim::analog::playRamp(dev(), 1000, 10);
    short v[9] = {};
    ASSERT_EQ(KVLP7000S_AIReadData_Ex(h_, v, 0, 7), 1);
    // Only differences are checked, so the test holds whatever sample count the first read lands
    // on.
    const short first = v[1];
    EXPECT_EQ(v[3], first + 200);  // channel 2: 100 per channel
    // The second read sees exactly one more step, +10.
    ASSERT_EQ(KVLP7000S_AIReadData_Ex(h_, v, 0, 7), 1);
    EXPECT_EQ(v[1] - first, 10);
    // The offsets 0, 100, ..., 700 average to 350, so the mean is channel 0 plus 350.
    EXPECT_EQ(v[0], first + 10 + 350);  // mean of channels 0..7
    short mx[9] = {}, mn[9] = {};
    ASSERT_EQ(KVLP7000S_AIReadHistData_Ex(h_, mx, 1, 0, 7), 1);
    ASSERT_EQ(KVLP7000S_AIReadHistData_Ex(h_, mn, 2, 0, 7), 1);
    // The ramp moved channel 0 between samples, so its history maximum is above its minimum.
    EXPECT_GT(mx[1], mn[1]);

    // Once the signals stop, a fixed code set by hand shows up again on the next read.
    sim::analog::stopSignals(dev());
    sim::analog::setInputCode(dev(), 0, 77);
    ASSERT_EQ(KVLP7000S_AIReadData_Ex(h_, v, 0, 0), 1);
    EXPECT_EQ(v[1], 77);
}

// A latched alarm stays set after the value returns within the limit. Its bound output follows the
// latch, and clearing the latch releases both.
TEST_F(AnalogTest, LatchedAlarmDrivesItsOutputUntilCleared) {
    // Upper limit 1000 on channel 2.
    ASSERT_EQ(KVLP7000S_AISetLimitVal(h_, 1000, 1, 2), 1);
    ASSERT_EQ(KVLP7000S_AISetAlarmMode(h_, 1, 1, 2), 1);              // latched
    // Binding index 3 is channel 2, since index 0 is the average.
    ASSERT_EQ(KVLP7000S_AISetAlarmBindingStatus(h_, 2, 1, 3), 1);     // channel 2 -> DO 1
    unsigned char st = kByteSentinel;
    ASSERT_EQ(KVLP7000S_AIGetAlarmStatus(h_, &st, 1, 2, 2), 1);
    // The starting input is below 1000, so there is no alarm and no output yet.
    EXPECT_EQ(st, 0);
    EXPECT_FALSE(dev().coil(1));

    // 40000 exceeds 1000, so the upper alarm and its bound output coil 1 switch on.
    sim::analog::setInputCode(dev(), 2, 40000);
    ASSERT_EQ(KVLP7000S_AIGetAlarmStatus(h_, &st, 1, 2, 2), 1);
    EXPECT_EQ(st, 1);
    EXPECT_TRUE(dev().coil(1));

    sim::analog::setInputCode(dev(), 2, 0);  // back in range: still latched
    ASSERT_EQ(KVLP7000S_AIGetAlarmStatus(h_, &st, 1, 2, 2), 1);
    EXPECT_EQ(st, 1);
    // The value 0 clears the latch for the upper alarm of channel 2.
    ASSERT_EQ(KVLP7000S_AIClearLatchStatus(h_, 0, 1, 2), 1);
    ASSERT_EQ(KVLP7000S_AIGetAlarmStatus(h_, &st, 1, 2, 2), 1);
    EXPECT_EQ(st, 0);
    EXPECT_FALSE(dev().coil(1));

    // Momentary lower alarm of the average channel follows the value (the
    // mean of eight channels, all but channel 0 at 0).
    ASSERT_EQ(KVLP7000S_AISetLimitVal_Ex(h_, 5000, 2, 0), 1);
    ASSERT_EQ(KVLP7000S_AISetAlarmMode_Ex(h_, 2, 2, 0), 1);
    // 8000 / 8 = 1000 lies below 5000, so the lower alarm is on.
    sim::analog::setInputCode(dev(), 0, 8000);  // mean 1000
    ASSERT_EQ(KVLP7000S_AIGetAlarmStatus_Avg(h_, &st, 2), 1);
    EXPECT_EQ(st, 1);
    // 64000 / 8 = 8000 lies above 5000, and a momentary alarm drops without clearing.
    sim::analog::setInputCode(dev(), 0, 64000);  // mean 8000
    ASSERT_EQ(KVLP7000S_AIGetAlarmStatus_Avg(h_, &st, 2), 1);
    EXPECT_EQ(st, 0);
}

// ReadTemperature reads input register 399 as signed tenths of a degree, so -100 gives -10.0 and 3
// gives 0.3; the trim adds tenths.
TEST_F(AnalogTest, BoardTemperatureAndTrim) {
    const struct {
        int tenths;
        double degrees;
    } cases[] = {{250, 25.0}, {0, 0.0}, {-100, -10.0}, {3, 0.3}};
    for (const auto& c : cases) {
        sim::analog::setBoardTemperature(dev(), c.tenths);
        module_->clearFrames();
        // 99 is an unused starting value, so a read that left t alone would fail EXPECT_NEAR.
        double t = 99;
        ASSERT_EQ(KVLP7000S_ReadTemperature(h_, &t), 1);
        expectOneRequest(4, 399, 1, "ReadTemperature");
        EXPECT_NEAR(t, c.degrees, 1e-9) << c.tenths;
    }
    sim::analog::setBoardTemperature(dev(), 250);
    // The trim of -5 tenths brings 25.0 down to 24.5.
    ASSERT_EQ(KVLP7000S_AdjustTemperature(h_, -5), 1);
    double t = 0;
    ASSERT_EQ(KVLP7000S_ReadTemperature(h_, &t), 1);
    EXPECT_NEAR(t, 24.5, 1e-9);
}

// Each analog-output pair writes channel 1 with one function-16 request to reg + 1 and reads it
// back with one function-3 request there. Values wider than the field come back cut: 0x1FFFF as
// 0xFFFF, and the range 0x10C as 12.
TEST_F(AnalogTest, AnalogOutputsOfTheMixedModel) {
    // The base model has no analog outputs, so this test switches to the mixed model.
    TearDown();
    open("KVL-P7199S");
    struct Case {
        const char* name;
        int (*set)(hDevice, int, int);
        int (*get)(hDevice, int*, int);
        // reg is channel 0's register for that quantity, so channel 1 is reg + 1.
        int reg;
        int value, readBack;
    };
    const Case cases[] = {
        {"value", KVLP7000S_AOWriteData, KVLP7000S_AOReadData, 535, 0x1FFFF, 0xFFFF},
        {"range", KVLP7000S_AOSetRange, KVLP7000S_AOGetRange, 529, 0x10C, 12},
        {"power-on", KVLP7000S_AOSetPowerOnValue, KVLP7000S_AOGetPowerOnValue, 541, 2048, 2048},
        {"safe", KVLP7000S_AOSetSafeValue, KVLP7000S_AOGetSafeValue, 547, 4095, 4095},
        {"slope", KVLP7000S_AOSetSlope, KVLP7000S_AOGetSlope, 553, 7, 7},
    };
    for (const auto& c : cases) {
        module_->clearFrames();
        // Every setter is called with channel 1.
        ASSERT_EQ(c.set(h_, c.value, 1), 1) << c.name;
        auto f = module_->frames();
        ASSERT_EQ(f.size(), 1u) << c.name;
        Request r = Decode(f[0]);
        EXPECT_EQ(r.fc, 16) << c.name;
        EXPECT_EQ(r.addr, c.reg + 1) << c.name;
        EXPECT_EQ(r.word, 1) << c.name;
        module_->clearFrames();
        int out = -1;
        ASSERT_EQ(c.get(h_, &out, 1), 1) << c.name;
        expectOneRequest(3, c.reg + 1, 1, c.name);
        // readBack shows the truncation a value undergoes: 16 bits for the output value, the low
        // byte for the range.
        EXPECT_EQ(out, c.readBack) << c.name;
    }
    // The safe value takes over when the host goes off line.
    dev().setHolding(512, 0x3);
    // With holding 512 set to 3, a sample drives channel 1's output register 536 to the safe value
    // 4095 written above.
    sim::analog::sample(dev());
    EXPECT_EQ(dev().holding(536), 4095);
}

// With ground reference 1 on the eight-channel model, channels 0..3 keep their codes and channels
// 4..7 read 0.
TEST_F(AnalogTest, DifferentialGroundHalvesTheInputsOfTheEightChannelModel) {
    TearDown();
    open("KVL-P7176S");
    // Channel k gets 10 * (k + 1), so channel 3 is 40 and channel 4 would be 50.
    for (int ch = 0; ch < 8; ++ch) sim::analog::setInputCode(dev(), ch, uint16_t(10 * (ch + 1)));
    ASSERT_EQ(KVLP7000S_AISetGroundRef(h_, 1), 1);
    short v[8] = {};
    ASSERT_EQ(KVLP7000S_AIReadData(h_, v, 0, 7), 1);
    // Channel 3 still reads 40.
    EXPECT_EQ(v[3], 40);
    // Channel 4 reads 0 instead of 50.
    EXPECT_EQ(v[4], 0);
    int ref = 0;
    ASSERT_EQ(KVLP7000S_AIGetGroundRef(h_, &ref), 1);
    // The reference reads back as the 1 that was written.
    EXPECT_EQ(ref, 1);
}

}  // namespace

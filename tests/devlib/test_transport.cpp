// Modbus TCP transport: request frames on the wire, reply decoding, argument
// limits, and how each kind of misbehaving module is survived.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "KVLP7000S.h"
#include "KVLP7000S_network.h"
#include "connect_util.h"
#include "conventions.h"
#include "server.h"
#include "transport.h"
#include "wait_util.h"

using namespace kvl;
using Bytes = std::vector<uint8_t>;

namespace {

class TransportTest : public ::testing::Test {
protected:
    void SetUp() override { Open(100); }
    void TearDown() override {
        conn = ConnectionPin();
        if (h != KVL_NO_DEVICE) KVLP7000S_ReleaseDevice(h);
    }
    void Open(int recvTimeout) {
        if (h != KVL_NO_DEVICE) KVLP7000S_ReleaseDevice(h);
        h = KVL_NO_DEVICE;
        if (!mod.running()) {
            ASSERT_TRUE(mod.start()) << mod.error();
        }
        h = devlibtest::CreateDeviceWithin("127.0.0.1", mod.port(), 100, recvTimeout);
        ASSERT_NE(h, KVL_NO_DEVICE);
        conn = PinConnection(h);
        ASSERT_TRUE(conn);
        ASSERT_TRUE(mod.waitForFrames(1, 2000));
        mod.clearFrames();
    }
    int ReadTen(uint8_t* out) { return MB_ReadMultiRegs(*conn, 0, 10, out); }

    sim::Module mod{"KVL-P7142S"};
    hDevice h = KVL_NO_DEVICE;
    ConnectionPin conn;
};

int64_t MsSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

// Every transaction's request, byte for byte, as the module receives it.
TEST_F(TransportTest, RequestFramesOnTheWire) {
    uint8_t buf[300] = {};
    const uint8_t five[5] = {1, 0, 7, 0, 1};
    const uint8_t twelve[12] = {1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9};
    const uint8_t regs[4] = {0x12, 0x34, 0xAB, 0xCD};
    struct Case {
        const char* what;
        std::function<int()> call;
        Bytes frame;
    };
    const Case cases[] = {
        {"read 5 coils", [&] { return MB_ReadCoils(*conn, 3, 5, buf); },
         {0x00, 0x03, 0, 0, 0x00, 0x06, 0, 0x01, 0x00, 0x03, 0x00, 0x05}},
        {"read 16 discretes", [&] { return MB_ReadDiscretes(*conn, 0, 16, buf); },
         {0, 0, 0, 0, 0, 6, 0, 0x02, 0, 0, 0, 16}},
        {"read holding, id = address", [&] { return MB_ReadMultiRegs(*conn, 0x0120, 10, buf); },
         {0x01, 0x20, 0, 0, 0, 6, 0, 0x03, 0x01, 0x20, 0, 10}},
        {"read 62 input registers", [&] { return MB_ReadInputRegs(*conn, 257, 62, buf); },
         {0x01, 0x01, 0, 0, 0, 6, 0, 0x04, 0x01, 0x01, 0, 62}},
        {"coil value 1", [&] { return MB_WriteCoil(*conn, 5, 1); }, {0, 0, 0, 0, 0, 6, 0, 5, 0, 5, 0xFF, 0x00}},
        {"coil value 0", [&] { return MB_WriteCoil(*conn, 5, 0); }, {0, 0, 0, 0, 0, 6, 0, 5, 0, 5, 0x00, 0x00}},
        {"coil value 2", [&] { return MB_WriteCoil(*conn, 5, 2); }, {0, 0, 0, 0, 0, 6, 0, 5, 0, 5, 0x00, 0x02}},
        {"coil value 257", [&] { return MB_WriteCoil(*conn, 5, 257); }, {0, 0, 0, 0, 0, 6, 0, 5, 0, 5, 0xFF, 0x00}},
        {"single register, low 16 bits", [&] { return MB_WriteSingleReg(*conn, 513, 0x12345); },
         {0, 0, 0, 0, 0, 6, 0, 6, 0x02, 0x01, 0x23, 0x45}},
        {"force 5 coils", [&] { return MB_ForceMultiCoils(*conn, 64, 5, five); },
         {0, 0, 0, 0, 0, 8, 0, 0x0F, 0, 64, 0, 5, 1, 0x15}},
        {"force 12 coils", [&] { return MB_ForceMultiCoils(*conn, 0, 12, twelve); },
         {0, 0, 0, 0, 0, 9, 0, 0x0F, 0, 0, 0, 12, 2, 0x03, 0x08}},
        {"write 2 registers", [&] { return MB_WriteMultiRegs(*conn, 0x0200, 2, regs); },
         {0, 0, 0, 0, 0, 11, 0, 0x10, 0x02, 0x00, 0, 2, 4, 0x12, 0x34, 0xAB, 0xCD}},
        {"read file 0 record 0", [&] { return MB_ReadRegFile(*conn, 0, 0, 14, buf); },
         {0, 0, 0, 0, 0, 10, 0, 0x14, 7, 6, 0, 0, 0, 0, 0, 14}},
        {"write file 3 record 96", [&] { uint8_t d[4] = {0x12, 0x34, 0xAB, 0xCD}; return MB_WriteRegFile(*conn, 3, 96, 2, d); },
         {0, 0, 0, 0, 0, 14, 0, 0x15, 11, 6, 0, 3, 0, 96, 0, 2, 0x12, 0x34, 0xAB, 0xCD}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mod.clearFrames();
        EXPECT_EQ(c.call(), 1);
        ASSERT_EQ(mod.frameCount(), 1u);
        EXPECT_EQ(mod.lastFrame(), c.frame);
    }
}

TEST_F(TransportTest, RepliesAreDecoded) {
    sim::Device& dev = mod.device();
    // Coils 0..15 in the pattern 1011 0000 0000 0101 (coil 0 first).
    for (int k = 0; k < 16; ++k) dev.setCoil(k, k == 0 || k == 2 || k == 3 || k == 13 || k == 15);
    uint8_t bits[16];
    std::memset(bits, 0xEE, sizeof bits);
    ASSERT_EQ(MB_ReadCoils(*conn, 0, 16, bits), 1);
    const uint8_t want[16] = {1, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1};
    EXPECT_EQ(0, std::memcmp(bits, want, 16));
    // Five points decode from one byte; nothing past n is written.
    dev.setDiscrete(2, true);
    dev.setDiscrete(4, true);
    std::memset(bits, 0xEE, sizeof bits);
    ASSERT_EQ(MB_ReadDiscretes(*conn, 0, 5, bits), 1);
    EXPECT_EQ(Bytes(bits, bits + 6), (Bytes{0, 0, 1, 0, 1, 0xEE}));

    // Registers arrive high byte first, unchanged; a reply of 128+ bytes whole.
    for (int k = 0; k < 123; ++k) dev.setInput(k, uint16_t(0x0100 * k + 0xFF - k));
    uint8_t regs[246];
    ASSERT_EQ(MB_ReadInputRegs(*conn, 0, 123, regs), 1);
    for (int k = 0; k < 123; ++k) EXPECT_EQ(GetU16(regs + 2 * k), uint16_t(0x0100 * k + 0xFF - k)) << k;

    // The version text: 28 characters and a NUL.
    uint8_t text[40];
    std::memset(text, 0x55, sizeof text);
    ASSERT_EQ(MB_ReadRegFile(*conn, 0, 0, 14, text), 1);
    EXPECT_EQ(0, std::memcmp(text, "KVL-P7142S", 10));
    EXPECT_EQ(text[28], 0);
    EXPECT_EQ(text[29], 0x55);

    // The module's echo replaces the written buffer.
    uint8_t rec[4] = {0x01, 0x02, 0x03, 0x04};
    ASSERT_EQ(MB_WriteRegFile(*conn, 3, 96, 2, rec), 1);
    EXPECT_EQ(dev.fileRecord(3, 96, 2), (std::vector<uint16_t>{0x0102, 0x0304}));

    // Writes reach the module.
    ASSERT_EQ(MB_WriteCoil(*conn, 7, 1), 1);
    EXPECT_TRUE(dev.coil(7));
    const uint8_t two[4] = {0xFF, 0xFF, 0x00, 0x07};
    ASSERT_EQ(MB_WriteMultiRegs(*conn, 300, 2, two), 1);
    EXPECT_EQ(dev.holding(300), 0xFFFF);
    EXPECT_EQ(dev.holding(301), 7);
}

// Counts and addresses beyond what a 256-byte frame can carry, or outside the
// 16-bit address space, and null buffers: 0 and no request at all.
TEST_F(TransportTest, LimitsRefusedWithoutRequest) {
    uint8_t buf[300] = {};
    struct Case {
        const char* what;
        std::function<int()> call;
        int want;
    };
    const Case cases[] = {
        {"coils n 0", [&] { return MB_ReadCoils(*conn, 0, 0, buf); }, 0},
        {"coils n 17", [&] { return MB_ReadCoils(*conn, 0, 17, buf); }, 0},
        {"coils n 16", [&] { return MB_ReadCoils(*conn, 0, 16, buf); }, 1},
        {"discretes n -1", [&] { return MB_ReadDiscretes(*conn, 0, -1, buf); }, 0},
        {"coils address -1", [&] { return MB_ReadCoils(*conn, -1, 1, buf); }, 0},
        {"coils past 65535", [&] { return MB_ReadCoils(*conn, 65530, 7, buf); }, 0},
        {"registers n 124", [&] { return MB_ReadMultiRegs(*conn, 0, 124, buf); }, 0},
        {"registers n 123", [&] { return MB_ReadMultiRegs(*conn, 0, 123, buf); }, 1},
        {"input registers address 65536", [&] { return MB_ReadInputRegs(*conn, 65536, 1, buf); }, 0},
        {"force n 17", [&] { return MB_ForceMultiCoils(*conn, 0, 17, buf); }, 0},
        {"write registers n 122", [&] { return MB_WriteMultiRegs(*conn, 0, 122, buf); }, 0},
        {"write registers n 121", [&] { return MB_WriteMultiRegs(*conn, 0, 121, buf); }, 1},
        {"file read n 123", [&] { return MB_ReadRegFile(*conn, 0, 0, 123, buf); }, 0},
        {"file read n 122", [&] { return MB_ReadRegFile(*conn, 9, 0, 122, buf); }, 1},
        {"file write n 121", [&] { return MB_WriteRegFile(*conn, 9, 0, 121, buf); }, 0},
        {"file write n 120", [&] { return MB_WriteRegFile(*conn, 9, 0, 120, buf); }, 1},
        {"file -1", [&] { return MB_ReadRegFile(*conn, -1, 0, 1, buf); }, 0},
        {"record 65536", [&] { return MB_WriteRegFile(*conn, 0, 65536, 1, buf); }, 0},
        {"coil address 65536", [&] { return MB_WriteCoil(*conn, 65536, 1); }, 0},
        {"register address -1", [&] { return MB_WriteSingleReg(*conn, -1, 1); }, 0},
        {"null coil output", [&] { return MB_ReadCoils(*conn, 0, 1, nullptr); }, 0},
        {"null register output", [&] { return MB_ReadInputRegs(*conn, 0, 1, nullptr); }, 0},
        {"null force input", [&] { return MB_ForceMultiCoils(*conn, 0, 1, nullptr); }, 0},
        {"null write data", [&] { return MB_WriteMultiRegs(*conn, 0, 1, nullptr); }, 0},
        {"null file buffer", [&] { return MB_ReadRegFile(*conn, 0, 0, 1, nullptr); }, 0},
        {"null file write buffer", [&] { return MB_WriteRegFile(*conn, 0, 0, 1, nullptr); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mod.clearFrames();
        EXPECT_EQ(c.call(), c.want);
        EXPECT_EQ(mod.frameCount(), size_t(c.want));
    }
}

// Each way a module can fail an exchange: the result is 0, the output keeps
// its contents, and the exchange after it gets its own, right reply.
TEST_F(TransportTest, FailureMatrix) {
    struct Case {
        const char* what;
        sim::Fault fault;
    };
    const Case cases[] = {
        {"no reply", sim::Fault::noReply()},
        {"exception reply", sim::Fault::exception(2)},
        {"wrong transaction id", sim::Fault::wrongTransactionId()},
        {"wrong function code", sim::Fault::wrongFunctionCode()},
        {"wrong byte count", sim::Fault::wrongByteCount()},
        {"length field beyond any buffer", sim::Fault::oversize(1000)},
        {"length field 65535", sim::Fault::oversize(65535)},
    };
    for (int k = 0; k < 10; ++k) mod.device().setHolding(k, uint16_t(0x1100 + k));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mod.inject(c.fault);
        uint8_t out[20];
        std::memset(out, 0xAA, sizeof out);
        EXPECT_EQ(ReadTen(out), 0);
        for (uint8_t b : out) ASSERT_EQ(b, 0xAA);
        // After a request that was never answered, or answered by a frame of
        // another transaction, or a reply too large to read frame by frame,
        // the read may open a new connection, and a loaded machine may serve
        // the first exchange on it later than the receive time-out: a few
        // tries, none of which may bring anything but the right reply.
        const int tries = 3;
        int ok = 0;
        for (int t = 0; t < tries && !ok; ++t) {
            ok = ReadTen(out);
            if (!ok) {
                for (uint8_t b : out) ASSERT_EQ(b, 0xAA);
            }
        }
        ASSERT_EQ(ok, 1);
        EXPECT_EQ(GetU16(out), 0x1100);
        EXPECT_EQ(GetU16(out + 18), 0x1109);
    }
    // A write refused with an exception fails too; the next write goes through.
    mod.inject(sim::Fault::exception(4));
    EXPECT_EQ(MB_WriteSingleReg(*conn, 20, 5), 0);
    EXPECT_EQ(MB_WriteSingleReg(*conn, 20, 6), 1);
    EXPECT_EQ(mod.device().holding(20), 6);
}

// A reply that comes in pieces (inside the header or inside the body) is
// gathered, not checked half-way.  The time-out is not what is checked: room
// for a loaded machine beside the 20 ms between the pieces.
TEST_F(TransportTest, ReplyInPiecesIsGathered) {
    Open(5000);
    mod.device().setHolding(9, 0xBEEF);
    for (int at : {1, 3, 6, 7, 9, 20}) {
        SCOPED_TRACE(at);
        mod.inject(sim::Fault::split(at, 20));
        uint8_t out[20] = {};
        ASSERT_EQ(ReadTen(out), 1);
        EXPECT_EQ(GetU16(out + 18), 0xBEEF);
    }
}

namespace {

// The local port of a socket: tells one connection from another.
uint16_t LocalPort(int fd) {
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    return ntohs(sa.sin_port);
}

}  // namespace

// The late reply is awaited by the next read (same address, so same
// transaction id) and thrown away; that read then gets its own, on the same
// connection.
TEST_F(TransportTest, LateReplyIsNotTakenForTheNextRead) {
    Open(300);
    const uint16_t port = LocalPort(conn->hSocket);
    mod.device().setHolding(0, 1);
    mod.inject(sim::Fault::late(450));
    uint8_t out[20];
    std::memset(out, 0xAA, sizeof out);
    EXPECT_EQ(ReadTen(out), 0);
    EXPECT_EQ(out[0], 0xAA);
    mod.device().setHolding(0, 2);
    ASSERT_EQ(ReadTen(out), 1);
    EXPECT_EQ(GetU16(out), 2);
    EXPECT_EQ(LocalPort(conn->hSocket), port);
}

// A request left unanswered costs the receive time-out T.  The exchange after
// it waits for the reply that request owes until 4 T after the time-out, then
// lets the connection go, opens a new one and gets its own reply there.
TEST_F(TransportTest, UnansweredRequestCostsTheReceiveTimeout) {
    Open(300);
    const uint16_t port = LocalPort(conn->hSocket);
    mod.inject(sim::Fault::noReply());
    uint8_t out[20];
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(ReadTen(out), 0);
    const auto failMs = MsSince(t0);
    EXPECT_GE(failMs, 295);
    EXPECT_LT(failMs, 590);  // less than the reply wait and a silent wait of the drain
    mod.device().setHolding(0, 0x77);
    t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(ReadTen(out), 1);
    const auto nextMs = MsSince(t0);
    EXPECT_GE(nextMs, 4 * 300 - 150);  // the reply owed was waited for
    EXPECT_LT(nextMs, 8 * 300);        // and no longer than that, and a round trip
    EXPECT_EQ(GetU16(out), 0x77);
    EXPECT_NE(LocalPort(conn->hSocket), port);
}

// The waits scale with the receive time-out, however short: a module that
// keeps its connection but never answers costs each call on it about 4 T at
// T = 10 ms (the wait for the reply owed, or a renewal and T), not a floor of
// 200 ms or more.
TEST_F(TransportTest, ASilentModulesWaitsScaleWithAShortTimeOut) {
    // Connected with room (a loaded machine may answer the version read later
    // than 10 ms), then set to the short time-out, as a connection opened
    // with it would be: no blocking receive below 50 ms.
    Open(5000);
    conn->nRecvTimeout = 10;
    conn->blockingReceive = false;
    mod.inject(sim::Fault::noReply(-1));
    std::vector<int64_t> ms;
    for (int k = 0; k < 15; ++k) {
        uint8_t out[20];
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(ReadTen(out), 0);
        ms.push_back(MsSince(t0));
    }
    std::sort(ms.begin(), ms.end());
    EXPECT_LT(ms[ms.size() / 2], 120) << "median of " << ms.size() << " calls; the longest " << ms.back() << " ms";
}

namespace {

// Polls whose replies can be told apart: before each poll the module's
// register 0 gets a new value, so a reply to an earlier request (which
// carries the same transaction id, the start address) shows an old value.
class StreamInStepTest : public TransportTest {
protected:
    enum Outcome { Failed, Fresh, Stale };
    Outcome Poll() {
        const uint16_t v = ++value;
        mod.device().setHolding(0, v);
        uint8_t out[20];
        if (ReadTen(out) != 1) return Failed;
        return GetU16(out) == v ? Fresh : Stale;
    }
    uint16_t value = 0x100;
};

}  // namespace

// Frames a module sends beyond the one reply an exchange waits for: once the
// fault has played out, the next exchange gets its own reply, not one of
// them.  A reply that comes with more frames behind it fails (it may be
// either); a backlog of any size costs at most that one failed exchange.
TEST_F(StreamInStepTest, LateRepeatedAndUnsolicitedFramesAreNotTakenForReplies) {
    struct Case {
        const char* what;
        sim::Fault fault;
        bool mayFail;  // the faulty exchange itself may fail (never be stale)
    };
    const Case cases[] = {
        {"reply later than the reply wait and the drain", sim::Fault::late(400), true},
        {"reply twice, the copy 40 ms later", sim::Fault::duplicate(40), false},
        {"reply twice in one piece", sim::Fault::duplicate(0), true},
        {"200 frames nobody asked for, then the reply", sim::Fault::burst(200), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mod.inject(c.fault);
        const Outcome first = Poll();
        EXPECT_NE(first, Stale);
        if (!c.mayFail) {
            EXPECT_EQ(first, Fresh);
        }
        ASSERT_TRUE(mod.waitUntilHandled(3000));
        for (int k = 0; k < 5; ++k) ASSERT_EQ(Poll(), Fresh) << "poll " << k;
    }
}

// A module that stalls for a second and then answers every request of the
// meantime at once, polled without pause throughout (the program's time-outs):
// no poll returns an old reply, and the polls after the stall are fresh.
TEST_F(StreamInStepTest, ModuleThatStallsThenAnswersEverythingQueued) {
    mod.inject(sim::Fault::stall(1050));
    const auto t0 = std::chrono::steady_clock::now();
    int failed = 0, stale = 0, freshInARow = 0;
    while (MsSince(t0) < 10000 && (MsSince(t0) < 1000 || freshInARow < 10)) {
        switch (Poll()) {
        case Failed: ++failed, freshInARow = 0; break;
        case Stale: ++stale, freshInARow = 0; break;
        case Fresh: ++freshInARow; break;
        }
    }
    EXPECT_EQ(stale, 0);
    EXPECT_GE(freshInARow, 10);
    EXPECT_GE(failed, 1);  // the polls of the stall itself
    EXPECT_LE(failed, 7);  // at most about one per 200 ms of stall, and one after
}

// A module slower than the caller's polls (every reply 5-40 ms after its
// request, polls 0-20 ms apart, so a reply often comes after the next request
// went out) that now and then answers one request 2.5-4.5 receive time-outs
// late.  That reply carries the transaction id of every later read of the
// same registers; it must never be taken for one of them, nor start a run of
// polls that each get the reply of the one before.
TEST_F(StreamInStepTest, VeryLateReplyOfASlowModuleIsNeverTakenForALaterPoll) {
    const unsigned seed = unsigned(std::chrono::steady_clock::now().time_since_epoch().count());
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const int recvTimeout = 100, lateReplies = 4, pollsAfterEach = 30;  // the fixture's time-out
    std::vector<bool> late;  // per poll: its reply is the very late one
    for (int k = 0; k < lateReplies; ++k) {
        for (int i = 0; i < 5; ++i) late.push_back(false);
        late.push_back(true);
        for (int i = 0; i < pollsAfterEach; ++i) late.push_back(false);
    }
    for (bool l : late) mod.inject(sim::Fault::late(l ? uniform(recvTimeout * 5 / 2, recvTimeout * 9 / 2) : uniform(5, 40)));

    int fresh = 0, lateFailed = 0;
    std::vector<size_t> stale;  // polls that returned the data of an earlier request
    int64_t worstFailMs = 0;
    for (size_t i = 0; i < late.size(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(uniform(0, 20)));
        const auto t0 = std::chrono::steady_clock::now();
        const Outcome o = Poll();
        if (o == Stale) stale.push_back(i);
        if (o == Fresh) ++fresh;
        if (o == Failed) {
            if (late[i]) ++lateFailed;
            worstFailMs = std::max(worstFailMs, MsSince(t0));
        }
    }
    EXPECT_EQ(stale, std::vector<size_t>{}) << stale.size() << " of " << late.size() << " polls stale";
    EXPECT_EQ(lateFailed, lateReplies);
    // The others fail only when the machine holds a reply up past the time-out.
    EXPECT_GE(fresh, int(late.size()) / 2);
    EXPECT_LT(worstFailMs, 1000);
}

// A whole reply that came just before the module closed is delivered; after
// the close every exchange fails, quickly.
TEST_F(TransportTest, ReplyBeforeCloseIsDelivered) {
    mod.device().setHolding(0, 0x4242);
    mod.device().requestRestart();  // the module answers, then drops every connection
    uint8_t out[20] = {};
    ASSERT_EQ(ReadTen(out), 1);
    EXPECT_EQ(GetU16(out), 0x4242);
    ASSERT_TRUE(mod.waitForOpenConnections(0, 2000));
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(ReadTen(out), 0);
    EXPECT_LT(MsSince(t0), 1000);
}

TEST_F(TransportTest, ConnectionLossFailsEveryExchange) {
    const sim::Fault faults[] = {sim::Fault::headerOnlyThenClose(), sim::Fault::closeConnection()};
    for (const sim::Fault& f : faults) {
        Open(100);
        mod.inject(f);
        uint8_t out[20];
        std::memset(out, 0xAA, sizeof out);
        EXPECT_EQ(ReadTen(out), 0);
        EXPECT_EQ(out[0], 0xAA);
        EXPECT_EQ(ReadTen(out), 0);  // a connection the module closed is not opened again
        EXPECT_EQ(KVLP7000S_GetLastErrorCode(h), 1);
    }
}

// A module that floods the connection cannot keep the process-wide lock:
// the exchange gives up within a bounded time, and once the flood ends the
// connection recovers.
TEST_F(TransportTest, FloodingPeerDoesNotHoldTheLock) {
    mod.inject(sim::Fault::unsolicited(1500, 0));
    uint8_t out[20];
    std::memset(out, 0xAA, sizeof out);
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(ReadTen(out), 0);
    EXPECT_LT(MsSince(t0), 1500);
    EXPECT_EQ(out[0], 0xAA);
    // Another thread gets the lock while the flood goes on.
    std::thread other([] { std::lock_guard l(TransactionLock()); });
    other.join();
    // After the flood: old frames are drained by failing exchanges, then a
    // read succeeds.
    bool ok = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!ok && std::chrono::steady_clock::now() < until) ok = ReadTen(out) == 1;
    EXPECT_TRUE(ok);
}

// Send: when the socket cannot take the whole frame, the rest follows once
// there is room; the peer receives the frame exactly once.
TEST(SendFrame, WaitsForRoomAndSendsTheRestOnce) {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, sv), 0);
    DeviceConnection conn;
    conn.hSocket = sv[0];
    conn.nSendTimeout = 2000;
    // Fill the socket until it takes nothing more.
    uint8_t fill[4096];
    std::memset(fill, 0x11, sizeof fill);
    size_t filled = 0;
    for (;;) {
        const ssize_t r = send(sv[0], fill, sizeof fill, MSG_NOSIGNAL);
        if (r <= 0) break;
        filled += size_t(r);
    }
    ASSERT_GT(filled, 0u);
    uint8_t frame[200];
    for (int i = 0; i < 200; ++i) frame[i] = uint8_t(i + 1);
    size_t received = 0;
    std::vector<uint8_t> tail;
    std::thread reader([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        uint8_t buf[8192];
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (received < filled + 200 && std::chrono::steady_clock::now() < until) {
            const ssize_t r = recv(sv[1], buf, 300, 0);  // small reads: room comes in pieces
            if (r > 0) {
                for (ssize_t i = 0; i < r; ++i)
                    if (received + size_t(i) >= filled) tail.push_back(buf[i]);
                received += size_t(r);
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
    });
    EXPECT_EQ(SendFrame(conn, frame, 200), 200);
    reader.join();
    EXPECT_EQ(received, filled + 200);
    EXPECT_EQ(tail, Bytes(frame, frame + 200));
    close(sv[1]);
}

// Send to a peer that has gone: -1, and no SIGPIPE ends the process.
TEST(SendFrame, PeerGoneIsAnErrorNotASignal) {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, sv), 0);
    DeviceConnection conn;
    conn.hSocket = sv[0];
    close(sv[1]);
    const uint8_t frame[12] = {};
    EXPECT_EQ(SendFrame(conn, frame, 12), -1);
}

// Receive into a small buffer (as the raw frame reader does): a frame that
// does not fit is read away and refused; the frame after it is received.
TEST(ReceiveFrame, OversizeFrameIsDiscardedNotStored) {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, sv), 0);
    DeviceConnection conn;
    conn.hSocket = sv[0];
    conn.nRecvTimeout = 200;
    const uint8_t big[6 + 30] = {0, 1, 0, 0, 0, 30};
    const uint8_t small[9] = {0, 2, 0, 0, 0, 3, 0, 3, 0};
    ASSERT_EQ(send(sv[1], big, sizeof big, 0), ssize_t(sizeof big));
    ASSERT_EQ(send(sv[1], small, sizeof small, 0), ssize_t(sizeof small));
    uint8_t buf[16 + 8];
    std::memset(buf, 0x77, sizeof buf);
    EXPECT_EQ(ReceiveFrame(conn, buf, 16), -1);
    for (int i = 6; i < 24; ++i) ASSERT_EQ(buf[i], 0x77) << i;
    EXPECT_EQ(ReceiveFrame(conn, buf, 16), 9);
    EXPECT_EQ(Bytes(buf, buf + 9), Bytes(small, small + 9));
    // A header cut short by the close: nothing delivered.
    ASSERT_EQ(send(sv[1], small, 4, 0), 4);
    close(sv[1]);
    EXPECT_EQ(ReceiveFrame(conn, buf, 16), -1);
}

namespace {

// 127.0.0.1 at that port.
sockaddr_in Loopback(uint16_t port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return sa;
}

// A listening socket on a loopback port (0: any free one, reported in
// *port); SO_REUSEADDR, so that the port can be listened on again.
int ListenOn(uint16_t* port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in sa = Loopback(*port);
    if (bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || listen(fd, 4) != 0) {
        close(fd);
        return -1;
    }
    socklen_t len = sizeof sa;
    getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    *port = ntohs(sa.sin_port);
    return fd;
}

// Accepts one connection within timeoutMs; -1 when none comes.
int AcceptWithin(int lfd, int timeoutMs) {
    pollfd p{lfd, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) != 1) return -1;
    return accept4(lfd, nullptr, nullptr, SOCK_CLOEXEC);
}

// Reads exactly n bytes, or up to the end of the stream; the count read.
// Bounded by timeoutMs as a whole.
size_t ReadWithin(int fd, uint8_t* p, size_t n, int timeoutMs) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    size_t got = 0;
    while (got < n) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
        pollfd pf{fd, POLLIN, 0};
        if (left <= 0 || poll(&pf, 1, int(left)) != 1) break;
        const ssize_t r = recv(fd, p + got, n - got, 0);
        if (r <= 0) break;
        got += size_t(r);
    }
    return got;
}

// Whether the peer ends the stream within timeoutMs, with nothing more sent.
bool EndsWithin(int fd, int timeoutMs) {
    uint8_t b;
    pollfd pf{fd, POLLIN, 0};
    return poll(&pf, 1, timeoutMs) == 1 && recv(fd, &b, 1, 0) == 0;
}

}  // namespace

namespace {

// A register read's reply to request r (12 bytes): register 0 holds v, the
// others 0.
std::vector<uint8_t> ReplyTo(const uint8_t* r, uint16_t v) {
    const int n = r[10] << 8 | r[11];
    std::vector<uint8_t> f = {r[0], r[1], 0, 0, uint8_t((3 + 2 * n) >> 8), uint8_t(3 + 2 * n), 0, r[7], uint8_t(2 * n)};
    f.resize(9 + size_t(2 * n), 0);
    f[9] = uint8_t(v >> 8);
    f[10] = uint8_t(v);
    return f;
}

// A connection of the library's own, outside the handle table.
void Aim(DeviceConnection& conn, uint16_t port, int recvTimeout) {
    conn.addrDevice = Loopback(port);
    conn.nSendTimeout = 100;
    conn.nRecvTimeout = recvTimeout;
    conn.hSocket = OpenConnection(conn.addrDevice, conn.nRecvTimeout, &conn.blockingReceive);
}

// A connection of the library's own to a module that takes it and then no
// other: a renewal finds nothing listening and fails.  The module's end in
// *fd; false when either end is missing.
bool AimAtOneConnectionModule(DeviceConnection& conn, int recvTimeout, int* fd) {
    uint16_t port = 0;
    const int lfd = ListenOn(&port);
    if (lfd < 0) return false;
    Aim(conn, port, recvTimeout);
    *fd = conn.hSocket >= 0 ? AcceptWithin(lfd, 5000) : -1;
    close(lfd);
    return *fd >= 0;
}

}  // namespace

// Once a request has gone unanswered, nothing more is sent on its connection.
// The next exchange waits for the reply it owes; when none comes, the
// connection ends and a new one is opened under the same descriptor number.
// While the module takes no new connection every exchange fails at once,
// with no request sent; once it takes one, the read goes through.
TEST(ConnectionRenewal, NothingMoreGoesOverAConnectionWithARequestUnanswered) {
    uint16_t port = 0;
    int lfd = ListenOn(&port);
    ASSERT_GE(lfd, 0);
    DeviceConnection conn;
    Aim(conn, port, 100);
    ASSERT_GE(conn.hSocket, 0);
    const int number = conn.hSocket;
    const int first = AcceptWithin(lfd, 2000);
    ASSERT_GE(first, 0);
    close(lfd);  // no new connection is taken from now on

    // The module answers one read (the connection is in use), then no more.
    uint8_t req[12];
    std::thread answerOne([&] {
        if (ReadWithin(first, req, sizeof req, 5000) == sizeof req) {
            const auto reply = ReplyTo(req, 0x0101);
            send(first, reply.data(), reply.size(), MSG_NOSIGNAL);
        }
    });
    // The one answer must not come too late for its read: room for a loaded
    // machine, then the time-out the test is about.
    uint8_t out[2] = {};
    conn.nRecvTimeout = 10000;
    int ok = MB_ReadMultiRegs(conn, 0, 1, out);
    conn.nRecvTimeout = 100;
    answerOne.join();
    ASSERT_EQ(ok, 1);
    ASSERT_EQ(GetU16(out), 0x0101);

    std::memset(out, 0xAA, sizeof out);
    EXPECT_EQ(MB_ReadMultiRegs(conn, 0, 1, out), 0);  // never answered
    EXPECT_EQ(ReadWithin(first, req, sizeof req, 2000), sizeof req);
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(MB_ReadMultiRegs(conn, 0, 1, out), 0);  // the reply owed does not come: no new request
    EXPECT_GE(MsSince(t0), 4 * 100 - 150);
    EXPECT_TRUE(EndsWithin(first, 2000)) << "nothing more is sent, and the connection ends";
    close(first);

    const auto t1 = std::chrono::steady_clock::now();
    EXPECT_EQ(MB_ReadMultiRegs(conn, 0, 1, out), 0);  // refused: no request anywhere
    EXPECT_LT(MsSince(t1), 95);
    EXPECT_EQ(Bytes(out, out + 2), (Bytes{0xAA, 0xAA}));

    lfd = ListenOn(&port);
    ASSERT_GE(lfd, 0);
    std::thread module([&] {
        const int fd = AcceptWithin(lfd, 5000);
        if (fd < 0) return;
        uint8_t r[12];
        if (ReadWithin(fd, r, sizeof r, 5000) == sizeof r) {
            const auto reply = ReplyTo(r, 0x1234);
            send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
        }
        uint8_t end;
        ReadWithin(fd, &end, 1, 5000);  // until the caller lets go
        close(fd);
    });
    conn.nRecvTimeout = 10000;  // the module answers once: room for its answer
    ok = MB_ReadMultiRegs(conn, 0, 1, out);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(GetU16(out), 0x1234);
    EXPECT_EQ(conn.hSocket, number);
    shutdown(conn.hSocket, SHUT_RDWR);
    module.join();
    close(lfd);
}

// While a connection waits for the reply its unanswered request owes, a frame
// of another transaction is thrown away and the wait goes on: only the owed
// reply settles it.  The next request goes out after that reply, so the owed
// reply (which carries the next read's transaction id) is not taken for it.
TEST(ConnectionRenewal, OnlyTheOwedReplyEndsTheWaitForIt) {
    uint16_t port = 0;
    const int lfd = ListenOn(&port);
    ASSERT_GE(lfd, 0);
    DeviceConnection conn;
    Aim(conn, port, 300);
    ASSERT_GE(conn.hSocket, 0);
    const int fd = AcceptWithin(lfd, 5000);
    ASSERT_GE(fd, 0);

    uint8_t out[2] = {};
    EXPECT_EQ(MB_ReadMultiRegs(conn, 0, 1, out), 0);  // never answered in time
    uint8_t owedReq[12];
    ASSERT_EQ(ReadWithin(fd, owedReq, sizeof owedReq, 5000), sizeof owedReq);

    std::atomic<int> result{-1};
    uint8_t got[2] = {};
    std::thread next([&] { result = MB_ReadMultiRegs(conn, 0, 1, got); });
    const uint8_t otherReq[12] = {0x00, 0x05, 0, 0, 0, 6, 0, 0x03, 0x00, 0x05, 0, 1};  // register 5
    const auto other = ReplyTo(otherReq, 0x0F0F);
    send(fd, other.data(), other.size(), MSG_NOSIGNAL);
    uint8_t req[12];
    const size_t early = ReadWithin(fd, req, sizeof req, 300);  // within the wait of 4 T: nothing
    const auto owed = ReplyTo(owedReq, 0x0BAD);
    send(fd, owed.data(), owed.size(), MSG_NOSIGNAL);
    const size_t asked = early + ReadWithin(fd, req + early, sizeof req - early, 5000);
    if (asked == sizeof req) {
        const auto reply = ReplyTo(req, 0x600D);
        send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
    }
    next.join();
    EXPECT_EQ(early, 0u) << "a request went out before the reply owed had come";
    EXPECT_EQ(asked, sizeof req);
    EXPECT_EQ(result.load(), 1);
    EXPECT_EQ(GetU16(got), 0x600D);
    close(fd);
    close(lfd);
}

// A reply cut off at the time-out (part of a frame read) leaves no telling
// where the next frame would begin: the connection is let go at once, and the
// next read opens a new one without waiting for the rest.
TEST(ConnectionRenewal, AReplyCutOffAtTheTimeOutLetsTheConnectionGo) {
    uint16_t port = 0;
    const int lfd = ListenOn(&port);
    ASSERT_GE(lfd, 0);
    DeviceConnection conn;
    Aim(conn, port, 300);
    ASSERT_GE(conn.hSocket, 0);
    const int number = conn.hSocket;
    std::atomic<bool> letGo{false};
    std::thread module([&] {
        const int first = AcceptWithin(lfd, 5000);
        if (first < 0) return;
        uint8_t r[12];
        if (ReadWithin(first, r, sizeof r, 5000) == sizeof r) {
            const auto reply = ReplyTo(r, 0x0BAD);
            send(first, reply.data(), 5, MSG_NOSIGNAL);  // the header, cut short
            letGo = EndsWithin(first, 5000);
        }
        close(first);
        const int second = AcceptWithin(lfd, 5000);
        if (second < 0) return;
        if (ReadWithin(second, r, sizeof r, 5000) == sizeof r) {
            const auto reply = ReplyTo(r, 0x600D);
            send(second, reply.data(), reply.size(), MSG_NOSIGNAL);
        }
        uint8_t end;
        ReadWithin(second, &end, 1, 5000);  // until the caller lets go
        close(second);
    });
    uint8_t out[2] = {};
    EXPECT_EQ(MB_ReadMultiRegs(conn, 0, 1, out), 0);
    conn.nRecvTimeout = 5000;  // room for the new connection's reply
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(MB_ReadMultiRegs(conn, 0, 1, out), 1);
    EXPECT_LT(MsSince(t0), 4 * 300 - 300) << "the rest of the cut frame was waited for";
    EXPECT_EQ(GetU16(out), 0x600D);
    EXPECT_EQ(conn.hSocket, number);
    shutdown(conn.hSocket, SHUT_RDWR);
    module.join();
    EXPECT_TRUE(letGo.load());
    close(lfd);
}

namespace {

// A module of the small kind that serves one connection at a time: it takes
// the next connection only acceptDelayMs after the last one ended, and while
// it works out a reply it reads nothing.  Each reply carries in register 0
// the value `current` had when its request arrived, so a reply taken for a
// later request shows.  delayFor(k) gives the k-th request's reply delay in
// ms; a negative one drops the request.
class OneAtATimeModule {
public:
    OneAtATimeModule(int acceptDelayMs, std::function<int(int)> delayFor)
        : acceptDelayMs_(acceptDelayMs), delayFor_(std::move(delayFor)) {
        lfd_ = ListenOn(&port_);
        if (lfd_ >= 0) thread_ = std::thread([this] { Run(); });
    }
    ~OneAtATimeModule() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (lfd_ >= 0) close(lfd_);
    }
    bool ok() const { return lfd_ >= 0; }
    uint16_t port() const { return port_; }
    std::atomic<uint16_t> current{0};

private:
    // The caller has let the connection go (a request that has just arrived
    // is no end).
    static bool EndOfStream(int fd) {
        uint8_t b;
        const ssize_t r = recv(fd, &b, 1, MSG_PEEK | MSG_DONTWAIT);
        return r == 0 || (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
    }
    // Sleeps in short slices; false when stopping.
    bool Pause(int ms) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!stop_ && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return !stop_;
    }
    void Run() {
        int k = 0;
        while (!stop_) {
            const int fd = AcceptWithin(lfd_, 50);
            if (fd < 0) continue;
            for (;;) {
                uint8_t r[12];
                size_t got = 0;
                while (!stop_ && got < sizeof r) {
                    const size_t n = ReadWithin(fd, r + got, sizeof r - got, 50);
                    got += n;
                    if (n == 0 && EndOfStream(fd)) break;
                }
                if (stop_ || got < sizeof r) break;
                const uint16_t v = current.load();
                const int delay = delayFor_(k++);
                if (delay < 0) continue;
                if (!Pause(delay)) break;
                const auto reply = ReplyTo(r, v);
                if (send(fd, reply.data(), reply.size(), MSG_NOSIGNAL) != ssize_t(reply.size())) break;
            }
            close(fd);
            Pause(acceptDelayMs_);
        }
    }

    int acceptDelayMs_;
    std::function<int(int)> delayFor_;
    uint16_t port_ = 0;
    int lfd_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace

// A module that serves one connection at a time and takes the next one only
// 300 ms (or a whole second) after the last ended, polled 0-20 ms apart at
// the program's time-out: every twentieth reply comes 250-450 ms late, two
// requests are never answered.  No reply is ever taken for a later request,
// and polling recovers after each: a connection is never given up while the
// reply it owes may still come, nor a new one while the module has yet to
// take it up (given up after a second, each new connection would be closed
// just before the module came to it, and polling would not recover).
TEST(ConnectionRenewal, AModuleThatServesOneConnectionAtATimeRecovers) {
    const unsigned seed = unsigned(std::chrono::steady_clock::now().time_since_epoch().count());
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    std::mutex rngMu;
    auto uniform = [&](int lo, int hi) {
        std::lock_guard l(rngMu);
        return std::uniform_int_distribution<int>(lo, hi)(rng);
    };
    const int polls = 200;
    for (const int acceptDelayMs : {300, 1000}) {
        SCOPED_TRACE("next connection taken " + std::to_string(acceptDelayMs) + " ms after the last ended");
        OneAtATimeModule module(acceptDelayMs, [&](int k) {
            if (k == 55 || k == 135) return -1;
            return k % 20 == 10 ? uniform(250, 450) : 0;
        });
        ASSERT_TRUE(module.ok());
        auto conn = std::make_shared<DeviceConnection>();
        const auto connectUntil = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (conn->hSocket < 0 && std::chrono::steady_clock::now() < connectUntil) Aim(*conn, module.port(), 100);
        ASSERT_GE(conn->hSocket, 0);

        int failed = 0, inARow = 0, worstRun = 0;
        std::vector<int> stale;
        std::string failures;  // poll: ms it took
        uint16_t value = 0;
        for (int i = 0; i < polls; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(uniform(0, 20)));
            module.current = ++value;
            uint8_t out[20];
            const auto t0 = std::chrono::steady_clock::now();
            if (MB_ReadMultiRegs(*conn, 0, 10, out) != 1) {
                ++failed;
                worstRun = std::max(worstRun, ++inARow);
                failures += " " + std::to_string(i) + ":" + std::to_string(MsSince(t0));
                continue;
            }
            inARow = 0;
            if (GetU16(out) != value) stale.push_back(i);
        }
        EXPECT_EQ(stale, std::vector<int>{});
        EXPECT_LE(failed, polls / 5) << "failed polls (poll:ms)" << failures;
        EXPECT_LE(worstRun, 10) << "failed polls (poll:ms)" << failures;
    }
}

namespace {

// Connections made to a loopback port still under way (SYN sent).
int ConnectsUnderWay(uint16_t port) {
    FILE* f = fopen("/proc/net/tcp", "r");
    if (!f) return -1;
    char line[512];
    int n = 0;
    char want[16];
    snprintf(want, sizeof want, ":%04X", port);
    while (fgets(line, sizeof line, f)) {
        char local[64], remote[64];
        unsigned state = 0;
        if (sscanf(line, " %*d: %63s %63s %x", local, remote, &state) == 3 && state == 2 &&
            std::strstr(remote, want))
            ++n;
    }
    fclose(f);
    return n;
}

}  // namespace

namespace {

// A module whose accept queue is full: a connection to it waits and is never
// made.  Handle() registers a handle whose connection to it was let go, so
// that its next call renews it and waits for the connect; ConnectUnderWay()
// waits (bounded) until that connect has begun.
class FullAcceptQueue {
public:
    FullAcceptQueue() {
        lfd_ = ListenOn(&port_);
        if (lfd_ < 0 || listen(lfd_, 0) != 0) return;  // a queue of one
        addr_ = Loopback(port_);
        for (int& f : fillers_) {  // take up the queue; later connections wait
            f = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            connect(f, reinterpret_cast<const sockaddr*>(&addr_), sizeof addr_);
        }
        ok_ = socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, sv_) == 0;
    }
    ~FullAcceptQueue() {
        for (int f : fillers_)
            if (f >= 0) close(f);
        if (ok_) close(sv_[1]);  // sv_[0] is the handle's
        if (lfd_ >= 0) close(lfd_);
    }
    bool ok() const { return ok_; }
    hDevice Handle(int recvTimeout) {
        auto rec = std::make_shared<DeviceConnection>();
        rec->addrDevice = addr_;
        rec->nSendTimeout = 100;
        rec->nRecvTimeout = recvTimeout;
        rec->hSocket = sv_[0];
        rec->renewBeforeSend = true;  // a request on it went unanswered
        before_ = ConnectsUnderWay(port_);
        return RegisterConnection(rec);
    }
    bool ConnectUnderWay() const {
        for (int k = 0; k < 2000; ++k) {
            if (ConnectsUnderWay(port_) > before_) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

private:
    uint16_t port_ = 0;
    int lfd_ = -1;
    sockaddr_in addr_{};
    int fillers_[4] = {-1, -1, -1, -1};
    int sv_[2] = {-1, -1};
    bool ok_ = false;
    int before_ = 0;
};

}  // namespace

// A release wakes a call that waits for its renewed connection to be made (a
// module whose accept queue is full leaves it waiting): the call ends at once,
// not after its time-out, and lets go of the process-wide lock.
TEST(ConnectionRenewal, ReleaseWakesACallWaitingForItsNewConnection) {
    FullAcceptQueue module;
    ASSERT_TRUE(module.ok());
    const hDevice h = module.Handle(20000);  // what the call would wait without the release
    ASSERT_NE(h, KVL_NO_DEVICE);

    std::atomic<int> result{-1};
    std::atomic<int64_t> endedAt{0};
    const auto t0 = std::chrono::steady_clock::now();
    std::thread caller([&] {
        uint8_t out[20];
        result = ReadMultiRegs(h, 0, 10, out);
        endedAt = MsSince(t0);
    });
    EXPECT_TRUE(module.ConnectUnderWay());
    const auto releasedAt = MsSince(t0);
    EXPECT_EQ(KVLP7000S_ReleaseDevice(h), 1);
    caller.join();
    EXPECT_EQ(result.load(), 0);
    EXPECT_LT(endedAt.load() - releasedAt, 2000) << "woken by the release, not by its 20 s time-out";
    // The lock is free again.
    std::thread other([] { std::lock_guard l(TransactionLock()); });
    other.join();
}

// A request answered first by a frame of another transaction (another
// transaction id, or its id with another function code: a read of other
// registers, or of the same ones with another function) and 1.5 T later by
// its own reply: the read fails, and its own reply is owed as an unanswered
// request's is.  The next read of the same registers (the same transaction
// id) goes out only after that reply has come and been thrown away, so it
// gets its own reply, not the older one.
TEST(ConnectionRenewal, AFrameOfAnotherTransactionLeavesTheRequestsReplyOwed) {
    struct Case {
        const char* what;
        uint8_t tidXor;
        uint8_t fc;
    } const cases[] = {
        {"another transaction id", 0x5A, 3},
        {"another function code", 0, 4},
    };
    constexpr int kT = 300;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uint16_t port = 0;
        const int lfd = ListenOn(&port);
        ASSERT_GE(lfd, 0);
        DeviceConnection conn;
        Aim(conn, port, kT);
        ASSERT_GE(conn.hSocket, 0);
        const int fd = AcceptWithin(lfd, 5000);
        ASSERT_GE(fd, 0);
        std::atomic<size_t> early{0};
        std::thread module([&] {
            uint8_t r[12];
            if (ReadWithin(fd, r, sizeof r, 5000) != sizeof r) return;
            auto other = ReplyTo(r, 0x0BAD);
            other[1] ^= c.tidXor;
            other[7] = c.fc;
            send(fd, other.data(), other.size(), MSG_NOSIGNAL);
            // The request's own reply 1.5 T later, or at once should the next
            // request come before that (its reply then follows apart).
            uint8_t next[12];
            size_t got = ReadWithin(fd, next, sizeof next, kT * 3 / 2);
            early = got;
            const auto own = ReplyTo(r, 0x0BAD);
            send(fd, own.data(), own.size(), MSG_NOSIGNAL);
            if (got == sizeof next) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            } else {
                got += ReadWithin(fd, next + got, sizeof next - got, 5000);
            }
            if (got == sizeof next) {
                const auto fresh = ReplyTo(next, 0x600D);
                send(fd, fresh.data(), fresh.size(), MSG_NOSIGNAL);
            }
            uint8_t end;
            ReadWithin(fd, &end, 1, 5000);  // until the caller lets go
        });
        uint8_t out[2];
        std::memset(out, 0xAA, sizeof out);
        EXPECT_EQ(MB_ReadMultiRegs(conn, 0, 1, out), 0);
        EXPECT_EQ(Bytes(out, out + 2), (Bytes{0xAA, 0xAA}));
        EXPECT_EQ(MB_ReadMultiRegs(conn, 0, 1, out), 1);
        EXPECT_EQ(GetU16(out), 0x600D) << (GetU16(out) == 0x0BAD ? "the older reply was taken" : "");
        shutdown(conn.hSocket, SHUT_RDWR);
        module.join();
        EXPECT_EQ(early.load(), 0u) << "a request went out before the reply owed had come";
        close(fd);
        close(lfd);
    }
}

// A renewal's connect holds only its own module: another module's poll does
// not wait for it, though it takes the whole receive time-out (the module's
// accept queue is full, so the connection is never made).
TEST(ConnectionRenewal, ARenewalsConnectHoldsUpNoOtherModule) {
    constexpr int kT = 1000;
    FullAcceptQueue full;
    ASSERT_TRUE(full.ok());
    sim::Module healthy("KVL-P7142S", "127.0.0.1");
    ASSERT_TRUE(healthy.start()) << healthy.error();
    // The healthy module's time-outs are not what is checked: room.
    const hDevice hh = devlibtest::CreateDeviceWithin("127.0.0.1", healthy.port(), 5000, 5000);
    ASSERT_NE(hh, KVL_NO_DEVICE);
    const hDevice hr = full.Handle(kT);
    ASSERT_NE(hr, KVL_NO_DEVICE);

    std::atomic<bool> renewalDone{false};
    std::thread renewing([&] {
        uint8_t out[20];
        EXPECT_EQ(ReadMultiRegs(hr, 0, 10, out), 0);
        renewalDone = true;
    });
    EXPECT_TRUE(full.ConnectUnderWay());
    std::vector<int64_t> ms;
    for (int k = 0; k < 5; ++k) {
        healthy.device().setHolding(0, uint16_t(0x3000 + k));
        uint8_t out[20] = {};
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(ReadMultiRegs(hh, 0, 10, out), 1);
        ms.push_back(MsSince(t0));
        EXPECT_EQ(GetU16(out), 0x3000 + k);
    }
    const bool overlapped = !renewalDone.load();
    renewing.join();
    EXPECT_TRUE(overlapped) << "the polls did not fall within the renewal's connect";
    std::sort(ms.begin(), ms.end());
    EXPECT_LT(ms.back(), kT / 2) << "the healthy module's slowest poll";
    KVLP7000S_ReleaseDevice(hr);
    KVLP7000S_ReleaseDevice(hh);
}

// A reply of the request's own that fails its check (a wrong byte count), then
// what the module sends after it while the next read drains: 100 ms later a
// copy of the reply, or first a backlog (a frame too large for any reply and
// 1000 copies, far more than any count of frames a drain could be limited
// to) and 100 ms after that the copy.  Each copy is well-formed with a value
// of its own and would pass for the reply to the next read of the same
// registers (it carries that read's transaction id).  The next read drains
// it all, in one drain within a bound, before its request goes out, and
// returns its own reply's value on the same connection (the module takes no
// other).
TEST(ConnectionRenewal, AReplyThatFailsItsCheckIsDrainedBeforeTheNextRequest) {
    struct Case {
        const char* what;
        bool oversize;
        int copies;
    } const cases[] = {
        {"a copy of the failed reply", false, 0},
        {"an oversize frame and 1000 copies, then a copy", true, 1000},
    };
    constexpr int kT = 1000;  // the copies come well within the drain's T of silence
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DeviceConnection conn;
        int fd = -1;
        ASSERT_TRUE(AimAtOneConnectionModule(conn, kT, &fd));  // a renewal fails the read
        std::thread module([&] {
            uint8_t r[12];
            if (ReadWithin(fd, r, sizeof r, 5000) != sizeof r) return;
            auto wrong = ReplyTo(r, 0x0BAD);
            wrong[8] = 4;  // two registers' bytes for a read of one
            send(fd, wrong.data(), wrong.size(), MSG_NOSIGNAL);
            const auto copy = ReplyTo(r, 0xC0DE);
            Bytes backlog;
            if (c.oversize) {
                backlog = {r[0], r[1], 0, 0, 0x01, 0x2C, 0, r[7]};  // a 300-byte body
                backlog.resize(6 + 300, 0x33);
            }
            for (int k = 0; k < c.copies; ++k) backlog.insert(backlog.end(), copy.begin(), copy.end());
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (!backlog.empty()) {
                send(fd, backlog.data(), backlog.size(), MSG_NOSIGNAL);
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            send(fd, copy.data(), copy.size(), MSG_NOSIGNAL);
            // The next request's own reply apart from the copy.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            uint8_t next[12];
            if (ReadWithin(fd, next, sizeof next, 10000) == sizeof next) {
                const auto fresh = ReplyTo(next, 0x600D);
                send(fd, fresh.data(), fresh.size(), MSG_NOSIGNAL);
            }
        });
        uint8_t out[2];
        std::memset(out, 0xAA, sizeof out);
        EXPECT_EQ(MB_ReadMultiRegs(conn, 0, 1, out), 0);
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(MB_ReadMultiRegs(conn, 0, 1, out), 1) << "the connection was let go instead of drained";
        const auto ms = MsSince(t0);
        EXPECT_EQ(GetU16(out), 0x600D) << (GetU16(out) == 0xC0DE ? "a copy of the failed reply was taken for this read's" : "");
        EXPECT_LT(ms, 3 * kT) << "the backlog held the drain up";
        module.join();
        shutdown(conn.hSocket, SHUT_RDWR);
        close(fd);
    }
}

// A reply of the request's own with 3 bytes behind it fails its check; 2 T
// later the module sends that reply again, and the next read comes only at
// 6 T, after the 4 T a drain taken up at once would have had.  The drain
// counts from its own start: bytes that were only left over cost it T of
// silence and the connection stays (the read gets its own reply on it); a
// module that keeps sending, a frame every 10 ms, through 4 T of the drain
// has its connection let go then, not sooner.
TEST(ConnectionRenewal, ADrainTakenUpLateCountsFromItsOwnStart) {
    struct Case {
        const char* what;
        bool keepsSending;
    } const cases[] = {
        {"bytes left over, then silence", false},
        {"a frame every 10 ms from then on", true},
    };
    constexpr int kT = 400;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DeviceConnection conn;
        int fd = -1;
        ASSERT_TRUE(AimAtOneConnectionModule(conn, kT, &fd));  // a renewal fails the read
        std::atomic<bool> repeated{false}, ended{false};
        std::atomic<size_t> asked{0};
        std::thread module([&] {
            uint8_t r[12];
            if (ReadWithin(fd, r, sizeof r, 5000) != sizeof r) return;
            const auto reply = ReplyTo(r, 0x0BAD);
            auto behind = reply;
            behind.insert(behind.end(), {0xEE, 0xEE, 0xEE});
            send(fd, behind.data(), behind.size(), MSG_NOSIGNAL);  // one write: the reply and the bytes behind it
            std::this_thread::sleep_for(std::chrono::milliseconds(2 * kT));
            send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
            repeated = true;
            if (c.keepsSending) {
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                while (!(ended = EndsWithin(fd, 10)) && std::chrono::steady_clock::now() < until)
                    send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
                return;
            }
            uint8_t next[12];
            asked = ReadWithin(fd, next, sizeof next, 10000);
            if (asked == sizeof next) {
                const auto fresh = ReplyTo(next, 0x600D);
                send(fd, fresh.data(), fresh.size(), MSG_NOSIGNAL);
            }
        });
        uint8_t out[2];
        std::memset(out, 0xAA, sizeof out);
        EXPECT_EQ(MB_ReadMultiRegs(conn, 0, 1, out), 0);
        const auto failed = std::chrono::steady_clock::now();
        EXPECT_TRUE(devlibtest::WaitUntil([&] { return repeated.load(); }, 10000));
        std::this_thread::sleep_until(failed + std::chrono::milliseconds(6 * kT));
        const auto t0 = std::chrono::steady_clock::now();
        const int ok = MB_ReadMultiRegs(conn, 0, 1, out);
        const auto ms = MsSince(t0);
        module.join();  // once the connection is let go, or the read answered
        if (c.keepsSending) {
            EXPECT_EQ(ok, 0);
            EXPECT_TRUE(ended.load()) << "the connection of a module that keeps sending was kept";
            EXPECT_GE(ms, 4 * kT - 20) << "let go before 4 T of the drain";
        } else {
            EXPECT_EQ(asked.load(), 12u) << "the connection was let go instead of drained";
            EXPECT_EQ(ok, 1);
            EXPECT_EQ(GetU16(out), 0x600D);
            EXPECT_GE(ms, kT - 20) << "the bytes left over were not drained";
        }
        shutdown(conn.hSocket, SHUT_RDWR);
        close(fd);
    }
}

// A raw frame read waits for the calls on the module ahead of it, a call that
// waits for the reply its connection owes among them, rather than take that
// reply.  The module's turn is held (as a read-modify-write holds it) across a
// read that goes unanswered, so that its reply is owed; a read queues for the
// module, then a raw frame read starts, and the owed reply comes while no
// exchange can read the socket.  The raw read waits behind the queued read,
// which throws the owed reply away and gets its own; the raw read then gets
// the frame that comes after.  (Had the raw read taken the owed reply, the
// queued read would wait for it in vain, and fail.)
TEST(ReceiveFrame, WaitsBehindACallOwedAReply) {
    DeviceConnection conn;
    int fd = -1;
    ASSERT_TRUE(AimAtOneConnectionModule(conn, 100, &fd));  // a read owed a reply in vain fails

    std::atomic<int> readResult{-1}, rawResult{-1};
    uint8_t got[2] = {0xAA, 0xAA}, raw[32] = {};
    std::thread reader, rawReader;
    {
        ExchangeTurn turn(conn);
        ASSERT_TRUE(turn);
        uint8_t out[2];
        EXPECT_EQ(MB_ReadMultiRegs(conn, 0, 1, out), 0);  // unanswered: its reply is owed
        uint8_t owedReq[12];
        const bool asked = ReadWithin(fd, owedReq, sizeof owedReq, 5000) == sizeof owedReq;
        conn.nRecvTimeout = 5000;  // no time-out is checked from here on: room
        reader = std::thread([&] { readResult = MB_ReadMultiRegs(conn, 0, 1, got); });
        EXPECT_TRUE(devlibtest::WaitUntil([&] { return conn.exchangeMu.Queued() == 2; })) << "the read queued";
        rawReader = std::thread([&] { rawResult = ReceiveFrame(conn, raw, sizeof raw); });
        if (asked) {
            const auto owed = ReplyTo(owedReq, 0x0BAD);
            send(fd, owed.data(), owed.size(), MSG_NOSIGNAL);
        }
        // The raw read queues behind the read, or it reads the socket at once
        // and ends with what it finds.
        EXPECT_TRUE(devlibtest::WaitUntil([&] { return conn.exchangeMu.Queued() == 3 || rawResult.load() != -1; }));
    }
    uint8_t next[12];
    if (ReadWithin(fd, next, sizeof next, 10000) == sizeof next) {
        const auto fresh = ReplyTo(next, 0x600D);
        send(fd, fresh.data(), fresh.size(), MSG_NOSIGNAL);
    }
    reader.join();
    const uint8_t after[11] = {0x77, 0x77, 0, 0, 0, 5, 0, 3, 2, 0x4A, 0x4A};
    send(fd, after, sizeof after, MSG_NOSIGNAL);
    rawReader.join();
    EXPECT_EQ(readResult.load(), 1) << "the read whose reply was owed";
    EXPECT_EQ(GetU16(got), 0x600D);
    EXPECT_EQ(rawResult.load(), int(sizeof after));
    EXPECT_EQ(Bytes(raw, raw + sizeof after), Bytes(after, after + sizeof after))
        << (GetU16(raw + 9) == 0x0BAD ? "the raw read took the reply owed to the read" : "");
    shutdown(conn.hSocket, SHUT_RDWR);
    close(fd);
}

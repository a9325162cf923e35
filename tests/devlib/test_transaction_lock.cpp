// The process-wide transaction lock: handed over in the order the threads
// asked for it, except that a thread may take it back after a short hold while
// the first waiter has waited less than a bound; recursive for its owner; and
// so a module that does not answer cannot starve the exchanges with another
// module.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "connect_util.h"
#include "conventions.h"
#include "server.h"
#include "ticket_mutex.h"
#include "transport.h"
#include "wait_util.h"

using namespace kvl;

namespace {

using Clock = std::chrono::steady_clock;

using devlibtest::WaitUntil;

// Bounded wait that does not sleep, for where the lock's owner must keep its
// hold short.
template <typename Pred>
bool SpinUntil(Pred pred, int timeoutMs = 5000) {
    const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!pred()) {
        if (Clock::now() >= until) return false;
        std::this_thread::yield();
    }
    return true;
}

void BusyFor(std::chrono::nanoseconds d) {
    const auto until = Clock::now() + d;
    while (Clock::now() < until) {
    }
}

int64_t MsSince(Clock::time_point t0) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
}

// Makes the calling owner's hold a long one: no taking the lock back after it.
void HoldLong() { std::this_thread::sleep_for(std::chrono::nanoseconds(TicketMutex::kShortHoldNs * 2)); }

}  // namespace

// Threads get the lock in the order they asked; the owner that lets go after
// a long hold and asks again at once queues behind all of them instead of
// taking it back.
TEST(TicketMutex, HandsOverInArrivalOrder) {
    TicketMutex m;
    std::vector<int> order;  // written under m
    m.lock();
    std::vector<std::thread> threads;
    for (int id = 1; id <= 4; ++id) {
        threads.emplace_back([&, id] {
            m.lock();
            order.push_back(id);
            m.unlock();
        });
        ASSERT_TRUE(WaitUntil([&] { return m.Queued() == uint32_t(id) + 1; }));  // queued before the next one
    }
    HoldLong();
    m.unlock();
    m.lock();
    order.push_back(0);
    m.unlock();
    for (auto& t : threads) t.join();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4, 0}));
    EXPECT_EQ(m.Queued(), 0u);
}

// The owner may lock again; another thread gets in only once the owner has
// unlocked as often as it locked.
TEST(TicketMutex, RecursiveForTheOwner) {
    TicketMutex m;
    m.lock();
    m.lock();
    std::atomic<bool> got{false};
    std::thread other([&] {
        m.lock();
        got = true;
        m.unlock();
    });
    ASSERT_TRUE(WaitUntil([&] { return m.Queued() == 2; }));
    m.unlock();
    EXPECT_FALSE(got.load());
    EXPECT_EQ(m.Queued(), 2u);  // still held: the waiter cannot have it yet
    m.unlock();
    other.join();
    EXPECT_TRUE(got.load());
    EXPECT_EQ(m.Queued(), 0u);
}

// The releaser takes the lock back ahead of the first waiter only while that
// waiter has waited less than the bound: here B's hold is short, but W has
// waited longer than the bound, so W comes before B's second turn.  (Holds
// as long as B's are the usual here, so W, woken when B's turn begins, spins
// through it and could be passed.)
TEST(TicketMutex, NoTakingBackPastAWaiterThatWaitedTooLong) {
    TicketMutex m;
    const auto hold = std::chrono::microseconds(150);
    for (int i = 0; i < 32; ++i) {
        std::lock_guard l(m);
        BusyFor(hold);
    }
    std::vector<std::string> order;  // written under m
    m.lock();
    std::thread b([&] {
        m.lock();
        order.push_back("B1");
        BusyFor(hold);
        m.unlock();
        m.lock();
        order.push_back("B2");
        m.unlock();
    });
    ASSERT_TRUE(WaitUntil([&] { return m.Queued() == 2; }));
    std::thread w([&] {
        m.lock();
        order.push_back("W");
        m.unlock();
    });
    ASSERT_TRUE(WaitUntil([&] { return m.Queued() == 3; }));
    std::this_thread::sleep_for(std::chrono::nanoseconds(TicketMutex::kMaxBypassNs * 2));  // W waits past the bound
    m.unlock();
    b.join();
    w.join();
    EXPECT_EQ(order, (std::vector<std::string>{"B1", "W", "B2"}));
}

// A thread that takes the lock again and again, with short holds, keeps a
// waiter out for about the bound at most (or until the waiter catches the
// lock between two holds), not for as long as it goes on.
TEST(TicketMutex, TakingBackIsBounded) {
    TicketMutex m;
    std::atomic<bool> waiterIn{false};
    std::atomic<long> rounds{0};
    std::thread busy([&] {
        const auto until = Clock::now() + std::chrono::seconds(3);
        while (!waiterIn.load() && Clock::now() < until) {
            m.lock();
            BusyFor(std::chrono::microseconds(5));
            m.unlock();
            ++rounds;
        }
    });
    ASSERT_TRUE(SpinUntil([&] { return rounds.load() > 100; }));  // going; this thread stays awake, so it spins
    const auto t0 = Clock::now();
    m.lock();
    const int64_t waitedMs = MsSince(t0);
    waiterIn = true;
    m.unlock();
    busy.join();
    // The bound is 1 ms; the rest is room for a loaded machine.  Without a
    // bound the waiter would wait until the busy thread stops (3 s).
    EXPECT_LT(waitedMs, 500);
}

// A lock left for its releaser to take back goes to the waiter when the
// releaser does not ask again, whenever the release falls in the waiter's
// spin (early, late, as the spin gives up).
TEST(TicketMutex, LockLeftForTheReleaserGoesOnToTheWaiter) {
    TicketMutex m;
    std::atomic<int> asked{0}, got{0};
    std::atomic<bool> stop{false};
    std::thread waiter([&] {
        for (int round = 1; !stop.load(); ++round) {
            if (!SpinUntil([&] { return asked.load() == round || stop.load(); })) return;
            if (stop.load()) return;
            m.lock();
            got = round;
            m.unlock();
        }
    });
    for (int round = 1; round <= 100; ++round) {
        m.lock();
        asked = round;
        ASSERT_TRUE(SpinUntil([&] { return m.Queued() == 2; })) << "round " << round;
        BusyFor(std::chrono::microseconds((round * 7) % 150));  // a short hold of varying length
        m.unlock();
        if (!SpinUntil([&] { return got.load() == round; })) {
            // Stuck: take the lock back and hand it over after a long hold,
            // so that the waiter can finish.
            m.lock();
            HoldLong();
            m.unlock();
            stop = true;
            waiter.join();
            FAIL() << "the waiter did not get the lock in round " << round;
        }
    }
    stop = true;
    waiter.join();
    EXPECT_EQ(m.Queued(), 0u);
}

// Many threads, many rounds: exclusive, and nothing lost on the way
// (sleeping waiters, spinning ones, spins that run out, holds taken back,
// nested locks, more waiters than wake-up slots).
TEST(TicketMutex, ExclusiveUnderContention) {
    TicketMutex m;
    long counter = 0;  // written under m only
    std::atomic<long> expected{0};
    std::atomic<int> inside{0};
    std::atomic<bool> overlap{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 20; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                std::lock_guard l(m);
                if (inside.fetch_add(1) != 0) overlap = true;
                ++counter;
                ++expected;
                const int kind = (t + i) % 50;
                if (kind == 0) {
                    HoldLong();
                } else if (kind % 8 == 0) {
                    BusyFor(std::chrono::microseconds(50 * (kind % 5)));  // past the spin, or not
                } else if (kind % 8 == 1) {
                    std::lock_guard nested(m);
                    ++counter;
                    ++expected;
                }
                inside.fetch_sub(1);
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_FALSE(overlap.load());
    EXPECT_EQ(counter, expected.load());
    EXPECT_EQ(m.Queued(), 0u);
}

namespace {

// The healthy module's polls (every 10 ms) while `pollers` threads call a
// failing module (receive time-out badT) back to back, until that module has
// been sent two requests after its first (each an exchange that holds the
// process-wide lock); the polls' times in ms, sorted.  fault is what the
// failing module does with every request, on every connection.
std::vector<int64_t> HealthyPollsBeside(const sim::Fault& fault, int pollers, int badT) {
    std::vector<int64_t> ms;
    sim::Module healthy("KVL-P7142S", "127.0.0.1"), bad("KVL-P7157S", "127.0.0.2");
    EXPECT_TRUE(healthy.start()) << healthy.error();
    EXPECT_TRUE(bad.start()) << bad.error();
    // The healthy module's time-outs are not what is checked: room.
    const hDevice hh = devlibtest::CreateDeviceWithin("127.0.0.1", healthy.port(), 5000, 5000);
    const hDevice hb = devlibtest::CreateDeviceWithin("127.0.0.2", bad.port(), 100, badT);
    EXPECT_NE(hh, KVL_NO_DEVICE);
    EXPECT_NE(hb, KVL_NO_DEVICE);
    if (hh == KVL_NO_DEVICE || hb == KVL_NO_DEVICE) return ms;
    bad.inject(fault);
    bad.clearFrames();

    std::atomic<bool> stop{false};
    std::atomic<int> badFailed{0}, badDone{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < pollers; ++t) {
        threads.emplace_back([&] {
            uint8_t out[20];
            while (!stop.load()) {
                if (ReadMultiRegs(hb, 0, 10, out) == 0) ++badFailed;
                ++badDone;
            }
        });
    }
    bool allFresh = true;
    const auto t0 = Clock::now();
    while (bad.frameCount() < 3 && MsSince(t0) < 30000) {
        const uint16_t v = uint16_t(0x2000 + ms.size());
        healthy.device().setHolding(0, v);
        uint8_t out[20] = {};
        const auto start = Clock::now();
        const int ok = ReadMultiRegs(hh, 0, 10, out);
        ms.push_back(MsSince(start));
        if (ok != 1 || GetU16(out) != v) allFresh = false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    stop = true;
    for (auto& t : threads) t.join();
    EXPECT_GE(bad.frameCount(), 3u);
    EXPECT_TRUE(allFresh) << "a poll of the healthy module failed or was stale";
    EXPECT_EQ(badFailed.load(), badDone.load());
    KVLP7000S_ReleaseDevice(hh);
    KVLP7000S_ReleaseDevice(hb);
    std::sort(ms.begin(), ms.end());
    return ms;
}

std::string Summary(const std::vector<int64_t>& ms) {
    if (ms.empty()) return "no polls";
    return std::to_string(ms.size()) + " polls: median " + std::to_string(ms[ms.size() / 2]) + " ms, 90 % " +
           std::to_string(ms[ms.size() * 9 / 10]) + " ms, longest " + std::to_string(ms.back()) + " ms";
}

}  // namespace

// A healthy module polled from one thread while one or three threads poll a
// silent module (its connection up, no reply ever) back to back, as the
// program's panels do.  A silent module's exchange holds the process-wide
// lock for its own receive time-out T (the request, then the wait for a
// reply): the wait for the late reply its connection owes (up to 4 T) and
// the connect of a new connection hold only that module's own lock.  So
// every poll of the healthy module succeeds and waits for at most the one
// silent exchange in progress when it asked: under 2 T, where the owed wait
// under the lock made it up to 5 T, and a run of silent exchanges more.
TEST(TransactionLock, SilentModuleDoesNotStarveAHealthyOne) {
    constexpr int kSilentT = 250;
    for (const int pollers : {1, 3}) {
        SCOPED_TRACE(std::to_string(pollers) + " thread(s) polling the silent module");
        const auto ms = HealthyPollsBeside(sim::Fault::noReply(-1), pollers, kSilentT);
        ASSERT_FALSE(ms.empty());
        EXPECT_LT(ms.back(), 2 * kSilentT) << Summary(ms);
    }
}

// The same beside a module that answers every request with a stream of frames
// of another transaction: each exchange takes the first frame, which fails
// its check, and ends; the wait for the request's own reply (the stream goes
// on: up to 4 T) and the renewal that follows hold only that module's own
// lock.  Drained under the process-wide lock, every exchange held it for 4 T.
TEST(TransactionLock, ModuleStreamingFramesOfOtherTransactionsDoesNotStarveAHealthyOne) {
    constexpr int kBadT = 250;
    const sim::Fault stream{sim::Fault::Kind::UnsolicitedStream, -1, 5, 60000};  // a frame every 5 ms
    const auto ms = HealthyPollsBeside(stream, 1, kBadT);
    ASSERT_FALSE(ms.empty());
    EXPECT_LT(ms.back(), 2 * kBadT) << Summary(ms);
}

// The same beside a module whose every reply is its request's own but fails
// its check: the exchange ends at that reply, at once, and the drain that
// follows it (until the module has been silent for T) holds only that
// module's own lock.  Drained under the process-wide lock, a healthy poll
// waited for up to T.
TEST(TransactionLock, ModuleWhoseRepliesFailTheirCheckDoesNotStarveAHealthyOne) {
    constexpr int kBadT = 1000;
    struct Case {
        const char* what;
        sim::Fault fault;
    } const cases[] = {
        {"exception replies", sim::Fault::exception(4, -1)},
        {"replies with a wrong byte count", sim::Fault::wrongByteCount(-1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto ms = HealthyPollsBeside(c.fault, 1, kBadT);
        ASSERT_FALSE(ms.empty());
        EXPECT_LT(ms.back(), kBadT / 2) << Summary(ms);
    }
}

// Calls on one module are served in the order they asked for its connection:
// three threads calling a silent module back to back each wait for the two
// calls ahead of them and their own, about three waits for an owed reply
// (4 T each) and a renewal, never for a thread that keeps coming back first.
TEST(ConnectionLock, CallsOnOneModuleAreServedInOrder) {
    constexpr int kT = 100;
    sim::Module silent("KVL-P7157S", "127.0.0.2");
    ASSERT_TRUE(silent.start()) << silent.error();
    const hDevice h = devlibtest::CreateDeviceWithin("127.0.0.2", silent.port(), 100, kT);
    ASSERT_NE(h, KVL_NO_DEVICE);
    silent.inject(sim::Fault::noReply(-1));
    std::atomic<bool> stop{false};
    std::vector<int64_t> longest(3, 0), calls(3, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([&, t] {
            uint8_t out[20];
            while (!stop.load()) {
                const auto t0 = Clock::now();
                EXPECT_EQ(ReadMultiRegs(h, 0, 10, out), 0);
                longest[size_t(t)] = std::max(longest[size_t(t)], MsSince(t0));
                ++calls[size_t(t)];
            }
        });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(40 * kT));
    stop = true;
    for (auto& t : threads) t.join();
    std::string per;
    for (int t = 0; t < 3; ++t)
        per += " thread " + std::to_string(t) + ": " + std::to_string(calls[size_t(t)]) + " calls, longest " +
               std::to_string(longest[size_t(t)]) + " ms;";
    for (int t = 0; t < 3; ++t) {
        EXPECT_LT(longest[size_t(t)], 20 * kT) << per;
        EXPECT_GE(calls[size_t(t)], 2) << per;
    }
    KVLP7000S_ReleaseDevice(h);
}

// The process-wide transaction lock: handed over in the order the threads
// asked for it, recursive for its owner, and so a module that does not answer
// cannot starve the exchanges with another module.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "conventions.h"
#include "server.h"
#include "ticket_mutex.h"
#include "transport.h"

using namespace kvl;

namespace {

using Clock = std::chrono::steady_clock;

// Bounded wait for a condition.
template <typename Pred>
bool WaitUntil(Pred pred, int timeoutMs = 5000) {
    const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!pred()) {
        if (Clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

int64_t MsSince(Clock::time_point t0) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
}

}  // namespace

// Threads get the lock in the order they asked; the owner that lets go and
// asks again at once queues behind all of them instead of taking it back.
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

// Many threads, many rounds: exclusive, and nothing lost on the way
// (sleeping waiters, spinning ones, more waiters than wake-up slots).
TEST(TicketMutex, ExclusiveUnderContention) {
    TicketMutex m;
    long counter = 0;  // written under m only
    std::atomic<int> inside{0};
    std::atomic<bool> overlap{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 20; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 300; ++i) {
                std::lock_guard l(m);
                if (inside.fetch_add(1) != 0) overlap = true;
                ++counter;
                inside.fetch_sub(1);
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_FALSE(overlap.load());
    EXPECT_EQ(counter, 20L * 300);
}

// One of two modules stops answering; a thread keeps polling it while another
// polls the healthy one, both at the program's time-outs (100 ms).  Every poll
// of the healthy module succeeds, and each waits for at most the one failing
// exchange in progress when it asked (about twice the receive time-out), not
// for a run of them.
TEST(TransactionLock, SilentModuleDoesNotStarveAHealthyOne) {
    sim::Module healthy("KVL-P7142S", "127.0.0.1"), silent("KVL-P7157S", "127.0.0.2");
    ASSERT_TRUE(healthy.start()) << healthy.error();
    ASSERT_TRUE(silent.start()) << silent.error();
    hDevice hh = KVLP7000S_CreateDevice("127.0.0.1", healthy.port(), 100, 100);
    hDevice hs = KVLP7000S_CreateDevice("127.0.0.2", silent.port(), 100, 100);
    ASSERT_NE(hh, KVL_NO_DEVICE);
    ASSERT_NE(hs, KVL_NO_DEVICE);
    silent.inject(sim::Fault::neverAnswer());

    std::atomic<bool> stop{false};
    std::atomic<int> silentFailed{0}, silentDone{0};
    std::thread poller([&] {
        uint8_t out[20];
        while (!stop.load()) {
            if (ReadMultiRegs(hs, 0, 10, out) == 0) ++silentFailed;
            ++silentDone;
        }
    });
    ASSERT_TRUE(WaitUntil([&] { return silentFailed.load() >= 1; }));

    int64_t worstMs = 0;
    int worstOverlap = 0, twice = 0;  // silent-module exchanges ended during a healthy poll
    for (int i = 0; i < 10; ++i) {
        const uint16_t v = uint16_t(0x2000 + i);
        healthy.device().setHolding(0, v);
        uint8_t out[20] = {};
        const int before = silentDone.load();
        const auto t0 = Clock::now();
        ASSERT_EQ(ReadMultiRegs(hh, 0, 10, out), 1) << "poll " << i;
        worstMs = std::max(worstMs, MsSince(t0));
        const int overlap = silentDone.load() - before;
        worstOverlap = std::max(worstOverlap, overlap);
        if (overlap >= 2) ++twice;
        EXPECT_EQ(GetU16(out), v);
    }
    stop = true;
    poller.join();
    // The failing exchange in progress when the healthy poll asked; a second
    // one only if it began in the moment between that and the poll taking its
    // place in line.  Never a run of them.
    EXPECT_LE(worstOverlap, 2);
    EXPECT_LE(twice, 1);
    EXPECT_LT(worstMs, 600);
    EXPECT_EQ(silentFailed.load(), silentDone.load());
    KVLP7000S_ReleaseDevice(hh);
    KVLP7000S_ReleaseDevice(hs);
}

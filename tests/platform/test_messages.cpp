// Private messages across threads, destroyed windows, waiting while pumping,
// posts, timers and the stop event.
#include "thread.h"
#include "uiservices.h"
#include "usermsg.h"
#include "wnd.h"

#include <QCoreApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

using namespace platform;

namespace {

class Target : public CWnd {
public:
    Target() {
        OnMessage(WM_USER_UPDATEDATA, &Target::OnUpdateData);
        OnMessage(WM_USER_RELEASEDEVICE, [this](WPARAM, LPARAM) { ++released; return LRESULT(1); });
    }
    LRESULT OnUpdateData(WPARAM w, LPARAM l) {
        ++calls;
        onUi = onUi && IsUiThread();
        lastW = w;
        if (l) sum += *reinterpret_cast<const int*>(l);   // pointer to the sender's stack
        return LRESULT(w + 1);
    }
    void OnTimer(UINT_PTR id) override { ++ticks[id & 1]; }
    std::atomic<int> calls{0}, released{0}, sum{0};
    std::atomic<int> ticks[2] = {0, 0};
    std::atomic<bool> onUi{true};
    WPARAM lastW = 0;
};

// Runs f on a plain thread; returns once it ended, pumping meanwhile.
template <class F>
void runOnThreadPumping(F f) {
    std::atomic<bool> done{false};
    std::thread t([&] { f(); done = true; });
    ASSERT_TRUE(WaitPumping([&] { return done.load(); }, 10000));
    t.join();
}

}  // namespace

TEST(Messages, SendOnUiThreadCallsHandlerAndUnmappedGivesZero) {
    Target w;
    EXPECT_EQ(w.SendMessage(WM_USER_UPDATEDATA, 4, 0), 5);
    EXPECT_EQ(w.calls, 1);
    EXPECT_EQ(w.SendMessage(WM_USER_RELEASEDEVICE), 1);
    EXPECT_EQ(w.SendMessage(WM_USER_CHANNELNUM, 0, 8), 0);    // not mapped
    EXPECT_EQ(SendMessage(nullptr, WM_USER_UPDATEDATA), 0);
}

TEST(Messages, SendFromWorkerRunsOnUiThreadWithSendersData) {
    Target w;
    HWND h = w.GetSafeHwnd();
    LRESULT results[20] = {};
    runOnThreadPumping([&] {
        for (int i = 0; i < 20; ++i) {
            int value = i;   // lives on this thread's stack only during the send
            results[i] = SendMessage(h, WM_USER_UPDATEDATA, WPARAM(i), reinterpret_cast<LPARAM>(&value));
        }
    });
    EXPECT_EQ(w.calls, 20);
    EXPECT_TRUE(w.onUi);
    EXPECT_EQ(w.sum, 190);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(results[i], i + 1);
}

TEST(Messages, SendToDestroyedOrDeletedWindowReturnsZeroAtOnce) {
    auto* w = new Target;
    HWND h = w->GetSafeHwnd();
    ASSERT_TRUE(IsWindow(h));
    EXPECT_TRUE(w->DestroyWindow());
    EXPECT_FALSE(IsWindow(h));
    LRESULT r = -1;
    runOnThreadPumping([&] { r = SendMessage(h, WM_USER_UPDATEDATA, 1, 0); });
    EXPECT_EQ(r, 0);
    EXPECT_EQ(w->calls, 0);
    EXPECT_EQ(w->SendMessage(WM_USER_UPDATEDATA, 1, 0), 0);   // also on the UI thread
    EXPECT_FALSE(w->PostMessage(WM_USER_UPDATEDATA, 1, 0));
    delete w;
    runOnThreadPumping([&] { r = SendMessage(h, WM_USER_UPDATEDATA, 1, 0); });
    EXPECT_EQ(r, 0);
}

TEST(Messages, PendingSendIsCancelledWhenItsWindowIsDestroyed) {
    // The worker blocks in a send that the UI thread has not run yet; the
    // window is destroyed meanwhile: the send returns 0 and the handler
    // never runs, not even when the UI thread later handles its events.
    Target parent;
    auto* child = new Target;
    child->setParent(&parent);
    HWND h = child->GetSafeHwnd();
    std::atomic<bool> started{false}, done{false};
    std::atomic<LRESULT> r{-1};
    std::thread t([&] {
        started = true;
        r = SendMessage(h, WM_USER_UPDATEDATA, 7, 0);
        done = true;
    });
    for (int i = 0; i < 1000 && PendingSentMessages() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(PendingSentMessages(), 1);
    parent.DestroyWindow();   // destroys the child too
    t.join();                 // returns without any pumping
    EXPECT_TRUE(done);
    EXPECT_EQ(r, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(child->calls, 0);
    EXPECT_FALSE(IsWindow(parent.GetSafeHwnd()));
}

TEST(Messages, StoppingTheSenderEndsItsBlockedSend) {
    Target w;
    HWND h = w.GetSafeHwnd();
    std::atomic<int> sent{0};
    std::atomic<LRESULT> last{-1};
    CWorkerThread th;
    th.Start([&](CWorkerThread& self) {
        while (self.IsRunning()) {
            ++sent;
            last = SendMessage(h, WM_USER_UPDATEDATA, 1, 0);
        }
    });
    while (sent == 0) std::this_thread::yield();
    th.Stop();
    // A plain join would deadlock if the send kept waiting for the UI thread.
    std::atomic<bool> ended{false};
    std::thread joiner([&] { th.Join(); ended = true; });
    for (int i = 0; i < 500 && !ended; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    joiner.join();
    EXPECT_TRUE(ended);
    EXPECT_EQ(last, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(w.calls, 0);   // the cancelled call never runs later
}

TEST(Messages, UiThreadJoiningASendingThreadKeepsHandlingItsSends) {
    Target w;
    HWND h = w.GetSafeHwnd();
    CWorkerThread th;
    std::atomic<int> ok{0};
    th.Start([&](CWorkerThread&) {
        for (int i = 0; i < 50; ++i)
            if (SendMessage(h, WM_USER_UPDATEDATA, 1, 0) == 2) ++ok;
    });
    EXPECT_TRUE(th.Join(10000));   // on the UI thread: pumps sent messages
    EXPECT_FALSE(th.Joinable());
    EXPECT_EQ(ok, 50);
    EXPECT_EQ(w.calls, 50);
}

TEST(Messages, SendsToADestroyedWindowGiveZeroWhileOtherWindowsStillWork) {
    // A thread sends to two windows; one is destroyed: its sends give 0 at
    // once, the other window goes on receiving.
    Target panel, page;
    HWND hPanel = panel.GetSafeHwnd(), hPage = page.GetSafeHwnd();
    std::atomic<int> zeroFromPanel{0};
    CWorkerThread th;
    th.Start([&](CWorkerThread& self) {
        while (self.IsRunning()) {
            if (SendMessage(hPanel, WM_USER_UPDATEDATA, 0, 0) == 0) ++zeroFromPanel;
            SendMessage(hPage, WM_USER_UPDATEDATA, 0, 0);
            self.StopEvent().Wait(5);
        }
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel.calls > 2 && page.calls > 2; }, 10000));
    panel.DestroyWindow();
    const int before = panel.calls, pageBefore = page.calls;
    ASSERT_TRUE(QTest::qWaitFor([&] { return zeroFromPanel > 0 && page.calls > pageBefore + 2; }, 10000));
    th.Stop();
    EXPECT_TRUE(th.Join(10000));
    EXPECT_EQ(panel.calls, before);
}

namespace {
struct Payload {
    static inline std::atomic<int> alive{0};
    int n;
    explicit Payload(int v) : n(v) { ++alive; }
    Payload(const Payload& o) : n(o.n) { ++alive; }
    Payload(Payload&& o) noexcept : n(o.n) { ++alive; }
    ~Payload() { --alive; }
};
}  // namespace

TEST(Messages, PostsAreQueuedInOrderAndOwnTheirPayload) {
    std::vector<int> seen;
    Target w;
    w.OnMessage(WM_USER_SAVEDATA, [&](WPARAM, LPARAM l) {
        seen.push_back(reinterpret_cast<const Payload*>(l)->n);
        return LRESULT(0);
    });
    HWND h = w.GetSafeHwnd();
    runOnThreadPumping([&] {
        for (int i = 0; i < 10; ++i) EXPECT_TRUE(PostMessageOwned(h, WM_USER_SAVEDATA, 0, Payload(i)));
    });
    EXPECT_TRUE(seen.empty() || seen.size() <= 10u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.size() == 10u; }, 5000));
    for (int i = 0; i < 10; ++i) EXPECT_EQ(seen[size_t(i)], i);
    EXPECT_EQ(Payload::alive, 0);

    // A post whose window dies before it is handled frees its payload unrun.
    auto* w2 = new Target;
    int runs = 0;
    w2->OnMessage(WM_USER_SAVEDATA, [&](WPARAM, LPARAM) { ++runs; return LRESULT(0); });
    EXPECT_TRUE(PostMessageOwned(w2->GetSafeHwnd(), WM_USER_SAVEDATA, 0, Payload(1)));
    EXPECT_EQ(Payload::alive, 1);
    delete w2;
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(Payload::alive, 0);
}

// A worker posts and then neither waits for nor locks anything the UI thread
// takes, while the UI thread keeps handling events: the posted call still
// sees what the worker wrote before posting. (In the ThreadSanitizer build a
// hand-off that it cannot see, such as a Qt queued call built on the worker,
// fails here.)
TEST(Messages, APostedCallSeesWhatThePosterWroteBefore) {
    RecordingUiServices ui;
    ScopedUiServices uiScope(&ui);
    Target w;
    const HWND h = w.GetSafeHwnd();
    int written = 0;   // plain: only the hand-off orders it
    int seen = 0;      // UI thread only
    w.OnMessage(WM_USER_SAVEDATA, [&](WPARAM, LPARAM l) {
        seen = written + *reinterpret_cast<const int*>(l);
        return LRESULT(0);
    });
    struct Way {
        const char* name;
        std::function<void(int)> post;
        std::function<int()> result;
    };
    const Way ways[] = {
        {"PostToUiThread", [&](int i) { PostToUiThread([&, i] { seen = written + i; }); }, [&] { return seen; }},
        {"PostMessageOwned", [&](int i) { PostMessageOwned(h, WM_USER_SAVEDATA, 0, i); }, [&] { return seen; }},
        {"message box", [&](int i) { ShowMessageBox(nullptr, QString::number(written + i), QString(), MB_OK); },
         [&] { return ui.boxes.empty() ? 0 : ui.boxes.back().text.toInt(); }},
    };
    for (const Way& way : ways) {
        for (int i = 1; i <= 100; ++i) {
            std::atomic<bool> release{false};   // relaxed: orders nothing
            std::thread t([&] {
                written = i;
                way.post(i);
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                while (!release.load(std::memory_order_relaxed) && std::chrono::steady_clock::now() < until)
                    std::this_thread::yield();
            });
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (way.result() != 2 * i && std::chrono::steady_clock::now() < until)
                QCoreApplication::processEvents();
            release.store(true, std::memory_order_relaxed);
            t.join();
            ASSERT_EQ(way.result(), 2 * i) << way.name;
        }
    }
}

TEST(Timers, FireKillAndEndWithTheWindow) {
    Target w;
    EXPECT_EQ(w.SetTimer(2, 10), 2u);
    EXPECT_EQ(w.SetTimer(3, 10), 3u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.ticks[0] >= 3 && w.ticks[1] >= 3; }, 5000));
    EXPECT_TRUE(w.KillTimer(2));
    EXPECT_FALSE(w.KillTimer(2));
    int even = w.ticks[0];
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.ticks[1] >= 6; }, 5000));
    EXPECT_EQ(w.ticks[0], even);
    w.DestroyWindow();
    int odd = w.ticks[1];
    QTest::qWait(50);
    EXPECT_EQ(w.ticks[1], odd);
    EXPECT_EQ(w.SetTimer(4, 10), 0u);
}

TEST(Threads, StopEventIsAutoResetAndCutsAWaitShort) {
    StopEvent ev;
    EXPECT_EQ(ev.Wait(0), WAIT_TIMEOUT);
    ev.Set();
    EXPECT_TRUE(ev.IsSet());
    EXPECT_EQ(ev.Wait(0), WAIT_OBJECT_0);
    EXPECT_EQ(ev.Wait(0), WAIT_TIMEOUT);   // consumed by one wait

    CWorkerThread th;
    std::atomic<DWORD> got{12345};
    const auto t0 = GetTickCount64();
    th.Start([&](CWorkerThread& self) { got = self.StopEvent().Wait(60000); });
    th.Stop();
    EXPECT_TRUE(th.Join(10000));
    EXPECT_EQ(got, WAIT_OBJECT_0);
    EXPECT_LT(GetTickCount64() - t0, 10000u);
    EXPECT_FALSE(th.IsRunning());
    EXPECT_TRUE(th.Start([](CWorkerThread&) {}));   // restartable after the join
    EXPECT_TRUE(th.Join(10000));
}

TEST(Threads, ExceptionEndsTheThreadOnly) {
    CWorkerThread th;
    th.Start([](CWorkerThread&) { throw std::runtime_error("boom"); });
    EXPECT_TRUE(th.Join(10000));
    EXPECT_TRUE(th.HasEnded());
}

TEST(Threads, TickSourceCanBeReplaced) {
    SetTickSource([] { return std::uint64_t(0x100000005ULL); });
    EXPECT_EQ(GetTickCount(), 5u);
    EXPECT_EQ(GetTickCount64(), 0x100000005ULL);
    SetTickSource({});
    EXPECT_GT(GetTickCount64(), 0u);
}

TEST(Messages, SendsRacingWithDeletionNeverReachADeadWindow) {
    // Each round: a thread sends as fast as it can while the UI thread runs
    // some of the calls and then deletes the window; the thread must see 0
    // and end (sanitizer builds catch any use of the freed window).
    for (int round = 0; round < 30; ++round) {
        auto* w = new Target;
        HWND h = w->GetSafeHwnd();
        std::atomic<bool> gotZero{false};
        std::thread t([&] {
            while (SendMessage(h, WM_USER_UPDATEDATA, 1, 0) != 0) {}
            gotZero = true;
        });
        ASSERT_TRUE(WaitPumping([&] { return w->calls >= 1 + round % 5; }, 10000));
        delete w;
        ASSERT_TRUE(WaitPumping([&] { return gotZero.load(); }, 10000));
        t.join();
    }
}

TEST(Messages, ThreadsSendingWithoutPauseDoNotStarveTheEventLoop) {
    Target w;
    HWND h = w.GetSafeHwnd();
    CWorkerThread th[3];
    for (auto& t : th)
        t.Start([h](CWorkerThread& self) {
            while (self.IsRunning()) SendMessage(h, WM_USER_UPDATEDATA, 1, 0);
        });
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.calls > 10; }, 10000));
    bool ran = false;
    ASSERT_TRUE(PostToUiThread([&] { ran = true; }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return ran; }, 10000));
    for (auto& t : th) t.Stop();
    for (auto& t : th) EXPECT_TRUE(t.Join(10000));
}

TEST(Threads, JoinFromAHandlerOfTheThreadsOwnSendRefusesInsteadOfHanging) {
    Target w;
    CWorkerThread th;
    BOOL joined = TRUE;
    w.OnMessage(WM_USER_CHANNELNUM, [&](WPARAM, LPARAM) {
        th.Stop();
        joined = th.Join();   // would wait for a thread that waits for us
        return LRESULT(1);
    });
    HWND h = w.GetSafeHwnd();
    std::atomic<LRESULT> r{-1};
    th.Start([&](CWorkerThread&) { r = SendMessage(h, WM_USER_CHANNELNUM, 0, 8); });
    EXPECT_TRUE(th.Join(10000));
    EXPECT_FALSE(joined);
    EXPECT_EQ(r, 1);
}

// Failure counting and automatic reconnection: the counting window, who
// counts, the attempt count, a module that the simulator drops and brings
// back, the hand-out of the new handle, the single release of the old one,
// the menu reconnection and the destruction of a panel while it reconnects.
#include <server.h>
#include <thread.h>
#include <usermsg.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "device_test_util.h"

namespace {

using devtest::kReconnectDone;
using devtest::kReconnectFailed;
using devtest::MakeInfo;
using devtest::TestPanel;
using Clock = std::chrono::steady_clock;

// Runs its function when the scope ends, however it ends: a failed ASSERT
// returns from the test body, and what the test set up (a page in the page
// list, a thread, an installed call table) must still be undone before the
// objects it refers to go.
template <class F>
class OnExit {
public:
    explicit OnExit(F f) : m_f(std::move(f)) {}
    ~OnExit() { m_f(); }
    OnExit(const OnExit&) = delete;
    OnExit& operator=(const OnExit&) = delete;

private:
    F m_f;
};

// Joins a thread that may still run when a test body returns early.
void JoinIfRunning(std::thread& t) {
    if (t.joinable())
        t.join();
}

// The library's connect and release, counted.
struct LifecycleLog {
    std::mutex mx;
    std::vector<hDevice> released;
    std::vector<int> inflightAtRelease;
    std::vector<std::string> order;   // "create" / "release"
    std::vector<Clock::time_point> createdAt;
    std::atomic<int> creates{0};
};
LifecycleLog* g_lc = nullptr;

hDevice CountingCreate(const char* ip, int port, int s, int r) {
    ++g_lc->creates;
    {
        std::lock_guard lk(g_lc->mx);
        g_lc->order.push_back("create");
        g_lc->createdAt.push_back(Clock::now());
    }
    const hDevice h = KVLP7000S_CreateDevice(ip, port, s, r);
    return h;
}
int CountingRelease(hDevice h) {
    {
        std::lock_guard lk(g_lc->mx);
        g_lc->released.push_back(h);
        g_lc->inflightAtRelease.push_back(zavix::DeviceHandles::Instance().InFlight(h));
        g_lc->order.push_back("release");
    }
    return KVLP7000S_ReleaseDevice(h);
}
hDevice RefusingCreate(const char*, int, int, int) {
    ++g_lc->creates;
    return KVL_NO_DEVICE;
}

class Reconnect : public devtest::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        g_lc = &lc;
        zavix::DeviceHandles::Instance().SetLifecycle({&CountingCreate, &CountingRelease});
    }
    void TearDown() override {
        DeviceTest::TearDown();
        g_lc = nullptr;
    }
    int Releases(hDevice h) {
        std::lock_guard lk(lc.mx);
        return static_cast<int>(std::count(lc.released.begin(), lc.released.end(), h));
    }
    // n failed calls on a panel whose handle is -1 (the library refuses at once).
    static void Fail(CKVLP7000S_BaseClass& p, int n) {
        unsigned char v[8]{};
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(p.DIGetValue(v, 0, 7), 0);
    }
    LifecycleLog lc;
};

// The counting window, with the tick count in the test's hand.
TEST_F(Reconnect, SixthFailureWithinAMinuteTriggers) {
    zavix::DeviceHandles::Instance().SetLifecycle({&RefusingCreate, &CountingRelease});
    host.reconnectCount = 1;
    CKVLP7000S_BaseClass::SetReconnectSecondMs(1);   // the wait after the attempt: 5 ms
    std::atomic<uint64_t> now{1000};
    platform::SetTickSource([&] { return now.load(); });
    struct Case {
        const char* what;
        uint64_t start;
        std::vector<int> steps;   // ms before each failure after the first
        bool successBetween;
        bool triggers;
    } cases[] = {
        {"five failures", 1000, {1, 1, 1, 1}, false, false},
        {"six failures", 1000, {1, 1, 1, 1, 1}, false, true},
        {"sixth just inside the window", 1000, {0, 0, 0, 0, 59999}, false, true},
        {"sixth a minute after the first", 1000, {0, 0, 0, 0, 60000}, false, false},
        {"a failure a minute later opens a new window", 1000, {60000, 1, 1, 1, 1}, false, false},
        {"successes neither reset nor extend", 1000, {1, 1, 1, 1, 1}, true, true},
        {"tick count wrapping", 0xFFFFFF00ull, {50, 50, 50, 50, 50}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        lc.creates = 0;
        TestPanel panel(MakeInfo("127.0.0.40", "KVL-P7142S"), TRUE);
        now = c.start;
        Fail(panel, 1);
        for (int step : c.steps) {
            now += static_cast<uint64_t>(step);
            if (c.successBetween)
                panel.NoteCommResult(1);
            Fail(panel, 1);
        }
        if (c.triggers) {
            EXPECT_TRUE(panel.WaitReconnectThreadEnd(10000));
            EXPECT_EQ(lc.creates.load(), 1);
            EXPECT_EQ(panel.m_dwFailWindowStart, 0u);
            EXPECT_FALSE(panel.m_bReconnecting.load());
        } else {
            EXPECT_FALSE(panel.IsReconnectThreadRunning());
            EXPECT_EQ(lc.creates.load(), 0);
        }
    }
}

// A failure counts on the calling panel when it is marked, else on its marked
// owner, else nowhere; a count of 0 starts nothing and closes the window.
TEST_F(Reconnect, WhoCountsAndACountOfZero) {
    zavix::DeviceHandles::Instance().SetLifecycle({&RefusingCreate, &CountingRelease});
    const _DEVICE_INFO info = MakeInfo("127.0.0.41", "KVL-P7157S");
    TestPanel dataPanel(info, TRUE);
    TestPanel alarmDisplay(info, FALSE, &dataPanel, "报警显示");
    TestPanel page(info, FALSE);
    TestPanel unmarkedOwner(info, FALSE);
    TestPanel ownedByUnmarked(info, FALSE, &unmarkedOwner);

    Fail(page, 3);
    Fail(ownedByUnmarked, 3);
    EXPECT_EQ(dataPanel.m_dwFailWindowStart, 0u);
    EXPECT_EQ(unmarkedOwner.m_dwFailWindowStart, 0u);
    EXPECT_EQ(CountRows("获取DI值失败"), 6);   // logged all the same

    host.reconnectCount = 0;
    Fail(alarmDisplay, 3);
    EXPECT_NE(dataPanel.m_dwFailWindowStart, 0u);
    EXPECT_EQ(dataPanel.m_nFailCount, 2);
    EXPECT_EQ(alarmDisplay.m_dwFailWindowStart, 0u);
    Fail(dataPanel, 3);   // the sixth: window closes, nothing starts
    EXPECT_EQ(dataPanel.m_dwFailWindowStart, 0u);
    EXPECT_FALSE(dataPanel.IsReconnectThreadRunning());
    EXPECT_FALSE(dataPanel.m_bReconnecting.load());
    Fail(dataPanel, 1);   // counting starts again
    EXPECT_NE(dataPanel.m_dwFailWindowStart, 0u);
    EXPECT_EQ(dataPanel.m_nFailCount, 0);
    EXPECT_EQ(lc.creates.load(), 0);
}

// A module with its entry, panels and pages, on a simulated module.  No test
// here waits for a time-out (a module that is off refuses at once): the
// connections, the first and the attempts', get room on a loaded machine.
class ReconnectModule : public Reconnect {
protected:
    static constexpr int kRoomMs = devtest::kRoomMs;

    void SetUp() override {
        Reconnect::SetUp();
        host.sendTimeoutMs = kRoomMs;
        host.recvTimeoutMs = kRoomMs;
        ASSERT_TRUE(mod.start()) << mod.error();
        host.port = mod.port();
        h0 = devtest::ConnectHandle(kIP, mod.port(), kRoomMs, kRoomMs);
        ASSERT_NE(h0, KVL_NO_DEVICE);
        {
            // Only the attempt that connected counts (one whose first
            // exchange timed out on a loaded machine was made again).
            std::lock_guard lk(lc.mx);
            lc.order = {"create"};
            lc.createdAt.erase(lc.createdAt.begin(), lc.createdAt.end() - 1);
        }
        lc.creates = 1;
        const _DEVICE_INFO info = MakeInfo(kIP, "KVL-P7142S", h0);
        infoPanel = new TestPanel(info, FALSE, nullptr, "设备信息");
        dataPanel = new TestPanel(info, TRUE);
        entry = AddEntry(info, infoPanel, dataPanel);
        page = std::make_unique<TestPanel>(MakeInfo(kIP, "KVL-P7142S"), FALSE, nullptr, "DI");
        zavix::AddPanelPage(page.get(), dataPanel);
        otherPage = std::make_unique<TestPanel>(MakeInfo("127.0.0.99", "KVL-P7142S", reinterpret_cast<hDevice>(0x990)),
                                                FALSE);
        zavix::AddPanelPage(otherPage.get());
        CKVLP7000S_BaseClass::SetReconnectSecondMs(20);   // the 5 s interval lasts 100 ms
    }
    void TearDown() override {
        if (entry) {
            zavix::RemovePanelPage(page.get());
            zavix::RemovePanelPage(otherPage.get());
            zavix::DestroyEntryPanels(entry);
            zavix::ReleaseDeviceEntry(entry);
        }
        page.reset();
        otherPage.reset();
        mod.stop();
        Reconnect::TearDown();
    }
    // Every copy of the module holds h.
    void ExpectEveryCopyHolds(hDevice h) {
        EXPECT_EQ(LoadDeviceHandle(entry->info), h);
        EXPECT_EQ(infoPanel->DeviceHandle(), h);
        EXPECT_EQ(dataPanel->DeviceHandle(), h);
        EXPECT_EQ(page->DeviceHandle(), h);
        EXPECT_EQ(otherPage->DeviceHandle(), reinterpret_cast<hDevice>(0x990));
    }
    // Drops the module; the data panel's calls fail until the sixth starts a
    // reconnection.
    void DropAndTrigger() {
        mod.stop();
        unsigned char v[8]{};
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(dataPanel->DIGetValue(v, 0, 7), 0);
        EXPECT_TRUE(dataPanel->m_bReconnecting.load() || dataPanel->IsReconnectThreadRunning());
    }

    static constexpr const char* kIP = "127.0.0.42";
    sim::Module mod{"KVL-P7142S", kIP};
    hDevice h0 = KVL_NO_DEVICE;
    _DIALOG_ITEM* entry = nullptr;
    TestPanel* infoPanel = nullptr;
    TestPanel* dataPanel = nullptr;
    std::unique_ptr<TestPanel> page, otherPage;
};

// Unlimited attempts: the module comes back, one success row, every copy
// holds the new handle (handed out before the flags clear), the old one is
// released once, and the panel's calls work again.
TEST_F(ReconnectModule, ModuleComesBackWithUnlimitedAttempts) {
    host.reconnectCount = -1;
    // Watches the flag from another thread: when it clears, the new handle
    // must be in the panel and its pages already.
    std::atomic<bool> watching{true};
    std::atomic<hDevice> seenPanel{nullptr}, seenPage{nullptr};
    std::thread watcher([&] {
        bool was = false;
        while (watching) {
            const bool now = dataPanel->m_bReconnecting.load();
            if (was && !now) {
                seenPanel = dataPanel->DeviceHandle();
                seenPage = page->DeviceHandle();
                return;
            }
            was = now;
            std::this_thread::yield();
        }
    });
    const OnExit stopWatching([&] {
        watching = false;
        JoinIfRunning(watcher);
    });
    DropAndTrigger();
    ASSERT_TRUE(WaitRows(kReconnectFailed, 2));
    ASSERT_TRUE(mod.start()) << mod.error();
    ASSERT_TRUE(WaitRows(kReconnectDone, 1));
    ASSERT_TRUE(dataPanel->WaitReconnectThreadEnd(10000));
    watching = false;
    JoinIfRunning(watcher);

    const hDevice h1 = dataPanel->DeviceHandle();
    EXPECT_NE(h1, h0);
    EXPECT_NE(h1, KVL_NO_DEVICE);
    ExpectEveryCopyHolds(h1);
    EXPECT_EQ(seenPanel.load(), h1);
    EXPECT_EQ(seenPage.load(), h1);
    EXPECT_EQ(CountRows(kReconnectDone), 1);
    EXPECT_EQ(Releases(h0), 1);
    EXPECT_EQ(Releases(h1), 0);
    EXPECT_TRUE(zavix::DeviceHandles::Instance().IsReleased(h0));
    EXPECT_EQ(lc.inflightAtRelease.back(), 0);
    unsigned char v[8]{};
    EXPECT_EQ(dataPanel->DIGetValue(v, 0, 7), 1);
    EXPECT_EQ(page->DIGetValue(v, 0, 7), 1);
}

// A count of N makes at most N attempts; the module keeps its old handle.
TEST_F(ReconnectModule, AttemptCountIsHonoured) {
    for (int n : {1, 3}) {
        SCOPED_TRACE(n);
        host.reconnectCount = n;
        lc.creates = 0;
        host.ClearRows();
        DropAndTrigger();
        ASSERT_TRUE(dataPanel->WaitReconnectThreadEnd(10000));
        EXPECT_EQ(lc.creates.load(), n);
        EXPECT_EQ(CountRows(kReconnectFailed), n);
        {
            // The attempts follow each other by the interval (5 s, here 100 ms).
            std::lock_guard lk(lc.mx);
            const auto& at = lc.createdAt;
            for (std::size_t i = at.size() - static_cast<std::size_t>(n) + 1; i < at.size(); ++i)
                EXPECT_GE(at[i] - at[i - 1], std::chrono::milliseconds(100));
        }
        EXPECT_EQ(CountRows(kReconnectDone), 0);
        EXPECT_FALSE(dataPanel->m_bReconnecting.load());
        EXPECT_FALSE(dataPanel->m_bAutoReconnect.load());
        ExpectEveryCopyHolds(h0);
        EXPECT_EQ(Releases(h0), 0);
        ASSERT_TRUE(mod.start());
    }
    // The count set to 0 during a run ends it before the next attempt.
    host.reconnectCount = -1;
    CKVLP7000S_BaseClass::SetReconnectSecondMs(200);
    lc.creates = 0;
    DropAndTrigger();
    ASSERT_TRUE(apptest::WaitFor([&] { return lc.creates.load() >= 1; }));
    host.reconnectCount = 0;
    ASSERT_TRUE(dataPanel->WaitReconnectThreadEnd(10000));
    EXPECT_LE(lc.creates.load(), 2);
}

// A trigger while the thread still waits out its interval after a success
// starts the same thread over at once: one thread per panel.
TEST_F(ReconnectModule, ATriggerDuringTheFinalWaitRestartsTheSameThread) {
    // 20 s: the test must not wait it out, and a restart "at once" stays far
    // below it however long a held machine takes for the attempt.
    CKVLP7000S_BaseClass::SetReconnectSecondMs(4000);
    host.reconnectCount = -1;
    dataPanel->Reconnect();   // nothing running: a plain attempt
    const hDevice h1 = dataPanel->DeviceHandle();
    ASSERT_NE(h1, h0);
    lc.creates = 0;
    // Six failures with the module up: the first attempt succeeds at once and
    // the thread then waits its interval.
    const zavix::DeviceApi failing = [] {
        zavix::DeviceApi api;
        api.DIGetValue = [](hDevice, unsigned char*, int, int) { return 0; };
        return api;
    }();
    zavix::DeviceApi::Install(&failing);
    const OnExit uninstall([] { zavix::DeviceApi::Reset(); });
    unsigned char v[8]{};
    for (int i = 0; i < 6; ++i)
        dataPanel->DIGetValue(v, 0, 7);
    ASSERT_TRUE(apptest::WaitFor([&] { return !dataPanel->m_bReconnecting.load(); }));
    ASSERT_TRUE(dataPanel->IsReconnectThreadRunning());
    const platform::CWorkerThread* thread = dataPanel->m_pReconnectThread.get();
    EXPECT_EQ(lc.creates.load(), 1);
    const auto t0 = Clock::now();
    for (int i = 0; i < 6; ++i)
        dataPanel->DIGetValue(v, 0, 7);
    ASSERT_TRUE(apptest::WaitFor([&] { return lc.creates.load() == 2 && !dataPanel->m_bReconnecting.load(); }));
    EXPECT_LT(Clock::now() - t0, std::chrono::seconds(10));
    EXPECT_EQ(dataPanel->m_pReconnectThread.get(), thread);
    EXPECT_EQ(CountRows(kReconnectDone), 3);
    zavix::DeviceApi::Reset();
    // Every handle but the last was released once.
    const hDevice last = dataPanel->DeviceHandle();
    ExpectEveryCopyHolds(last);
    // The attempt releases the handle before it after the state is cleared.
    EXPECT_TRUE(apptest::WaitFor([&] {
        std::lock_guard lk(lc.mx);
        return lc.released.size() >= 3;
    }));
    std::lock_guard lk(lc.mx);
    EXPECT_EQ(lc.released.size(), 3u);
    EXPECT_EQ(std::count(lc.released.begin(), lc.released.end(), last), 0);
}

// The old handle is released only after a call on it in another thread has
// ended; a copy that still holds it afterwards never passes it to the library.
std::atomic<bool> g_gateOpen{false};
std::atomic<bool> g_inCall{false};
std::atomic<hDevice> g_lastHandle{nullptr};

TEST_F(ReconnectModule, OldHandleOutlivesTheCallsOnIt) {
    zavix::DeviceApi blocking;
    blocking.DIGetValue = [](hDevice h, unsigned char*, int, int) {
        g_lastHandle = h;
        g_inCall = true;
        const auto until = Clock::now() + std::chrono::seconds(10);
        while (!g_gateOpen && Clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        g_inCall = false;
        return 1;
    };
    g_gateOpen = false;
    zavix::DeviceApi::Install(&blocking);
    TestPanel stray(MakeInfo(kIP, "KVL-P7142S", h0), FALSE);   // in no list

    std::atomic<bool> attemptDone{false};
    std::thread poll, attempt;
    const OnExit cleanup([&] {
        g_gateOpen = true;
        JoinIfRunning(poll);
        JoinIfRunning(attempt);
        zavix::DeviceApi::Reset();
    });
    poll = std::thread([&] {
        unsigned char v[8]{};
        page->DIGetValue(v, 0, 7);
    });
    ASSERT_TRUE(apptest::WaitFor([&] { return g_inCall.load(); }));
    EXPECT_EQ(zavix::DeviceHandles::Instance().InFlight(h0), 1);
    attempt = std::thread([&] {
        dataPanel->Reconnect();
        attemptDone = true;
    });
    ASSERT_TRUE(apptest::WaitFor([&] { return page->DeviceHandle() != h0; }));
    const hDevice h1 = page->DeviceHandle();
    // Handed out, but the call on h0 still runs: no release yet.
    EXPECT_FALSE(attemptDone.load());
    EXPECT_EQ(Releases(h0), 0);
    g_gateOpen = true;
    poll.join();
    attempt.join();
    EXPECT_EQ(Releases(h0), 1);
    EXPECT_EQ(lc.inflightAtRelease.back(), 0);
    ExpectEveryCopyHolds(h1);

    unsigned char v[8]{};
    stray.DIGetValue(v, 0, 7);
    EXPECT_EQ(g_lastHandle.load(), KVL_NO_DEVICE);
    zavix::DeviceApi::Reset();
}

// Menu reconnection: the old handle goes first, one connection, the new
// handle everywhere; a module that is off leaves -1 everywhere.  Releasing an
// entry twice releases once.
TEST_F(ReconnectModule, MenuReconnectionAndEntryRelease) {
    const hDevice h1 = zavix::ReconnectDeviceEntry(entry);
    ASSERT_NE(h1, KVL_NO_DEVICE);
    ExpectEveryCopyHolds(h1);
    EXPECT_EQ(Releases(h0), 1);
    {
        std::lock_guard lk(lc.mx);
        ASSERT_EQ(lc.order.size(), 3u);   // create of h0, release of h0, create of h1
        EXPECT_EQ(lc.order[1], "release");
        EXPECT_EQ(lc.order[2], "create");
    }
    EXPECT_TRUE(Rows().isEmpty());

    mod.stop();
    EXPECT_EQ(zavix::ReconnectDeviceEntry(entry), KVL_NO_DEVICE);
    ExpectEveryCopyHolds(KVL_NO_DEVICE);
    EXPECT_EQ(Releases(h1), 1);

    ASSERT_TRUE(mod.start());
    const hDevice h2 = zavix::ReconnectDeviceEntry(entry);
    ASSERT_NE(h2, KVL_NO_DEVICE);
    zavix::ReleaseDeviceEntry(entry);
    zavix::ReleaseDeviceEntry(entry);
    EXPECT_EQ(Releases(h2), 1);
    EXPECT_EQ(LoadDeviceHandle(entry->info), KVL_NO_DEVICE);
}

// The connect dialog's attempt on the main panel of an entry that has no
// handle: one attempt, the handle reaches the entry, its panels and pages;
// nothing to release.
TEST_F(ReconnectModule, AttemptOnAnEntryWithoutHandle) {
    const hDevice old = zavix::DeviceHandles::Instance().TakeAway(entry);
    ASSERT_EQ(old, h0);
    ExpectEveryCopyHolds(KVL_NO_DEVICE);
    const int releases = zavix::DeviceHandles::Instance().ReleaseCount();
    infoPanel->Reconnect();
    const hDevice h1 = LoadDeviceHandle(entry->info);
    ASSERT_NE(h1, KVL_NO_DEVICE);
    ExpectEveryCopyHolds(h1);
    EXPECT_EQ(zavix::DeviceHandles::Instance().ReleaseCount(), releases);
    EXPECT_EQ(CountRows(kReconnectDone), 1);
    EXPECT_FALSE(infoPanel->IsReconnectThreadRunning());
    zavix::DeviceHandles::Instance().Retire(h0);   // taken away above, released here
}

// A module whose marked panel is a page (as on the KVL-P7176S): after a
// restart marked only the entry and its panels with -1, the page's attempt
// still hands the new handle to everyone and releases the page's old one.
TEST_F(ReconnectModule, MarkedPageAfterTheEntryWasMarkedWithoutDevice) {
    auto markedPage = std::make_unique<TestPanel>(MakeInfo(kIP, "KVL-P7176S"), TRUE, nullptr, "AI/DO");
    zavix::AddPanelPage(markedPage.get(), dataPanel);
    // Out of the page list before it goes, also when an assertion below ends
    // the test (the fixture's tear-down walks the list).
    const OnExit unlist([&] { zavix::RemovePanelPage(markedPage.get()); });
    ASSERT_EQ(markedPage->DeviceHandle(), h0);
    zavix::StoreEntryHandle(entry, KVL_NO_DEVICE);
    markedPage->Reconnect();
    const hDevice h1 = markedPage->DeviceHandle();
    ASSERT_NE(h1, KVL_NO_DEVICE);
    ASSERT_NE(h1, h0);
    ExpectEveryCopyHolds(h1);
    EXPECT_EQ(Releases(h0), 1);
}

// A connect that blocks until the test lets it fail.
std::atomic<bool> g_createEntered{false};
std::atomic<bool> g_createGate{false};
hDevice GatedRefusingCreate(const char*, int, int, int) {
    g_createEntered = true;
    const auto until = Clock::now() + std::chrono::seconds(10);
    while (!g_createGate && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return KVL_NO_DEVICE;
}

// A connect that waits for the gate, then connects.
hDevice GatedCreate(const char* ip, int port, int s, int r) {
    g_createEntered = true;
    const auto until = Clock::now() + std::chrono::seconds(10);
    while (!g_createGate && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return CountingCreate(ip, port, s, r);
}

// The module leaves the device list (deleted from the tree, document closed)
// just before an attempt: the attempt's new handle reaches no entry, and the
// panel, destroyed next, releases that connection instead of leaving it open.
TEST_F(ReconnectModule, ModuleDeletedAroundAnAttemptLeavesNoConnection) {
    g_createEntered = false;
    g_createGate = false;
    zavix::DeviceHandles::Instance().SetLifecycle({&GatedCreate, &CountingRelease});
    host.reconnectCount = -1;
    const zavix::DeviceApi failing = [] {
        zavix::DeviceApi api;
        api.DIGetValue = [](hDevice, unsigned char*, int, int) { return 0; };
        return api;
    }();
    zavix::DeviceApi::Install(&failing);
    std::thread opener;
    const OnExit cleanup([&] {
        g_createGate = true;
        JoinIfRunning(opener);
        zavix::DeviceApi::Reset();
    });

    // As the tree deletes a module: out of the list, panels, handle.
    RemoveEntry(entry);
    zavix::RemovePanelPage(page.get());
    unsigned char v[8]{};
    for (int i = 0; i < 6; ++i)
        dataPanel->DIGetValue(v, 0, 7);
    ASSERT_TRUE(apptest::WaitFor([&] { return g_createEntered.load(); }));
    opener = std::thread([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        g_createGate = true;
    });
    zavix::DestroyEntryPanels(entry);   // waits for the attempt
    opener.join();
    zavix::ReleaseDeviceEntry(entry);
    delete entry;
    entry = nullptr;
    zavix::RemovePanelPage(otherPage.get());
    zavix::DeviceApi::Reset();

    EXPECT_EQ(CountRows(kReconnectDone), 1);
    std::lock_guard lk(lc.mx);
    ASSERT_EQ(lc.creates.load(), 2);   // h0 and the attempt's
    EXPECT_EQ(lc.released.size(), 2u);
    EXPECT_EQ(std::count(lc.released.begin(), lc.released.end(), h0), 1);
    EXPECT_TRUE(mod.waitForOpenConnections(0, 3000));
}

// Failures of an owned page during a run that still tries neither start a
// second thread nor extend the run beyond its attempt count.
TEST_F(Reconnect, TriggersDuringARunDoNotExtendIt) {
    g_createEntered = false;
    g_createGate = false;
    zavix::DeviceHandles::Instance().SetLifecycle({&GatedRefusingCreate, &CountingRelease});
    CKVLP7000S_BaseClass::SetReconnectSecondMs(1);
    host.reconnectCount = 3;
    const _DEVICE_INFO info = MakeInfo("127.0.0.44", "KVL-P7157S");
    TestPanel dataPanel(info, TRUE);
    TestPanel alarmDisplay(info, FALSE, &dataPanel, "报警显示");
    const OnExit openGate([] { g_createGate = true; });   // the panels never wait for a closed gate
    Fail(dataPanel, 6);
    ASSERT_TRUE(apptest::WaitFor([&] { return g_createEntered.load(); }));   // first attempt under way
    const platform::CWorkerThread* thread = dataPanel.m_pReconnectThread.get();
    Fail(alarmDisplay, 12);   // two more triggers
    EXPECT_EQ(dataPanel.m_pReconnectThread.get(), thread);
    g_createGate = true;
    ASSERT_TRUE(dataPanel.WaitReconnectThreadEnd(10000));
    EXPECT_EQ(CountRows(kReconnectFailed), 3);
}

// Destroying a panel while it reconnects: between attempts the wait is cut
// short; during an attempt the destruction waits for it, and the attempt's
// log row still arrives.  Nothing deadlocks.
TEST_F(Reconnect, DestroyingAPanelThatReconnects) {
    zavix::DeviceHandles::Instance().SetLifecycle({&RefusingCreate, &CountingRelease});
    // A 20 s wait: cut short, the destruction stays far below it however
    // long a held machine takes to end the thread.
    CKVLP7000S_BaseClass::SetReconnectSecondMs(4000);
    host.reconnectCount = -1;
    {
        auto panel = std::make_unique<TestPanel>(MakeInfo("127.0.0.43", "KVL-P7142S"), TRUE);
        Fail(*panel, 6);
        ASSERT_TRUE(apptest::WaitFor([&] { return lc.creates.load() >= 1; }));
        const auto t0 = Clock::now();
        panel.reset();
        EXPECT_LT(Clock::now() - t0, std::chrono::seconds(10));
    }
    {
        g_createEntered = false;
        g_createGate = false;
        zavix::DeviceHandles::Instance().SetLifecycle({&GatedRefusingCreate, &CountingRelease});
        host.ClearRows();
        auto panel = std::make_unique<TestPanel>(MakeInfo("127.0.0.43", "KVL-P7142S"), TRUE);
        std::thread opener;
        const OnExit cleanup([&] {
            g_createGate = true;   // the panel never waits for a closed gate
            JoinIfRunning(opener);
        });
        Fail(*panel, 6);
        ASSERT_TRUE(apptest::WaitFor([&] { return g_createEntered.load(); }));
        opener = std::thread([] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            g_createGate = true;
        });
        panel.reset();   // waits for the attempt
        opener.join();
        EXPECT_TRUE(g_createGate.load());
        EXPECT_TRUE(WaitRows(kReconnectFailed, 1));
    }
}

}  // namespace

TEST_F(Reconnect, TheDeviceListLockIsAwaitedWhileSentCallsAreHandled) {
    // A worker holds the device-list lock (as an attempt does) and sends to a
    // window; the user-interface thread, asking for the list meanwhile, must
    // run that call while it waits, or the two would wait for each other.
    CWnd target;
    std::atomic<bool> handled{false};
    target.OnMessage(WM_USER_UPDATEDATA, [&](WPARAM, LPARAM) {
        handled = true;
        return LRESULT(1);
    });
    std::atomic<bool> locked{false}, finished{false};
    platform::CWorkerThread worker;
    worker.Start([&] {
        std::lock_guard<std::recursive_mutex> lk(host.DeviceListMutex());
        locked = true;
        target.SendMessage(WM_USER_UPDATEDATA);
    });
    // Should it hang, the send is cut short after a while so the test ends.
    std::thread guard([&] {
        const auto end = Clock::now() + std::chrono::seconds(10);
        while (!finished && Clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        worker.Stop();
    });
    while (!locked)
        std::this_thread::yield();
    const size_t listed = [&] {
        zavix::DeviceStateLock lock;
        return host.devices.size();
    }();
    EXPECT_EQ(listed, 0u);
    finished = true;
    EXPECT_TRUE(handled);
    guard.join();
    worker.Join();
}

// Software watchdog page and its heartbeat thread against the simulated module.
#include "WatchdogPage.h"

#include <QLineEdit>

#include <chrono>
#include <thread>

#include "pages_test_util.h"

namespace {

using pagetest::PageTest;
using pagetest::Req;
using Clock = std::chrono::steady_clock;

// `MakePage` creates and shows the page, so the start-up reads and the polling thread begin at
// once.
class WatchdogPage : public PageTest {
protected:
    std::unique_ptr<CWatchDogDlg> MakePage() {
        auto page = std::make_unique<CWatchDogDlg>(Info(), nullptr);
        EXPECT_TRUE(page->Create(CWatchDogDlg::IDD, nullptr));
        page->ShowWindow(SW_SHOW);
        return page;
    }
    // The start/stop button caption tells whether the page considers the watchdog running.
    static QString Caption(CWatchDogDlg& p) { return p.GetDlgItemText(CWatchDogDlg::IDC_BUTTON_START_STOP); }
    // Counts the heartbeats the simulator accepted.
    int Heartbeats() { return sim::settings::acceptedHeartbeats(dev()); }
};

// The time-out must be 1..65535 before the watchdog starts. Starting it writes the time-out, sets
// the enable bit, locks the edit and starts status polling.
TEST_F(WatchdogPage, StartAndStopWithTheTimeoutChecked) {
    ASSERT_EQ(KVLP7000S_SetWatchdogTimeoutVal(h, 9), 1);
    auto page = MakePage();
    EXPECT_EQ(page->GetDlgItemText(CWatchDogDlg::IDC_EDIT_TIMEOUT), "9");
    // The interval edit starts at "1".
    EXPECT_EQ(page->GetDlgItemText(CWatchDogDlg::IDC_EDIT_INTERVAL), "1");
    EXPECT_EQ(Caption(*page), "启动看门狗");
    EXPECT_TRUE(page->GetDlgItem(CWatchDogDlg::IDC_EDIT_TIMEOUT)->isEnabled());

    const QString bad = "超时时间应为1～65535秒,请重新设置!";
    for (const char* text : {"abc", "0", "-5", "65536", ""}) {
        SCOPED_TRACE(text);
        ui.boxes.clear();
        module->clearFrames();
        page->SetDlgItemText(CWatchDogDlg::IDC_EDIT_TIMEOUT, text);
        Click(*page, CWatchDogDlg::IDC_BUTTON_START_STOP);
        EXPECT_EQ(Boxes(), QStringList{bad});
        // A refused time-out writes nothing and leaves the watchdog stopped.
        EXPECT_FALSE(Sent(16)) << "nothing is written";
        EXPECT_EQ(Caption(*page), "启动看门狗");
    }
    EXPECT_EQ(dev().holding(512) & 1, 0);

    ui.boxes.clear();
    // "7" goes to register 513, and bit 0 of 512 is set.
    page->SetDlgItemText(CWatchDogDlg::IDC_EDIT_TIMEOUT, "7");
    Click(*page, CWatchDogDlg::IDC_BUTTON_START_STOP);
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_EQ(dev().holding(513), 7);
    EXPECT_EQ(dev().holding(512) & 1, 1);
    EXPECT_EQ(Caption(*page), "停止看门狗");
    EXPECT_FALSE(page->GetDlgItem(CWatchDogDlg::IDC_EDIT_TIMEOUT)->isEnabled());
    // The thread polls the status and shows the host-off-line flag.
    EXPECT_TRUE(apptest::WaitFor([&] { return page->GetDlgItemText(CWatchDogDlg::IDC_EDIT_STATUS) == "0"; }, 5000));

    // Stopping clears the bit and unlocks the edit; nothing is logged.
    Click(*page, CWatchDogDlg::IDC_BUTTON_START_STOP);
    EXPECT_EQ(dev().holding(512) & 1, 0);
    EXPECT_EQ(Caption(*page), "启动看门狗");
    EXPECT_TRUE(page->GetDlgItem(CWatchDogDlg::IDC_EDIT_TIMEOUT)->isEnabled());
    EXPECT_TRUE(LogTexts().isEmpty());
}

// Read and start/stop failures go to the log with the module's IP and type. Only a reset failure
// shows a message box.
TEST_F(WatchdogPage, FailuresAreLoggedAndResetFailureIsABox) {
    // Both start-up reads failing.
    module->inject(sim::Fault::exception(4, 2));
    auto page = MakePage();
    EXPECT_EQ(page->GetDlgItemText(CWatchDogDlg::IDC_EDIT_TIMEOUT), "5");
    EXPECT_EQ(Caption(*page), "启动看门狗");
    EXPECT_EQ(LogTexts(), (QStringList{"获取看门狗使能状态失败!", "获取看门狗超时时间失败!"}));
    EXPECT_EQ(doc.Log()->At(0).ip, "127.0.0.1");
    EXPECT_EQ(doc.Log()->At(0).moduleType, "KVL-P7141S");

    // Failing the first write stops the start: the caption is unchanged and no box appears.
    module->inject(sim::Fault::exception());
    Click(*page, CWatchDogDlg::IDC_BUTTON_START_STOP);
    EXPECT_EQ(LogTexts().first(), "设置看门狗超时时间失败!");
    EXPECT_EQ(Caption(*page), "启动看门狗");
    EXPECT_TRUE(ui.boxes.empty());

    Click(*page, CWatchDogDlg::IDC_BUTTON_START_STOP);
    ASSERT_EQ(Caption(*page), "停止看门狗");
    // Every request refused (the thread's status reads as well) until cleared.
    module->inject(sim::Fault::exception(4, -1));
    Click(*page, CWatchDogDlg::IDC_BUTTON_START_STOP);
    EXPECT_EQ(LogTexts().first(), "关闭看门狗失败!");
    EXPECT_EQ(Caption(*page), "停止看门狗");
    // The stop failed and the caption still says stop, but polling was already switched off before
    // the call.
    EXPECT_FALSE(page->m_bPollStatus.load()) << "polling is off already";

    Click(*page, CWatchDogDlg::IDC_BUTTON_RESET);
    EXPECT_EQ(Boxes(), QStringList{"停止错误"});
    module->clearFaults();
    ui.boxes.clear();
    Click(*page, CWatchDogDlg::IDC_BUTTON_RESET);
    EXPECT_TRUE(ui.boxes.empty());
    // With faults cleared, the reset succeeds and the status edit shows "0".
    EXPECT_EQ(page->GetDlgItemText(CWatchDogDlg::IDC_EDIT_STATUS), "0");
}

// A watchdog already enabled in the module shows as running, with the edit locked and polling
// started.
TEST_F(WatchdogPage, RunningWatchdogIsShownAndPolledFromTheStart) {
    ASSERT_EQ(KVLP7000S_SetWatchdogTimeoutVal(h, 30), 1);
    ASSERT_EQ(KVLP7000S_EnableWatchdog(h), 1);
    auto page = MakePage();
    EXPECT_EQ(Caption(*page), "停止看门狗");
    EXPECT_FALSE(page->GetDlgItem(CWatchDogDlg::IDC_EDIT_TIMEOUT)->isEnabled());
    EXPECT_TRUE(apptest::WaitFor([&] { return page->GetDlgItemText(CWatchDogDlg::IDC_EDIT_STATUS) == "0"; }, 5000));
}

// The heartbeat follows its interval, stops within one cycle when cleared, and stops entirely when
// the page is destroyed.
TEST_F(WatchdogPage, HeartbeatAtItsIntervalUntilTheBoxIsClearedOrThePageGoes) {
    auto page = MakePage();
    // No heartbeat, watchdog stopped: the thread makes no device call.
    module->clearFrames();
    // With no heartbeat and the watchdog stopped, the thread sends nothing for 1.2 s.
    EXPECT_FALSE(module->waitForFrames(1, 1200));

    // Intervals that would make the thread spin or sleep for ever are refused.
    for (const char* text : {"0", "-1", "x", "65536"}) {
        SCOPED_TRACE(text);
        ui.boxes.clear();
        page->SetDlgItemText(CWatchDogDlg::IDC_EDIT_INTERVAL, text);
        Click(*page, CWatchDogDlg::IDC_CHECK_HEARTBEAT);
        EXPECT_EQ(Boxes(), QStringList{"间隔时间应为1～65535秒,请重新设置!"});
        EXPECT_EQ(page->IsDlgButtonChecked(CWatchDogDlg::IDC_CHECK_HEARTBEAT), BST_UNCHECKED);
        EXPECT_FALSE(page->m_bHeartbeat.load());
        EXPECT_TRUE(page->GetDlgItem(CWatchDogDlg::IDC_EDIT_INTERVAL)->isEnabled());
    }

    page->SetDlgItemText(CWatchDogDlg::IDC_EDIT_INTERVAL, "1");
    // Timed from the click, which the first heartbeat follows: the moment
    // this thread notices that heartbeat may be late.
    const auto first = Clock::now();
    Click(*page, CWatchDogDlg::IDC_CHECK_HEARTBEAT);
    EXPECT_FALSE(page->GetDlgItem(CWatchDogDlg::IDC_EDIT_INTERVAL)->isEnabled());
    ASSERT_TRUE(apptest::WaitFor([&] { return Heartbeats() >= 1; }, 5000));
    // The first beat follows the click, so the third comes about two intervals later, roughly 2000
    // ms. The 1700 ms bound leaves slack for timing jitter.
    ASSERT_TRUE(apptest::WaitFor([&] { return Heartbeats() >= 3; }, 8000));
    const auto elapsed = Clock::now() - first;
    EXPECT_GE(elapsed, std::chrono::milliseconds(1700)) << "one heartbeat per second, not faster";
    // Every request goes to 514: while the watchdog is off, no status is polled.
    for (const Req& r : Requests())
        EXPECT_EQ(r.a, 514) << "heartbeats only: the status is not polled while the watchdog is off";

    // Cleared: no further heartbeat after the cycle under way (which may
    // still reach the module at any time).
    Click(*page, CWatchDogDlg::IDC_CHECK_HEARTBEAT);
    EXPECT_TRUE(page->GetDlgItem(CWatchDogDlg::IDC_EDIT_INTERVAL)->isEnabled());
    const int stopped = Heartbeats();
    module->clearFrames();
    // After clearing, at most one late heartbeat may arrive.
    EXPECT_FALSE(module->waitForFrames(2, 1300));
    EXPECT_LE(Heartbeats(), stopped + 1);

    // On again, then the page goes: the heartbeat stops with it.
    Click(*page, CWatchDogDlg::IDC_CHECK_HEARTBEAT);
    const int before = Heartbeats();
    ASSERT_TRUE(apptest::WaitFor([&] { return Heartbeats() > before; }, 5000));
    // Destroying the page stops its thread; the count stays fixed afterwards.
    page.reset();
    const int atEnd = Heartbeats();
    module->clearFrames();
    EXPECT_FALSE(module->waitForFrames(1, 1300));
    EXPECT_EQ(Heartbeats(), atEnd);
}

// The thread is blocked in a slow reply when the page is destroyed. Destruction must return within
// 2500 ms, not wait for further calls.
TEST_F(WatchdogPage, DestroyingThePageNeverWaitsForMoreThanTheCallUnderWay) {
    ASSERT_EQ(KVLP7000S_SetWatchdogTimeoutVal(h, 30), 1);
    ASSERT_EQ(KVLP7000S_EnableWatchdog(h), 1);
    auto page = MakePage();
    page->SetDlgItemText(CWatchDogDlg::IDC_EDIT_INTERVAL, "1");
    Click(*page, CWatchDogDlg::IDC_CHECK_HEARTBEAT);
    ASSERT_TRUE(apptest::WaitFor([&] { return Heartbeats() >= 1; }, 5000));
    // Slow replies: the thread is inside a call when the page goes, and the
    // user-interface thread does not run events meanwhile.
    module->inject(sim::Fault::late(300, 4));
    module->clearFrames();
    // Waiting for a frame means the thread is inside a call at the moment of `reset`.
    ASSERT_TRUE(module->waitForFrames(1, 5000));
    const auto t0 = Clock::now();
    page.reset();
    EXPECT_LT(Clock::now() - t0, std::chrono::milliseconds(2500));
    module->clearFaults();
}

}  // namespace

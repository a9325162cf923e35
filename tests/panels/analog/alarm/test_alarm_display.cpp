// The alarm display on simulated modules: its channel box and range text,
// the reader and its lamps, one reader at a time, destruction while the
// reader is inside a device call, the two messages of the KVL-P7176S panel,
// failure counting on the owner panel and the reconnection's new handle.
#include "alarm_test_util.h"

#include "Conversions.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using alarmtest::Alarm;
using alarmtest::AlarmTest;
using alarmtest::StubDataPanel;
using Page = CKVLP7000S_AlarmSet;
using Dlg = CKVLP7000S_SetLimitValue;
namespace sa = sim::analog;

// The library's alarm-state readers, watched: how many run at once, how
// many ran, and a device that takes `delayMs` to answer them.
struct StatusProbe {
    static inline std::atomic<int> inside{0}, maxInside{0}, calls{0}, delayMs{0};

    static void Enter() {
        const int n = ++inside;
        int m = maxInside.load();
        while (n > m && !maxInside.compare_exchange_weak(m, n)) {
        }
        ++calls;
        if (delayMs > 0) {
            // A slow module: the answer comes after the delay.
            std::mutex mx;
            std::condition_variable cv;
            std::unique_lock lock(mx);
            cv.wait_for(lock, std::chrono::milliseconds(delayMs.load()), [] { return false; });
        }
    }
    static int Status(hDevice h, unsigned char* out, int type, int first, int last) {
        Enter();
        const int r = KVLP7000S_AIGetAlarmStatus(h, out, type, first, last);
        --inside;
        return r;
    }
    static int StatusAvg(hDevice h, unsigned char* out, int type) {
        Enter();
        const int r = KVLP7000S_AIGetAlarmStatus_Avg(h, out, type);
        --inside;
        return r;
    }
};

class AlarmDisplay : public AlarmTest {
protected:
    void SetUp() override {
        AlarmTest::SetUp();
        StatusProbe::inside = 0;
        StatusProbe::maxInside = 0;
        StatusProbe::calls = 0;
        StatusProbe::delayMs = 0;
        api.AIGetAlarmStatus = &StatusProbe::Status;
        api.AIGetAlarmStatus_Avg = &StatusProbe::StatusAvg;
        zavix::DeviceApi::Install(&api);
        Dlg::SetReadCycleMs(20);
    }
    void Read() { Click(display, Dlg::IDC_BUTTON_READ); }
    void Stop() { Click(display, Dlg::IDC_BUTTON_STOP); }
    bool ReadButtonEnabled() const { return display->GetDlgItem(Dlg::IDC_BUTTON_READ)->isEnabled(); }

    zavix::DeviceApi api;
};

// The channel box holds the average channel and the module's channels; the
// range box shows the chosen channel's range.
TEST_F(AlarmDisplay, ChannelBoxAndRangeFollowTheModel) {
    struct Case {
        const char* model;
        bool differential;
        int channels;
        int choice;
        const char* range;
    } cases[] = {
        {"KVL-P7166S", false, 6, 3, "Pt100(385)(-200~600℃)"},
        {"KVL-P7157S", false, 8, 8, "K型(0~1300℃)"},
        {"KVL-P7176S", true, 4, 4, "-10~10V"},
        {"KVL-P7176S", false, 8, 8, "-10~10V"},
    };
    int host = 110;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.model) + (c.differential ? " differential" : ""));
        OpenModule(c.model, host++);
        Dev().setHolding(521, c.differential ? 1 : 0);
        Dlg* dlg = OpenDisplay();
        QStringList items{QString::fromUtf8(Dlg::kAverageItem)};
        for (int ch = 0; ch < c.channels; ++ch)
            items << QString::number(ch);
        EXPECT_EQ(Items(dlg, Dlg::IDC_COMBO_CHANNEL), items);
        EXPECT_EQ(dlg->UpperPage()->m_nChannelCount, c.channels);
        EXPECT_EQ(dlg->LowerPage()->m_nChannelCount, c.channels);
        Choose(dlg, Dlg::IDC_COMBO_CHANNEL, c.choice);
        EXPECT_EQ(dlg->GetDlgItemText(Dlg::IDC_EDIT_RANGE), QString::fromUtf8(c.range));
        EXPECT_EQ(dlg->UpperPage()->m_nChannel, c.choice);
        CloseModule();
    }
}

// While reading, the lamp of the visible tab's page follows the module's
// alarm state; another tab polls the other alarm type and feeds only its
// own page.  A refresh shows the lamp normal until the next reading.
TEST_F(AlarmDisplay, LampsFollowTheModuleOnTheVisibleTab) {
    OpenModule("KVL-P7178S", 120);
    Dlg* dlg = OpenDisplay();
    Page* upper = dlg->UpperPage();
    Page* lower = dlg->LowerPage();
    Choose(dlg, Dlg::IDC_COMBO_CHANNEL, 2);
    sa::setAlarm(Dev(), 1, 2, Alarm{.mode = sa::kAlarmLatched, .limit = 0x7FFF, .state = true});
    sa::setAlarm(Dev(), 2, 2, Alarm{.mode = sa::kAlarmLatched, .limit = 0});
    Read();
    EXPECT_FALSE(ReadButtonEnabled());
    ASSERT_TRUE(apptest::WaitFor([&] { return Lamp(upper) == 1; }));
    sa::setAlarmState(Dev(), 1, 2, false);
    ASSERT_TRUE(apptest::WaitFor([&] { return Lamp(upper) == 0; }));

    SelectTab(dlg, 1);
    ASSERT_TRUE(apptest::WaitFor([&] { return CountRequests(1, 352 + 1) >= 1; }));
    mod->clearFrames();
    sa::setAlarmState(Dev(), 1, 2, true);
    sa::setAlarmState(Dev(), 2, 2, true);
    ASSERT_TRUE(apptest::WaitFor([&] { return Lamp(lower) == 1 && CountRequests(1, 352 + 1) >= 2; }));
    EXPECT_EQ(CountRequests(1, 320 + 1), 0u);
    EXPECT_EQ(Lamp(upper), 0);

    Stop();
    EXPECT_TRUE(ReadButtonEnabled());
    ASSERT_TRUE(apptest::WaitFor([&] { return !dlg->IsReaderRunning(); }));
    QCoreApplication::processEvents();
    Choose(dlg, Dlg::IDC_COMBO_CHANNEL, 2);
    EXPECT_EQ(Lamp(lower), 0);
    EXPECT_TRUE(sa::alarm(Dev(), 2, 2).state);
}

// The average channel with no channel counted into it: no range, and the
// page says so while reading.
TEST_F(AlarmDisplay, AverageChannelWithoutRange) {
    OpenModule("KVL-P7157S", 121);
    for (int ch = 0; ch < 8; ++ch)
        sa::setCountedInAverage(Dev(), ch, false);
    Dlg* dlg = OpenDisplay();
    Choose(dlg, Dlg::IDC_COMBO_CHANNEL, 0);
    EXPECT_EQ(dlg->GetDlgItemText(Dlg::IDC_EDIT_RANGE), QString());
    Read();
    ASSERT_TRUE(apptest::WaitFor([&] { return Hint(dlg->UpperPage()) == QString::fromUtf8(Page::kAvgInvalidHint); }));
    EXPECT_GE(CountRequests(1, 336), 1u);
}

// Without a connection the reader keeps its rhythm and makes no call.
TEST_F(AlarmDisplay, WithoutDeviceTheReaderOnlyWaits) {
    OpenModule("KVL-P7178S", 122);
    StoreDeviceHandle(info, KVL_NO_DEVICE);
    Dlg* dlg = OpenDisplay();
    const int lampBefore = Lamp(dlg->UpperPage());
    mod->clearFrames();
    Read();
    ASSERT_TRUE(apptest::WaitFor([&] { return dlg->ReaderCycles() >= 3; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(mod->frameCount(), 0u);
    EXPECT_EQ(StatusProbe::calls.load(), 0);
    EXPECT_EQ(Lamp(dlg->UpperPage()), lampBefore);
    Stop();
    EXPECT_TRUE(apptest::WaitFor([&] { return !dlg->IsReaderRunning(); }));
}

// Read, Stop, Read in quick succession on a slow module: each Read waits for
// the reader before starting the next, so never two read at once.  Stop
// cuts the reader's wait short.
TEST_F(AlarmDisplay, OneReaderAtATime) {
    OpenModule("KVL-P7178S", 123);
    Dlg* dlg = OpenDisplay();
    Choose(dlg, Dlg::IDC_COMBO_CHANNEL, 1);
    StatusProbe::delayMs = 150;
    Read();
    ASSERT_TRUE(apptest::WaitFor([] { return StatusProbe::inside.load() == 1; }));
    Stop();
    Read();
    Stop();
    Read();
    const int calls = StatusProbe::calls.load();
    ASSERT_TRUE(apptest::WaitFor([&] { return StatusProbe::calls.load() >= calls + 3; }));
    EXPECT_EQ(StatusProbe::maxInside.load(), 1);
    EXPECT_EQ(dlg->ReaderRuns(), 3u);
    EXPECT_TRUE(dlg->IsReaderRunning());

    // A reader waiting out a long cycle ends at once on Stop.
    StatusProbe::delayMs = 0;
    Dlg::SetReadCycleMs(600000);
    Stop();
    ASSERT_TRUE(apptest::WaitFor([&] { return !dlg->IsReaderRunning(); }));
    const unsigned cycles = dlg->ReaderCycles();
    Read();
    ASSERT_TRUE(apptest::WaitFor([&] { return dlg->ReaderCycles() > cycles && StatusProbe::inside.load() == 0; }));
    Stop();
    EXPECT_TRUE(apptest::WaitFor([&] { return !dlg->IsReaderRunning(); }));
}

// The module closes while the reader is inside a device call: the display
// waits for it before its pages go, the data panel's pointer is cleared
// first, the pages leave the page list.
TEST_F(AlarmDisplay, ClosingWhileTheReaderIsInsideACall) {
    OpenModule("KVL-P7178S", 124);
    Dlg* dlg = OpenDisplay();
    ASSERT_EQ(dataPanel->m_pLimitValueDlg, dlg);
    EXPECT_EQ(host.pages.size(), 2u);
    StatusProbe::delayMs = 300;
    Read();
    ASSERT_TRUE(apptest::WaitFor([] { return StatusProbe::inside.load() == 1; }));
    StubDataPanel::displayAtDestruction = dlg;
    // The data panel goes right after its display, before the module's
    // handle is released (which would wait for the call anyway).
    int insideAfterDisplay = -1;
    StubDataPanel::atDestruction = [&] { insideAfterDisplay = StatusProbe::inside.load(); };
    CloseModule();
    EXPECT_EQ(insideAfterDisplay, 0);
    EXPECT_EQ(StatusProbe::maxInside.load(), 1);
    EXPECT_EQ(StubDataPanel::displayAtDestruction, nullptr);
    EXPECT_TRUE(host.pages.empty());
    // What the reader posted last finds no page and changes nothing.
    QCoreApplication::processEvents();
}

// The display alone goes (as the tree removes its slot): the panel's
// pointer is cleared, the reader stopped and joined.
TEST_F(AlarmDisplay, DestroyingTheDisplayClearsThePanelsPointer) {
    OpenModule("KVL-P7176S", 125);
    OpenDisplay();
    Read();
    ASSERT_TRUE(apptest::WaitFor([] { return StatusProbe::calls.load() >= 1; }));
    CloseDisplay();
    EXPECT_EQ(dataPanel->m_pLimitValueDlg, nullptr);
    EXPECT_EQ(dataPanel->SendChannelNum(4), 0);
    EXPECT_TRUE(host.pages.empty());
}

// The reader hands its readings over without waiting: it goes on while the
// user-interface thread is busy, and the lamp catches up afterwards.
TEST_F(AlarmDisplay, TheReaderNeverWaitsForTheUserInterface) {
    OpenModule("KVL-P7178S", 126);
    Dlg* dlg = OpenDisplay();
    Choose(dlg, Dlg::IDC_COMBO_CHANNEL, 1);
    sa::setAlarm(Dev(), 1, 1, Alarm{.mode = sa::kAlarmLatched, .limit = 0x7FFF, .state = true});
    Read();
    // Busy: no event is handled meanwhile.
    const int calls = StatusProbe::calls.load();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (StatusProbe::calls.load() < calls + 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_GE(StatusProbe::calls.load(), calls + 3);
    EXPECT_TRUE(apptest::WaitFor([&] { return Lamp(dlg->UpperPage()) == 1; }));
}

// WM_USER_CHANNELNUM and WM_USER_AVGRANGE as the KVL-P7176S panel sends
// them: the box is refilled, the choice returns to the average channel (the
// reader polls it, the pages work on it), the range is shown again.
TEST_F(AlarmDisplay, ChannelCountAndAverageRangeFromThePanel) {
    OpenModule("KVL-P7176S", 127);
    for (int ch = 0; ch < 8; ++ch)
        sa::setInputRange(Dev(), ch, 9);
    Dlg* dlg = OpenDisplay();
    Choose(dlg, Dlg::IDC_COMBO_CHANNEL, 7);
    Read();
    ASSERT_TRUE(apptest::WaitFor([&] { return CountRequests(1, 320 + 6) >= 1; }));

    EXPECT_EQ(dataPanel->SendChannelNum(4), 1);
    EXPECT_EQ(Items(dlg, Dlg::IDC_COMBO_CHANNEL),
              (QStringList{QString::fromUtf8(Dlg::kAverageItem), "0", "1", "2", "3"}));
    EXPECT_EQ(Selected(dlg, Dlg::IDC_COMBO_CHANNEL), 0);
    EXPECT_EQ(dlg->m_nChannel.load(), 0);
    EXPECT_EQ(dlg->GetDlgItemText(Dlg::IDC_EDIT_RANGE), QStringLiteral("-10~10V"));
    for (Page* page : {dlg->UpperPage(), dlg->LowerPage()})
        EXPECT_EQ(page->m_nChannelCount, 4);
    EXPECT_EQ(dlg->UpperPage()->m_nChannel, 0);
    EXPECT_TRUE(dlg->UpperPage()->IsRefreshed());
    ASSERT_TRUE(apptest::WaitFor([&] { return CountRequests(1, 336) >= 1; }));
    mod->clearFrames();
    ASSERT_TRUE(apptest::WaitFor([&] { return CountRequests(1, 336) >= 2; }));
    EXPECT_EQ(CountRequests(1, 320 + 6), 0u);

    // A count outside the module's is not taken.
    EXPECT_EQ(dataPanel->SendChannelNum(9), 0);
    EXPECT_EQ(dlg->m_nChannelCount, 4);

    // The average range: shown for the choice, handed to both pages.
    sa::setInputRange(Dev(), 0, 8);
    EXPECT_EQ(dataPanel->SendAvgRange(8), 1);
    EXPECT_EQ(dlg->GetDlgItemText(Dlg::IDC_EDIT_RANGE), QStringLiteral("-5~5V"));
    EXPECT_EQ(dlg->UpperPage()->m_nAvgRange, 8);
    EXPECT_EQ(dlg->LowerPage()->m_nAvgRange, 8);
    Choose(dlg, Dlg::IDC_COMBO_CHANNEL, 2);
    EXPECT_EQ(dataPanel->SendAvgRange(9), 1);
    EXPECT_EQ(dlg->GetDlgItemText(Dlg::IDC_EDIT_RANGE), QStringLiteral("-10~10V"));   // channel 1's
    EXPECT_EQ(dlg->LowerPage()->m_nAvgRange, 9);
}

// The display's failed calls are counted on its data panel, its pages'
// only logged; the reconnection that the sixth failure starts hands the new
// handle to the display and both pages.
TEST_F(AlarmDisplay, FailuresCountOnTheOwnerAndReconnectionReachesThePages) {
    host.reconnectCount = -1;
    CKVLP7000S_BaseClass::SetReconnectSecondMs(20);
    OpenModule("KVL-P7178S", 128);
    Dlg* dlg = OpenDisplay();
    const hDevice h0 = dlg->DeviceHandle();

    // The pages' mode reads fail: as often as would start a reconnection.
    api.AIGetAlarmMode_Ex = [](hDevice, short*, int, int, int) { return 0; };
    zavix::DeviceApi::Install(&api);
    for (int i = 0; i < 6; ++i)
        Choose(dlg, Dlg::IDC_COMBO_CHANNEL, 1 + i % 2);
    EXPECT_EQ(CountRows("获取AI_Ex报警模式失败"), 6);
    EXPECT_EQ(dataPanel->m_dwFailWindowStart, 0u);
    EXPECT_FALSE(dataPanel->IsReconnectThreadRunning());

    // And the display's reads of the average enables.
    api.AIGetEnableForAvg = [](hDevice, unsigned char*, int, int) { return 0; };
    zavix::DeviceApi::Install(&api);
    for (int i = 0; i < 6; ++i)
        Choose(dlg, Dlg::IDC_COMBO_CHANNEL, 0);
    ASSERT_TRUE(WaitRows(devtest::kReconnectDone, 1));
    ASSERT_TRUE(dataPanel->WaitReconnectThreadEnd(10000));
    const hDevice h1 = dataPanel->DeviceHandle();
    EXPECT_NE(h1, h0);
    EXPECT_NE(h1, KVL_NO_DEVICE);
    EXPECT_EQ(dlg->DeviceHandle(), h1);
    EXPECT_EQ(dlg->UpperPage()->DeviceHandle(), h1);
    EXPECT_EQ(dlg->LowerPage()->DeviceHandle(), h1);

    api.AIGetEnableForAvg = &KVLP7000S_AIGetEnableForAvg;
    zavix::DeviceApi::Install(&api);
    Choose(dlg, Dlg::IDC_COMBO_CHANNEL, 0);
    EXPECT_EQ(dlg->GetDlgItemText(Dlg::IDC_EDIT_RANGE), QStringLiteral("-10~10V"));
}

}  // namespace

// The KVL-P7176S panel: its tabs and pages, ground mode and range applied
// to the module and passed on to the pages and the alarm display (also
// after a write that fails half-way), the frequency rule, the pacing of the
// AI refresh and the one-second refresh, the waveform dialog, destruction
// while acquisition runs and while the dialog is open, the process-wide
// display type and a reconnection started by the AI/DO page.
#include "p7176_test_util.h"

#include "WaveView_Avg.h"

#include <QElapsedTimer>
#include <QPointer>

#include <algorithm>
#include <limits>

namespace {

using namespace p7176test;
using Self = CKVLP7176S;

class P7176PanelTest : public P7176Test {
protected:
    bool Listed(const CKVLP7000S_BaseClass* page) const {
        zavix::DeviceStateLock lock;
        return std::find(host.pages.begin(), host.pages.end(), page) != host.pages.end();
    }
    void StartAt(const char* hz) {
        panel->SetDlgItemText(Self::IDC_EDIT_FREQUENCY, QString::fromLatin1(hz));
        Button(panel, Self::IDC_START)->click();
    }
    void Stop() { Button(panel, Self::IDC_STOP)->click(); }
    // The rows of the three pages: active below count, disabled and empty
    // from there on.
    void ExpectRows(int count) {
        for (int k = 0; k < CKVLP7176S::kChannels; ++k) {
            SCOPED_TRACE(k);
            const bool active = k < count;
            const std::vector<std::pair<CWnd*, int>> edits{
                {AIDO(), CKVLP7176S_AI8DO6::IDC_RANGE_FIRST + k},   {AIDO(), CKVLP7176S_AI8DO6::IDC_VALUE_FIRST + k},
                {Avg(), CKVLP7176S_AverageData::IDC_RANGE_FIRST + k}, {Hist(), CKVLP7176S_HistoryData::IDC_RANGE_FIRST + k},
                {Hist(), CKVLP7176S_HistoryData::IDC_MAX_FIRST + k},  {Hist(), CKVLP7176S_HistoryData::IDC_MIN_FIRST + k},
            };
            for (auto [w, id] : edits) {
                EXPECT_EQ(Enabled(w, id), active) << id;
                if (!active) {
                    EXPECT_EQ(Text(w, id), "") << id;
                }
            }
            EXPECT_EQ(Enabled(Avg(), CKVLP7176S_AverageData::IDC_CHECK_FIRST + k), active);
            if (!active) {
                EXPECT_FALSE(Checked(Avg(), CKVLP7176S_AverageData::IDC_CHECK_FIRST + k));
            }
            EXPECT_EQ(Enabled(Hist(), CKVLP7176S_HistoryData::IDC_RESET_MAX_FIRST + k), active);
            EXPECT_EQ(Enabled(Hist(), CKVLP7176S_HistoryData::IDC_RESET_MIN_FIRST + k), active);
        }
        EXPECT_EQ(AIDO()->m_nChannelCount, count);
        EXPECT_EQ(Avg()->m_nChannelCount, count);
        EXPECT_EQ(Hist()->m_nChannelCount, count);
    }
};

TEST_F(P7176PanelTest, TabsPagesAndWhatTheModuleHolds) {
    SetInput(0, 0);
    SetInput(1, 0xFFFF);
    module->clearFrames();
    OpenPanel();
    auto* tab = panel->GetDlgItemAs<CTabCtrl>(Self::IDC_TAB);
    ASSERT_NE(tab, nullptr);
    ASSERT_EQ(tab->GetItemCount(), 3);
    EXPECT_EQ(tab->GetItemText(0), "功能");
    EXPECT_EQ(tab->GetItemText(1), "平均值");
    EXPECT_EQ(tab->GetItemText(2), "历史值");
    EXPECT_EQ(Text(panel, Self::IDC_GROUP), "KVL-P7176S(8路模拟量输入 8路数字量输出)");
    EXPECT_FALSE(panel->GetDlgItem(Self::IDC_TITLE)->isVisible());
    auto* ranges = panel->GetDlgItemAs<QComboBox>(Self::IDC_COMBO_RANGE);
    ASSERT_EQ(ranges->count(), 7);
    const char* names[] = {"-5~5V", "-10~10V", "0~5V", "0~10V", "4~20mA", "0~20mA", "-20~20mA"};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(ranges->itemText(i), QString::fromUtf8(names[i]));
    EXPECT_EQ(Text(panel, Self::IDC_EDIT_FREQUENCY), "5.00");
    EXPECT_EQ(Text(panel, Self::IDC_UNIT), "mV");
    EXPECT_TRUE(Enabled(panel, Self::IDC_START));

    // The pages in the page list in this order; only the AI/DO page is marked.
    {
        zavix::DeviceStateLock lock;
        const std::vector<CKVLP7000S_BaseClass*> listed(host.pages.begin(), host.pages.end());
        EXPECT_EQ(listed, (std::vector<CKVLP7000S_BaseClass*>{AIDO(), Avg(), Hist()}));
    }
    EXPECT_FALSE(panel->m_bMainPanel);
    EXPECT_TRUE(AIDO()->m_bMainPanel);
    EXPECT_FALSE(Avg()->m_bMainPanel);
    EXPECT_FALSE(Hist()->m_bMainPanel);
    for (CKVLP7000S_BaseClass* page : {static_cast<CKVLP7000S_BaseClass*>(AIDO()),
                                       static_cast<CKVLP7000S_BaseClass*>(Avg()),
                                       static_cast<CKVLP7000S_BaseClass*>(Hist())}) {
        EXPECT_EQ(page->m_pOwnerPanel, nullptr);
        EXPECT_EQ(page->DeviceHandle(), handle);
    }
    EXPECT_EQ(AIDO()->m_hPanelWnd, panel->GetSafeHwnd());
    EXPECT_EQ(Avg()->m_hPanelWnd, panel->GetSafeHwnd());

    // The start: ground mode, ranges, the AI/DO and average pages (the
    // history page is hidden), the average enables.
    const std::vector<Request> start{{3, kHoldGroundRef, 1}, {3, kHoldRange, 8}, {4, kInAvg, 9},
                                     {1, kCoilAvgEnable, 8}, {4, kInAvg, 1},       {1, kCoilAvgEnable, 8}};
    EXPECT_EQ(Requests(), start);
    EXPECT_EQ(Text(AIDO(), CKVLP7176S_AI8DO6::IDC_RANGE_FIRST + 7), "-10~10V");
    EXPECT_EQ(Text(AIDO(), CKVLP7176S_AI8DO6::IDC_VALUE_FIRST), "-10.000");
    EXPECT_EQ(Text(AIDO(), CKVLP7176S_AI8DO6::IDC_VALUE_FIRST + 1), "10.000");
    EXPECT_TRUE(Checked(Avg(), CKVLP7176S_AverageData::IDC_CHECK_FIRST + 7));
    EXPECT_EQ(Avg()->m_nAvgRange, 9);
    EXPECT_EQ(Hist()->m_nAvgRange, 9);
    EXPECT_EQ(Text(Hist(), CKVLP7176S_HistoryData::IDC_RANGE_AVG), "-10~10V");

    EXPECT_TRUE(AIDO()->isVisible());
    EXPECT_FALSE(Avg()->isVisible());
    EXPECT_FALSE(Hist()->isVisible());
    SelectTab(Self::TAB_HISTORY);
    EXPECT_EQ(panel->m_nCurSel, Self::TAB_HISTORY);
    EXPECT_TRUE(Hist()->isVisible());
    EXPECT_TRUE(Hist()->m_bVisible);
    EXPECT_FALSE(AIDO()->isVisible());
    EXPECT_FALSE(AIDO()->m_bVisible);
    SelectTab(Self::TAB_AVERAGE);
    EXPECT_TRUE(Avg()->isVisible());
    EXPECT_FALSE(Hist()->m_bVisible);

    CKVLP7000S_BaseClass* pages[] = {AIDO(), Avg(), Hist()};
    ClosePanel();
    for (CKVLP7000S_BaseClass* page : pages)
        EXPECT_FALSE(Listed(page));
}

// Apply writes the ground mode, then the one range for the active channels;
// the panel reads back what the module holds and passes it on.
TEST_F(P7176PanelTest, ApplyWritesGroundModeAndRangeAndThePagesFollow) {
    OpenPanel();
    module->clearFrames();
    Apply(1, 4);  // "差分", "4~20mA"
    const std::vector<Request> apply{
        {6, kHoldGroundRef, 1}, {16, kHoldRange, 4},                         // the writes
        {3, kHoldGroundRef, 1}, {3, kHoldRange, 4},                          // read back
        {4, kInAvg, 5},         {1, kCoilAvgEnable, 4}, {4, kInAvg, 1},      // AI/DO and average pages
        {1, kCoilAvgEnable, 4},                                              // the average's range
    };
    EXPECT_EQ(Requests(), apply);
    EXPECT_EQ(WrittenValues(Frames(16, kHoldRange).at(0)), (std::vector<int>{12, 12, 12, 12}));
    EXPECT_TRUE(sim::analog::differential(Dev()));
    EXPECT_EQ(sim::analog::inputRange(Dev(), 3), 12);
    EXPECT_EQ(sim::analog::inputRange(Dev(), 4), 9);
    EXPECT_EQ(panel->m_nChannelCount, 4);
    EXPECT_EQ(panel->m_nRangeCode[3], 12);
    ExpectRows(4);
    EXPECT_EQ(Text(AIDO(), CKVLP7176S_AI8DO6::IDC_RANGE_FIRST + 3), "4~20mA");
    EXPECT_EQ(Text(Avg(), CKVLP7176S_AverageData::IDC_RANGE_FIRST + 0), "4~20mA");
    EXPECT_EQ(Hist()->m_nAvgRange, 12);

    Apply(0, 3);  // "单端", "0~10V"
    EXPECT_FALSE(sim::analog::differential(Dev()));
    EXPECT_EQ(sim::analog::inputRange(Dev(), 7), 14);
    ExpectRows(8);
    EXPECT_EQ(Text(AIDO(), CKVLP7176S_AI8DO6::IDC_RANGE_FIRST + 7), "0~10V");
}

// The alarm display beside the panel gets the channel count and the
// average's range of every refresh.
TEST_F(P7176PanelTest, TheAlarmDisplayFollowsGroundModeAndAverageRange) {
    OpenPanel();
    OpenAlarm();
    EXPECT_EQ(panel->m_pLimitValueDlg, alarm);
    auto* channels = alarm->GetDlgItemAs<QComboBox>(CKVLP7000S_SetLimitValue::IDC_COMBO_CHANNEL);
    ASSERT_NE(channels, nullptr);
    Apply(1, 5);  // "差分", "0~20mA"
    EXPECT_EQ(alarm->m_nChannelCount, 4);
    EXPECT_EQ(channels->count(), 5);
    EXPECT_EQ(alarm->m_nAvgRange, 11);
    Apply(0, 0);  // "单端", "-5~5V"
    EXPECT_EQ(alarm->m_nChannelCount, 8);
    EXPECT_EQ(channels->count(), 9);
    EXPECT_EQ(alarm->m_nAvgRange, 8);
    // Closing the display first (as the tree does) unlinks it.
    CloseAlarm();
    EXPECT_EQ(panel->m_pLimitValueDlg, nullptr);
    Apply(1, 0);
    EXPECT_EQ(panel->m_nChannelCount, 4);
}

// A write that fails half-way: the module keeps what reached it, and the
// pages and the alarm display show that, not what was asked for.
TEST_F(P7176PanelTest, ApplyThatFailsHalfWayPassesOnWhatTheModuleHolds) {
    OpenPanel();
    OpenAlarm();
    // The ground mode is written, the ranges are refused.
    sim::analog::refuse(Dev(), 16, kHoldRange, 8);
    Apply(1, 4);
    EXPECT_TRUE(sim::analog::differential(Dev()));
    EXPECT_EQ(panel->m_nChannelCount, 4);
    ExpectRows(4);
    EXPECT_EQ(alarm->m_nChannelCount, 4);
    EXPECT_EQ(panel->m_nRangeCode[0], 9);
    EXPECT_EQ(Text(AIDO(), CKVLP7176S_AI8DO6::IDC_RANGE_FIRST), "-10~10V");

    // The ground mode cannot even be read back: the count the written
    // ground mode gives is passed on.
    sim::analog::refuse(Dev(), 3, kHoldGroundRef, 1);
    Apply(0, 4);
    EXPECT_FALSE(sim::analog::differential(Dev()));
    EXPECT_EQ(panel->m_nChannelCount, 8);
    ExpectRows(8);
    EXPECT_EQ(alarm->m_nChannelCount, 8);

    // A refused ground mode changes nothing.
    sim::analog::refuse(Dev(), 0, 0, 0);
    sim::analog::refuse(Dev(), 6, kHoldGroundRef, 1);
    Apply(1, 4);
    EXPECT_FALSE(sim::analog::differential(Dev()));
    EXPECT_EQ(panel->m_nChannelCount, 8);
    EXPECT_EQ(Frames(16).size(), 2u);  // only the two refused range writes
    ExpectRows(8);
    EXPECT_EQ(panel->GetDlgItemAs<QComboBox>(Self::IDC_COMBO_GROUND)->currentIndex(), 0);
}

TEST_F(P7176PanelTest, WithoutADeviceApplyAndTheTimerDoNothing) {
    OpenPanelWithoutDevice();
    module->clearFrames();
    Apply(1, 4);
    panel->OnTimer(Self::TIMER_REFRESH);
    StartAt("10");
    panel->OnPaceTick();
    Stop();
    EXPECT_EQ(module->frameCount(), 0u);
    EXPECT_EQ(panel->m_nChannelCount, 8);
}

// The frequency rule of Start: a positive finite number as typed (its
// leading number), at most 500 channel·Hz; anything else gives 10 Hz with
// the message.  The period is 1000 / f, cut to whole milliseconds.
TEST_F(P7176PanelTest, FrequencyRule) {
    OpenPanel();
    constexpr int kMax = std::numeric_limits<int>::max();
    const struct {
        const char* text;
        bool differential;
        bool reset;
        int intervalMs;
        float periodMs;
    } cases[] = {
        {"0", false, true, 100, 100.0f},      {"-1", false, true, 100, 100.0f},
        {"abc", false, true, 100, 100.0f},    {"", false, true, 100, 100.0f},
        {"nan", false, true, 100, 100.0f},    {"inf", false, true, 100, 100.0f},
        {"1e400", false, true, 100, 100.0f},  {"70", false, true, 100, 100.0f},   // 560 > 500
        {"62.5", false, false, 16, 16.0f},    {"62.6", false, true, 100, 100.0f},
        {"100", true, false, 10, 10.0f},      {"125", true, false, 8, 8.0f},      // 4 channels
        {"125.5", true, true, 100, 100.0f},   {"3", false, false, 333, 1000.0f / 3.0f},
        {"5Hz", false, false, 200, 200.0f},   {" 20", false, false, 50, 50.0f},
        {"1e-300", false, false, kMax, std::numeric_limits<float>::max()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        if (sim::analog::differential(Dev()) != c.differential) {
            sim::analog::setDifferential(Dev(), c.differential);
            panel->RefreshGroundAndRanges();
        }
        ui.boxes.clear();
        StartAt(c.text);
        EXPECT_EQ(BoxTexts(), c.reset ? QStringList{"采样频率超范围，已被重置为默认值(10Hz)"} : QStringList{});
        EXPECT_EQ(Text(panel, Self::IDC_EDIT_FREQUENCY), c.reset ? QString("10.0") : QString::fromLatin1(c.text));
        EXPECT_FLOAT_EQ(panel->m_fPeriod, c.periodMs);
        EXPECT_TRUE(panel->Pacer().isActive());
        EXPECT_EQ(panel->Pacer().interval(), c.intervalMs);
        EXPECT_EQ(panel->Pacer().timerType(), Qt::PreciseTimer);
        EXPECT_FALSE(Enabled(panel, Self::IDC_START));
        EXPECT_FALSE(Enabled(panel, Self::IDC_EDIT_FREQUENCY));
        Stop();
        EXPECT_FALSE(panel->Pacer().isActive());
        EXPECT_TRUE(Enabled(panel, Self::IDC_START));
        EXPECT_TRUE(Enabled(panel, Self::IDC_EDIT_FREQUENCY));
    }
    // Periods saturate instead of overflowing.
    EXPECT_EQ(Self::PeriodMsOfFrequency(1e-300), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(Self::PeriodMsOfFrequency(0.0), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(Self::PeriodMsOfFrequency(1e-6), 1000000000LL);
    EXPECT_EQ(Self::PeriodMsOfFrequency(5000.0), 1);
}

// Start reads at once and then once per period, on the user-interface
// thread; Stop ends the pacing at once, and a quick Stop and Start leaves
// one pacer.
TEST_F(P7176PanelTest, PacedRefreshAndStop) {
    OpenPanel();
    module->clearFrames();
    StartAt("20");  // 50 ms
    EXPECT_EQ(InputReads(), 1u);
    EXPECT_TRUE(panel->m_bRunning);
    // The tick slot reads once per call.
    panel->OnPaceTick();
    panel->OnPaceTick();
    EXPECT_EQ(InputReads(), 3u);

    // Over a real window of 1.5 s or more, opened at a paced read (the first
    // events after the panel is shown may hold the user-interface thread a
    // while): never more reads than periods passed (a little slack for the
    // first and last), and no fewer than a quarter of them (a loaded machine
    // loses some ticks; a pacer ten times too slow reads a tenth).
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        module->clearFrames();
        ASSERT_TRUE(apptest::WaitFor([&] { return InputReads() >= 1; }, 15000));
        const auto opened = static_cast<qint64>(InputReads());
        QElapsedTimer clock;
        clock.start();
        ASSERT_TRUE(apptest::WaitFor([&] { return clock.elapsed() >= 1500; }, 15000));
        const qint64 before = clock.elapsed();
        const qint64 reads = static_cast<qint64>(InputReads()) - opened;
        const qint64 after = clock.elapsed();
        EXPECT_LE(reads, after / 50 + 2) << after;
        EXPECT_GE(reads, before / 200) << before;
        // A quick Stop and Start: still one pacer at the same period.
        Stop();
        StartAt("20");
    }
    Stop();
    EXPECT_FALSE(panel->m_bRunning);
    EXPECT_FALSE(panel->Pacer().isActive());
    module->clearFrames();
    panel->OnPaceTick();
    EXPECT_EQ(InputReads(), 0u);
}

// Every second: the outputs, the average page, and the history page while
// it is shown; nothing while the AI/DO page reconnects.
TEST_F(P7176PanelTest, OneSecondRefresh) {
    OpenPanel();
    module->clearFrames();
    panel->OnTimer(Self::TIMER_REFRESH);
    const std::vector<Request> hidden{{1, kCoilDo, 6}, {1, kCoilPowerOn, 6}, {1, kCoilSafe, 6},
                                      {1, kCoilAvgEnable, 8}, {4, kInAvg, 1}};
    EXPECT_EQ(Requests(), hidden);

    SelectTab(Self::TAB_HISTORY);
    module->clearFrames();
    panel->OnTimer(Self::TIMER_REFRESH);
    std::vector<Request> shown = hidden;
    shown.push_back({4, kInHistMax, 9});
    shown.push_back({4, kInHistMin, 9});
    EXPECT_EQ(Requests(), shown);

    AIDO()->m_bAutoReconnect = TRUE;
    module->clearFrames();
    panel->OnTimer(Self::TIMER_REFRESH);
    EXPECT_EQ(module->frameCount(), 0u);
    AIDO()->m_bAutoReconnect = FALSE;
}

// The window timer runs from the start, whether acquisition runs or not.
TEST_F(P7176PanelTest, TheWindowTimerRefreshesWithoutAcquisition) {
    OpenPanel(false);
    module->clearFrames();
    EXPECT_TRUE(apptest::WaitFor([&] { return !Frames(1, kCoilSafe).empty(); }, 10000));
    EXPECT_FALSE(panel->m_bRunning);
}

// A channel count from a message is limited to what the pages have rows for.
TEST_F(P7176PanelTest, ChannelCountsOutsideTheRowsAreClamped) {
    OpenPanel();
    for (CWnd* page : {static_cast<CWnd*>(AIDO()), static_cast<CWnd*>(Avg()), static_cast<CWnd*>(Hist())})
        EXPECT_EQ(page->SendMessage(WM_USER_CHANNELNUM, 0, 99), 1);
    ExpectRows(8);
    for (CWnd* page : {static_cast<CWnd*>(AIDO()), static_cast<CWnd*>(Avg()), static_cast<CWnd*>(Hist())})
        page->SendMessage(WM_USER_CHANNELNUM, 0, -3);
    ExpectRows(0);
    SelectTab(Self::TAB_HISTORY);
    module->clearFrames();
    panel->OnTimer(Self::TIMER_REFRESH);
    AIDO()->SendMessage(WM_USER_REFRESHDATA, 1, reinterpret_cast<LPARAM>(panel->m_nRangeCode));
    EXPECT_EQ(Requests(), (std::vector<Request>{{1, kCoilDo, 6}, {1, kCoilPowerOn, 6}, {1, kCoilSafe, 6}}));
    EXPECT_EQ(p7176::ClampChannelCount(4), 4);
}

// The display type belongs to every KVL-P7176S panel of the process.
TEST_F(P7176PanelTest, DisplayTypeIsSharedByEveryPanel) {
    OpenPanel();
    const _DEVICE_INFO other = StartModule("KVL-P7176S", 77);
    sim::analog::setInputCode(Dev(), 0, 1234);
    auto* second = static_cast<CKVLP7176S*>(MakeKVLP7176S(other, QStringLiteral("数据采集")));
    ASSERT_TRUE(second->Create(CKVLP7176S::IDD, nullptr));
    second->KillTimer(CKVLP7176S::TIMER_REFRESH);
    Choose(panel, Self::IDC_COMBO_DISPLAY, 1);
    EXPECT_EQ(CKVLP7176S::s_nDisplayType, DISPLAY_RAWCODE);
    EXPECT_EQ(Text(panel, Self::IDC_UNIT), "");
    EXPECT_EQ(Text(second, Self::IDC_UNIT), "mV");  // the other box is not moved
    const int ranges[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    second->AIDOPage()->SendMessage(WM_USER_REFRESHDATA, 0, reinterpret_cast<LPARAM>(ranges));
    EXPECT_EQ(Text(second->AIDOPage(), CKVLP7176S_AI8DO6::IDC_VALUE_FIRST), "1234");
    Choose(second, Self::IDC_COMBO_DISPLAY, 0);
    EXPECT_EQ(CKVLP7176S::s_nDisplayType, DISPLAY_ENGINEERING);
    EXPECT_EQ(Text(second, Self::IDC_UNIT), "mV");
    devtest::DestroyAndDelete(second);
}

// "显示波形" ends acquisition, keeps the log open, and runs the averaged
// waveform dialog modally for the active channels.
TEST_F(P7176PanelTest, WaveformDialogStopsAcquisitionAndKeepsSaving) {
    OpenPanel();
    panel->SetDlgItemText(Self::IDC_EDIT_PATH, dir.filePath("ai.txt"));
    Button(panel, Self::IDC_CHECK_SAVE)->click();
    ASSERT_TRUE(panel->m_bSaving);
    for (bool differential : {false, true}) {
        SCOPED_TRACE(differential);
        sim::analog::setDifferential(Dev(), differential);
        panel->RefreshGroundAndRanges();
        StartAt("10");
        int runs = 0;
        ui.modalScripts[CWaveView_Avg::IDD] = [&](CDialog& d) {
            ++runs;
            auto& wave = static_cast<CWaveView_Avg&>(d);
            EXPECT_EQ(panel->WaveDialog(), &wave);
            EXPECT_EQ(wave.Channels(), (differential ? 4 : 8) + 1);  // with the average
            EXPECT_EQ(wave.GetDlgItemText(CWaveView_Avg::IDC_CHECK_FIRST), "通道0");
            EXPECT_FALSE(panel->m_bRunning);
            EXPECT_FALSE(panel->Pacer().isActive());
            EXPECT_TRUE(Enabled(panel, Self::IDC_START));
            EXPECT_TRUE(panel->m_bSaving);
            d.EndDialog(IDCANCEL);
        };
        Button(panel, Self::IDC_WAVE)->click();
        EXPECT_EQ(runs, 1);
        EXPECT_EQ(panel->WaveDialog(), nullptr);
        EXPECT_TRUE(panel->m_bSaving);
        EXPECT_TRUE(Checked(panel, Self::IDC_CHECK_SAVE));
    }
}

// The panel goes while it paces and logs; again while its waveform dialog
// is open: the dialog is ended and goes with the handler that runs it.
TEST_F(P7176PanelTest, DestroyedWhilePacingAndWhileTheWaveformDialogIsOpen) {
    const QString path = dir.filePath("ai.txt");
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        OpenPanel(false);
        panel->SetDlgItemText(Self::IDC_EDIT_PATH, path);
        Button(panel, Self::IDC_CHECK_SAVE)->click();
        module->clearFrames();
        StartAt("50");
        // Three lines logged (a read of the one-second refresh counts among
        // the reads but logs nothing).
        ASSERT_TRUE(apptest::WaitFor([&] { return InputReads() >= 3 && ReadFile(path).count('\n') >= 4; }, 10000));
        ClosePanel();
        const QByteArray bytes = ReadFile(path);
        EXPECT_TRUE(bytes.startsWith("AI0  \t"));
        EXPECT_TRUE(bytes.endsWith("\r\n"));
        EXPECT_GE(bytes.count('\n'), 4);
        EXPECT_TRUE(host.pages.empty());
    }

    OpenPanel(false);
    StartAt("20");
    QPointer<CDialog> shown;
    ui.modalScripts[CWaveView_Avg::IDD] = [&](CDialog& d) {
        shown = &d;
        // The module is closed while the dialog is open.
        ClosePanel();
        EXPECT_TRUE(d.IsEnded());
    };
    Button(panel, Self::IDC_WAVE)->click();
    EXPECT_EQ(panel, nullptr);
    EXPECT_TRUE(shown.isNull());
    EXPECT_TRUE(host.pages.empty());
    EXPECT_TRUE(ui.boxes.empty());
}

// Failed reads of the average and history pages are only logged; six failed
// reads of the AI/DO page start the module's reconnection, which hands the
// new handle to the panel and its three pages.
TEST_F(P7176PanelTest, ReconnectionHandsTheNewHandleToThePages) {
    host.reconnectIntervalS = 1;
    CKVLP7000S_BaseClass::SetReconnectSecondMs(20);
    OpenPanel();
    SelectTab(Self::TAB_HISTORY);
    _DIALOG_ITEM* entry = AddEntry(info, nullptr, panel);
    const std::string address = module->address();
    const uint16_t port = module->port();
    std::shared_ptr<sim::Device> device = module->sharedDevice();
    module->stop();

    // The timer's average and history reads (its output reads are the
    // AI/DO page's own, and count).
    for (int k = 0; k < 4; ++k) {
        Avg()->SendMessage(WM_USER_REFRESHDATA, 0, reinterpret_cast<LPARAM>(panel->m_nRangeCode));
        Hist()->SendMessage(WM_USER_REFRESHDATA, 0, reinterpret_cast<LPARAM>(panel->m_nRangeCode));
    }
    EXPECT_EQ(CountRows("获取AI_Ex历史数据失败"), 4);
    EXPECT_EQ(CountRows("获取AI平均值通道使能失败"), 4);
    EXPECT_FALSE(AIDO()->IsReconnectThreadRunning());
    StartAt("1");
    for (int k = 0; k < 5; ++k)
        panel->OnPaceTick();
    EXPECT_TRUE(apptest::WaitFor([&] { return AIDO()->IsReconnectThreadRunning(); }, 5000));

    modules.back() = std::make_unique<sim::Module>(device, address, port);
    module = modules.back().get();
    ASSERT_TRUE(module->start()) << module->error();
    hDevice fresh = KVL_NO_DEVICE;
    EXPECT_TRUE(apptest::WaitFor([&] {
        fresh = AIDO()->DeviceHandle();
        return fresh != handle && fresh != KVL_NO_DEVICE && !AIDO()->m_bReconnecting && !AIDO()->m_bAutoReconnect &&
               Avg()->DeviceHandle() == fresh && Hist()->DeviceHandle() == fresh && panel->DeviceHandle() == fresh;
    }, 15000));
    EXPECT_TRUE(WaitRows(devtest::kReconnectDone, 1));
    // The attempt releases the old handle after it cleared the state.
    EXPECT_TRUE(apptest::WaitFor([&] { return zavix::DeviceHandles::Instance().IsReleased(handle); }));

    // Every page reads through the new connection.
    module->clearFrames();
    panel->OnPaceTick();
    panel->OnTimer(Self::TIMER_REFRESH);
    EXPECT_EQ(InputReads(), 2u);  // the AI/DO page's and the average page's
    EXPECT_EQ(Frames(4, kInHistMax).size(), 1u);
    Stop();

    ClosePanel();
    RemoveEntry(entry);
    delete entry;
    zavix::DeviceHandles::Instance().Retire(fresh);
}

}  // namespace

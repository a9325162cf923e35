// What the five tabbed analog panels share, as one table over the models:
// the template, tabs, pages and dialogs; the cycle's reads in the frame log,
// the rows of the lists, the waveform feed, the CSV lines, the DO page, Stop
// and the interval rules.
#include "tabbed_test_util.h"

#include "analog/pages/AnalogListPages.h"
#include "digital/DigitalCommon.h"

#include <wnd.h>

#include <QDateTime>
#include <QLabel>

#include <algorithm>
#include <chrono>
#include <thread>

using namespace tabbedtest;

namespace {

class TabbedFamily : public TabbedTest {
protected:
    // ch0 at the bottom of its range, ch1 at a quarter, the others 0.
    static void QuarterOnChannel1(sim::Device& d) {
        sim::analog::setInputCode(d, 0, 0);
        sim::analog::setInputCode(d, 1, 16383);
    }
    // The real-time row those codes give on a model with default settings:
    // its inputs in engineering mode, the slots beyond them unsampled, the
    // average (code 16383 / inputs) in channel 0's manner.
    static QStringList ExpectedRow(const Model& m) {
        QStringList row;
        for (int ch = 0; ch < m.traits->channels; ++ch)
            row << (ch >= m.inputs ? QString() : Eng(m.range, ch == 1 ? 16383 : 0));
        row << Eng(m.range, uint16_t(16383 / m.inputs));
        return row;
    }
    // Waits (bounded), running none of the calls sent to the user-interface
    // thread, until one is waiting: its sender stays at that hand-over until
    // the test next runs sent calls.
    static bool WaitForAHeldSend(int timeoutMs = 10000) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (platform::PendingSentMessages() == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return platform::PendingSentMessages() > 0;
    }
};

// Each model's panel as its row says: controls and texts of its template,
// tabs, pages and their classes, dialogs, page list entries.
TEST_F(TabbedFamily, EachModelHasItsTemplateTabsPagesAndDialogs) {
    int ip = 20;
    for (const Model& m : Models()) {
        SCOPED_TRACE(m.name);
        Open(m, ip++);
        const TabbedPanelTraits& t = T();
        EXPECT_EQ(&t, m.traits);
        EXPECT_EQ(panel->GetTemplateId(), t.dialogId);
        EXPECT_EQ(panel->GetDlgItemText(t.groupBox), QString::fromUtf8(t.caption));
        EXPECT_EQ(panel->GetDlgItemText(t.titleButton), QString::fromUtf8(t.caption));
        EXPECT_FALSE(panel->GetDlgItem(t.titleButton)->isVisible());
        const std::pair<int, const char*> buttons[] = {
            {t.start, "开始采集"}, {t.stop, "停止采集"}, {t.channelPara, "通道参数设置"}, {t.showWave, "显示波形"}};
        for (const auto& [id, text] : buttons) {
            EXPECT_EQ(Button(panel, id)->text(), QString::fromUtf8(text));
            EXPECT_TRUE(Enabled(id));
        }
        EXPECT_EQ(IntervalText(), "1000");
        EXPECT_EQ(panel->m_nReadInterval.load(), 1000);
        EXPECT_NE(panel->GetDlgItem(t.saveFrame), nullptr);
        EXPECT_TRUE(panel->SaveBar()->isVisible());
        EXPECT_TRUE(panel->GetDlgItem(t.saveFrame)->isAncestorOf(panel->SaveBar()));
        EXPECT_EQ(panel->GetDlgItem(CTabbedAnalogPanel::IDC_STATIC_NOTE) != nullptr, t.note != nullptr);
        const int temperature[] = {t.readTemperature, t.temperatureEdit, t.calibrate, t.calibrationEdit};
        for (int id : temperature)
            EXPECT_EQ(id != 0, std::string(m.name) == "KVL-P7157S");

        auto* tab = panel->GetDlgItemAs<CTabCtrl>(t.tab);
        ASSERT_NE(tab, nullptr);
        QStringList tabs;
        for (int k = 0; k < tab->GetItemCount(); ++k)
            tabs << tab->GetItemText(k);
        QStringList want{QStringLiteral("AI实时数据"), QStringLiteral("AI历史最大值最小值")};
        if (t.doPage)
            want << QStringLiteral("数字量输出状态显示");
        EXPECT_EQ(tabs, want);
        EXPECT_EQ(tab->GetCurSel(), 0);

        // Pages: the six-channel lists on the six-channel model.
        const bool six = t.channels == 6;
        EXPECT_EQ(panel->RealTimePage()->GetTemplateId(), six ? CKVLP7000S_AI6::IDD : CKVLP7000S_AI8Set::IDD);
        EXPECT_EQ(panel->HistoryPage()->GetTemplateId(), six ? CKVLP7000S_HistData6::IDD : CKVLP7000S_HistData::IDD);
        EXPECT_EQ(panel->DOPage() != nullptr, t.doPage);
        EXPECT_TRUE(panel->RealTimePage()->isVisible());
        EXPECT_FALSE(panel->HistoryPage()->isVisible());
        // The channel dialog of the model, hidden, with its range table;
        // the waveform dialog with the panel's channels, hidden.
        ASSERT_NE(panel->ChannelDialog(), nullptr);
        EXPECT_EQ(&panel->ChannelDialog()->Traits(), t.channelDialog);
        EXPECT_FALSE(panel->ChannelDialog()->isVisible());
        EXPECT_EQ(panel->ChannelDialog()->m_RangeItems.Count(), t.channelDialog->rangeCount);
        ASSERT_NE(panel->WaveView(), nullptr);
        EXPECT_EQ(panel->WaveView()->Channels(), t.channels + 1);  // the average first
        EXPECT_FALSE(panel->WaveView()->isVisible());

        // The pages and the dialog are in the page list with the module's handle.
        std::vector<CKVLP7000S_BaseClass*> listed{panel->RealTimePage(), panel->HistoryPage(), panel->ChannelDialog()};
        if (panel->DOPage())
            listed.push_back(panel->DOPage());
        for (CKVLP7000S_BaseClass* p : listed) {
            EXPECT_NE(std::find(host.pages.begin(), host.pages.end(), p), host.pages.end());
            EXPECT_EQ(p->DeviceHandle(), info.hDevice);
        }
        // The first record renamed the columns: "name(unit)".
        EXPECT_EQ(panel->RealTimePage()->m_listData->GetColumnText(1),
                  QStringLiteral("通道0(%1)").arg(CurrentSettings().strUnit[0]));
        // "通道参数设置" and "显示波形" show their dialogs.
        Click(t.channelPara);
        EXPECT_TRUE(panel->ChannelDialog()->isVisible());
        Click(t.showWave);
        EXPECT_TRUE(panel->WaveView()->isVisible());
        Close();
        for (CKVLP7000S_BaseClass* p : listed)
            EXPECT_EQ(std::find(host.pages.begin(), host.pages.end(), p), host.pages.end());
    }
}

// Start: every cycle reads the average channel and the channels with the
// "_Ex" call (and the open-circuit flags where the model has them); the list
// gets the value texts, the waveform the codes.
TEST_F(TabbedFamily, StartReadsEachCycleAndFeedsTheListAndTheWaveform) {
    int ip = 30;
    for (const Model& m : Models()) {
        SCOPED_TRACE(m.name);
        Open(m, ip++, QuarterOnChannel1);
        const int n = T().channels;
        SetInterval(QStringLiteral("50"));
        Module().clearFrames();
        Start();
        EXPECT_TRUE(panel->IsRunning());
        EXPECT_FALSE(Enabled(T().start));
        EXPECT_FALSE(Enabled(T().intervalEdit));
        EXPECT_TRUE(Enabled(T().stop));
        ASSERT_TRUE(WaitRows(panel->RealTimePage(), 3));
        EXPECT_EQ(LastRealTimeRow(), ExpectedRow(m));
        EXPECT_GE(panel->WaveView()->SampleCount(), 1);
        // The channel dialog's channel controls are locked for the run.
        EXPECT_FALSE(panel->ChannelDialog()->GetDlgItem(CChanParaSetDialog::IDC_COMBO_RANGE_FIRST)->isEnabled());
        Stop();
        ASSERT_TRUE(WaitThreadEnd());
        const auto reads = Frames(4, kInAvg);
        ASSERT_GE(reads.size(), 3u);
        for (const auto& f : reads)
            EXPECT_EQ(Count(f), n + 1);
        const auto flags = Frames(1, kCoilOpen);
        if (T().openCircuit) {
            EXPECT_EQ(flags.size(), reads.size());  // one formatting pass each
            for (const auto& f : flags)
                EXPECT_EQ(Count(f), n);
        } else {
            EXPECT_TRUE(flags.empty());
        }
        // Nothing else is read on the real-time page: no outputs, no history.
        EXPECT_TRUE(Frames(1, kCoilDo).empty());
        EXPECT_TRUE(Frames(4, kInMaxAvg).empty());
        EXPECT_TRUE(Frames(4, kInMinAvg).empty());
        EXPECT_TRUE(panel->ChannelDialog()->GetDlgItem(CChanParaSetDialog::IDC_COMBO_RANGE_FIRST)->isEnabled());
        Close();
    }
}

// The history page: both groups every cycle (minima, then maxima, each in
// its own list), the waveform's extreme rows; a failed read of one group
// leaves that group as it was and never moves texts into the other list.
TEST_F(TabbedFamily, HistoryPageKeepsTheGroupsApart) {
    int ip = 40;
    for (const Model& m : Models()) {
        SCOPED_TRACE(m.name);
        // Channel 0 has seen 0 (the first sample) to 3000.
        Open(m, ip++, [](sim::Device& d) {
            for (uint16_t code : {3000, 1000}) {
                sim::analog::setInputCode(d, 0, code);
                sim::analog::sample(d);
            }
        });
        const int n = T().channels;
        SetInterval(QStringLiteral("50"));
        SelectTab(CTabbedAnalogPanel::PAGE_HISTORY);
        EXPECT_TRUE(panel->HistoryPage()->isVisible());
        EXPECT_FALSE(panel->RealTimePage()->isVisible());
        EXPECT_EQ(panel->m_nVisiblePage.load(), 1);
        Module().clearFrames();
        Start();
        CAnalogListPage* hist = panel->HistoryPage();
        ASSERT_TRUE(WaitRows(hist, 2));
        QStringList minRow = LastRow(hist, hist->m_listMin), maxRow = LastRow(hist, hist->m_listMax);
        ASSERT_EQ(minRow.size(), n + 1);
        ASSERT_EQ(maxRow.size(), n + 1);
        EXPECT_EQ(minRow[0], Eng(m.range, 0));
        EXPECT_EQ(maxRow[0], Eng(m.range, 3000));
        // The waveform's maximum and minimum rows (trace 1 = channel 0).
        auto* waveList = panel->WaveView()->GetDlgItemAs<CListCtrl>(CWaveView_Avg::IDC_LIST);
        ASSERT_TRUE(apptest::WaitFor([&] { return !waveList->GetItemText(1, 2).isEmpty(); }));
        EXPECT_NE(waveList->GetItemText(1, 2), waveList->GetItemText(2, 2));

        // The minima are refused from now on: channel 1's new maximum shows
        // in the maxima list only, the minima stay as last read.
        sim::analog::refuse(Dev(), 4, kInMinAvg, 1);
        sim::analog::setInputCode(Dev(), 1, 5000);
        ASSERT_TRUE(apptest::WaitFor([&] { return LastRow(hist, hist->m_listMax).value(1) == Eng(m.range, 5000); }));
        const int rows = Rows(hist);
        ASSERT_TRUE(WaitRows(hist, rows + 2));
        minRow = LastRow(hist, hist->m_listMin);
        EXPECT_EQ(minRow.size(), n + 1);
        EXPECT_EQ(minRow.value(0), Eng(m.range, 0));
        EXPECT_EQ(minRow.value(1), Eng(m.range, 0));
        EXPECT_EQ(LastRow(hist, hist->m_listMax).value(0), Eng(m.range, 3000));
        EXPECT_EQ(hist->m_listMin->GetItemCount(), hist->m_listMax->GetItemCount());
        Stop();
        ASSERT_TRUE(WaitThreadEnd());
        sim::analog::refuse(Dev(), 0, 0, 0);
        EXPECT_TRUE(Frames(1, kCoilDo).empty());
        Close();
    }
}

// The DO status page of the 8-AI/2-DO models: the two outputs read while it
// is shown, and shown; the other models never read outputs.
TEST_F(TabbedFamily, DoPageShowsTheOutputsWhileShown) {
    int ip = 50;
    for (const Model& m : Models()) {
        SCOPED_TRACE(m.name);
        Open(m, ip++);
        SetInterval(QStringLiteral("50"));
        if (!T().doPage) {
            SelectTab(2);  // no such tab
            EXPECT_EQ(panel->m_nVisiblePage.load(), 0);
            Start();
            ASSERT_TRUE(WaitRows(panel->RealTimePage(), 2));
            Stop();
            ASSERT_TRUE(WaitThreadEnd());
            EXPECT_TRUE(Frames(1, kCoilDo).empty());
            Close();
            continue;
        }
        Dev().setCoil(kCoilDo + 1, true);
        SelectTab(CTabbedAnalogPanel::PAGE_DO);
        EXPECT_TRUE(panel->DOPage()->isVisible());
        Start();
        ASSERT_TRUE(apptest::WaitFor([&] {
            return digital::GetLed(panel->DOPage()->GetDlgItem(CKVLP7000S_DO2::IDC_DO1)) == digital::Led::On;
        }));
        EXPECT_EQ(digital::GetLed(panel->DOPage()->GetDlgItem(CKVLP7000S_DO2::IDC_DO0)), digital::Led::Off);
        Dev().setCoil(kCoilDo, true);
        ASSERT_TRUE(apptest::WaitFor([&] {
            return digital::GetLed(panel->DOPage()->GetDlgItem(CKVLP7000S_DO2::IDC_DO0)) == digital::Led::On;
        }));
        // The real-time read goes on whatever page is shown.
        const size_t reads = AiReads();
        ASSERT_TRUE(apptest::WaitFor([&] { return AiReads() > reads + 1; }));
        Stop();
        ASSERT_TRUE(WaitThreadEnd());
        for (const auto& f : Frames(1, kCoilDo))
            EXPECT_EQ(Count(f), 2);
        Close();
    }
}

// Saving on at Start: the header lines, then one data line per read with
// the read's time and the sampled channels' texts, never "8888.8".
TEST_F(TabbedFamily, CsvLinesWhileSaving) {
    int ip = 60;
    for (const Model& m : Models()) {
        SCOPED_TRACE(m.name);
        Open(m, ip++, [](sim::Device& d) {
            QuarterOnChannel1(d);
            sim::analog::setOpenCircuit(d, 0, true);
        });
        SetInterval(QStringLiteral("50"));
        SaveOn();
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        Start();
        ASSERT_TRUE(apptest::WaitFor([&] { return DataLines().size() >= 3; }));
        Stop();
        ASSERT_TRUE(WaitThreadEnd());
        apptest::WaitFor([] { return false; }, 100);  // posted lines of the last reads
        const QDateTime after = QDateTime::currentDateTime().addSecs(1);
        const QStringList lines = CsvLines();
        ASSERT_GE(lines.size(), 9);
        const int columns = std::min(T().channels, m.inputs);  // the sampled channels
        QStringList numbers;
        for (int ch = 0; ch < columns; ++ch)
            numbers << QString::number(ch);
        EXPECT_EQ(lines[0], numbers.join(", "));
        EXPECT_TRUE(lines[5].startsWith(analog::csv::kTitlePrefix)) << lines[5].toStdString();
        QStringList want;
        for (int ch = 0; ch < columns; ++ch)
            want << Eng(m.range, ch == 1 ? 16383 : 0);
        const QStringList data = DataLines();
        EXPECT_EQ(data.size(), lines.size() - 6);
        for (const QString& line : data) {
            const QDateTime t = QDateTime::fromString(line.left(19), QStringLiteral("yyyy-MM-dd:hh:mm:ss"));
            EXPECT_TRUE(t.isValid()) << line.toStdString();
            EXPECT_GE(t, before);
            EXPECT_LE(t, after);
            EXPECT_EQ(Fields(line), want) << line.toStdString();
            EXPECT_FALSE(line.contains(analog::kOpenCircuitText));
        }
        // One line per read that reached the list (no model skips a line).
        EXPECT_GE(data.size(), 3);
        QFile::remove(CsvPath());
        Close();
    }
}

// Stop ends the run: the thread ends, no read follows, the controls are
// usable again, the rows are numbered from 1 again (a row read just before
// Stop and handed over after it as well, and the next run's rows after
// that); the pending title line stays on the models whose Stop leaves it,
// and Stop without a run changes nothing else.
TEST_F(TabbedFamily, StopEndsTheRunAndItsTitleByTheModelsRule) {
    int ip = 70;
    for (const Model& m : Models()) {
        SCOPED_TRACE(m.name);
        Open(m, ip++);
        const TabbedPanelTraits& t = T();
        // Stop without a run: controls as they were (the four-channel
        // models keep both buttons enabled), no thread.
        Stop();
        EXPECT_TRUE(Enabled(t.start));
        EXPECT_TRUE(Enabled(t.stop));
        EXPECT_FALSE(panel->IsThreadAlive());

        SetInterval(QStringLiteral("50"));
        Start();
        ASSERT_TRUE(WaitRows(panel->RealTimePage(), 2));
        Stop();
        EXPECT_FALSE(panel->IsRunning());
        EXPECT_TRUE(Enabled(t.start));
        EXPECT_TRUE(Enabled(t.intervalEdit));
        EXPECT_EQ(Enabled(t.stop), !t.stopButtonToggles);
        EXPECT_EQ(Rows(panel->RealTimePage()), 0);  // the next row is numbered 1
        ASSERT_TRUE(WaitThreadEnd());
        const size_t reads = AiReads();
        apptest::WaitFor([] { return false; }, 150);
        EXPECT_EQ(AiReads(), reads);
        // Stop twice: no error, buttons unchanged.
        Stop();
        EXPECT_TRUE(Enabled(t.start));
        EXPECT_EQ(Enabled(t.stop), !t.stopButtonToggles);

        // Switching saving on after Stop writes the run's title line again
        // only where Stop leaves it pending.
        SaveOn();
        const QStringList lines = CsvLines();
        EXPECT_EQ(lines.size(), t.stopEndsTitle ? 0 : 1);
        if (!t.stopEndsTitle) {
            EXPECT_TRUE(lines.value(0).startsWith(analog::csv::kTitlePrefix));
        }
        SaveOff();

        // A row read just before Stop comes after it: here the run's first
        // row, held at its hand-over to this thread until Stop has been
        // clicked. It is numbered 1, after the restart at Stop, and stays
        // counted; the next run numbers its own rows from 1 again, below it.
        CAnalogListPage* page = panel->RealTimePage();
        page->RefreshTables();
        const int before = page->m_listData->GetItemCount();
        Start();
        ASSERT_TRUE(WaitForAHeldSend());
        Stop();
        EXPECT_EQ(Rows(page), 0);
        ASSERT_TRUE(WaitThreadEnd());
        EXPECT_EQ(Rows(page), 1);
        page->RefreshTables();
        const int shown = page->m_listData->GetItemCount();
        ASSERT_EQ(shown, before + 1);
        EXPECT_EQ(page->m_listData->GetItemText(shown - 1, 0), QStringLiteral("1"));
        Start();
        ASSERT_TRUE(Enabled(t.stop));
        ASSERT_TRUE(apptest::WaitFor([&] {
            page->RefreshTables();
            return page->m_listData->GetItemCount() > shown;
        }));
        Stop();
        ASSERT_TRUE(WaitThreadEnd());
        page->RefreshTables();
        EXPECT_EQ(page->m_listData->GetItemText(shown, 0), QStringLiteral("1"));
        QFile::remove(CsvPath());
        Close();
    }
}

// The interval as typed: below the model's minimum (or no digits) it
// becomes 1000 with the model's reset text; a large value saturates.
TEST_F(TabbedFamily, IntervalRules) {
    struct Case {
        const char* typed;
        int family, precise;           // ms
        const char* familyText;        // the edit afterwards (null: as typed)
        const char* preciseText;
    } cases[] = {
        {"30", 1000, 30, "1000", nullptr},
        {"50", 50, 50, nullptr, nullptr},
        {"3", 1000, 1000, "1000", "1000.0"},
        {"4", 1000, 4, "1000", nullptr},
        {"12.7", 1000, 12, "1000", nullptr},
        {"abc", 1000, 1000, "1000", "1000.0"},
        {"-5", 1000, 1000, "1000", "1000.0"},
        {"1000.0", 1000, 1000, nullptr, nullptr},
        {"99999999999999", 2147483647, 2147483647, nullptr, nullptr},
    };
    int ip = 80;
    for (const Model& m : Models()) {
        SCOPED_TRACE(m.name);
        Open(m, ip++);
        const bool precise = T().pacing == TabbedPanelTraits::Pacing::Precise;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.typed);
            SetInterval(QString::fromUtf8(c.typed));
            EXPECT_EQ(panel->m_nReadInterval.load(), precise ? c.precise : c.family);
            const char* text = precise ? c.preciseText : c.familyText;
            EXPECT_EQ(IntervalText(), QString::fromUtf8(text ? text : c.typed));
        }
        Close();
    }
}

}  // namespace

// Two KVL-P7178S panels acquire every 100 ms, the first saving its lines to
// its CSV file; the second module now and then hangs (its connection stays
// up, it answers nothing) while its panel goes on acquiring at the
// program's time-outs, with no reconnection of its own, so that its calls
// keep reaching the library.  The first panel keeps its rate: the hung
// module holds the library's one exchange at a time for its receive
// time-out per exchange, not for its waits for late replies and new
// connections.  Windows with the other module hung and answering take
// turns, so that both kinds see the same load of the machine.
TEST_F(TabbedFamily, AHungModuleDoesNotSlowAnotherModulesPanel) {
    const Model& m = ModelOf("KVL-P7178S");
    host.sendTimeoutMs = 100;
    host.recvTimeoutMs = 100;
    host.reconnectCount = 0;
    // The healthy module gets room: its time-outs are not what is checked.
    info = StartModule(m.name, 90, devtest::kRoomMs);
    sim::analog::sample(Dev());
    model = &m;
    Reopen();
    const _DEVICE_INFO hungInfo = StartModule(m.name, 91, 100);
    sim::Module& hungModule = Module();
    sim::analog::sample(hungModule.device());
    auto* hung = dynamic_cast<CTabbedAnalogPanel*>(m.make(hungInfo, QStringLiteral("数据采集")));
    ASSERT_NE(hung, nullptr);
    ASSERT_TRUE(hung->Create(m.idd, nullptr));
    struct Destroy {
        CTabbedAnalogPanel*& p;
        ~Destroy() { devtest::DestroyAndDelete(p); }
    } destroyHung{hung};
    hung->ShowWindow(SW_SHOW);
    hung->GetDlgItemAs<QLineEdit>(T().intervalEdit)->setText(QStringLiteral("100"));
    hung->OnEnKillfocusInterval();
    SetInterval(QStringLiteral("100"));
    SaveOn();
    Start();
    Button(hung, T().start)->click();
    CAnalogListPage* hungPage = hung->RealTimePage();
    ASSERT_TRUE(apptest::WaitFor([&] { return DataLines().size() >= 5 && Rows(hungPage) >= 2; }));

    // Lines the healthy panel writes in a window.
    auto linesIn = [&](int ms) {
        const qsizetype before = DataLines().size();
        apptest::WaitFor([] { return false; }, ms);
        return DataLines().size() - before;
    };
    // Answering, hung, hung, answering, twice: a load that grows or eases
    // meanwhile weighs on both kinds of window alike.
    constexpr int kWindowMs = 1500;
    qsizetype answering = 0, hanging = 0;
    std::string windows;
    bool hangs = false;
    for (const bool hang : {false, true, true, false, false, true, true, false}) {
        if (hang && !hangs) {
            hungModule.inject(sim::Fault::noReply(-1));
        } else if (!hang && hangs) {
            // It answers again once the library has waited out the reply
            // it owes and renewed the connection.
            hungModule.clearFaults();
            const int rows = Rows(hungPage);
            ASSERT_TRUE(apptest::WaitFor([&] { return Rows(hungPage) >= rows + 2; }, 30000)) << "the module answers again";
        }
        hangs = hang;
        const int rows = Rows(hungPage);
        const qsizetype lines = linesIn(kWindowMs);
        if (hang) {
            EXPECT_LE(Rows(hungPage) - rows, 1) << "the module did hang";
            hanging += lines;
        } else {
            answering += lines;
        }
        windows += (windows.empty() ? "" : ", ") + std::to_string(lines) + (hang ? " hung" : " answering");
    }
    RecordProperty("windows", windows);
    EXPECT_GE(answering, 20) << windows;
    EXPECT_GE(hanging * 10, answering * 7)
        << hanging << " lines while the other module hung, " << answering << " while it answered (" << windows << ")";
    Stop();
    Button(hung, T().stop)->click();
    EXPECT_TRUE(WaitThreadEnd());
}

// A tabbed panel's own CSV file replayed in its own waveform dialog: the
// file as the panel writes it over a run without saving, Stop, "保存使能"
// and two runs (a stray title line first, two header blocks), opened with
// "打开历史文件".
#include "tabbed_test_util.h"

#include "AdoDatabase.h"
#include "TypedNumber.h"
#include "analog/pages/AnalogListPages.h"

using namespace tabbedtest;

namespace {

class TabbedReplay : public TabbedTest {
protected:
    // Input codes well inside the range, a different one per channel, so
    // that no replayed value of a data line is 0.
    static uint16_t InputCode(int ch) { return uint16_t(40000 + 1500 * ch); }

    // One run of the panel: Start, until `lines` data lines are in the
    // file, Stop, the thread ended.
    void Run(int lines) {
        Start();
        ASSERT_TRUE(apptest::WaitFor([&] { return DataLines().size() >= lines; }));
        Stop();
        ASSERT_TRUE(WaitThreadEnd());
    }
};

TEST_F(TabbedReplay, ThePanelsOwnFileOfTwoRunsReplaysAcrossTheJoin) {
    const Model& m = ModelOf("KVL-P7178S");
    Open(m, 90, [](sim::Device& d) {
        for (int ch = 0; ch < 8; ++ch)
            sim::analog::setInputCode(d, ch, InputCode(ch));
    });
    ASSERT_FALSE(T().stopEndsTitle) << "the model whose title line stays pending after Stop";
    SetInterval(QStringLiteral("50"));
    // A run without saving; saving switched on after its Stop writes its
    // title line.
    Start();
    ASSERT_TRUE(WaitRows(panel->RealTimePage(), 2));
    Stop();
    ASSERT_TRUE(WaitThreadEnd());
    SaveOn();
    ASSERT_EQ(CsvLines().size(), 1);
    Run(3);
    const int firstRun = int(DataLines().size());
    Run(firstRun + 3);

    const QStringList lines = CsvLines();
    ASSERT_TRUE(lines.first().startsWith(analog::csv::kTitlePrefix));
    const int dataLines = int(DataLines().size());
    EXPECT_EQ(lines.size(), 1 + 6 + 6 + dataLines) << "a stray title line, two header blocks, the data";
    const QByteArray file = apptest::ReadAll(CsvPath());

    CWaveView_Avg* view = panel->WaveView();
    ASSERT_NE(view, nullptr);
    ui.fileNames.push_back(CsvPath());
    view->OnHistoryFileButton();
    ASSERT_TRUE(view->IsFileOpen());
    EXPECT_TRUE(ui.boxes.empty()) << ui.BoxTexts().join(u'|').toStdString();
    EXPECT_EQ(apptest::ReadAll(CsvPath()), file) << "the file is only read";
    EXPECT_EQ(view->GetDlgItemText(CWaveView_Avg::IDC_EDIT_ENDPOINT), QString::number(dataLines - 1));

    // The table: exactly the data lines, numbered 1 to D, in file order.
    {
        CAdoDatabase db;
        db.SetConnectionString(QString(), view->DatabasePath(), QString());
        ASSERT_TRUE(db.Open());
        ASSERT_TRUE(db.OpenRecordset(
            QStringLiteral("SELECT CAST(\"P_ID\" AS TEXT), \"Times\" FROM \"DemoTable\" ORDER BY \"P_ID\"")));
        QStringList pids, times;
        for (; !db.IsEOF(); db.MoveNext()) {
            QString pid, time;
            db.GetFieldValue(0, pid);
            db.GetFieldValue(1, time);
            pids << pid;
            times << time;
        }
        QStringList want;
        for (int n = 1; n <= dataLines; ++n)
            want << QString::number(n);
        EXPECT_EQ(pids, want);
        QStringList fileTimes;
        for (const QString& line : DataLines())
            fileTimes << line.left(19);
        EXPECT_EQ(times, fileTimes);
    }

    // Across the join: the last two rows of the first run and the first two
    // of the second, every one drawn with its values.
    view->SetDlgItemText(CWaveView_Avg::IDC_EDIT_STARTPOINT, QString::number(firstRun - 2));
    view->SetDlgItemText(CWaveView_Avg::IDC_EDIT_ENDPOINT, QString::number(firstRun + 1));
    view->OnReplayButton();
    ASSERT_TRUE(view->IsReplaying());
    const wave::ChartModel& chart = view->Chart().Chart().Model();
    for (int tick = 1; tick <= 3; ++tick) {
        view->OnReplayTick();
        ASSERT_EQ(view->SampleCount(), tick);
        for (int ch = 0; ch < 8; ++ch)
            EXPECT_FLOAT_EQ(chart.Current(ch + 1), float(decimal::LeadingDouble(Eng(m.range, InputCode(ch)))))
                << "tick " << tick << " channel " << ch;
    }
    view->OnReplayTick();
    EXPECT_FALSE(view->IsReplaying());
    EXPECT_EQ(view->SampleCount(), 3);
    view->OnHistoryFileButton();
    EXPECT_FALSE(view->IsFileOpen());
}

}  // namespace

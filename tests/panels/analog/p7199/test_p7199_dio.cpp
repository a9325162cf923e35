// The KVL-P7199S digital I/O page against the simulated module: lamps and
// switches, one line written per click and set back when the write fails,
// the poll timer and its interval, and the DI timestamp log.
#include "p7199_test_util.h"

#include "file_size_limit.h"

#include <QDateTime>
#include <QDir>

namespace {

using namespace p7199test;
using Self = CKVLP7199S_DIO;
using digital::Led;

class P7199DioTest : public P7199Test {
protected:
    static Led LedOf(CWnd* w, int id) { return digital::GetLed(w->GetDlgItem(id)); }
    bool Checked(int id) const { return DIO()->IsDlgButtonChecked(id) == BST_CHECKED; }
    bool Coil(int addr) {
        std::lock_guard<std::recursive_mutex> g(Dev().mutex());
        return Dev().coil(addr);
    }
    void SetCoil(int addr, bool on) {
        std::lock_guard<std::recursive_mutex> g(Dev().mutex());
        Dev().setCoil(addr, on);
    }
    void StartLog(const QString& path) {
        DIO()->SetDlgItemText(Self::IDC_PATH, path);
        Button(DIO(), Self::IDC_SAVE)->click();
    }
};

TEST_F(P7199DioTest, LinesShowTheModuleAndEachClickWritesItsLineOnly) {
    sim::digital::setInput(Dev(), 0, true);
    SetCoil(kCoilDo + 1, true);
    SetCoil(kCoilPowerOn + 0, true);
    SetCoil(kCoilSafe + 1, true);
    OpenPanel();
    EXPECT_EQ(LedOf(DIO(), Self::IDC_DI_FIRST), Led::On);
    EXPECT_EQ(LedOf(DIO(), Self::IDC_DI_FIRST + 1), Led::Off);
    EXPECT_EQ(LedOf(DIO(), Self::IDC_DO_FIRST), Led::Off);
    EXPECT_EQ(LedOf(DIO(), Self::IDC_DO_FIRST + 1), Led::On);
    EXPECT_TRUE(Checked(Self::IDC_DO_FIRST + 1));
    EXPECT_EQ(LedOf(DIO(), Self::IDC_POWERON_FIRST), Led::On);
    EXPECT_EQ(LedOf(DIO(), Self::IDC_SAFE_FIRST + 1), Led::On);
    EXPECT_EQ(LedOf(DIO(), Self::IDC_LEGEND_UNKNOWN), Led::Unknown);
    EXPECT_EQ(LedOf(DIO(), Self::IDC_LEGEND_OFF), Led::Off);
    EXPECT_EQ(LedOf(DIO(), Self::IDC_LEGEND_ON), Led::On);

    struct Case {
        int id, coilBase, line;
        bool before;
    } const cases[] = {
        {Self::IDC_DO_FIRST, kCoilDo, 0, false},
        {Self::IDC_DO_FIRST + 1, kCoilDo, 1, true},
        {Self::IDC_POWERON_FIRST + 1, kCoilPowerOn, 1, false},
        {Self::IDC_SAFE_FIRST, kCoilSafe, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const bool other = Coil(c.coilBase + 1 - c.line);
        module->clearFrames();
        Button(DIO(), c.id)->click();
        const auto writes = Frames(15);
        ASSERT_EQ(writes.size(), 1u);
        EXPECT_EQ(FrameAddress(writes[0]), c.coilBase + c.line);
        EXPECT_EQ(Coil(c.coilBase + c.line), !c.before);
        EXPECT_EQ(Coil(c.coilBase + 1 - c.line), other);
        EXPECT_EQ(Checked(c.id), !c.before);
        EXPECT_EQ(LedOf(DIO(), c.id), c.before ? Led::Off : Led::On);
    }

    // A write the module refuses: the switch goes back, its image stays.
    sim::analog::refuse(Dev(), 15, kCoilDo, 2);
    const bool before = Checked(Self::IDC_DO_FIRST);
    const Led image = LedOf(DIO(), Self::IDC_DO_FIRST);
    Button(DIO(), Self::IDC_DO_FIRST)->click();
    EXPECT_EQ(Checked(Self::IDC_DO_FIRST), before);
    EXPECT_EQ(LedOf(DIO(), Self::IDC_DO_FIRST), image);
    EXPECT_EQ(Coil(kCoilDo), before);
    EXPECT_EQ(CountRows("设置DO值失败"), 1);
}

TEST_F(P7199DioTest, WithoutADeviceEverySwitchGoesBack) {
    _DEVICE_INFO none = info;
    none.hDevice = KVL_NO_DEVICE;
    OpenPanel(true, &none);
    module->clearFrames();
    for (int id : {int(Self::IDC_DO_FIRST), Self::IDC_POWERON_FIRST + 1, int(Self::IDC_SAFE_FIRST)}) {
        const bool before = Checked(id);
        Button(DIO(), id)->click();
        EXPECT_EQ(Checked(id), before) << id;
        EXPECT_EQ(LedOf(DIO(), id), Led::Unknown);
    }
    EXPECT_EQ(module->frameCount(), 0u);
}

// Typed intervals never overflow and stay between 10 ms and one hour.
TEST_F(P7199DioTest, PollIntervalOfTypedText) {
    struct Case {
        const char* text;
        int ms;
    } const cases[] = {
        {"1000", 1000}, {"20", 20},   {"", 10},          {"0", 10},           {"5", 10},
        {"3600000", 3600000},         {"3600001", 3600000}, {"4294967306", 3600000},
        {"99999999999999999999999", 3600000},             {"-50", 10},         {"12ms", 12},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Self::IntervalOfText(QString::fromLatin1(c.text)), c.ms) << c.text;
}

// "自动获取状态": unticked, the timer stops (a tick that comes kills it) and
// the interval edit opens; ticked, the timer runs with the typed interval.
// "手动获取" refreshes everything either way.
TEST_F(P7199DioTest, AutoRefreshAndManualRefresh) {
    OpenPanel(false);
    EXPECT_EQ(DIO()->PollIntervalMs(), 1000);
    EXPECT_FALSE(DIO()->GetDlgItem(Self::IDC_INTERVAL)->isEnabled());

    Button(DIO(), Self::IDC_AUTO)->click();
    EXPECT_EQ(DIO()->PollIntervalMs(), 0);
    EXPECT_TRUE(DIO()->GetDlgItem(Self::IDC_INTERVAL)->isEnabled());
    module->clearFrames();
    DIO()->OnTimer(Self::TIMER_POLL);
    EXPECT_EQ(module->frameCount(), 0u);

    sim::digital::setInput(Dev(), 1, true);
    Button(DIO(), Self::IDC_MANUAL)->click();
    EXPECT_EQ(Frames(1, kCoilPowerOn).size(), 1u);
    EXPECT_EQ(Frames(1, kCoilSafe).size(), 1u);
    EXPECT_EQ(Frames(1, kCoilDo).size(), 1u);
    EXPECT_EQ(Frames(2).size(), 1u);
    EXPECT_EQ(LedOf(DIO(), Self::IDC_DI_FIRST + 1), Led::On);

    // 20 ms: the page polls outputs and inputs at that pace.
    DIO()->SetDlgItemText(Self::IDC_INTERVAL, "20");
    Button(DIO(), Self::IDC_AUTO)->click();
    EXPECT_EQ(DIO()->PollIntervalMs(), 20);
    EXPECT_FALSE(DIO()->GetDlgItem(Self::IDC_INTERVAL)->isEnabled());
    module->clearFrames();
    sim::digital::setInput(Dev(), 1, false);
    EXPECT_TRUE(apptest::WaitFor([&] { return Frames(2).size() >= 5; }, 10000));
    EXPECT_GE(Frames(1, kCoilDo).size(), 4u);
    EXPECT_TRUE(Frames(1, kCoilSafe).empty());
    EXPECT_EQ(LedOf(DIO(), Self::IDC_DI_FIRST + 1), Led::Off);

    // Reconnecting: the ticks rest.
    DIO()->KillTimer(Self::TIMER_POLL);
    module->clearFrames();
    DIO()->m_bAutoReconnect = TRUE;
    DIO()->OnTimer(Self::TIMER_POLL);
    EXPECT_EQ(module->frameCount(), 0u);
}

// The DI timestamp log: started on an existing file it empties it; one line
// per refresh of the inputs (timer or manual): the stamp, DI0 and DI1
// separated by tabs, CR LF; a failed read writes no line.
TEST_F(P7199DioTest, DiLogLines) {
    const QString path = dir.filePath("di.txt");
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an older log that is emptied\r\n");
    }
    OpenPanel();
    InjectClock(DIO()->Log());
    ui.fileNames.push_back(dir.filePath("di"));
    Button(DIO(), Self::IDC_BROWSE)->click();
    EXPECT_EQ(Text(DIO(), Self::IDC_PATH), dir.filePath("di.txt"));
    Button(DIO(), Self::IDC_SAVE)->click();
    ASSERT_TRUE(DIO()->m_bSaving);
    EXPECT_FALSE(DIO()->GetDlgItem(Self::IDC_BROWSE)->isEnabled());
    EXPECT_EQ(ReadFile(path), QByteArray());

    sim::digital::setInput(Dev(), 0, true);
    DIO()->OnTimer(Self::TIMER_POLL);
    sim::digital::setInput(Dev(), 1, true);
    Button(DIO(), Self::IDC_MANUAL)->click();
    sim::analog::refuse(Dev(), 2, 0, 2);
    DIO()->OnTimer(Self::TIMER_POLL);
    EXPECT_EQ(LedOf(DIO(), Self::IDC_DI_FIRST), Led::Unknown);
    sim::analog::refuse(Dev(), 2, 0, 0);
    Button(DIO(), Self::IDC_AUTO)->click();  // polling off: a manual refresh still logs
    sim::digital::setInput(Dev(), 0, false);
    Button(DIO(), Self::IDC_MANUAL)->click();
    Button(DIO(), Self::IDC_SAVE)->click();
    EXPECT_FALSE(DIO()->m_bSaving);
    EXPECT_TRUE(DIO()->GetDlgItem(Self::IDC_BROWSE)->isEnabled());
    DIO()->OnTimer(Self::TIMER_POLL);
    Button(DIO(), Self::IDC_MANUAL)->click();

    EXPECT_EQ(ReadFile(path), QByteArray("2024 3 5 9 7 2 45\t1\t0\r\n"
                                         "2024 3 5 9 7 3 45\t1\t1\r\n"
                                         "2024 3 5 9 7 4 45\t0\t1\r\n"));
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(P7199DioTest, DiLogThatCannotStart) {
    OpenPanel();
    StartLog(QString());
    StartLog(dir.filePath("missing/di.txt"));
    EXPECT_EQ(BoxTexts(), (QStringList{"保存失败：请选择保存文件路径", "保存失败：打开文件对象出错"}));
    EXPECT_FALSE(DIO()->m_bSaving);
    EXPECT_FALSE(Checked(Self::IDC_SAVE));
    EXPECT_TRUE(DIO()->GetDlgItem(Self::IDC_BROWSE)->isEnabled());
}

// A relative path typed into the path edit lies in the program's directory,
// where "浏览" starts for it, whatever the working directory.
TEST_F(P7199DioTest, ATypedRelativePathLiesInTheProgramsDirectory) {
    apptest::ScopedEnv programDir("ZAVIX_PROGRAM_DIR", QFile::encodeName(dir.path()));
    QTemporaryDir elsewhere;
    apptest::ScopedCurrentDir cwd(elsewhere.path());
    ASSERT_TRUE(cwd.ok());
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("logs")));
    OpenPanel();
    InjectClock(DIO()->Log());
    StartLog(QStringLiteral("logs/di.txt"));
    ASSERT_TRUE(DIO()->m_bSaving) << BoxTexts().join(u'|').toStdString();
    Button(DIO(), Self::IDC_MANUAL)->click();
    Button(DIO(), Self::IDC_SAVE)->click();
    EXPECT_EQ(ReadFile(dir.filePath("logs/di.txt")), QByteArray("2024 3 5 9 7 2 45\t0\t0\r\n"));
    EXPECT_TRUE(QDir(elsewhere.path()).isEmpty());
    ui.fileNames.push_back(QString());
    Button(DIO(), Self::IDC_BROWSE)->click();
    EXPECT_EQ(ui.fileDialogDirs.back(), dir.filePath("logs"));
}

// A line that cannot be written ends the log: the file keeps the whole lines
// before it, the box is unticked, browsing is possible again and the user
// is told once.
TEST_F(P7199DioTest, FailedLogWriteEndsTheLog) {
    OpenPanel();
    InjectClock(DIO()->Log());
    const QString path = dir.filePath("di.txt");
    StartLog(path);
    ASSERT_TRUE(DIO()->m_bSaving);
    {
        FileSizeLimit limit(30);  // one line of 23 bytes fits, the second does not
        DIO()->OnTimer(Self::TIMER_POLL);
        DIO()->OnTimer(Self::TIMER_POLL);
        DIO()->OnTimer(Self::TIMER_POLL);
    }
    EXPECT_EQ(ReadFile(path), QByteArray("2024 3 5 9 7 2 45\t0\t0\r\n"));
    EXPECT_FALSE(DIO()->m_bSaving);
    EXPECT_FALSE(DIO()->Log().IsOpen());
    EXPECT_FALSE(Checked(Self::IDC_SAVE));
    EXPECT_TRUE(DIO()->GetDlgItem(Self::IDC_BROWSE)->isEnabled());
    EXPECT_EQ(BoxTexts(), QStringList{"日志文件写入失败!"});
    // Logging can start again.
    StartLog(path);
    EXPECT_TRUE(DIO()->m_bSaving);
}

}  // namespace

// The CSV logging bar: its default file and controls, the file dialog and
// message box through the user-interface service, the bytes of history files
// written as the panels write them (GBK, CR LF), failed lines reported once
// while saving stays on, and the saving flag read by an acquisition thread.
#include "analog/pages/SaveDataDlg_csv.h"

#include "file_size_limit.h"

#include <ansi.h>
#include <thread.h>
#include <usermsg.h>

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <atomic>
#include <memory>

#include "analog_test_util.h"
#include "device_test_util.h"

namespace {

using Dialog = platform::RecordingUiServices::FileDialog;

const QByteArray kTongDao("\xCD\xA8\xB5\xC0");  // 通道 in GBK
const QByteArray kWenDu("\xCE\xC2\xB6\xC8");    // 温度
const QByteArray kWu("\xCE\xDE");               // 无
const QByteArray kDegree("\xA1\xE6");           // ℃
const QByteArray kTitleStart("Times             ,");
const char* const kWriteFailed = "数据保存文件写入失败";

QByteArray FileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QDateTime At(int h, int m, int s) { return QDateTime(QDate(2020, 5, 6), QTime(h, m, s)); }

using analogtest::TwoChannelExample;

_AI_RAW_SAMPLE Sample(uint16_t ch0, uint16_t ch3) {
    _AI_RAW_SAMPLE s;
    s.wCode[1] = ch0;
    s.wCode[4] = ch3;
    return s;
}

class CsvBar : public devtest::DeviceTest {
protected:
    void SetUp() override {
        devtest::DeviceTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        platform::setAnsiCharset("GBK");
    }
    void TearDown() override {
        bar.reset();
        platform::setAnsiCharset(QByteArray());
        devtest::DeviceTest::TearDown();
    }

    CSaveDataDlg_csv* OpenBar(const char* ip = "192.168.0.10") {
        bar.reset(new CSaveDataDlg_csv(devtest::MakeInfo(ip, "KVL-P7178S")));
        EXPECT_TRUE(bar->Create(CSaveDataDlg_csv::IDD, nullptr));
        return bar.get();
    }
    QAbstractButton* Button(int id) const { return bar->GetDlgItemAs<QAbstractButton>(id); }
    bool Checked() const { return bar->IsDlgButtonChecked(CSaveDataDlg_csv::IDC_CHECK_SAVE) == BST_CHECKED; }
    bool BrowseEnabled() const { return platform::IsWindowEnabled(bar->GetDlgItem(CSaveDataDlg_csv::IDC_BROWSE)); }
    void ClickSave() { Button(CSaveDataDlg_csv::IDC_CHECK_SAVE)->click(); }
    void Browse(const QString& answer) {
        ui.fileNames.push_back(answer);
        Button(CSaveDataDlg_csv::IDC_BROWSE)->click();
    }
    QString PathShown() const { return bar->GetDlgItemText(CSaveDataDlg_csv::IDC_EDIT_PATH); }

    struct BarDeleter {
        void operator()(CSaveDataDlg_csv* b) const {
            b->DestroyWindow();
            delete b;
        }
    };

    QTemporaryDir dir;
    apptest::ScopedEnv programDir{"ZAVIX_PROGRAM_DIR", QFile::encodeName(dir.path())};
    apptest::ScriptedUi ui;
    std::unique_ptr<CSaveDataDlg_csv, BarDeleter> bar;
};

TEST_F(CsvBar, StartsOffWithTheModulesFileInTheProgramDirectory) {
    OpenBar();
    const QString path = dir.path() + QStringLiteral("/data_192.168.0.10.csv");
    EXPECT_EQ(bar->m_strFilePath, path);
    EXPECT_EQ(PathShown(), path);
    EXPECT_FALSE(Checked());
    EXPECT_TRUE(BrowseEnabled());
    EXPECT_FALSE(bar->IsSaving());
    auto* edit = qobject_cast<QPlainTextEdit*>(bar->GetDlgItem(CSaveDataDlg_csv::IDC_EDIT_PATH));
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(edit->isReadOnly());
    EXPECT_EQ(Button(CSaveDataDlg_csv::IDC_CHECK_SAVE)->text(), QStringLiteral("保存使能"));
    EXPECT_EQ(Button(CSaveDataDlg_csv::IDC_BROWSE)->text(), QStringLiteral("浏览..."));
    EXPECT_FALSE(QFileInfo::exists(path));

    // Nothing is written while saving is off; an empty line never.
    EXPECT_FALSE(bar->WriteLine(QStringLiteral("x")));
    // Switched on with no run: the file is made, empty.
    ClickSave();
    EXPECT_TRUE(Checked());
    EXPECT_TRUE(bar->IsSaving());
    EXPECT_FALSE(BrowseEnabled());
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_FALSE(bar->WriteLine(QString()));
    EXPECT_EQ(FileBytes(path), QByteArray());
    ClickSave();
    EXPECT_FALSE(Checked());
    EXPECT_FALSE(bar->IsSaving());
    EXPECT_TRUE(BrowseEnabled());
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(CsvBar, BrowseTakesTheChosenFileWithoutAnOverwriteQuestion) {
    OpenBar();
    const QString before = bar->m_strFilePath;
    Browse(QString());  // cancelled
    EXPECT_EQ(bar->m_strFilePath, before);
    EXPECT_EQ(PathShown(), before);

    const QString typed = dir.path() + QStringLiteral("/记录");
    Browse(typed);
    EXPECT_EQ(bar->m_strFilePath, typed + QStringLiteral(".csv"));
    EXPECT_EQ(PathShown(), typed + QStringLiteral(".csv"));
    const QString withSuffix = dir.path() + QStringLiteral("/run.txt");
    Browse(withSuffix);
    EXPECT_EQ(bar->m_strFilePath, withSuffix);
    EXPECT_EQ(ui.fileDialogs, (std::vector<Dialog>{Dialog::ToAppend, Dialog::ToAppend, Dialog::ToAppend}));
    // In the program's directory, then in the folder of the file chosen.
    EXPECT_EQ(ui.fileDialogDirs[0], QDir(dir.path()).absolutePath());
    EXPECT_EQ(ui.fileDialogDirs[2], QDir(dir.path()).absolutePath());

    // A path far longer than 259 bytes is used whole.
    QString deep = dir.path();
    for (int i = 0; i < 6; ++i)
        deep += u'/' + QString(60, QChar(u'a' + i));
    ASSERT_TRUE(QDir().mkpath(deep));
    const QString longPath = deep + QStringLiteral("/历史数据.csv");
    ASSERT_GT(QFile::encodeName(longPath).size(), 400);
    Browse(longPath);
    ClickSave();
    ASSERT_TRUE(bar->IsSaving());
    EXPECT_TRUE(bar->WriteLine(QStringLiteral("1, 2")));
    EXPECT_EQ(FileBytes(longPath), QByteArray("1, 2\r\n"));
    // While saving the browse button is off, so the file cannot change.
    EXPECT_FALSE(BrowseEnabled());
}

TEST_F(CsvBar, AFileThatCannotBeOpenedLeavesSavingOff) {
    OpenBar();
    Browse(dir.path() + QStringLiteral("/missing/data.csv"));
    ClickSave();
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, QStringLiteral("数据保存文件打开失败。"));
    EXPECT_EQ(ui.boxes[0].type & 0xF, static_cast<UINT>(MB_OK));
    EXPECT_FALSE(Checked());
    EXPECT_FALSE(bar->IsSaving());
    EXPECT_TRUE(BrowseEnabled());
    EXPECT_FALSE(bar->WriteLine(QStringLiteral("x")));
    EXPECT_TRUE(host.Texts().isEmpty());
}

// A file as the panels write it: Start with saving on writes the whole
// header; switching off and on repeats the title line; after a Stop that
// ends the title nothing is repeated; a second Start appends another header
// block; the blank keeps an empty first field; a long line is cut at a whole
// character.
TEST_F(CsvBar, HistoryFileBytesOfTwoRuns) {
    OpenBar();
    const QString path = bar->m_strFilePath;
    const analog::RowShape shape{};
    ClickSave();

    _CHANNEL_PARA a = TwoChannelExample();
    bar->WriteHeader(a, shape);
    EXPECT_TRUE(bar->WriteSample(At(14, 3, 22), Sample(0, 65535), a, shape));
    ClickSave();
    EXPECT_FALSE(bar->WriteSample(At(14, 3, 23), Sample(0, 65535), a, shape));
    ClickSave();  // the pending title again
    EXPECT_TRUE(bar->WriteSample(At(14, 3, 24), Sample(65535, 0), a, shape));
    bar->EndHeader();
    ClickSave();
    ClickSave();  // nothing pending: nothing written

    // Second run: channel 0 raw without a name or unit, channel 3 scaled.
    _CHANNEL_PARA b = TwoChannelExample();
    b.strName[0].clear();
    b.strUnit[0].clear();
    b.nDisplayMode[0] = DISPLAY_RAWCODE;
    b.dLower[1] = 0;
    b.dUpper[1] = 65535;
    b.strName[3] = QStringLiteral("温度");
    b.strUnit[3] = QStringLiteral("℃");
    b.nDisplayMode[3] = DISPLAY_CUSTOM;
    b.dLower[4] = 0;
    b.dUpper[4] = 100;
    bar->WriteHeader(b, shape);
    EXPECT_TRUE(bar->WriteSample(At(14, 3, 25), Sample(7, 32768), b, shape));
    b.nDisplayMode[0] = 5;  // no text for channel 0
    EXPECT_TRUE(bar->WriteSample(At(14, 3, 26), Sample(7, 32768), b, shape));
    EXPECT_TRUE(bar->WriteLine(QString(600, QChar(u'通'))));
    EXPECT_TRUE(bar->WriteLine(QStringLiteral("end")));

    const QByteArray titleA = kTitleStart + kTongDao + "0V, " + kTongDao + "3mA\r\n";
    QByteArray expected = QByteArray("0, 3\r\n") + "-10.000, 4.000\r\n" + "10.000, 20.000\r\n" + "V, mA\r\n" +
                          kTongDao + "0, " + kTongDao + "3\r\n" + titleA +
                          "2020-05-06:14:03:22,-10.000, 20.000\r\n" + titleA +
                          "2020-05-06:14:03:24,10.000, 4.000\r\n";
    expected += QByteArray("0, 3\r\n") + "0.000, 0.000\r\n" + "65535.000, 100.000\r\n" + kWu + ", " + kDegree +
                "\r\n" + " , " + kWenDu + "\r\n" + kTitleStart + " , " + kWenDu + kDegree + "\r\n" +
                "2020-05-06:14:03:25,7, 50.000\r\n" + "2020-05-06:14:03:26, , 50.000\r\n";
    QByteArray cut;
    for (int i = 0; i < 511; ++i)
        cut += "\xCD\xA8";
    expected += cut + "\r\n" + "end\r\n";
    EXPECT_EQ(FileBytes(path), expected);
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_TRUE(host.Texts().isEmpty());
}

// Saving switched on after Start: lines 1-5 of the run are lost, the title
// line comes at the switch-on (again at every later one while it is
// pending, also after a Stop that leaves it pending), then the data rows.
TEST_F(CsvBar, SavingSwitchedOnAfterStartWritesOnlyTheTitle) {
    OpenBar();
    const QString path = bar->m_strFilePath;
    const _CHANNEL_PARA a = TwoChannelExample();
    bar->WriteHeader(a, analog::RowShape{});
    EXPECT_FALSE(QFileInfo::exists(path));
    ClickSave();
    EXPECT_TRUE(bar->WriteSample(At(9, 0, 1), Sample(0, 0), a, analog::RowShape{}));
    ClickSave();
    ClickSave();
    const QByteArray title = kTitleStart + kTongDao + "0V, " + kTongDao + "3mA\r\n";
    EXPECT_EQ(FileBytes(path), title + "2020-05-06:09:00:01,-10.000, 4.000\r\n" + title);

    // No channel sampled: the title is its prefix alone, a row the time alone.
    _CHANNEL_PARA none;
    bar->WriteHeader(none, analog::RowShape{});
    EXPECT_TRUE(bar->WriteSample(At(9, 0, 2), Sample(0, 0), none, analog::RowShape{}));
    EXPECT_TRUE(FileBytes(path).endsWith(kTitleStart + "\r\n" + "2020-05-06:09:00:02,\r\n"));
}

// A line that cannot be written is lost whole and saving goes on; the first
// failure after a written line (or after the switch-on) adds one log row.
TEST_F(CsvBar, AFailedLineIsLoggedOnceWhileSavingStaysOn) {
    OpenBar();
    const QString path = bar->m_strFilePath;
    ClickSave();
    ASSERT_TRUE(bar->WriteLine(QStringLiteral("a")));
    {
        FileSizeLimit full(3);
        EXPECT_FALSE(bar->WriteLine(QStringLiteral("bbbb")));
        EXPECT_FALSE(bar->WriteLine(QStringLiteral("cccc")));
    }
    EXPECT_TRUE(bar->IsSaving());
    EXPECT_TRUE(Checked());
    ASSERT_EQ(host.Rows().size(), 1u);
    EXPECT_EQ(host.Rows()[0].text, QString::fromUtf8(kWriteFailed));
    EXPECT_EQ(host.Rows()[0].moduleType, QStringLiteral("KVL-P7178S"));
    EXPECT_EQ(host.Rows()[0].ip, QStringLiteral("192.168.0.10"));

    ASSERT_TRUE(bar->WriteLine(QStringLiteral("d")));
    {
        FileSizeLimit full(6);
        EXPECT_FALSE(bar->WriteLine(QStringLiteral("eeee")));
    }
    EXPECT_EQ(CountRows(kWriteFailed), 2);
    EXPECT_EQ(FileBytes(path), QByteArray("a\r\nd\r\n"));
    EXPECT_TRUE(ui.boxes.empty());

    // A device that takes no bytes: the test-open at the switch-on passes,
    // the first line after it fails and is logged.
    if (QFileInfo::exists(QStringLiteral("/dev/full"))) {
        ClickSave();
        Browse(QStringLiteral("/dev/full"));  // an existing name keeps its form
        ClickSave();
        ASSERT_TRUE(bar->IsSaving());
        EXPECT_FALSE(bar->WriteLine(QStringLiteral("f")));
        EXPECT_FALSE(bar->WriteLine(QStringLiteral("g")));
        EXPECT_EQ(CountRows(kWriteFailed), 3);
        // Every switch-on starts over.
        ClickSave();
        ClickSave();
        EXPECT_FALSE(bar->WriteLine(QStringLiteral("h")));
        EXPECT_EQ(CountRows(kWriteFailed), 4);
    }
}

// As an acquisition thread uses the bar: it reads the saving flag and sends
// the sample to its panel, whose handler writes the line on the
// user-interface thread; a send that arrives after the switch-off writes
// nothing.
TEST_F(CsvBar, AnAcquisitionThreadLogsWhileSavingIsOn) {
    OpenBar();
    const QString path = bar->m_strFilePath;
    const _CHANNEL_PARA a = TwoChannelExample();
    std::atomic<int> written{0};
    CWnd panel;
    panel.OnMessage(WM_USER_SAVEDATA, [&](WPARAM, LPARAM l) -> LRESULT {
        const auto* sample = reinterpret_cast<const _AI_RAW_SAMPLE*>(l);
        written += bar->WriteSample(At(10, 0, 0), *sample, a, analog::RowShape{});
        return 1;
    });
    const HWND wnd = panel.GetSafeHwnd();
    ASSERT_NE(wnd, nullptr);
    ClickSave();

    std::atomic<int> sent{0};
    platform::CWorkerThread acquisition;
    CSaveDataDlg_csv* csv = bar.get();
    ASSERT_TRUE(acquisition.Start([&](platform::CWorkerThread& t) {
        uint16_t code = 0;
        while (t.IsRunning()) {
            if (csv->IsSaving()) {
                const _AI_RAW_SAMPLE sample = Sample(code++, 0);
                if (::SendMessage(wnd, WM_USER_SAVEDATA, 0, reinterpret_cast<LPARAM>(&sample)))
                    ++sent;
            }
            t.StopEvent().Wait(1);
        }
    }));
    ASSERT_TRUE(platform::WaitPumping([&] { return written >= 5; }, 10000));
    ClickSave();  // off
    const int atSwitchOff = written;
    acquisition.Stop();
    ASSERT_TRUE(acquisition.Join(10000));
    EXPECT_EQ(written.load(), atSwitchOff);
    EXPECT_EQ(FileBytes(path).count("\r\n"), atSwitchOff);
    EXPECT_GE(sent.load(), atSwitchOff);
}

}  // namespace

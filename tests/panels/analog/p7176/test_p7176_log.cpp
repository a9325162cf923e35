// The AI text log of the KVL-P7176S panel: its lines byte for byte (format
// of the display type of each refresh, zeros for the channels differential
// mode leaves out, no time stamp), how saving starts and ends, and a write
// that fails.
#include "p7176_test_util.h"

#include "file_size_limit.h"

#include <appdir.h>

#include <QDateTime>
#include <QDir>

namespace {

using namespace p7176test;
using Self = CKVLP7176S;

class P7176LogTest : public P7176Test {
protected:
    void StartLog(const QString& path) {
        ui.fileNames.push_back(path);
        Button(panel, Self::IDC_BROWSE)->click();
        Button(panel, Self::IDC_CHECK_SAVE)->click();
    }
    // The log's clock; the lines of this log never ask it.
    int InjectClock() {
        clockReads = 0;
        panel->Log().SetClock([this] {
            ++clockReads;
            return QDateTime(QDate(2024, 3, 5), QTime(9, 7, 2, 45));
        });
        return clockReads;
    }
    bool SaveChecked() const { return Checked(panel, Self::IDC_CHECK_SAVE); }
    int clockReads = 0;
};

TEST_F(P7176LogTest, LinesByteForByte) {
    const int ranges[8] = {9, 9, 9, 9, 14, 12, 99, 9};
    const int codes[8] = {0, 0xFFFF, 16384, 49151, 0xFFFF, 0, 4321, 32767};
    for (int ch = 0; ch < 8; ++ch) {
        sim::analog::setInputRange(Dev(), ch, ranges[ch]);
        SetInput(ch, codes[ch]);
    }
    const QString path = dir.filePath("ai.txt");
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an older log that is emptied\r\n");
    }
    OpenPanel();
    InjectClock();
    StartLog(dir.filePath("ai"));  // ".txt" added
    ASSERT_TRUE(panel->m_bSaving);
    EXPECT_EQ(panel->m_strLogPath, path);
    EXPECT_FALSE(Enabled(panel, Self::IDC_EDIT_PATH));
    EXPECT_EQ(ReadFile(path), QByteArray("AI0  \tAI1  \tAI2  \tAI3  \tAI4  \tAI5  \tAI6  \tAI7  \r\n"));

    panel->SetDlgItemText(Self::IDC_EDIT_FREQUENCY, QStringLiteral("1"));
    Button(panel, Self::IDC_START)->click();  // the first refresh at once
    EXPECT_EQ(Text(AIDO(), CKVLP7176S_AI8DO6::IDC_VALUE_FIRST + 6), "0.000");  // a range without conversion
    Choose(panel, Self::IDC_COMBO_DISPLAY, 1);
    panel->OnPaceTick();
    EXPECT_EQ(Text(AIDO(), CKVLP7176S_AI8DO6::IDC_VALUE_FIRST + 1), "65535");
    // Differential: the ground-mode refresh logs a line too.
    sim::analog::setDifferential(Dev(), true);
    panel->RefreshGroundAndRanges();
    Choose(panel, Self::IDC_COMBO_DISPLAY, 0);
    // Hidden, the page still reads for the log, but shows nothing new.
    SelectTab(Self::TAB_AVERAGE);
    SetInput(0, 0xFFFF);
    panel->OnPaceTick();
    EXPECT_EQ(Text(AIDO(), CKVLP7176S_AI8DO6::IDC_VALUE_FIRST), "0");  // as the raw refresh left it
    // Stop ends saving.
    Button(panel, Self::IDC_STOP)->click();
    EXPECT_FALSE(panel->m_bSaving);
    EXPECT_FALSE(panel->Log().IsOpen());
    EXPECT_FALSE(SaveChecked());
    EXPECT_TRUE(Enabled(panel, Self::IDC_EDIT_PATH));
    AIDO()->SendMessage(WM_USER_REFRESHDATA, 1, reinterpret_cast<LPARAM>(panel->m_nRangeCode));

    EXPECT_EQ(ReadFile(path), QByteArray("AI0  \tAI1  \tAI2  \tAI3  \tAI4  \tAI5  \tAI6  \tAI7  \r\n"
                                         "-10.000\t10.000\t-5.000\t5.000\t10.000\t4.000\t0.000\t-0.000\t\r\n"
                                         "0\t65535\t16384\t49151\t65535\t0\t4321\t32767\t\r\n"
                                         "0\t65535\t16384\t49151\t0\t0\t0\t0\t\r\n"
                                         "10.000\t10.000\t-5.000\t5.000\t0.000\t0.000\t0.000\t0.000\t\r\n"));
    EXPECT_EQ(clockReads, 0);
    EXPECT_TRUE(ui.boxes.empty());

    // Each start empties the file.
    Button(panel, Self::IDC_CHECK_SAVE)->click();
    ASSERT_TRUE(panel->m_bSaving);
    EXPECT_EQ(ReadFile(path), QByteArray("AI0  \tAI1  \tAI2  \tAI3  \tAI4  \tAI5  \tAI6  \tAI7  \r\n"));
    // Another display type than the two writes no line.
    SelectTab(Self::TAB_AIDO);
    CKVLP7176S::s_nDisplayType = 2;
    AIDO()->SendMessage(WM_USER_REFRESHDATA, 1, reinterpret_cast<LPARAM>(panel->m_nRangeCode));
    EXPECT_EQ(Text(AIDO(), CKVLP7176S_AI8DO6::IDC_VALUE_FIRST), "");
    EXPECT_EQ(ReadFile(path).count('\n'), 1);
}

TEST_F(P7176LogTest, StartingAndEndingSaving) {
    OpenPanel();
    const QString question = "保存数据文件路径为空！\r\n确定(Yes):选择保存文件路径\r\n取消(No):退出保存";
    // An empty path: the question; Cancel ends it.
    ui.boxAnswers = {IDCANCEL};
    Button(panel, Self::IDC_CHECK_SAVE)->click();
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, question);
    EXPECT_EQ(ui.boxes[0].caption, "数据保存提示:");
    EXPECT_EQ(ui.boxes[0].type, MB_OKCANCEL);
    EXPECT_FALSE(SaveChecked());
    EXPECT_FALSE(panel->m_bSaving);
    EXPECT_TRUE(ui.fileDialogs.empty());

    // OK: the file dialog; cancelled there, the question again.
    ui.boxes.clear();
    ui.boxAnswers = {IDOK, IDCANCEL};
    ui.fileNames = {QString()};
    Button(panel, Self::IDC_CHECK_SAVE)->click();
    EXPECT_EQ(BoxTexts(), (QStringList{question, question}));
    EXPECT_FALSE(SaveChecked());
    EXPECT_FALSE(panel->m_bSaving);

    // OK and a file: saving starts with it.
    ui.boxes.clear();
    ui.boxAnswers = {IDOK};
    ui.fileNames = {dir.filePath("chosen.txt")};
    Button(panel, Self::IDC_CHECK_SAVE)->click();
    EXPECT_EQ(BoxTexts(), QStringList{question});
    EXPECT_TRUE(panel->m_bSaving);
    EXPECT_EQ(Text(panel, Self::IDC_EDIT_PATH), dir.filePath("chosen.txt"));
    EXPECT_EQ(ui.fileDialogs.back(), platform::RecordingUiServices::FileDialog::ToWrite);
    EXPECT_EQ(ui.fileDialogDirs.back(), platform::programDirectory()) << "no file chosen before";

    // No new path while saving.
    ui.boxes.clear();
    const size_t dialogs = ui.fileDialogs.size();
    Button(panel, Self::IDC_BROWSE)->click();
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, "请先停止数据保存，再选择新的保存文件路径！");
    EXPECT_EQ(ui.boxes[0].caption, "数据保存提示:");
    EXPECT_EQ(ui.fileDialogs.size(), dialogs);

    // Unchecked: closed.
    Button(panel, Self::IDC_CHECK_SAVE)->click();
    EXPECT_FALSE(panel->m_bSaving);
    EXPECT_FALSE(panel->Log().IsOpen());
    EXPECT_TRUE(Enabled(panel, Self::IDC_EDIT_PATH));

    // A file that cannot be made.
    ui.boxes.clear();
    panel->SetDlgItemText(Self::IDC_EDIT_PATH, dir.filePath("missing/ai.txt"));
    Button(panel, Self::IDC_CHECK_SAVE)->click();
    EXPECT_EQ(BoxTexts(), QStringList{"打开数据保存文件失败!"});
    EXPECT_FALSE(SaveChecked());
    EXPECT_FALSE(panel->m_bSaving);
}

// A relative path typed into the path edit lies in the program's directory,
// where "浏览..." starts for it, whatever the working directory.
TEST_F(P7176LogTest, ATypedRelativePathLiesInTheProgramsDirectory) {
    QTemporaryDir elsewhere;
    apptest::ScopedCurrentDir cwd(elsewhere.path());
    ASSERT_TRUE(cwd.ok());
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("logs")));
    OpenPanel();
    panel->SetDlgItemText(Self::IDC_EDIT_PATH, QStringLiteral("logs/ai.txt"));
    Button(panel, Self::IDC_CHECK_SAVE)->click();
    ASSERT_TRUE(panel->m_bSaving) << BoxTexts().join(u'|').toStdString();
    Button(panel, Self::IDC_CHECK_SAVE)->click();
    EXPECT_EQ(ReadFile(dir.filePath("logs/ai.txt")), QByteArray("AI0  \tAI1  \tAI2  \tAI3  \tAI4  \tAI5  \tAI6  \tAI7  \r\n"));
    EXPECT_TRUE(QDir(elsewhere.path()).isEmpty());
    ui.fileNames.push_back(QString());
    Button(panel, Self::IDC_BROWSE)->click();
    EXPECT_EQ(ui.fileDialogDirs.back(), dir.filePath("logs"));
}

// A line that cannot be written: the log closes with the lines before it
// whole, saving ends, its controls are reset and the user is told once.
TEST_F(P7176LogTest, FailedWriteEndsSaving) {
    OpenPanel();
    const QString path = dir.filePath("ai.txt");
    StartLog(path);
    ASSERT_TRUE(panel->m_bSaving);
    const LPARAM ranges = reinterpret_cast<LPARAM>(panel->m_nRangeCode);
    {
        FileSizeLimit limit(120);  // the title (49 bytes) and one line (66) fit, the next does not
        AIDO()->SendMessage(WM_USER_REFRESHDATA, 1, ranges);
        AIDO()->SendMessage(WM_USER_REFRESHDATA, 1, ranges);
        AIDO()->SendMessage(WM_USER_REFRESHDATA, 1, ranges);
    }
    const QByteArray file = ReadFile(path);
    EXPECT_TRUE(file.startsWith("AI0  \t"));
    EXPECT_TRUE(file.endsWith("\r\n"));
    EXPECT_EQ(file.count('\n'), 2);
    EXPECT_FALSE(panel->m_bSaving);
    EXPECT_FALSE(panel->Log().IsOpen());
    EXPECT_FALSE(SaveChecked());
    EXPECT_TRUE(Enabled(panel, Self::IDC_EDIT_PATH));
    EXPECT_EQ(BoxTexts(), QStringList{"日志文件写入失败!"});
}

}  // namespace

// The KVL-P7199S AI page against the simulated module: enables and ranges
// read and written, values as engineering texts or raw codes, the AI
// timestamp log byte for byte, and the reconnection state handed to the
// other pages at each tick.
#include "p7199_test_util.h"

#include "file_size_limit.h"

#include <QDateTime>

namespace {

using namespace p7199test;
using Self = CKVLP7199S_AI;

constexpr const char* kConversionFailed = "AI数据转换失败，请确认AI量程是否存在";

class P7199AiTest : public P7199Test {
protected:
    // Ranges and codes of the six inputs in the module, before the page opens.
    void SetInputs(const int (&ranges)[6], const int (&raw)[6]) {
        {
            std::lock_guard<std::recursive_mutex> g(Dev().mutex());
            Dev().tick();  // the module's defaults first
            for (int ch = 0; ch < 6; ++ch)
                Dev().setHolding(kHoldAiRange + ch, static_cast<uint16_t>(ranges[ch]));
        }
        for (int ch = 0; ch < 6; ++ch)
            sim::analog::setInputCode(Dev(), ch, static_cast<uint16_t>(raw[ch]));
    }
    void SetEnable(int ch, bool on) {
        std::lock_guard<std::recursive_mutex> g(Dev().mutex());
        Dev().setCoil(kCoilAiEnable + ch, on);
    }
    bool Checked(int id) const { return AI()->IsDlgButtonChecked(id) == BST_CHECKED; }
    QString Value(int ch) const { return Text(AI(), Self::IDC_VALUE_FIRST + ch); }
    QString Unit(int ch) const { return Text(AI(), Self::IDC_UNIT_FIRST + ch); }
    int RangeEntry(int ch) const { return AI()->GetDlgItemAs<QComboBox>(Self::IDC_RANGE_FIRST + ch)->currentIndex(); }
    void StartLog(const QString& path) {
        ui.fileNames.push_back(path);
        Button(AI(), Self::IDC_BROWSE)->click();
        Button(AI(), Self::IDC_SAVE)->click();
    }
};

// What the page shows: enables and ranges as the module holds them (a code
// without a list entry: no entry and no unit), values as engineering texts,
// raw codes in the raw display type (units emptied), and a row in the
// operation log per input and tick whose range does not convert.
TEST_F(P7199AiTest, ShowsTheInputsAsTheModuleHoldsThem) {
    SetInputs({9, 11, 12, 13, 15, 9}, {0, 32768, 65535, 65535, 1234, 49151});
    SetEnable(3, true);
    SetEnable(5, false);
    OpenPanel();
    const int entries[6] = {0, 1, 2, -1, -1, 0};
    const char* units[6] = {"V", "mA", "mA", "", "", "V"};
    for (int ch = 0; ch < 6; ++ch) {
        SCOPED_TRACE(ch);
        EXPECT_EQ(RangeEntry(ch), entries[ch]);
        EXPECT_EQ(Unit(ch), QString::fromLatin1(units[ch]));
        EXPECT_EQ(Checked(Self::IDC_ENABLE_FIRST + ch), ch != 5);
    }
    AI()->OnTimer(Self::TIMER_READ);
    EXPECT_EQ(Value(0), "-10.000");
    EXPECT_EQ(Value(1), "10.000");
    EXPECT_EQ(Value(2), "20.000");
    EXPECT_EQ(Value(3), "5.000");  // 0~5V converts though the list has no entry
    EXPECT_EQ(Value(4), "");       // range 15 has no conversion
    EXPECT_EQ(Value(5), "");       // sampling off
    EXPECT_EQ(CountRows(kConversionFailed), 1);
    AI()->OnTimer(Self::TIMER_READ);
    EXPECT_EQ(CountRows(kConversionFailed), 2);

    Choose(AI(), Self::IDC_DISPLAY_TYPE, 1);
    for (int ch = 0; ch < 6; ++ch)
        EXPECT_EQ(Unit(ch), "") << ch;
    EXPECT_EQ(Value(0), "-10.000");  // until the next tick
    AI()->OnTimer(Self::TIMER_READ);
    EXPECT_EQ(Value(0), "0");
    EXPECT_EQ(Value(2), "65535");
    EXPECT_EQ(Value(4), "");
    Choose(AI(), Self::IDC_DISPLAY_TYPE, 0);
    EXPECT_EQ(Unit(1), "mA");

    // A failed read empties every value.
    sim::analog::refuse(Dev(), 4, kInAi, 6);
    AI()->OnTimer(Self::TIMER_READ);
    for (int ch = 0; ch < 6; ++ch)
        EXPECT_EQ(Value(ch), "") << ch;
}

// Enable boxes and range lists write the module and show what it holds
// afterwards; a refused write or no device puts the control back.
TEST_F(P7199AiTest, EnablesAndRangesWriteAndReadBack) {
    OpenPanel();
    Button(AI(), Self::IDC_ENABLE_FIRST + 2)->click();
    {
        std::lock_guard<std::recursive_mutex> g(Dev().mutex());
        EXPECT_FALSE(Dev().coil(kCoilAiEnable + 2));
    }
    EXPECT_FALSE(Checked(Self::IDC_ENABLE_FIRST + 2));

    Choose(AI(), Self::IDC_RANGE_FIRST + 4, 2);
    {
        std::lock_guard<std::recursive_mutex> g(Dev().mutex());
        EXPECT_EQ(Dev().holding(kHoldAiRange + 4), 12);
        EXPECT_EQ(Dev().holding(kHoldAiRange + 3), 9);  // one channel only
    }
    EXPECT_EQ(AI()->m_nRange[4], 12);
    EXPECT_EQ(Unit(4), "mA");

    sim::analog::refuse(Dev(), 5, kCoilAiEnable, 6);
    sim::analog::refuse(Dev(), 15, kCoilAiEnable, 6);
    sim::analog::refuse(Dev(), 16, kHoldAiRange, 6);
    Button(AI(), Self::IDC_ENABLE_FIRST)->click();
    EXPECT_TRUE(Checked(Self::IDC_ENABLE_FIRST));
    Choose(AI(), Self::IDC_RANGE_FIRST + 4, 1);
    EXPECT_EQ(RangeEntry(4), 2);
    EXPECT_EQ(Unit(4), "mA");
    EXPECT_EQ(AI()->m_nRange[4], 12);
}

TEST_F(P7199AiTest, WithoutADeviceControlsGoBack) {
    _DEVICE_INFO none = info;
    none.hDevice = KVL_NO_DEVICE;
    OpenPanel(true, &none);
    module->clearFrames();
    const bool before = Checked(Self::IDC_ENABLE_FIRST + 1);
    Button(AI(), Self::IDC_ENABLE_FIRST + 1)->click();
    EXPECT_EQ(Checked(Self::IDC_ENABLE_FIRST + 1), before);
    Choose(AI(), Self::IDC_RANGE_FIRST, 2);
    EXPECT_EQ(RangeEntry(0), -1);
    AI()->OnTimer(Self::TIMER_READ);
    EXPECT_EQ(module->frameCount(), 0u);
}

// The AI timestamp log byte for byte: the stamp, a tab, per input the
// engineering text ("8888.88" with sampling off, nothing at all when the
// range does not convert) and a tab, CR LF; engineering texts also in the
// raw display type; a failed read writes no line; started on an existing
// file it empties it.
TEST_F(P7199AiTest, TimestampLogGoldenBytes) {
    SetInputs({9, 11, 12, 9, 15, 9}, {0, 32768, 0, 100, 1234, 49151});
    SetEnable(3, false);
    const QString path = dir.filePath("ai.txt");
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an older log that is emptied\r\n");
    }
    OpenPanel();
    InjectClock(AI()->Log());
    StartLog(dir.filePath("ai"));  // ".txt" added
    ASSERT_TRUE(AI()->m_bSaving);
    EXPECT_EQ(Text(AI(), Self::IDC_SAVE), "保存中...");
    EXPECT_FALSE(AI()->GetDlgItem(Self::IDC_PATH)->isEnabled());
    EXPECT_EQ(ReadFile(path), QByteArray());

    AI()->OnTimer(Self::TIMER_READ);
    Choose(AI(), Self::IDC_DISPLAY_TYPE, 1);
    sim::analog::setInputCode(Dev(), 0, 65535);
    AI()->OnTimer(Self::TIMER_READ);
    EXPECT_EQ(Value(0), "65535");
    sim::analog::refuse(Dev(), 4, kInAi, 6);
    AI()->OnTimer(Self::TIMER_READ);
    sim::analog::refuse(Dev(), 4, 0, 0);
    Button(AI(), Self::IDC_SAVE)->click();
    EXPECT_FALSE(AI()->m_bSaving);
    EXPECT_EQ(Text(AI(), Self::IDC_SAVE), "保存");
    EXPECT_TRUE(AI()->GetDlgItem(Self::IDC_PATH)->isEnabled());
    AI()->OnTimer(Self::TIMER_READ);

    EXPECT_EQ(ReadFile(path), QByteArray("2024 3 5 9 7 2 45\t-10.000\t10.000\t4.000\t8888.88\t5.000\t\r\n"
                                         "2024 3 5 9 7 3 45\t10.000\t10.000\t4.000\t8888.88\t5.000\t\r\n"));
    EXPECT_EQ(CountRows(kConversionFailed), 3);  // one per tick that read the inputs
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(P7199AiTest, LogThatCannotStartOrWrite) {
    OpenPanel();
    Button(AI(), Self::IDC_SAVE)->click();
    StartLog(dir.filePath("missing/ai.txt"));
    EXPECT_EQ(BoxTexts(), (QStringList{"请先选择保存的文件路径", "创建文件对象失败!"}));
    EXPECT_FALSE(AI()->m_bSaving);
    EXPECT_EQ(Text(AI(), Self::IDC_SAVE), "保存");

    ui.boxes.clear();
    InjectClock(AI()->Log());
    const QString path = dir.filePath("ai.txt");
    StartLog(path);
    ASSERT_TRUE(AI()->m_bSaving);
    {
        FileSizeLimit limit(80);  // one line of 68 bytes fits, the second does not
        AI()->OnTimer(Self::TIMER_READ);
        AI()->OnTimer(Self::TIMER_READ);
        AI()->OnTimer(Self::TIMER_READ);
    }
    const QByteArray file = ReadFile(path);
    EXPECT_TRUE(file.startsWith("2024 3 5 9 7 2 45\t"));
    EXPECT_TRUE(file.endsWith("\r\n"));
    EXPECT_EQ(file.count('\n'), 1);
    EXPECT_FALSE(AI()->m_bSaving);
    EXPECT_FALSE(AI()->Log().IsOpen());
    EXPECT_EQ(Text(AI(), Self::IDC_SAVE), "保存");
    EXPECT_TRUE(AI()->GetDlgItem(Self::IDC_PATH)->isEnabled());
    EXPECT_EQ(BoxTexts(), QStringList{"日志文件写入失败!"});
}

// At each tick the AI page hands its reconnection state to the AO and DIO
// pages; while it is set every page's tick rests (the AI page reads nothing,
// keeps its last values and logs no line); without a device it hands nothing.
TEST_F(P7199AiTest, TicksHandTheReconnectionStateToTheOtherPages) {
    SetInputs({9, 11, 12, 9, 9, 9}, {65535, 32768, 0, 0, 0, 0});
    OpenPanel();
    InjectClock(AI()->Log());
    const QString path = dir.filePath("ai.txt");
    StartLog(path);
    ASSERT_TRUE(AI()->m_bSaving);
    AI()->OnTimer(Self::TIMER_READ);
    const QByteArray logged = ReadFile(path);
    ASSERT_EQ(logged.count('\n'), 1);
    QStringList shown;
    for (int ch = 0; ch < 6; ++ch)
        shown << Value(ch);
    ASSERT_EQ(shown.mid(0, 3), (QStringList{"10.000", "10.000", "4.000"}));

    // The module does not answer the reads while it reconnects.
    AI()->m_bAutoReconnect = TRUE;
    sim::analog::refuse(Dev(), 4, kInAi, 6);
    module->clearFrames();
    AI()->OnTimer(Self::TIMER_READ);
    EXPECT_TRUE(AO()->m_bAutoReconnect);
    EXPECT_TRUE(DIO()->m_bAutoReconnect);
    AO()->OnTimer(CKVLP7199S_AO::TIMER_READBACK);
    DIO()->OnTimer(CKVLP7199S_DIO::TIMER_POLL);
    EXPECT_EQ(module->frameCount(), 0u);
    for (int ch = 0; ch < 6; ++ch)
        EXPECT_EQ(Value(ch), shown[ch]) << ch;
    EXPECT_EQ(ReadFile(path), logged);

    AI()->m_bAutoReconnect = FALSE;
    sim::analog::refuse(Dev(), 4, 0, 0);
    AI()->OnTimer(Self::TIMER_READ);
    EXPECT_FALSE(AO()->m_bAutoReconnect);
    EXPECT_FALSE(DIO()->m_bAutoReconnect);
    EXPECT_EQ(Frames(4, kInAi).size(), 1u);
    EXPECT_EQ(ReadFile(path).count('\n'), 2);
    module->clearFrames();
    AO()->OnTimer(CKVLP7199S_AO::TIMER_READBACK);
    DIO()->OnTimer(CKVLP7199S_DIO::TIMER_POLL);
    EXPECT_EQ(Frames(3, kHoldAoValue).size(), 1u);
    EXPECT_EQ(Frames(2).size(), 1u);
}

}  // namespace

// The history CSV file: header and data lines byte for byte in GBK with
// CR LF, the blank that keeps an empty first field, the 1,023-byte cut at a
// whole character, appending, and the replay's reading of what was written.
#include "HistoryCsv.h"

#include <ansi.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "../file_size_limit.h"
#include "analog_test_util.h"

namespace {

using namespace analog::csv;
using analog::RowShape;

class HistoryCsvGbk : public ::testing::Test {
protected:
    void SetUp() override { platform::setAnsiCharset("GBK"); }
    void TearDown() override { platform::setAnsiCharset(QByteArray()); }

    static QByteArray readAll(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The bar's writing: every non-empty line appended on its own.
    static void writeLines(const QString& path, const QStringList& lines) {
        for (const QString& line : lines) {
            if (!line.isEmpty()) {
                ASSERT_TRUE(appendToFile(path, encodeLine(line)));
            }
        }
    }
};

// Channels 0 and 3 sampled in engineering mode on "-10~10V" and "4~20mA".
_CHANNEL_PARA exampleParameters() { return analogtest::TwoChannelExample(); }

const QDateTime kTime(QDate(2020, 5, 6), QTime(14, 3, 22, 987));

TEST_F(HistoryCsvGbk, ExampleFileByteForByte) {
    const _CHANNEL_PARA p = exampleParameters();
    _AI_RAW_SAMPLE s;
    s.wCode[1] = 36811;  // 1.234 V
    s.wCode[4] = 32768;  // 12.000 mA
    s.wCode[2] = 65535;  // not sampled: no column

    const QStringList header = headerLines(p, RowShape{});
    ASSERT_EQ(header.size(), 6);
    EXPECT_EQ(header[5], QStringLiteral("Times             ,通道0V, 通道3mA"));
    EXPECT_EQ(dataLine(kTime, s, p, RowShape{}), QStringLiteral("2020-05-06:14:03:22,1.234, 12.000"));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("data_192.168.0.10.csv"));
    writeLines(path, header + QStringList{dataLine(kTime, s, p, RowShape{})});
    const QByteArray expected = QByteArray("0, 3\r\n"
                                           "-10.000, 4.000\r\n"
                                           "10.000, 20.000\r\n"
                                           "V, mA\r\n"
                                           "\xCD\xA8\xB5\xC0" "0, \xCD\xA8\xB5\xC0" "3\r\n"
                                           "Times             ,\xCD\xA8\xB5\xC0" "0V, \xCD\xA8\xB5\xC0" "3mA\r\n"
                                           "2020-05-06:14:03:22,1.234, 12.000\r\n");
    EXPECT_EQ(readAll(path), expected);
}

TEST_F(HistoryCsvGbk, HeaderFieldsByModeUnitAndName) {
    _CHANNEL_PARA p = exampleParameters();
    p.bSampleEnable[5] = 1;
    p.nDisplayMode[3] = DISPLAY_RAWCODE;  // title: the name alone
    p.nDisplayMode[5] = DISPLAY_CUSTOM;   // title: name and unit
    p.strUnit[5] = QStringLiteral("℃");
    p.dLower[6] = -0.0004;
    p.dUpper[6] = 1234.5678;
    p.strUnit[0].clear();  // "无" on line 4, the name alone as title
    const QStringList h = headerLines(p, RowShape{});
    EXPECT_EQ(h, QStringList({"0, 3, 5", "-10.000, 4.000, -0.000", "10.000, 20.000, 1234.568", "无, mA, ℃",
                              "通道0, 通道3, 通道5", "Times             ,通道0, 通道3, 通道5℃"}));
    EXPECT_EQ(encodeLine(h[3]), QByteArray("\xCE\xDE, mA, \xA1\xE6\r\n"));
}

TEST_F(HistoryCsvGbk, NoColumns) {
    _CHANNEL_PARA p = exampleParameters();
    p.bSampleEnable[0] = p.bSampleEnable[3] = 0;
    const QStringList h = headerLines(p, RowShape{});
    EXPECT_EQ(h, QStringList({"", "", "", "", "", "Times             ,"}));
    EXPECT_EQ(dataLine(kTime, _AI_RAW_SAMPLE{}, p, RowShape{}), QStringLiteral("2020-05-06:14:03:22,"));
    EXPECT_EQ(splitFields(encodeLine(h[5])), QStringList{"Times"});
    EXPECT_EQ(splitFields("2020-05-06:14:03:22,\r\n"), QStringList{"2020-05-06:14:03:22"});
}

TEST_F(HistoryCsvGbk, EmptyFirstFieldIsOneBlankAndEveryOtherFieldStays) {
    _CHANNEL_PARA p = exampleParameters();
    p.bSampleEnable[6] = 1;
    p.strName[0].clear();
    p.nDisplayMode[0] = DISPLAY_RAWCODE;  // empty name in raw mode: empty title
    p.strName[6].clear();
    p.nRangeCode[3] = -1;                 // no range: empty value text
    p.nRangeCode[6] = -1;
    p.strUnit[3].clear();
    const QStringList h = headerLines(p, RowShape{});
    EXPECT_EQ(h[4], QStringLiteral(" , 通道3, "));
    EXPECT_EQ(h[5], QStringLiteral("Times             , , 通道3, "));

    _AI_RAW_SAMPLE s;
    s.wCode[1] = 7;
    EXPECT_EQ(dataLine(kTime, s, p, RowShape{}), QStringLiteral("2020-05-06:14:03:22,7, , "));
    p.nDisplayMode[0] = DISPLAY_ENGINEERING;
    p.nRangeCode[0] = -1;
    const QString empties = dataLine(kTime, s, p, RowShape{});
    EXPECT_EQ(empties, QStringLiteral("2020-05-06:14:03:22, , , "));

    // The reader finds one field per column on every line.
    EXPECT_EQ(splitFields(encodeLine(h[0])).size(), 3);
    EXPECT_EQ(splitFields(encodeLine(h[4])), QStringList({"", "通道3", ""}));
    EXPECT_EQ(splitFields(encodeLine(h[5])), QStringList({"Times", "", "通道3", ""}));
    EXPECT_EQ(splitFields(encodeLine(empties)), QStringList({"2020-05-06:14:03:22", "", "", ""}));
}

TEST_F(HistoryCsvGbk, LongLinesAreCutAtTheLastWholeCharacter) {
    struct Case {
        QString line;
        QByteArray bytes;  // without CR LF
    } cases[] = {
        {QString(1021, u'a') + QStringLiteral("通"), QByteArray(1021, 'a') + "\xCD\xA8"},  // 1,023 bytes: whole
        {QString(1022, u'a') + QStringLiteral("通"), QByteArray(1022, 'a')},  // would end inside the character
        {QString(1023, u'a') + QStringLiteral("b"), QByteArray(1023, 'a')},
        {QString(600, u'通'), QByteArray("\xCD\xA8").repeated(511)},  // 511 characters
        {QString(1022, u'a') + QStringLiteral("กb"), QByteArray(1022, 'a') + "?"},  // the default character fits
    };
    for (const Case& c : cases) {
        const QByteArray line = encodeLine(c.line);
        EXPECT_EQ(line, c.bytes + "\r\n") << c.line.size();
        EXPECT_LE(line.size(), kMaxLineBytes + 2);
        // The reader takes the cut line as one line.
        const QList<QByteArray> lines = splitLines(line);
        ASSERT_EQ(lines.size(), 2);
        EXPECT_EQ(lines[0], c.bytes);
    }
}

TEST_F(HistoryCsvGbk, SplittingRules) {
    struct Case {
        QByteArray line;
        QStringList fields;
    } cases[] = {
        {"a,b", {"a", "b"}},
        {",a,,b,", {"a", "b"}},      // leading, doubled and trailing commas give nothing
        {"a, ,b", {"a", "", "b"}},   // a field of blanks is kept, empty
        {" a\t, b \r\n", {"a", "b"}},
        {"a,b\n", {"a", "b"}},
        {"", {}},
        {"\r\n", {}},
        {"\xCD\xA8\xB5\xC0" "0,\xA1\xE6", {"通道0", "℃"}},
        {"a\xFF" "b", {"a\uFFFDb"}},  // a byte GBK does not know
        {"  2020-05-06:14:03:22,  12.5 , -3  ", {"2020-05-06:14:03:22", "12.5", "-3"}},
        {"1,\t2 ,\v", {"1", "2", ""}},  // other white space than blanks
    };
    // The same fields in UTF-8, into texts kept from line to line.
    FieldTexts texts;
    for (const Case& c : cases) {
        EXPECT_EQ(splitFields(c.line), c.fields) << c.line.toHex().constData();
        splitFields(c.line, texts);
        EXPECT_EQ(texts.strings(), c.fields) << c.line.toHex().constData();
    }
    splitFields(QByteArrayView("Times  ,a"), texts);
    EXPECT_TRUE(isTitleLine(texts));
    splitFields(QByteArrayView("times,a"), texts);
    EXPECT_FALSE(isTitleLine(texts));
    EXPECT_TRUE(isTimeStamp(QByteArrayView("2020-5-6:4:3:2")));
    EXPECT_FALSE(isTimeStamp(QByteArrayView("2020-05-06 14:03:22")));
    EXPECT_FALSE(isTimeStamp(QByteArrayView("2020-05-06:14:03:")));

    // In a code page that gives the backslash and the tilde other characters
    // (Shift JIS: the yen sign and the overline), a line with them is
    // converted, not taken as it stands.
    platform::setAnsiCharset("SHIFT_JIS");
    const QStringList yen{QStringLiteral("a\u00A5b"), QStringLiteral("\u203E")};
    EXPECT_EQ(splitFields("a\\b,~"), yen);
    splitFields(QByteArrayView("a\\b,~"), texts);
    EXPECT_EQ(texts.strings(), yen);
}

TEST_F(HistoryCsvGbk, LineReading) {
    EXPECT_EQ(splitLines("a\r\nb\n"), QList<QByteArray>({"a", "b", ""}));
    EXPECT_EQ(splitLines("a\r\nb"), QList<QByteArray>({"a", "b"}));
    EXPECT_EQ(splitLines(""), QList<QByteArray>({""}));
    EXPECT_EQ(splitLines("a\rb\n"), QList<QByteArray>({"a\rb", ""}));
    // A line longer than any writer writes is read whole, and so is every
    // line after it.
    const QByteArray longer(3 * kMaxLineBytes, 'x');
    EXPECT_EQ(splitLines("a\r\n" + longer + "\r\nb\r\n"), QList<QByteArray>({"a", longer, "b", ""}));
    EXPECT_EQ(splitFields(longer + "," + longer), QStringList({QString(longer), QString(longer)}));
}

TEST_F(HistoryCsvGbk, WrittenFileReadsBackColumnForColumn) {
    _CHANNEL_PARA p;
    const int sampled[] = {1, 2, 4, 7};
    for (int ch : sampled)
        p.bSampleEnable[ch] = 1;
    p.nRangeCode[1] = -1;  // first column: empty name and empty values
    p.strName[2] = QStringLiteral("压力");
    p.nRangeCode[2] = 12;
    p.strUnit[2] = QStringLiteral("mA");
    p.nDisplayMode[4] = DISPLAY_CUSTOM;
    p.dLower[5] = -1;
    p.dUpper[5] = 1;
    p.strName[4] = QStringLiteral("温度");
    p.nDisplayMode[7] = DISPLAY_RAWCODE;
    p.strName[7] = QStringLiteral("原码");

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("run.csv"));
    QStringList lines = headerLines(p, RowShape{});
    const int rows = 5;
    for (int r = 0; r < rows; ++r) {
        _AI_RAW_SAMPLE s;
        for (int i = 0; i < 9; ++i)
            s.wCode[i] = static_cast<uint16_t>(r * 10000 + i);
        lines.append(dataLine(kTime.addSecs(r), s, p, RowShape{}));
    }
    writeLines(path, lines);

    const QList<QByteArray> read = splitLines(readAll(path));
    ASSERT_EQ(read.size(), rows + 7) << "six header lines, the rows and the empty end";
    QList<QStringList> fields;
    for (const QByteArray& line : read)
        fields.append(splitFields(line));
    EXPECT_EQ(fields[0], QStringList({"1", "2", "4", "7"}));
    EXPECT_EQ(fields[1], QStringList({"0.000", "0.000", "-1.000", "0.000"}));
    EXPECT_EQ(fields[3], QStringList({"无", "mA", "无", "无"}));
    EXPECT_EQ(fields[4], QStringList({"", "压力", "温度", "原码"}));
    EXPECT_EQ(fields[5], QStringList({"Times", "", "压力mA", "温度", "原码"}));
    for (int r = 0; r < rows; ++r) {
        const QStringList& f = fields[6 + r];
        ASSERT_EQ(f.size(), 5) << "row " << r;
        EXPECT_EQ(f[0], kTime.addSecs(r).toString(QStringLiteral("yyyy-MM-dd:HH:mm:ss")));
        EXPECT_EQ(f[1], QString());
        EXPECT_EQ(f[4], QString::number(r * 10000 + 8));
    }
    EXPECT_TRUE(fields.last().isEmpty());
}

TEST(HistoryCsvFile, AppendsCreatesAndFailsWithoutDamage) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("data.csv"));
    ASSERT_TRUE(appendToFile(path, QByteArray())) << "the test-open creates the file";
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(QFileInfo(path).size(), 0);
    ASSERT_TRUE(appendToFile(path, "a\r\n"));
    ASSERT_TRUE(appendToFile(path, "b\r\n"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("a\r\nb\r\n"));
    f.close();

    QString error;
    EXPECT_FALSE(appendToFile(dir.filePath(QStringLiteral("no/such/dir.csv")), "x", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(appendToFile(dir.path(), "x"));
    EXPECT_FALSE(appendToFile(QString(), "x"));

    {
        // A write that does not fit whole leaves no half line behind.
        FileSizeLimit limit(10);
        EXPECT_FALSE(appendToFile(path, QByteArray(20, 'c'), &error));
    }
    EXPECT_EQ(QFileInfo(path).size(), 6);
}

TEST(HistoryCsvFile, LongPathIsNeverCut) {
    QTemporaryDir dir;
    QString deep = dir.path();
    for (int i = 0; i < 3; ++i) {
        deep += u'/' + QString(120, QChar(u'd' + i));
        ASSERT_TRUE(QDir().mkpath(deep));
    }
    const QString path = deep + QStringLiteral("/data_127.0.0.1.csv");
    ASSERT_GT(path.size(), 259);
    ASSERT_TRUE(appendToFile(path, "x\r\n"));
    EXPECT_EQ(QFileInfo(path).size(), 3);
}

}  // namespace

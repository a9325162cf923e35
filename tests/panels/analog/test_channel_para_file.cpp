// Channel parameter files: the file name, the display-mode rule, defaults,
// the bytes a dialog writes, and loads that never take a partly read file.
#include "analog/pages/ChannelParaFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cstring>

namespace {

using analog::ApplyDisplayMode;
using analog::CChannelParaFile;
using analog::ChannelParaFileName;
using analog::ChannelParaFilePath;
using analog::ChannelParaRules;

// Each rule set gives a channel count and a full-scale code. The third field is true only for
// k7174S, and the cases below show it decides one thing: whether raw mode empties a channel's
// unit.
const ChannelParaRules k7178S{8, 65535, false};
const ChannelParaRules k7166S{6, 65535, false};
const ChannelParaRules k7174S{8, 65535, true};

// The archive format written out independently of the code under test.
QByteArray str(const QString& s) {
    // Writes a string the way the archive is expected to: a fixed three-byte prefix, one length
    // byte counting UTF-16 code units (QString::size), then each unit in little-endian order. An
    // empty string takes 4 bytes, and "通道0" takes 4 + 3 * 2 = 10.
    QByteArray b = QByteArray::fromHex("FFFEFF");
    b.append(static_cast<char>(s.size()));  // the tests' texts are short
    for (QChar c : s) {
        char u[2];
        qToLittleEndian<quint16>(c.unicode(), u);
        b.append(u, 2);
    }
    return b;
}
QByteArray i32(int32_t v) {
    char b[4];
    qToLittleEndian<quint32>(static_cast<quint32>(v), b);
    return QByteArray(b, 4);
}
// Copies the double's bit pattern into an integer so that qToLittleEndian can order its 8 bytes.
QByteArray f64(double v) {
    quint64 bits;
    std::memcpy(&bits, &v, 8);
    char b[8];
    qToLittleEndian<quint64>(bits, b);
    return QByteArray(b, 8);
}
// A slot holds name, mode, unit, lower and upper in that order. An empty slot is 4 + 4 + 4 + 8 + 8
// = 28 bytes, and slot 0 of the defaults ("通道0", "V") is 10 + 4 + 6 + 16 = 36 bytes.
QByteArray slot(const QString& name, int mode, const QString& unit, double lower, double upper) {
    return str(name) + i32(mode) + str(unit) + f64(lower) + f64(upper);
}
// Six bytes from hex plus the 20-character class name make 26 bytes, so slot 0 starts at offset 26
// in every file these tests read or patch.
const QByteArray kHeader = QByteArray::fromHex("FFFF01001400") + "CSerializeParameters";

// A file that cannot be opened reads as an empty array, so comparing its bytes fails instead of
// stopping the test.
QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Fills range codes from channel 0 upward and leaves every later channel with the struct's
// default.
_CHANNEL_PARA withRanges(std::initializer_list<int> codes) {
    _CHANNEL_PARA d;
    int ch = 0;
    for (int c : codes)
        d.nRangeCode[ch++] = c;
    return d;
}

TEST(ChannelParaFile, NameFromModuleTextsStaysInTheDirectory) {
    struct Case {
        QString model, ip, name;
    } cases[] = {
        {"KVL-P7178S", "192.168.0.10", "KVL-P7178S(192.168.0.10).ini"},
        {"KVL-P7174R", "127.0.0.1", "KVL-P7174R(127.0.0.1).ini"},
        {"../../etc", "1/2", ".._.._etc(1_2).ini"},
        {QStringLiteral("KVL") + QChar(u'\0') + "x", "/", "KVL_x(_).ini"},
        {"", "", "().ini"},
    };
    // Each name must come back in the same directory. "../../etc" keeps its dots but loses its
    // slashes to '_', and a NUL character becomes '_' too.
    for (const Case& c : cases) {
        EXPECT_EQ(ChannelParaFileName(c.model, c.ip), c.name);
        const QString path = ChannelParaFilePath(QStringLiteral("/opt/zavix"), c.model, c.ip);
        EXPECT_EQ(QFileInfo(path).absolutePath(), QStringLiteral("/opt/zavix")) << qPrintable(path);
    }
    // A trailing slash on the directory is not doubled in the joined path.
    EXPECT_EQ(ChannelParaFilePath(QStringLiteral("/opt/zavix/"), "M", "I"), QStringLiteral("/opt/zavix/M(I).ini"));
}

TEST(ChannelParaFile, DisplayModeRule) {
    struct Case {
        const char* what;
        int mode;
        int range;
        ChannelParaRules rules;
        const char* unit;
        double lower, upper;
    } cases[] = {
        {"engineering 4~20mA", DISPLAY_ENGINEERING, 12, k7178S, "mA", 4, 20},
        {"engineering 1~5V", DISPLAY_ENGINEERING, 130, k7174S, "V", 1, 5},
        {"engineering Pt100", DISPLAY_ENGINEERING, 32, k7166S, "℃", -200, 600},
        {"engineering -150~150mV", DISPLAY_ENGINEERING, 4, k7178S, "mV", -150, 150},
        {"engineering, no range: unit emptied, limits kept", DISPLAY_ENGINEERING, -1, k7178S, "", -3, 3},
        {"engineering, range 0 has no unit", DISPLAY_ENGINEERING, 0, k7178S, "", -3, 3},
        {"unknown mode counts as engineering", 5, 9, k7178S, "V", -10, 10},
        {"raw keeps the unit", DISPLAY_RAWCODE, 9, k7178S, "kPa", 0, 65535},
        {"raw empties the unit (four-channel models)", DISPLAY_RAWCODE, 9, k7174S, "", 0, 65535},
        {"custom keeps everything", DISPLAY_CUSTOM, 9, k7174S, "kPa", -3, 3},
    };
    // The case sets channel 2's unit at index 2 but reads its limits at index 3. The limit arrays
    // are shifted by one because index 0 belongs to the average channel.
    for (const Case& c : cases) {
        _CHANNEL_PARA d;
        d.nDisplayMode[2] = c.mode;
        d.nRangeCode[2] = c.range;
        d.strUnit[2] = QStringLiteral("kPa");
        d.dLower[3] = -3;
        d.dUpper[3] = 3;
        ApplyDisplayMode(d, 2, c.rules);
        EXPECT_EQ(d.strUnit[2], QString::fromUtf8(c.unit)) << c.what;
        EXPECT_EQ(d.dLower[3], c.lower) << c.what;
        EXPECT_EQ(d.dUpper[3], c.upper) << c.what;
        // Index 2 holds channel 1's lower limit, which ApplyDisplayMode on channel 2 must leave at
        // its default of 0.
        EXPECT_EQ(d.dLower[2], 0.0) << c.what << ": the neighbour's limits stay";
    }
}

TEST(ChannelParaFile, DefaultsOfAnEightChannelDialogByteForByte) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("KVL-P7178S(127.0.0.1).ini"));
    CChannelParaFile file(k7178S);
    // Range 9 gives V and -10..10, 12 gives mA and 4..20, 4 gives mV and -150..150, and 16 gives ℃
    // and 0..1200. The codes -1 and 99 give an empty unit and zero limits.
    _CHANNEL_PARA d = withRanges({9, 9, 12, 12, 4, 16, -1, 99});
    d.dLower[0] = 5;  // the average channel's limits are not the defaults' business
    ASSERT_EQ(file.LoadAtStart(path, d), CChannelParaFile::StartResult::NoFile);
    EXPECT_EQ(d.dLower[0], 5.0);
    EXPECT_EQ(d.strName[7], QStringLiteral("通道7"));
    EXPECT_EQ(d.strUnit[4], QStringLiteral("mV"));
    EXPECT_EQ(d.dUpper[5], 150.0);
    // Index 8 lies beyond the eight channels, so no default name is given there.
    EXPECT_TRUE(d.strName[8].isEmpty());

    ASSERT_TRUE(file.Save(path, d));
    const QByteArray bytes = fileBytes(path);
    // Slot 1: channel 1's name, mode and unit with channel 0's limits.
    EXPECT_EQ(bytes.mid(26 + 36, 36), QByteArray::fromHex("FFFEFF03" "1A905390" "3100" "00000000" "FFFEFF01" "5600"
                                                                "00000000000024C0" "0000000000002440"));
    // Slot s takes channel s's name and unit and channel s-1's limits. Slot 5, for example, is
    // "通道5" with ℃ from range 16 and -150..150 from channel 4's range 4. Slot 0 keeps zero limits
    // even though dLower[0] is 5.
    QByteArray expected = kHeader + slot("通道0", 0, "V", 0, 0) + slot("通道1", 0, "V", -10, 10) +
                          slot("通道2", 0, "mA", -10, 10) + slot("通道3", 0, "mA", 4, 20) +
                          slot("通道4", 0, "mV", 4, 20) + slot("通道5", 0, "℃", -150, 150) +
                          slot("通道6", 0, "", 0, 1200) + slot("通道7", 0, "", 0, 0) + slot("", 0, "", 0, 0);
    for (int i = 9; i < 60; ++i)
        expected += slot("", 0, "", 0, 0);
    // 1706 bytes of empty file plus 48 bytes of eight three-character names, plus 18 bytes of
    // units (V, V, mA, mA, mV, ℃), gives 1772.
    EXPECT_EQ(bytes.size(), 1772);
    EXPECT_EQ(bytes, expected);

    // A dialog of no channels writes the untouched default object: 1706 bytes.
    CChannelParaFile none(ChannelParaRules{0, 65535, false});
    ASSERT_TRUE(none.Save(path, _CHANNEL_PARA{}));
    QByteArray empty = kHeader;
    for (int i = 0; i < 60; ++i)
        empty += slot("", 0, "", 0, 0);
    EXPECT_EQ(fileBytes(path), empty);
    // 26 header bytes plus 60 empty slots of 28 bytes is 1706.
    EXPECT_EQ(empty.size(), 1706);
}

TEST(ChannelParaFile, EditedParametersByteForByteAndBack) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("KVL-P7174S(127.0.0.1).ini"));
    CChannelParaFile file(k7174S);
    // LoadAtStart finds no file here and fills in defaults, which the edits below then overwrite.
    _CHANNEL_PARA d = withRanges({9, 12, 8, 13, 130, 14, 10, 11});
    file.LoadAtStart(path, d);
    d.strName[0] = QStringLiteral("温度");
    d.nDisplayMode[0] = DISPLAY_CUSTOM;
    d.strUnit[0] = QStringLiteral("kPa");
    d.dLower[1] = -1.5;
    d.dUpper[1] = 2.25;
    d.nDisplayMode[1] = DISPLAY_RAWCODE;
    // Raw mode under k7174S empties channel 1's unit and sets its limits, at index 2, to 0..65535.
    // Channel 0's custom limits of -1.5..2.25 sit at index 1 and are left alone.
    ApplyDisplayMode(d, 1, file.Rules());
    d.dLower[0] = 7;  // written as 0.0
    d.dUpper[0] = 8;
    ASSERT_TRUE(file.Save(path, d));

    const QByteArray bytes = fileBytes(path);
    // Slot 3 pairs channel 3's V (range 13) with channel 2's -5..5 from range 8, which shows a
    // range default traced through the shift.
    QByteArray head = kHeader + slot("温度", 2, "kPa", 0, 0) + slot("通道1", 1, "", -1.5, 2.25) +
                      slot("通道2", 0, "V", 0, 65535) + slot("通道3", 0, "V", -5, 5);
    EXPECT_EQ(bytes.left(head.size()), head);

    CChannelParaFile again(k7174S);
    _CHANNEL_PARA back = withRanges({9, 12, 8, 13, 130, 14, 10, 11});
    ASSERT_EQ(again.LoadAtStart(path, back), CChannelParaFile::StartResult::Loaded);
    EXPECT_EQ(back.strName[0], QStringLiteral("温度"));
    EXPECT_EQ(back.strUnit[0], QStringLiteral("kPa"));
    EXPECT_EQ(back.dLower[1], -1.5);
    EXPECT_EQ(back.dUpper[2], 65535.0);
    // The 7 written into the average channel's lower limit was saved as 0, so it loads back as 0.
    EXPECT_EQ(back.dLower[0], 0.0);
    EXPECT_EQ(again.Save(path, back), true);
    EXPECT_EQ(fileBytes(path), bytes) << "a loaded file is written back unchanged";
}

TEST(ChannelParaFile, LoadAppliesDisplayModesAndKeepsTheAverageLimits) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("m.ini"));
    // SaveParametersFile writes the archive object directly, so the stored values bypass
    // CChannelParaFile's own defaults.
    CSerializeParameters stored;
    stored.m_dLower[0] = -9;  // average channel
    stored.m_dUpper[0] = 9;
    for (int ch = 0; ch < 3; ++ch) {
        stored.m_strName[ch] = QStringLiteral("n%1").arg(ch);
        stored.m_nDisplayMode[ch] = ch;  // engineering, raw, custom
        stored.m_strUnit[ch] = QStringLiteral("u%1").arg(ch);
        stored.m_dLower[ch + 1] = 100 + ch;
        stored.m_dUpper[ch + 1] = 200 + ch;
    }
    ASSERT_TRUE(SaveParametersFile(&stored, path));

    CChannelParaFile file(k7178S);
    _CHANNEL_PARA d = withRanges({12, 12, 12, 12, 12, 12, 12, 12});
    // All eight channels use range 12. Engineering mode therefore shows 4..20 mA no matter what
    // the file says, while raw and custom channels keep what the file gives them.
    ASSERT_EQ(file.LoadAtStart(path, d), CChannelParaFile::StartResult::Loaded);
    EXPECT_EQ(d.dLower[0], -9.0);
    EXPECT_EQ(d.dUpper[0], 9.0);
    EXPECT_EQ(d.strUnit[0], QStringLiteral("mA"));  // engineering: the present range, not the file
    EXPECT_EQ(d.dLower[1], 4.0);
    EXPECT_EQ(d.strUnit[1], QStringLiteral("u1"));  // raw: the unit stays, limits 0..full scale
    EXPECT_EQ(d.dUpper[2], 65535.0);
    EXPECT_EQ(d.strUnit[2], QStringLiteral("u2"));  // custom: the file's unit and limits
    EXPECT_EQ(d.dLower[3], 102.0);
    EXPECT_EQ(d.dUpper[3], 202.0);
    EXPECT_EQ(d.strName[2], QStringLiteral("n2"));
    // Slots 3 and later were never given names, and loading copies their empty names over the
    // defaults.
    EXPECT_TRUE(d.strName[3].isEmpty()) << "the file's own empty slot";
}

TEST(ChannelParaFile, SixChannelFileIntoEightChannelsAndBack) {
    QTemporaryDir dir;
    const QString six = dir.filePath(QStringLiteral("KVL-P7166S(127.0.0.1).ini"));
    CChannelParaFile f6(k7166S);
    _CHANNEL_PARA d6 = withRanges({32, 33, 34, 35, 36, 64});
    f6.LoadAtStart(six, d6);
    d6.nDisplayMode[5] = DISPLAY_CUSTOM;
    d6.dLower[6] = -1;
    ASSERT_TRUE(f6.Save(six, d6));

    // Import into an eight-channel dialog: channels 6 and 7 have empty names
    // and take their range's unit and limits.
    CChannelParaFile f8(k7178S);
    // Channels 6 and 7 are given ranges 12 and 13, so their imported empty slots fall back to mA
    // 4..20 and V with an upper limit of 5.
    _CHANNEL_PARA d8 = withRanges({9, 9, 9, 9, 9, 9, 12, 13});
    f8.LoadAtStart(dir.filePath(QStringLiteral("none.ini")), d8);
    d8.strName[6] = QStringLiteral("before");
    ASSERT_EQ(f8.Import(six, d8), CChannelParaFile::ImportResult::Imported);
    EXPECT_EQ(d8.strName[5], QStringLiteral("通道5"));
    EXPECT_EQ(d8.nDisplayMode[5], DISPLAY_CUSTOM);
    EXPECT_EQ(d8.dLower[6], -1.0);
    EXPECT_EQ(d8.strUnit[0], QStringLiteral("V")) << "engineering: the dialog's own range";
    // Import overwrites the name "before" with the file's empty name, so slots beyond the source's
    // channels are taken over as well, not skipped.
    EXPECT_TRUE(d8.strName[6].isEmpty());
    EXPECT_EQ(d8.nDisplayMode[6], DISPLAY_ENGINEERING);
    EXPECT_EQ(d8.strUnit[6], QStringLiteral("mA"));
    EXPECT_EQ(d8.dLower[7], 4.0);
    EXPECT_EQ(d8.dUpper[7], 20.0);
    EXPECT_EQ(d8.strUnit[7], QStringLiteral("V"));
    EXPECT_EQ(d8.dUpper[8], 5.0);

    // A six-channel dialog keeps an eight-channel file's slots 6 and 7.
    const QString eight = dir.filePath(QStringLiteral("eight.ini"));
    ASSERT_TRUE(f8.Save(eight, d8));
    const QByteArray before = fileBytes(eight);
    CChannelParaFile other6(k7166S);
    _CHANNEL_PARA e6 = withRanges({32, 33, 34, 35, 36, 64});
    // This dialog covers only channels 0 to 5, so Save has to carry over the archive's slots 6 and
    // 7 and the limits at index 8 from the loaded file.
    ASSERT_EQ(other6.LoadAtStart(eight, e6), CChannelParaFile::StartResult::Loaded);
    ASSERT_TRUE(other6.Save(eight, e6));
    const QByteArray after = fileBytes(eight);
    auto loadedAfter = LoadParametersArchive(after);
    auto loadedBefore = LoadParametersArchive(before);
    ASSERT_TRUE(loadedAfter && loadedBefore);
    for (int s = 6; s < 8; ++s) {
        EXPECT_EQ(loadedAfter->m_strUnit[s], loadedBefore->m_strUnit[s]);
        EXPECT_EQ(loadedAfter->m_nDisplayMode[s], loadedBefore->m_nDisplayMode[s]);
    }
    EXPECT_EQ(loadedAfter->m_dUpper[8], 5.0);
    // The eight-channel file had -10 from range 9 at this index. Range 32 of this dialog replaces
    // it with -200.
    EXPECT_EQ(loadedAfter->m_dLower[1], -200.0) << "channel 0 is the six-channel dialog's own";
}

TEST(ChannelParaFile, ResetGivesDefaultsInEveryMode) {
    CChannelParaFile file(k7174S);
    _CHANNEL_PARA d = withRanges({9, 12, 8, 13, 130, 14, 10, 11});
    for (int ch = 0; ch < 8; ++ch) {
        d.strName[ch] = QStringLiteral("x");
        d.nDisplayMode[ch] = ch % 3;
        d.strUnit[ch] = QStringLiteral("u");
    }
    // Every name, mode and unit is reset from the ranges, and so is the archive object that
    // Archive() returns, which is checked below.
    file.ResetParameters(d);
    for (int ch = 0; ch < 8; ++ch) {
        EXPECT_EQ(d.strName[ch], QStringLiteral("通道%1").arg(ch));
        EXPECT_EQ(d.nDisplayMode[ch], DISPLAY_ENGINEERING);
        EXPECT_FALSE(d.strUnit[ch].isEmpty());
    }
    EXPECT_EQ(d.dLower[2], 4.0);
    ASSERT_TRUE(file.Archive());
    EXPECT_EQ(file.Archive()->m_strUnit[1], QStringLiteral("mA"));
    EXPECT_EQ(file.Archive()->m_dUpper[2], 20.0);
}

TEST(ChannelParaFile, DamagedForeignOrHugeFilesNeverGetPartlyTaken) {
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("good.ini"));
    CChannelParaFile writer(k7178S);
    _CHANNEL_PARA w = withRanges({9, 9, 9, 9, 9, 9, 9, 9});
    // No file exists yet, so this call only puts in the defaults that the custom edits then build
    // on.
    writer.LoadAtStart(good, w);
    for (int ch = 0; ch < 8; ++ch) {
        w.strName[ch] = QStringLiteral("file%1").arg(ch);
        w.nDisplayMode[ch] = DISPLAY_CUSTOM;
    }
    ASSERT_TRUE(writer.Save(good, w));
    const QByteArray bytes = fileBytes(good);

    QByteArray huge = bytes;
    // The four bytes replaced are the prefix and length byte of slot 0's name.
    huge.replace(26, 4, QByteArray::fromHex("FFFEFFFFFFFFFFFFFF7F"));  // 2^31 characters announced
    QByteArray wordLong = bytes;
    wordLong.replace(26, 4, QByteArray::fromHex("FFFEFFFFFDFF"));    // 65533 characters, far fewer left
    QByteArray otherSchema = bytes;
    // Changes one byte of the 26-byte header, so the class name still matches but the header no
    // longer does.
    otherSchema[2] = 2;
    struct Case {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"empty", QByteArray()},
        {"cut in the header", bytes.left(10)},
        {"cut in the first name", bytes.left(30)},
        {"cut in the last slot", bytes.left(bytes.size() - 1)},
        {"foreign class", StoreSelfWaveArchive(CSerializeSelfWavePara())},
        {"other schema", otherSchema},
        {"huge string length", huge},
        {"string length beyond the end", wordLong},
        {"text", QByteArray("[Channel]\r\nName=x\r\n")},
    };
    const QString path = dir.filePath(QStringLiteral("bad.ini"));
    // For each case, LoadAtStart must report the file as damaged and still leave the defaults in
    // place: channel 0's name is "通道0", and channel 0's limits at index 1 are 4..20 from range 12.
    for (const Case& c : cases) {
        writeBytes(path, c.bytes);
        // At start: the defaults and a usable dialog.
        CChannelParaFile file(k7178S);
        _CHANNEL_PARA d = withRanges({12, 12, 12, 12, 12, 12, 12, 12});
        QString error;
        EXPECT_EQ(file.LoadAtStart(path, d, &error), CChannelParaFile::StartResult::Damaged) << c.what;
        EXPECT_FALSE(error.isEmpty()) << c.what;
        EXPECT_EQ(d.strName[0], QStringLiteral("通道0")) << c.what;
        EXPECT_EQ(d.nDisplayMode[0], DISPLAY_ENGINEERING) << c.what;
        EXPECT_EQ(d.dUpper[1], 20.0) << c.what;

        // Import: nothing changes, also not the archive object.
        d.strName[0] = QStringLiteral("mine");
        // Takes a snapshot of the archive that the damaged load left behind, so a refused import
        // can be shown to leave it unchanged byte for byte.
        const QByteArray archived = StoreParametersArchive(*file.Archive());
        EXPECT_EQ(file.Import(path, d, &error), CChannelParaFile::ImportResult::Refused) << c.what;
        EXPECT_EQ(d.strName[0], QStringLiteral("mine")) << c.what;
        EXPECT_EQ(StoreParametersArchive(*file.Archive()), archived) << c.what;
    }
    // Every cut of a good file is refused.
    for (qsizetype n = 0; n < bytes.size(); n += 7) {
        writeBytes(path, bytes.left(n));
        CChannelParaFile file(k7178S);
        _CHANNEL_PARA d;
        ASSERT_EQ(file.Import(path, d), CChannelParaFile::ImportResult::Refused) << n;
        // A new _CHANNEL_PARA has no names, so an empty name here proves that a refused import
        // wrote nothing into it.
        ASSERT_TRUE(d.strName[0].isEmpty()) << n;
    }
    // A missing import file changes nothing.
    CChannelParaFile file(k7178S);
    _CHANNEL_PARA d;
    EXPECT_EQ(file.Import(dir.filePath(QStringLiteral("missing.ini")), d), CChannelParaFile::ImportResult::NoFile);
    // Import of a missing file creates no archive object, unlike LoadAtStart, which always leaves
    // one.
    EXPECT_EQ(file.Archive(), nullptr);
}

TEST(ChannelParaFile, FailedSaveIsReturned) {
    // (That a failed save keeps the old file whole is the archive layer's.)
    QTemporaryDir dir;
    CChannelParaFile file(k7178S);
    _CHANNEL_PARA d = withRanges({9, 9, 9, 9, 9, 9, 9, 9});
    QString error;
    // A parent directory that does not exist must make Save return false and set an error text.
    EXPECT_FALSE(file.Save(dir.filePath(QStringLiteral("no/such/dir/m.ini")), d, &error));
    EXPECT_FALSE(error.isEmpty());
    // A directory with the file's name blocks the save in a second way.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("taken.ini")));
    EXPECT_FALSE(file.Save(dir.filePath(QStringLiteral("taken.ini")), d));
    // A directory of that name is no parameter file either.
    EXPECT_EQ(file.LoadAtStart(dir.filePath(QStringLiteral("taken.ini")), d),
              CChannelParaFile::StartResult::Damaged);
    // The failed load of the directory still gives defaults, so the dialog stays usable.
    EXPECT_EQ(d.strName[0], QStringLiteral("通道0"));
}

}  // namespace

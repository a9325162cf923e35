// Parameter archives: the class library's archive format byte for byte,
// round trips, and loads of short, foreign or damaged files that fail cleanly.
#include "SerializeParameters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QBuffer>

#include <gtest/gtest.h>

#include "../file_size_limit.h"

#include <chrono>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Builds expected bytes from hex text so each archive layout can be written out byte for byte.
QByteArray hex(const char* h) { return QByteArray::fromHex(h); }

// The four-byte form an empty string takes in an archive, the length-0 case in StringLengthForms.
QByteArray emptyString() { return hex("FFFEFF00"); }

TEST(Archives, DefaultChannelParametersAre1706Bytes) {
    const QByteArray bytes = StoreParametersArchive(CSerializeParameters());
    // The 26-byte class header (six bytes plus the 20-character class name) and 60 slots of 28
    // bytes: 26 + 60 × 28 = 1706.
    ASSERT_EQ(bytes.size(), 1706);
    EXPECT_EQ(bytes.left(26), hex("FFFF01001400") + QByteArray("CSerializeParameters"));
    // A default slot: empty name, a 4-byte zero display mode, empty unit, then 16 zero bytes for
    // the lower and upper limits.
    const QByteArray slot = emptyString() + hex("00000000") + emptyString() + QByteArray(16, '\0');
    ASSERT_EQ(slot.size(), 28);
    for (int i = 0; i < 60; ++i)
        ASSERT_EQ(bytes.mid(26 + 28 * i, 28), slot) << "slot " << i;
}

TEST(Archives, DefaultWaveTextsAre268Bytes) {
    const QByteArray bytes = StoreSelfWaveArchive(CSerializeSelfWavePara());
    // The header is six bytes plus the 22-character class name, and each of the 60 empty texts
    // takes 4 bytes: 28 + 60 × 4 = 268.
    ASSERT_EQ(bytes.size(), 268);
    EXPECT_EQ(bytes.left(28), hex("FFFF02001600") + QByteArray("CSerializeSelfWavePara"));
    for (int i = 0; i < 60; ++i)
        ASSERT_EQ(bytes.mid(28 + 4 * i, 4), emptyString()) << "text " << i;
}

TEST(Archives, SlotLayoutNameModeUnitLowerUpper) {
    CSerializeParameters p;
    p.m_strName[0] = QStringLiteral("通道0");
    p.m_nDisplayMode[0] = DISPLAY_CUSTOM;
    p.m_strUnit[0] = QStringLiteral("℃");
    p.m_dLower[0] = -1.5;
    p.m_dUpper[0] = 1.5;
    p.m_nDisplayMode[59] = -2;
    const QByteArray bytes = StoreParametersArchive(p);
    EXPECT_EQ(bytes.mid(26, 36), hex("FFFEFF03" "1A90" "5390" "3000"   // name, 3 UTF-16 units
                                      "02000000"                         // display mode
                                      "FFFEFF01" "0321"                  // unit
                                      "000000000000F8BF"                 // lower -1.5
                                      "000000000000F83F"));              // upper 1.5
    // Slot 59 is the last slot; after its 4-byte empty name its display mode begins 24 bytes
    // before the end, and -2 is stored there little-endian.
    EXPECT_EQ(bytes.mid(bytes.size() - 24, 4), hex("FEFFFFFF"));
}

TEST(Archives, StringLengthForms) {
    struct Case {
        int length;
        QByteArray prefix;
    } cases[] = {
        {0, hex("FFFEFF00")},
        {254, hex("FFFEFFFE")},
        {255, hex("FFFEFFFFFF00")},
        {0xFFFD, hex("FFFEFFFFFDFF")},
        {0xFFFE, hex("FFFEFFFFFFFFFEFF0000")},
        {70000, hex("FFFEFFFFFFFF70110100")},
    };
    for (const Case& c : cases) {
        CSerializeSelfWavePara w;
        // Every length is tried on text 0, with a one-character text 1 after it, so a wrong length
        // form would shift text 1 and fail the round trip.
        w.m_strText[0] = QString(c.length, QChar(u'字'));
        w.m_strText[1] = QStringLiteral("x");
        const QByteArray bytes = StoreSelfWaveArchive(w);
        EXPECT_EQ(bytes.mid(28, c.prefix.size()), c.prefix) << c.length;
        // Two bytes per character, the prefix bytes beyond the 4-byte empty form, and 2 bytes for
        // "x". For length 255: 268 + 510 + 2 + 2 = 782.
        EXPECT_EQ(bytes.size(), 268 + 2 * c.length + (c.prefix.size() - 4) + 2) << c.length;
        QString error;
        auto back = LoadSelfWaveArchive(bytes, &error);
        ASSERT_TRUE(back) << c.length << ": " << qPrintable(error);
        EXPECT_EQ(back->m_strText[0], w.m_strText[0]);
        EXPECT_EQ(back->m_strText[1], QStringLiteral("x"));
    }
}

CSerializeParameters filled() {
    CSerializeParameters p;
    for (int i = 0; i < 60; ++i) {
        p.m_strName[i] = QStringLiteral("通道%1").arg(i);
        p.m_nDisplayMode[i] = i % 3;
        p.m_strUnit[i] = i % 2 ? QStringLiteral("mA") : QString();
        p.m_dLower[i] = -i * 0.1;
        p.m_dUpper[i] = i * 1e10 + 0.25;
    }
    return p;
}

TEST(Archives, FilesRoundTripAndSavingReplacesTheWholeFile) {
    QTemporaryDir dir;
    // The stale temporary file is created before any save; the count of exactly two files at the
    // end shows the saves removed it.
    const QString path = dir.filePath(QStringLiteral("KVL-P7178S(127.0.0.1).ini"));
    {
        // What an earlier save killed mid-write left: gone with the next save.
        QFile stale(dir.filePath(QStringLiteral(".KVL-P7178S(127.0.0.1).ini.0badc0de.tmp")));
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        stale.write("partial");
    }
    const CSerializeParameters p = filled();
    ASSERT_TRUE(SaveParametersFile(&p, path));
    QString error;
    auto back = LoadParametersFile(path, &error);
    ASSERT_TRUE(back) << qPrintable(error);
    for (int i = 0; i < 60; ++i) {
        EXPECT_EQ(back->m_strName[i], p.m_strName[i]);
        EXPECT_EQ(back->m_nDisplayMode[i], p.m_nDisplayMode[i]);
        EXPECT_EQ(back->m_strUnit[i], p.m_strUnit[i]);
        EXPECT_EQ(back->m_dLower[i], p.m_dLower[i]);
        EXPECT_EQ(back->m_dUpper[i], p.m_dUpper[i]);
    }
    // Saving the default over the filled file leaves exactly the default.
    const CSerializeParameters empty;
    ASSERT_TRUE(SaveParametersFile(&empty, path));
    // 1706 bytes is the size of a default archive, so nothing of the longer filled file remains
    // after the save.
    EXPECT_EQ(QFileInfo(path).size(), 1706);

    const QString wavePath = dir.filePath(QStringLiteral("KVL-P7178S(127.0.0.1)_Wave.ini"));
    CSerializeSelfWavePara w;
    w.m_strText[59] = QStringLiteral("数据点数(波形刷新间隔为采集间隔时间)");
    ASSERT_TRUE(SaveSelfWaveFile(&w, wavePath));
    auto wave = LoadSelfWaveFile(wavePath);
    ASSERT_TRUE(wave);
    EXPECT_EQ(wave->m_strText[59], w.m_strText[59]);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2) << "no temporary files left";
}

TEST(Archives, ShortForeignOrDamagedArchivesFailCleanly) {
    const QByteArray good = StoreParametersArchive(filled());
    // Every cut of a valid archive fails.
    for (int n = 0; n < good.size(); ++n) {
        QString error;
        // Every prefix from 0 bytes to one byte short of the whole archive must fail to load.
        ASSERT_FALSE(LoadParametersArchive(good.left(n))) << "cut at " << n;
    }
    const QByteArray wave = StoreSelfWaveArchive(CSerializeSelfWavePara());
    QByteArray otherSchema = StoreParametersArchive(CSerializeParameters());
    otherSchema[2] = 2;
    QByteArray hugeString = StoreSelfWaveArchive(CSerializeSelfWavePara());
    hugeString.replace(28, 4, hex("FFFEFFFFFFFFFFFFFF7F"));  // 2^31 characters announced
    QByteArray maxString = hugeString;
    maxString.replace(28, 10, hex("FFFEFFFFFFFFFFFFFFFF"));
    QByteArray wordString = StoreSelfWaveArchive(CSerializeSelfWavePara());
    wordString.replace(28, 4, hex("FFFEFFFFFDFF"));        // 65533 characters, file far shorter
    QByteArray twoMarkers = StoreSelfWaveArchive(CSerializeSelfWavePara());
    twoMarkers.replace(28, 4, hex("FFFEFFFFFEFF00"));
    QByteArray longName = hex("FFFF0100FFFF") + QByteArray(100, 'C');
    QByteArray objectReference = hex("01800000");

    struct Case {
        const char* what;
        QByteArray bytes;
        bool asWave;
    } cases[] = {
        {"empty", QByteArray(), false},
        {"waveform texts read as channel parameters", wave, false},
        {"channel parameters read as waveform texts", good, true},
        {"another schema", otherSchema, false},
        {"huge 32-bit string length", hugeString, true},
        {"0xFFFFFFFF string length", maxString, true},
        {"16-bit string length beyond the end", wordString, true},
        {"two Unicode markers", twoMarkers, true},
        {"class name length 0xFFFF", longName, false},
        {"no class record", objectReference, false},
        {"text file", QByteArray("[Color]\r\nbackground=255\r\n"), false},
        {"random bytes", QByteArray(3000, '\xA5'), true},
    };
    for (const Case& c : cases) {
        QString error;
        // Each damaged form is loaded as the type the case names. Both a false result and a
        // non-empty error text are required.
        const bool loaded = c.asWave ? static_cast<bool>(LoadSelfWaveArchive(c.bytes, &error))
                                     : static_cast<bool>(LoadParametersArchive(c.bytes, &error));
        EXPECT_FALSE(loaded) << c.what;
        EXPECT_FALSE(error.isEmpty()) << c.what;
    }

    QTemporaryDir dir;
    QString error;
    EXPECT_FALSE(LoadParametersFile(dir.filePath(QStringLiteral("missing.ini")), &error));
    EXPECT_FALSE(error.isEmpty());
    // A directory fails as well; no error text is requested here.
    EXPECT_FALSE(LoadParametersFile(dir.path()));  // a directory
}

// A file that cannot be loaded says why, in Chinese: the reasons the
// program's messages and log show after their own Chinese text.  A FIFO is
// refused without waiting for a writer.
TEST(Archives, ALoadThatFailsSaysWhyInChinese) {
    QTemporaryDir dir;
    QDir d(dir.path());
    // A directory and a FIFO named like parameter files, each refused before any reading.
    ASSERT_TRUE(d.mkdir("folder.ini"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(d.filePath("fifo.ini")).constData(), 0600), 0);
    {
        QFile shortFile(d.filePath("short.ini"));
        ASSERT_TRUE(shortFile.open(QIODevice::WriteOnly));
        shortFile.write(StoreParametersArchive(CSerializeParameters()).left(100));
        QFile waveFile(d.filePath("wave.ini"));
        ASSERT_TRUE(waveFile.open(QIODevice::WriteOnly));
        waveFile.write(StoreSelfWaveArchive(CSerializeSelfWavePara()));
    }
    struct Case {
        const char* name;
        QString error;  // %1: the path
    } const cases[] = {
        {"missing.ini", QStringLiteral("无法打开 %1：文件或文件夹不存在")},
        {"folder.ini", QStringLiteral("无法打开 %1：这是一个文件夹")},
        {"fifo.ini", QStringLiteral("无法打开 %1：不是普通文件")},
        {"short.ini", QStringLiteral("存档不完整")},
        {"wave.ini", QStringLiteral("存档中是另一种参数")},
    };
    for (const Case& c : cases) {
        const QString path = d.filePath(c.name);
        // The load runs on another thread so that an open blocked on the FIFO cannot hang the
        // test.
        auto load = std::async(std::launch::async, [path] {
            QString error;
            const bool loaded = static_cast<bool>(LoadParametersFile(path, &error));
            return std::make_pair(loaded, error);
        });
        if (load.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            // Waiting for a writer: give it one, so that the load ends.
            const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
            load.wait();
            if (fd >= 0)
                ::close(fd);
            ADD_FAILURE() << c.name << ": the load waited";
            continue;
        }
        const auto [loaded, error] = load.get();
        EXPECT_FALSE(loaded) << c.name;
        // Messages with %1 get the path filled in; the archive errors carry no path.
        EXPECT_EQ(error, c.error.contains(u'%') ? c.error.arg(path) : c.error) << c.name;
    }
}

TEST(Archives, ReadsStringsStoredInAnsiForm) {
    // A string without the Unicode marker: its length, then narrow characters.
    QByteArray bytes = StoreSelfWaveArchive(CSerializeSelfWavePara());
    // The first text's four bytes become a one-byte length 3 followed by the three narrow
    // characters, with no Unicode marker.
    bytes.replace(28, 4, QByteArray("\x03" "abc"));
    auto w = LoadSelfWaveArchive(bytes);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->m_strText[0], QStringLiteral("abc"));
    EXPECT_TRUE(w->m_strText[1].isEmpty());
}

TEST(Archives, ClassRecordErrorsNameTheirCause) {
    QByteArray otherSchema = StoreSelfWaveArchive(CSerializeSelfWavePara());
    // Byte 2 is changed, the same byte changed in the "another schema" case, so the class record
    // no longer matches kSchema.
    otherSchema[2] = 1;
    QBuffer buffer(&otherSchema);
    buffer.open(QIODevice::ReadOnly);
    CParameterArchive ar(&buffer, CParameterArchive::load);
    try {
        ar.ReadClass(CSerializeSelfWavePara::kClassName, CSerializeSelfWavePara::kSchema);
        FAIL() << "no exception";
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.cause(), CArchiveException::badSchema);
    }
}

TEST(Archives, FailedSaveLosesNothing) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("KVL-P7166S(127.0.0.1).ini"));
    const CSerializeParameters p = filled();
    ASSERT_TRUE(SaveParametersFile(&p, path));
    const QByteArray before = StoreParametersArchive(p);
    {
        // Any parameter archive is at least 1706 bytes, so with the size limit at 1000 the new
        // file can never be written whole.
        FileSizeLimit limit(1000);  // the new file cannot be written whole
        CSerializeParameters other = filled();
        other.m_strName[0] = QStringLiteral("changed");
        QString error;
        EXPECT_FALSE(SaveParametersFile(&other, path, &error));
        EXPECT_FALSE(error.isEmpty());
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The old file is still byte for byte what the first save wrote.
    EXPECT_EQ(f.readAll(), before);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1) << "no temporary file left";
    EXPECT_FALSE(SaveParametersFile(&p, dir.filePath(QStringLiteral("no/such/dir/x.ini"))));
    EXPECT_FALSE(SaveParametersFile(nullptr, path));
}

}  // namespace

// The analog panels' text-log writer: a log starts empty, lines end in CR LF,
// stamps come from the log's clock, and a line that cannot be written whole
// is cut back and closes the log.
#include "analog/TextLog.h"

#include "../../file_size_limit.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QByteArray Bytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

TEST(TextLog, StartsEmptyAndWritesCrLfLines) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("log.txt");
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("older content\r\n");
    }
    analog::CTextLog log;
    EXPECT_FALSE(log.WriteLine("not open"));
    ASSERT_TRUE(log.Open(path));
    EXPECT_TRUE(log.IsOpen());
    EXPECT_EQ(Bytes(path), QByteArray());
    EXPECT_TRUE(log.WriteLine("AI0  \tAI1  "));
    EXPECT_TRUE(log.WriteLine("a\nb"));
    EXPECT_TRUE(log.WriteLine(QString()));
    // Each line is in the file as soon as it is written.
    EXPECT_EQ(Bytes(path), QByteArray("AI0  \tAI1  \r\na\r\nb\r\n\r\n"));
    log.Close();
    EXPECT_FALSE(log.IsOpen());
    EXPECT_FALSE(log.WriteLine("closed"));
    EXPECT_EQ(Bytes(path), QByteArray("AI0  \tAI1  \r\na\r\nb\r\n\r\n"));
}

TEST(TextLog, StampsComeFromItsClock) {
    analog::CTextLog log;
    QDateTime now(QDate(2024, 3, 5), QTime(9, 7, 2, 45));
    log.SetClock([&now] { return now; });
    EXPECT_EQ(log.TimeStamp(), "2024 3 5 9 7 2 45");
    now = QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59, 999));
    EXPECT_EQ(log.TimeStamp(), "20241231235959999");
    now = QDateTime(QDate(2025, 1, 1), QTime(0, 0, 0, 0));
    EXPECT_EQ(log.TimeStamp(), "2025 1 1 0 0 0  0");
    EXPECT_EQ(log.TimeStamp().size(), 17);

    QTemporaryDir dir;
    const QString path = dir.filePath("stamped.txt");
    ASSERT_TRUE(log.Open(path));
    EXPECT_TRUE(log.WriteStampedLine("1\t0"));
    log.Close();
    EXPECT_EQ(Bytes(path), QByteArray("2025 1 1 0 0 0  0\t1\t0\r\n"));

    // Without a clock: the local time now.
    log.SetClock({});
    const QDateTime before = QDateTime::currentDateTime();
    const QString stamp = log.TimeStamp();
    EXPECT_EQ(stamp.left(4).toInt(), before.date().year());
}

TEST(TextLog, OpenFailures) {
    QTemporaryDir dir;
    analog::CTextLog log;
    EXPECT_FALSE(log.Open(dir.filePath("missing/log.txt")));
    EXPECT_FALSE(log.IsOpen());
    EXPECT_FALSE(log.ErrorString().isEmpty());
    EXPECT_FALSE(log.Open(QString()));
    EXPECT_FALSE(log.Open(dir.path()));  // a directory
    EXPECT_FALSE(log.IsOpen());
}

// A full disk or a size limit in the middle of a line: the file keeps the
// whole lines before it and the log is closed.
TEST(TextLog, FailedWriteCutsBackAndCloses) {
    QTemporaryDir dir;
    const QString path = dir.filePath("log.txt");
    analog::CTextLog log;
    ASSERT_TRUE(log.Open(path));
    {
        FileSizeLimit limit(20);
        EXPECT_TRUE(log.WriteLine("0123456789"));   // 12 bytes
        EXPECT_FALSE(log.WriteLine("0123456789"));  // would end at 24
        EXPECT_FALSE(log.IsOpen());
        EXPECT_FALSE(log.ErrorString().isEmpty());
        EXPECT_FALSE(log.WriteLine("x"));
    }
    EXPECT_EQ(Bytes(path), QByteArray("0123456789\r\n"));
    // A new start empties the file again.
    ASSERT_TRUE(log.Open(path));
    EXPECT_EQ(Bytes(path), QByteArray());
}

}  // namespace

// History files for the replay tests, written by the CSV logging bar's own
// builders (analog::csv) in GBK with CR LF, and the channel parameters behind
// them.
//
// Channels in raw-code mode write their code as the value text, so a replayed
// value is exactly the code that was logged: Code(r, ch) = 100 * r + ch + 1.
#pragma once

#include "AnalogRecords.h"
#include "HistoryCsv.h"

#include <ansi.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include "app_test_util.h"

namespace histtest {

inline const QDateTime kStart(QDate(2020, 5, 6), QTime(14, 3, 22));

// The ANSI code page of the test: GBK.
class GbkCharset {
public:
    GbkCharset() { platform::setAnsiCharset("GBK"); }
    ~GbkCharset() { platform::setAnsiCharset(QByteArray()); }
    GbkCharset(const GbkCharset&) = delete;
    GbkCharset& operator=(const GbkCharset&) = delete;
};

inline uint16_t Code(int row, int ch) { return uint16_t(100 * row + ch + 1); }

// Channels 0..n-1 sampled in raw-code mode, named "通道<i>", limits
// -(i+1)..(i+1) * 1000 with the average's own 0..5000.
inline _CHANNEL_PARA RawPara(int n) {
    _CHANNEL_PARA p;
    p.dLower[0] = 0;
    p.dUpper[0] = 5000;
    for (int ch = 0; ch < 8; ++ch) {
        p.strName[ch] = QStringLiteral("通道%1").arg(ch);
        p.nRangeCode[ch] = 9;
        p.nDisplayMode[ch] = DISPLAY_RAWCODE;
        p.dLower[ch + 1] = -1000.0 * (ch + 1);
        p.dUpper[ch + 1] = 1000.0 * (ch + 1);
        p.strUnit[ch] = QStringLiteral("V%1").arg(ch);
        p.bSampleEnable[ch] = ch < n ? 1 : 0;
    }
    return p;
}

// `rows` data lines one second apart from row `firstRow`, each ending in
// CR LF.
inline QByteArray RowBytes(const _CHANNEL_PARA& para, int rows, int firstRow = 0,
                           const analog::RowShape& shape = analog::RowShape{}) {
    QByteArray bytes;
    for (int r = firstRow; r < firstRow + rows; ++r) {
        _AI_RAW_SAMPLE s;
        for (int ch = 0; ch < 8; ++ch)
            s.wCode[ch + 1] = Code(r, ch);
        bytes += analog::csv::encodeLine(analog::csv::dataLine(kStart.addSecs(r), s, para, shape));
    }
    return bytes;
}

// The column-title line alone, as a switch-on of saving writes it.
inline QByteArray TitleBytes(const _CHANNEL_PARA& para, const analog::RowShape& shape = analog::RowShape{}) {
    return analog::csv::encodeLine(analog::csv::headerLines(para, shape)[5]);
}

// The lines a run writes: the header (lines 1-5 only when not empty), then
// its data lines (RowBytes).
inline QByteArray RunBytes(const _CHANNEL_PARA& para, int rows, int firstRow = 0,
                           const analog::RowShape& shape = analog::RowShape{}) {
    QByteArray bytes;
    for (const QString& line : analog::csv::headerLines(para, shape))
        if (!line.isEmpty())
            bytes += analog::csv::encodeLine(line);
    return bytes + RowBytes(para, rows, firstRow, shape);
}

// Appends the bytes through the bar's own file writer.
inline void Append(const QString& path, const QByteArray& bytes) {
    ASSERT_TRUE(analog::csv::appendToFile(path, bytes));
}

inline QString TimeText(int row) { return kStart.addSecs(row).toString(QStringLiteral("yyyy-MM-dd:HH:mm:ss")); }

using apptest::ReadAll;

// What an opening may leave in a folder besides the database: hidden files
// (a database being built) and journals.
inline QStringList Leftovers(const QString& folder) {
    QStringList left;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (name.startsWith(u'.') || name.endsWith(QStringLiteral("-journal")))
            left << name;
    return left;
}

}  // namespace histtest

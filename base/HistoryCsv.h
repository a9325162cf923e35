// The history CSV file: what its lines hold, how they are encoded and
// appended, and how the replay splits them again. The CSV logging bar and
// the panels write through these functions and the history replay reads
// through them, so both sides share one definition of the format.
//
// The file is text in the system's ANSI code page with CR LF line ends.
// Lines 1-6 are the header, every later line one data row. The columns are
// the sampled channels in ascending order.
//   1  channel numbers, "%d"            4  units, "无" for an empty unit
//   2  lower limits, "%.3f"             5  names
//   3  upper limits, "%.3f"             6  kTitlePrefix, then column titles
//   7… "%Y-%m-%d:%H:%M:%S," then the value text of each column
// Fields of lines 1-5 are joined with ", "; on line 6 and the data lines the
// prefix (ending in a comma) is followed directly by the first field, the
// others joined with ", ". An empty first field is written as one blank, so
// that the reader, which skips an empty field, keeps every column in place.
//
// A file holds more than that one block: every run appends its lines 1-6, a
// title line is written again at a switch-on of saving (also before the
// next run's header, or among the rows of a run), and a run whose saving
// was switched on after its Start has no lines 1-5. The reader tells the
// lines apart by their first field (isTitleLine, isTimeStamp).
#pragma once

#include "AnalogRecords.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVarLengthArray>

#include <span>

namespace analog::csv {

// The longest line, in ANSI bytes without its line end, that a writer
// writes.  The reader takes lines of any length.
inline constexpr int kMaxLineBytes = 1023;

// "Times", 13 blanks and a comma: the start of line 6.
inline const QString kTitlePrefix = QStringLiteral("Times             ,");

// The first field of line 6 that the reader requires (after trimming).
inline const QString kTitleWord = QStringLiteral("Times");

// The channels that get a column: those of 0..channels-1 whose sampled flag
// is 1 (every one with everyChannel), ascending.
QList<int> columns(const _CHANNEL_PARA& para, const RowShape& shape);

// Lines 1 to 6 (six texts; index 5 is the column-title line). With no
// column lines 1-5 are empty (and are not written) and line 6 is the prefix
// alone.
QStringList headerLines(const _CHANNEL_PARA& para, const RowShape& shape);

// One data line: the local time `time` at seconds resolution, then the value
// text (ValueText, no open-circuit substitution, no average) of each column.
QString dataLine(const QDateTime& time, const _AI_RAW_SAMPLE& sample, const _CHANNEL_PARA& para,
                 const RowShape& shape);

// A line as the file stores it: the text in the ANSI code page, cut after
// the last whole character that fits in kMaxLineBytes bytes, then CR LF.
QByteArray encodeLine(const QString& line);

// The reader's kinds of line, by the first field of splitFields: a
// column-title line begins with kTitleWord, a data line with a time as
// dataLine writes it (digits in the form y-m-d:h:m:s).
bool isTitleLine(const QStringList& fields);
bool isTimeStamp(const QString& field);
bool isTimeStamp(QByteArrayView field);

// The reader's splitting of one line (with or without its line end): split
// at every comma, decode each field from the ANSI code page and trim white
// space; commas at the start of the line, after another comma or at its end
// give no field (a field of blanks gives an empty text).
QStringList splitFields(const QByteArray& line);

// The same fields in UTF-8, for a reader that passes them on as they are
// (to a database): `text` holds them one after another, `fields` views
// them.  Kept from line to line, it allocates nothing once it has grown.  A
// line of printable ASCII (a data line) is split without a conversion.
struct FieldTexts {
    QByteArray text;
    QVarLengthArray<QByteArrayView, 16> fields;

    qsizetype size() const { return fields.size(); }
    bool isEmpty() const { return fields.isEmpty(); }
    QByteArrayView operator[](qsizetype i) const { return fields[i]; }
    std::span<const QByteArrayView> views() const { return {fields.data(), size_t(fields.size())}; }
    QStringList strings() const;
};
void splitFields(QByteArrayView line, FieldTexts& out);
bool isTitleLine(const FieldTexts& fields);

// The reader's lines of a whole file, without their line ends (LF or CR LF).
// Every line break ends one entry, and what follows the last one is one more
// entry (empty when the file ends with a line break, the last line itself
// when it has none). Lines of any length are read whole.
QList<QByteArray> splitLines(const QByteArray& file);

// Appends `bytes` to the file at `path` (created when missing), opening and
// closing it for this one call. A failed write leaves the file as it was.
// With no bytes, only tests that the file can be opened for appending.
// The path is used whole, however long it is.
bool appendToFile(const QString& path, const QByteArray& bytes, QString* error = nullptr);

}  // namespace analog::csv

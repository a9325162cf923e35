#include "HistoryCsv.h"

#include "Conversions.h"
#include "ansi.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace analog::csv {
namespace {

const QString kSeparator = QStringLiteral(", ");
const QString kNoUnit = QStringLiteral("无");
const QString kBlank = QStringLiteral(" ");

// The first field of a line is never empty: the reader would drop it.
QString keepFirst(const QString& field) { return field.isEmpty() ? kBlank : field; }

QString joinFields(const QStringList& fields) {
    if (fields.isEmpty())
        return QString();
    QStringList out = fields;
    out[0] = keepFirst(out[0]);
    return out.join(kSeparator);
}

QString columnTitle(const _CHANNEL_PARA& para, int ch) {
    if (para.nDisplayMode[ch] == DISPLAY_RAWCODE)
        return para.strName[ch];
    return para.strName[ch] + para.strUnit[ch];
}

}  // namespace

QList<int> columns(const _CHANNEL_PARA& para, const RowShape& shape) {
    const int n = std::clamp(shape.channels, 0, kRecordChannels);
    QList<int> result;
    for (int ch = 0; ch < n; ++ch)
        if (shape.everyChannel || para.bSampleEnable[ch] == 1)
            result.append(ch);
    return result;
}

QStringList headerLines(const _CHANNEL_PARA& para, const RowShape& shape) {
    QStringList numbers, lowers, uppers, units, names, titles;
    for (int ch : columns(para, shape)) {
        numbers.append(QString::number(ch));
        lowers.append(FormatNumberText("%.3f", para.dLower[ch + 1]));
        uppers.append(FormatNumberText("%.3f", para.dUpper[ch + 1]));
        units.append(para.strUnit[ch].isEmpty() ? kNoUnit : para.strUnit[ch]);
        names.append(para.strName[ch]);
        titles.append(columnTitle(para, ch));
    }
    return {joinFields(numbers), joinFields(lowers), joinFields(uppers),
            joinFields(units),   joinFields(names),  kTitlePrefix + joinFields(titles)};
}

QString dataLine(const QDateTime& time, const _AI_RAW_SAMPLE& sample, const _CHANNEL_PARA& para,
                 const RowShape& shape) {
    const QDate d = time.date();
    const QTime t = time.time();
    QStringList values;
    for (int ch : columns(para, shape))
        values.append(ChannelValueText(sample.wCode[ch + 1], para, ch));
    return QString::asprintf("%04d-%02d-%02d:%02d:%02d:%02d,", d.year(), d.month(), d.day(), t.hour(), t.minute(),
                             t.second()) +
           joinFields(values);
}

QByteArray encodeLine(const QString& line) {
    QByteArray bytes = platform::toAnsi(line);
    if (bytes.size() > kMaxLineBytes) {
        // The code page's own conversion with a limit stops before a
        // character that does not fit whole.
        QByteArray field(kMaxLineBytes + 1, '\0');
        const int written = platform::toAnsiField(line, field.data(), static_cast<int>(field.size()));
        bytes = field.left(std::max(written - 1, 0));
    }
    bytes.append("\r\n", 2);
    return bytes;
}

bool isTitleLine(const QStringList& fields) { return !fields.isEmpty() && fields.first() == kTitleWord; }

namespace {

// Six groups of digits: year (up to five digits), then month, day, hour,
// minute and second (one or two), separated by "--:::".
template <class Text> bool timeStamp(const Text& field) {
    static constexpr char kSeparators[] = {'-', '-', ':', ':', ':'};
    qsizetype i = 0;
    for (int group = 0; group < 6; ++group) {
        const qsizetype start = i;
        while (i < field.size() && field[i] >= '0' && field[i] <= '9')
            ++i;
        const qsizetype digits = i - start;
        if (digits < 1 || digits > (group == 0 ? 5 : 2))
            return false;
        if (group < 5) {
            if (i >= field.size() || field[i] != kSeparators[group])
                return false;
            ++i;
        }
    }
    return i == field.size();
}

// The line without its line end (LF, CR LF, or a CR left at the end).
qsizetype lineEnd(QByteArrayView line) {
    qsizetype end = line.size();
    if (end > 0 && line[end - 1] == '\n')
        --end;
    if (end > 0 && line[end - 1] == '\r')
        --end;
    return end;
}

// Printable ASCII, the backslash and the tilde excepted (some code pages
// give them other characters), reads the same in every ANSI code page.
bool plainAscii(const char* data, qsizetype size) {
    return std::all_of(data, data + size, [](char c) { return c >= 0x20 && c <= 0x7E && c != '\\' && c != '~'; });
}

}  // namespace

bool isTimeStamp(const QString& field) { return timeStamp(field); }
bool isTimeStamp(QByteArrayView field) { return timeStamp(field); }

QStringList splitFields(const QByteArray& line) {
    const qsizetype end = lineEnd(line);
    // A comma is one byte in every ANSI code page and never part of a
    // multi-byte character, and a byte the code page does not know decodes to
    // one replacement character: decoding the line once and splitting the
    // text gives the fields that splitting the bytes would.  A line of
    // printable ASCII, the backslash and the tilde excepted (some code pages
    // give them other characters), reads the same in every ANSI code page:
    // a data line, whose decoding then needs no converter.
    const QString text = plainAscii(line.constData(), end) ? QString::fromLatin1(line.constData(), end)
                                                          : platform::fromAnsi(line.constData(), end);
    QStringList fields;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype comma = text.indexOf(u',', start);
        if (comma < 0)
            comma = text.size();
        if (comma > start)
            fields.append(text.mid(start, comma - start).trimmed());
        start = comma + 1;
    }
    return fields;
}

QStringList FieldTexts::strings() const {
    QStringList out;
    out.reserve(fields.size());
    for (QByteArrayView f : fields)
        out.append(QString::fromUtf8(f));
    return out;
}

void splitFields(QByteArrayView line, FieldTexts& out) {
    const qsizetype end = lineEnd(line);
    out.fields.clear();
    out.text.resize(0);
    if (plainAscii(line.data(), end)) {
        // The only white space of such a line is the blank.
        out.text.append(line.data(), end);
        const char* text = out.text.constData();
        qsizetype start = 0;
        while (start < end) {
            const char* comma = static_cast<const char*>(std::memchr(text + start, ',', size_t(end - start)));
            const qsizetype stop = comma ? qsizetype(comma - text) : end;
            if (stop > start) {
                qsizetype a = start, b = stop;
                while (a < b && text[a] == ' ')
                    ++a;
                while (b > a && text[b - 1] == ' ')
                    --b;
                out.fields.append(QByteArrayView(text + a, b - a));
            }
            start = stop + 1;
        }
        return;
    }
    const QStringList strings = splitFields(QByteArray::fromRawData(line.data(), end));
    QVarLengthArray<qsizetype, 17> at;
    for (const QString& f : strings) {
        at.append(out.text.size());
        out.text.append(f.toUtf8());
    }
    at.append(out.text.size());
    for (qsizetype i = 0; i + 1 < at.size(); ++i)
        out.fields.append(QByteArrayView(out.text.constData() + at[i], at[i + 1] - at[i]));
}

bool isTitleLine(const FieldTexts& fields) {
    static const QByteArray word = kTitleWord.toUtf8();
    return !fields.isEmpty() && fields[0] == word;
}

QList<QByteArray> splitLines(const QByteArray& file) {
    QList<QByteArray> lines;
    qsizetype start = 0;
    for (;;) {
        const qsizetype nl = file.indexOf('\n', start);
        qsizetype end = nl < 0 ? file.size() : nl;
        if (nl >= 0 && end > start && file[end - 1] == '\r')
            --end;
        lines.append(file.mid(start, end - start));
        if (nl < 0)
            break;
        start = nl + 1;
    }
    return lines;
}

bool appendToFile(const QString& path, const QByteArray& bytes, QString* error) {
    auto failed = [&](const char* what, int err) {
        if (error)
            *error = QStringLiteral("%1 %2: %3").arg(QString::fromUtf8(what), path,
                                                    QString::fromLocal8Bit(std::strerror(err)));
        return false;
    };
    if (path.isEmpty())
        return failed("cannot open", ENOENT);
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return failed("cannot open", errno);
    struct stat st {};
    const off_t before = ::fstat(fd, &st) == 0 ? st.st_size : -1;

    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, static_cast<size_t>(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int err = n < 0 ? errno : ENOSPC;
            // No half line stays behind to spoil the rows after it.
            if (before >= 0) {
                const int cut = ::ftruncate(fd, before);
                static_cast<void>(cut);
            }
            ::close(fd);
            return failed("cannot write to", err);
        }
        p += n;
        left -= n;
    }
    if (::close(fd) != 0)
        return failed("cannot write to", errno);
    return true;
}

}  // namespace analog::csv

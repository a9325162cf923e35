#include "NumberText.h"

#include "TypedNumber.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace analog {
namespace {

bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// The decimal number at `pos` (after white space). Returns false when there
// is none; otherwise its value and the position after it. A number beyond the
// range of a double is none, unless `outOfRange` is given: then it is read as
// the C library reads it (an infinity, or a zero) and *outOfRange is set.
bool scanNumber(const QString& text, qsizetype pos, double* value, qsizetype* end, bool* outOfRange = nullptr) {
    const qsizetype n = text.size();
    while (pos < n && text[pos].isSpace())
        ++pos;
    bool negative = false;
    if (pos < n && (text[pos] == u'+' || text[pos] == u'-'))
        negative = text[pos++] == u'-';

    const qsizetype start = pos;
    qsizetype digits = 0;
    while (pos < n && isDigit(text[pos])) {
        ++pos;
        ++digits;
    }
    if (pos < n && text[pos] == u'.') {
        ++pos;
        while (pos < n && isDigit(text[pos])) {
            ++pos;
            ++digits;
        }
    }
    if (digits == 0)
        return false;
    // An exponent counts only with at least one digit ("1e" is 1).
    if (pos < n && (text[pos] == u'e' || text[pos] == u'E')) {
        qsizetype e = pos + 1;
        if (e < n && (text[e] == u'+' || text[e] == u'-'))
            ++e;
        if (e < n && isDigit(text[e])) {
            while (e < n && isDigit(text[e]))
                ++e;
            pos = e;
        }
    }

    // Only ASCII characters were taken, so the Latin-1 form is exact.
    const std::string ascii = text.mid(start, pos - start).toLatin1().toStdString();
    double v = 0.0;
    const auto r = std::from_chars(ascii.data(), ascii.data() + ascii.size(), v, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range && outOfRange) {
        // The C library's reading in the C locale: an infinity or a zero.
        static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
        v = cLocale ? strtod_l(ascii.c_str(), nullptr, cLocale) : std::numeric_limits<double>::infinity();
        *outOfRange = true;
    } else if (r.ec != std::errc() || r.ptr != ascii.data() + ascii.size()) {
        return false;  // beyond the range of a double
    }
    *value = negative ? -v : v;
    *end = pos;
    return true;
}

}  // namespace

double LeadingDouble(const QString& text) { return LeadingNumber(text).value_or(0.0); }

std::optional<double> LeadingNumber(const QString& text) {
    double v = 0.0;
    qsizetype end = 0;
    if (!scanNumber(text, 0, &v, &end))
        return std::nullopt;
    return v;
}

std::optional<double> LeadingNumberOrNonFinite(const QString& text) {
    double v = 0.0;
    qsizetype end = 0;
    bool outOfRange = false;
    if (scanNumber(text, 0, &v, &end, &outOfRange))
        return v;
    // No digits: the words the C library reads as numbers.
    qsizetype pos = 0;
    while (pos < text.size() && text[pos].isSpace())
        ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == u'+' || text[pos] == u'-'))
        negative = text[pos++] == u'-';
    const QStringView rest = QStringView(text).mid(pos);
    if (rest.startsWith(u"nan", Qt::CaseInsensitive))
        return std::numeric_limits<double>::quiet_NaN();
    if (rest.startsWith(u"inf", Qt::CaseInsensitive))
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    return std::nullopt;
}

std::optional<double> WholeDouble(const QString& text) {
    double v = 0.0;
    qsizetype end = 0;
    if (!scanNumber(text, 0, &v, &end))
        return std::nullopt;
    while (end < text.size() && text[end].isSpace())
        ++end;
    if (end != text.size())
        return std::nullopt;
    return v;
}

int TypedInt(const QString& text, bool* hasDigits) {
    const long long v = ReadTypedDecimal(text, hasDigits);
    return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

}  // namespace analog

#include "NumberText.h"

#include "TypedNumber.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <string>

namespace analog {
namespace {

bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// The decimal number at `pos` (after white space). Returns false when there
// is none; otherwise its value and the position after it.
bool scanNumber(const QString& text, qsizetype pos, double* value, qsizetype* end) {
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
    if (r.ec != std::errc() || r.ptr != ascii.data() + ascii.size())
        return false;  // beyond the range of a double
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

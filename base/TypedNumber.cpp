#include "TypedNumber.h"

#include <charconv>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <type_traits>

namespace decimal {
namespace {

bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

qsizetype skipSpace(QStringView text, qsizetype pos) {
    while (pos < text.size() && text[pos].isSpace())
        ++pos;
    return pos;
}

// An optional sign at pos: true for '-'; pos moves past it.
bool takeSign(QStringView text, qsizetype* pos) {
    if (*pos < text.size() && (text[*pos] == u'+' || text[*pos] == u'-'))
        return text[(*pos)++] == u'-';
    return false;
}

}  // namespace

template <std::signed_integral T>
IntegerReading<T> ReadInteger(QStringView text) {
    qsizetype pos = skipSpace(text, 0);
    const bool negative = takeSign(text, &pos);
    // The magnitude, exact until it leaves 64 bits; beside it the magnitude
    // modulo 2^64 (unsigned arithmetic wraps), which keeps the low bits of
    // the true number however many digits follow.
    uint64_t magnitude = 0;
    uint64_t modular = 0;
    bool beyond64 = false;
    const qsizetype first = pos;
    for (; pos < text.size() && isDigit(text[pos]); ++pos) {
        const unsigned digit = text[pos].unicode() - u'0';
        modular = modular * 10u + digit;
        if (!beyond64 && (magnitude > (UINT64_MAX - digit) / 10u))
            beyond64 = true;
        else if (!beyond64)
            magnitude = magnitude * 10u + digit;
    }
    IntegerReading<T> r;
    if (pos == first)
        return r;  // no digit
    r.end = pos;
    // Conversion to a signed type is modular: the low bits, two's complement.
    r.low = static_cast<T>(negative ? 0u - modular : modular);
    const uint64_t most = static_cast<std::make_unsigned_t<T>>(std::numeric_limits<T>::max());
    const uint64_t limit = negative ? most + 1u : most;
    if (beyond64 || magnitude > limit) {
        r.value = negative ? std::numeric_limits<T>::min() : std::numeric_limits<T>::max();
        r.ec = std::errc::result_out_of_range;
    } else {
        r.value = static_cast<T>(negative ? 0u - magnitude : magnitude);
        r.ec = std::errc();
    }
    return r;
}

template IntegerReading<short> ReadInteger<short>(QStringView);
template IntegerReading<int> ReadInteger<int>(QStringView);

Reading<double> ReadDouble(QStringView text) {
    Reading<double> r;
    qsizetype pos = skipSpace(text, 0);
    const bool negative = takeSign(text, &pos);

    const qsizetype start = pos;
    qsizetype digits = 0;
    while (pos < text.size() && isDigit(text[pos])) {
        ++pos;
        ++digits;
    }
    if (pos < text.size() && text[pos] == u'.') {
        ++pos;
        while (pos < text.size() && isDigit(text[pos])) {
            ++pos;
            ++digits;
        }
    }
    if (digits == 0)
        return r;
    // An exponent counts only with at least one digit ("1e" is 1).
    if (pos < text.size() && (text[pos] == u'e' || text[pos] == u'E')) {
        qsizetype e = pos + 1;
        if (e < text.size() && (text[e] == u'+' || text[e] == u'-'))
            ++e;
        if (e < text.size() && isDigit(text[e])) {
            while (e < text.size() && isDigit(text[e]))
                ++e;
            pos = e;
        }
    }

    // Only ASCII characters were taken, so the Latin-1 form is exact.
    const std::string ascii = text.mid(start, pos - start).toLatin1().toStdString();
    double v = 0.0;
    const auto parsed = std::from_chars(ascii.data(), ascii.data() + ascii.size(), v, std::chars_format::general);
    if (parsed.ec == std::errc::result_out_of_range) {
        // Saturated as the C library reads it in the C locale: an infinity
        // when too large, a zero when too small.
        static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
        v = cLocale ? strtod_l(ascii.c_str(), nullptr, cLocale) : std::numeric_limits<double>::infinity();
        r.ec = std::errc::result_out_of_range;
    } else if (parsed.ec != std::errc() || parsed.ptr != ascii.data() + ascii.size()) {
        return r;  // cannot happen: the scan above took a number's characters only
    } else {
        r.ec = std::errc();
    }
    r.value = negative ? -v : v;
    r.end = pos;
    return r;
}

int Int(QStringView text, bool* hasDigits) {
    const IntegerReading<int> r = ReadInteger<int>(text);
    if (hasDigits)
        *hasDigits = r.HasNumber();
    return r.value;
}

double LeadingDouble(QStringView text) {
    return LeadingNumber(text).value_or(0.0);
}

std::optional<double> LeadingNumber(QStringView text) {
    const Reading<double> r = ReadDouble(text);
    if (r.ec != std::errc())
        return std::nullopt;
    return r.value;
}

std::optional<double> LeadingNumberOrNonFinite(QStringView text) {
    const Reading<double> r = ReadDouble(text);
    if (r.HasNumber())
        return r.value;
    // No digits: the words the C library reads as numbers.
    qsizetype pos = skipSpace(text, 0);
    const bool negative = takeSign(text, &pos);
    const QStringView rest = text.mid(pos);
    if (rest.startsWith(u"nan", Qt::CaseInsensitive))
        return std::numeric_limits<double>::quiet_NaN();
    if (rest.startsWith(u"inf", Qt::CaseInsensitive))
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    return std::nullopt;
}

std::optional<double> WholeDouble(QStringView text) {
    const Reading<double> r = ReadDouble(text);
    if (r.ec != std::errc() || skipSpace(text, r.end) != text.size())
        return std::nullopt;
    return r.value;
}

}  // namespace decimal

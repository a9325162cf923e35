// Numbers typed into edits (intervals, ports, time-outs, widths, counts,
// limits, safe and power-on values) and read from text files, all read by
// the one family below, the same way whatever the user's locale: ASCII
// digits, a decimal point and never a decimal comma, no digit grouping.
//
// A number may follow white space and has an optional sign.  An integer is
// the digits up to the first other character.  A decimal number is digits
// with an optional decimal point (at least one digit) and an optional
// exponent ("e" or "E", an optional sign and at least one digit); it has no
// hexadecimal form, and "nan", "inf" and "infinity" are no number.
//
// One rule for a number beyond the range of the type it is read into: the
// reading saturates, and says so.  The value is the limit of the type on the
// number's side (for a double: an infinity, or a zero of the number's sign
// for a non-zero number too small), as the C library's conversions give it,
// and the reading's ec is std::errc::result_out_of_range.  Nothing wraps and
// nothing overflows.  The caller decides what such a number means to it:
// the saturated value, no number at all, or a refusal.  An integer reading
// also gives the number's low bits, which is what a module register of the
// type's width keeps of any typed number.
//
// Free functions without state; any thread.
#pragma once

#include <QString>
#include <QStringView>

#include <concepts>
#include <optional>
#include <system_error>

namespace decimal {

// What a reading found at the start of a text, in the manner of
// std::from_chars: ec is std::errc() for a number in the type's range,
// std::errc::invalid_argument when the text does not begin with a number
// (the value is then 0), std::errc::result_out_of_range for a number beyond
// it (the value saturated, see above).  end is the index after the number,
// 0 when there is none.
template <class T>
struct Reading {
    T value{};
    qsizetype end = 0;
    std::errc ec = std::errc::invalid_argument;

    // A number was read, in the range or not.
    bool HasNumber() const { return ec != std::errc::invalid_argument; }
};

// An integer reading: also the number's low bits in T (two's complement),
// the number modulo 2^bits of T, for a number of any length.
template <std::signed_integral T>
struct IntegerReading : Reading<T> {
    T low = 0;
};

// The decimal integer at the start of the text.
template <std::signed_integral T>
IntegerReading<T> ReadInteger(QStringView text);

// The decimal number at the start of the text.
Reading<double> ReadDouble(QStringView text);

// ---- What the callers take of a reading ----------------------------------------------

// A decimal integer as typed, saturated to an int (the C library's
// conversion): 0 without a digit.  hasDigits tells whether there was any.
int Int(QStringView text, bool* hasDigits = nullptr);

// The low bits of a decimal integer as typed, for a module register of T's
// width: 0 without a digit.  "4294967297" gives 1 as an int32_t.
template <std::signed_integral T>
T LowBits(QStringView text) {
    return ReadInteger<T>(text).low;
}

// The leading number of the text, 0 when the text does not begin with a
// number in the range of a double. "12.5V" gives 12.5, "V", "nan" and
// "1e999" give 0.
double LeadingDouble(QStringView text);
// The leading number of the text, or nothing when it does not begin with a
// number in the range of a double (an output written at every keystroke
// must tell "0" from "-" or "abc").
std::optional<double> LeadingNumber(QStringView text);

// The leading number for a value checked against a range, as the C library
// reads it in the C locale: a number beyond the range of a double gives its
// saturated value (an infinity, or a zero), and a text that begins (after
// white space and a sign) with "nan", "inf" or "infinity" gives NaN or an
// infinity of its sign, all of which the caller refuses.  Nothing when the
// text does not begin with a number.
std::optional<double> LeadingNumberOrNonFinite(QStringView text);

// The whole text as one number in the range of a double (white space around
// it allowed), or nothing when the text is empty, holds anything else or is
// no such number.
std::optional<double> WholeDouble(QStringView text);

extern template IntegerReading<short> ReadInteger<short>(QStringView);
extern template IntegerReading<int> ReadInteger<int>(QStringView);

}  // namespace decimal

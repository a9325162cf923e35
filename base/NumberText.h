// Numbers typed by users (limits, safe and power-on values, intervals) and
// read from text files, parsed the same way whatever the user's locale: a
// decimal point, never a decimal comma.
//
// A decimal number is: optional white space, an optional sign, digits with an
// optional decimal point (at least one digit), an optional exponent ("e" or
// "E", an optional sign and digits). Hexadecimal forms, "nan", "inf" and
// "infinity", and numbers whose exponent puts them beyond the range of a
// double (overflow, or a non-zero number that would round to zero) are no
// number.
#pragma once

#include <QString>

#include <optional>

namespace analog {

// The leading number of the text, 0 when the text does not begin with one
// (after white space). "12.5V" gives 12.5, "V" and "nan" give 0.
double LeadingDouble(const QString& text);
// The leading number of the text, or nothing when it does not begin with one
// (an output written at every keystroke must tell "0" from "-" or "abc").
std::optional<double> LeadingNumber(const QString& text);

// The leading number for a value checked against a range, as the C library
// reads it in the C locale: a text that begins (after white space and a sign)
// with "nan", "inf" or "infinity", or with a number beyond the range of a
// double, gives a value that is not finite (NaN, or an infinity of its sign),
// which the caller refuses; a non-zero number too small for a double gives a
// zero. Nothing when the text does not begin with a number.
std::optional<double> LeadingNumberOrNonFinite(const QString& text);

// The whole text as one number (white space around it allowed), or nothing
// when the text is empty, holds anything else or is no number.
std::optional<double> WholeDouble(const QString& text);

// A decimal integer as typed: leading white space, a sign and the digits up
// to the first other character (0 without a digit), clamped to the range of
// a 32-bit int instead of overflowing.
int TypedInt(const QString& text, bool* hasDigits = nullptr);

}  // namespace analog

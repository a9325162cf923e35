// Typed numbers: one table of texts and what every reader of the family
// makes of each (the saturated int, a register's low bits, the leading and
// whole-text forms of decimal numbers, and the reading for a range check),
// and the one rule for a number beyond the range of its type.
#include "TypedNumber.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Case {
    const char* text;
    int integer;                        // decimal::Int
    bool digits;                        //   its hasDigits
    int32_t low32;                      // decimal::LowBits<int32_t>
    int16_t low16;                      // decimal::LowBits<int16_t>
    double leading;                     // decimal::LeadingDouble
    std::optional<double> whole;        // decimal::WholeDouble
    std::optional<double> orNonFinite;  // decimal::LeadingNumberOrNonFinite (kNaN: NaN)
};

const std::optional<double> no;

const Case kCases[] = {
    // text                       Int      digits  low32        low16   leading   whole     orNonFinite
    {"12.5",                      12,      true,   12,          12,     12.5,     12.5,     12.5},
    {"12.7",                      12,      true,   12,          12,     12.7,     12.7,     12.7},
    {"  -3.25  ",                 -3,      true,   -3,          -3,     -3.25,    -3.25,    -3.25},
    {"+7",                        7,       true,   7,           7,      7,        7,        7},
    {"+4",                        4,       true,   4,           4,      4,        4,        4},
    {"1000",                      1000,    true,   1000,        1000,   1000,     1000,     1000},
    {"\t\n 42\r\n",               42,      true,   42,          42,     42,       42,       42},
    {"  42",                      42,      true,   42,          42,     42,       42,       42},
    {".5",                        0,       false,  0,           0,      0.5,      0.5,      0.5},
    {"5.",                        5,       true,   5,           5,      5,        5,        5},
    {"-.5e1",                     0,       false,  0,           0,      -5,       -5,       -5},
    {"1E3",                       1,       true,   1,           1,      1000,     1000,     1000},
    {"2.5e-3",                    2,       true,   2,           2,      0.0025,   0.0025,   0.0025},
    // Leading number only: an exponent needs digits, no decimal comma.
    {"1e",                        1,       true,   1,           1,      1,        no,       1},
    {"1e+",                       1,       true,   1,           1,      1,        no,       1},
    {"12.5V",                     12,      true,   12,          12,     12.5,     no,       12.5},
    {" -1.25x",                   -1,      true,   -1,          -1,     -1.25,    no,       -1.25},
    {"  -25ms",                   -25,     true,   -25,         -25,    -25,      no,       -25},
    {"-12x3",                     -12,     true,   -12,         -12,    -12,      no,       -12},
    {"30 ms",                     30,      true,   30,          30,     30,       no,       30},
    {"1,5",                       1,       true,   1,           1,      1,        no,       1},
    {"1 2",                       1,       true,   1,           1,      1,        no,       1},
    {"0x10",                      0,       true,   0,           0,      0,        no,       0},  // no hexadecimal form
    // No number.
    {"",                          0,       false,  0,           0,      0,        no,       no},
    {"   ",                       0,       false,  0,           0,      0,        no,       no},
    {"V",                         0,       false,  0,           0,      0,        no,       no},
    {"abc",                       0,       false,  0,           0,      0,        no,       no},
    {"-",                         0,       false,  0,           0,      0,        no,       no},
    {".",                         0,       false,  0,           0,      0,        no,       no},
    {"+-1",                       0,       false,  0,           0,      0,        no,       no},
    {"in",                        0,       false,  0,           0,      0,        no,       no},
    // Words the C library reads: no number, but kept for a range check.
    {"nan",                       0,       false,  0,           0,      0,        no,       kNaN},
    {"NaN(1)",                    0,       false,  0,           0,      0,        no,       kNaN},
    {"-NaN(1)",                   0,       false,  0,           0,      0,        no,       kNaN},
    {"  nan5",                    0,       false,  0,           0,      0,        no,       kNaN},
    {"inf",                       0,       false,  0,           0,      0,        no,       kInf},
    {" +INF",                     0,       false,  0,           0,      0,        no,       kInf},
    {"-Infinity",                 0,       false,  0,           0,      0,        no,       -kInf},
    // Beyond the range of a double: saturated, which the leading and whole
    // forms take for no number.
    {"1e999",                     1,       true,   1,           1,      0,        no,       kInf},
    {"-1e309",                    -1,      true,   -1,          -1,     0,        no,       -kInf},
    {"1e400abc",                  1,       true,   1,           1,      0,        no,       kInf},
    {"1e-400",                    1,       true,   1,           1,      0,        no,       0.0},  // non-zero, rounds to zero
    {"-1e-400",                   -1,      true,   -1,          -1,     0,        no,       -0.0},
    {"0e999",                     0,       true,   0,           0,      0,        0,        0},  // zero stays zero
    {"1.7976931348623157e308",    1,       true,   1,           1,      1.7976931348623157e308, 1.7976931348623157e308,
     1.7976931348623157e308},
    {"4.9e-324",                  4,       true,   4,           4,      4.9e-324, 4.9e-324, 4.9e-324},  // smallest subnormal
    // Beyond the range of an int: saturated; a register keeps the low bits.
    {"2147483647",                INT_MAX, true,   INT32_MAX,   -1,     2147483647, 2147483647, 2147483647},
    {"2147483648",                INT_MAX, true,   INT32_MIN,   0,      2147483648, 2147483648, 2147483648},
    {"-2147483648",               INT_MIN, true,   INT32_MIN,   0,      -2147483648.0, -2147483648.0, -2147483648.0},
    {"4294967296",                INT_MAX, true,   0,           0,      4294967296, 4294967296, 4294967296},
    {"4294967297",                INT_MAX, true,   1,           1,      4294967297, 4294967297, 4294967297},
    {"-1",                        -1,      true,   -1,          -1,     -1,       -1,       -1},
    {"65537",                     65537,   true,   65537,       1,      65537,    65537,    65537},
    {"99999999999999999999999",   INT_MAX, true,   -159383553,  -1,     99999999999999999999999.0,
     99999999999999999999999.0,   99999999999999999999999.0},
    {"-99999999999999999999999",  INT_MIN, true,   159383553,   1,      -99999999999999999999999.0,
     -99999999999999999999999.0,  -99999999999999999999999.0},
};

void ExpectSameDouble(const std::optional<double>& actual, const std::optional<double>& expected, const char* text) {
    if (expected && std::isnan(*expected)) {
        ASSERT_TRUE(actual.has_value()) << text;
        EXPECT_TRUE(std::isnan(*actual)) << text;
    } else {
        EXPECT_EQ(actual, expected) << text;
    }
}

TEST(TypedNumber, EveryReaderOfTheFamily) {
    for (const Case& c : kCases) {
        const QString text = QString::fromUtf8(c.text);
        bool digits = !c.digits;
        EXPECT_EQ(decimal::Int(text, &digits), c.integer) << c.text;
        EXPECT_EQ(digits, c.digits) << c.text;
        EXPECT_EQ(decimal::LowBits<int32_t>(text), c.low32) << c.text;
        EXPECT_EQ(decimal::LowBits<int16_t>(text), c.low16) << c.text;
        EXPECT_EQ(decimal::LeadingDouble(text), c.leading) << c.text;
        EXPECT_EQ(decimal::WholeDouble(text), c.whole) << c.text;
        ExpectSameDouble(decimal::LeadingNumberOrNonFinite(text), c.orNonFinite, c.text);
    }
    // Ideographic blanks around a number typed with a Chinese input method.
    EXPECT_EQ(decimal::WholeDouble(QStringLiteral("\u30004.5\u3000")), 4.5);
    // Full-width digits are no digits.
    EXPECT_FALSE(decimal::WholeDouble(QStringLiteral("４")).has_value());
    EXPECT_TRUE(std::signbit(*decimal::LeadingNumberOrNonFinite(QStringLiteral("-1e-400"))));
}

TEST(TypedNumber, ResultIsExactlyTheNearestDouble) {
    EXPECT_EQ(decimal::LeadingDouble(QStringLiteral("0.1")), 0.1);
    EXPECT_EQ(decimal::LeadingDouble(QStringLiteral("-200.000")), -200.0);
    const QString longDigits = QStringLiteral("3.") + QString(5000, u'3');
    EXPECT_EQ(decimal::WholeDouble(longDigits), 3.3333333333333335);
    EXPECT_TRUE(std::signbit(decimal::LeadingDouble(QStringLiteral("-0"))));
}

// The one rule: a number beyond its type reads as the type's limit on its
// side and is reported; an integer's low bits are those of the true number
// however long it is.
TEST(TypedNumber, BeyondItsTypeANumberSaturatesAndIsReported) {
    constexpr auto ok = std::errc();
    constexpr auto beyond = std::errc::result_out_of_range;
    constexpr auto none = std::errc::invalid_argument;
    struct IntCase {
        const char* text;
        long long value;
        std::errc ec;
        long long low;
        qsizetype end;
    };
    const IntCase shorts[] = {
        {"32767", 32767, ok, 32767, 5},        {"32768", 32767, beyond, -32768, 5},
        {"-32768", -32768, ok, -32768, 6},     {"-32769x", -32768, beyond, 32767, 6},
        {" 70000", 32767, beyond, 4464, 6},    {"x1", 0, none, 0, 0},
    };
    for (const IntCase& c : shorts) {
        const auto r = decimal::ReadInteger<int16_t>(QString::fromUtf8(c.text));
        EXPECT_EQ(r.value, c.value) << c.text;
        EXPECT_EQ(r.ec, c.ec) << c.text;
        EXPECT_EQ(r.low, c.low) << c.text;
        EXPECT_EQ(r.end, c.end) << c.text;
    }
    // The int's edges, and magnitudes at the edge of the 64 bits in which
    // the number is kept exactly: beyond them it still saturates (2^64 + 5
    // must not wrap to 5) and keeps its true low bits.
    const IntCase ints[] = {
        {"2147483647", INT_MAX, ok, INT_MAX, 10},
        {"2147483648", INT_MAX, beyond, INT_MIN, 10},
        {"-2147483648", INT_MIN, ok, INT_MIN, 11},
        {"-2147483649 ", INT_MIN, beyond, INT_MAX, 11},
        {"9223372036854775808", INT_MAX, beyond, 0, 19},          // 2^63
        {"-9223372036854775808", INT_MIN, beyond, 0, 20},
        {"18446744073709551615", INT_MAX, beyond, -1, 20},        // 2^64 - 1, the last exact magnitude
        {"18446744073709551616", INT_MAX, beyond, 0, 20},         // 2^64
        {"18446744073709551621", INT_MAX, beyond, 5, 20},         // 2^64 + 5
        {"-18446744073709551617", INT_MIN, beyond, -1, 21},       // -(2^64 + 1)
    };
    for (const IntCase& c : ints) {
        const auto r = decimal::ReadInteger<int32_t>(QString::fromUtf8(c.text));
        EXPECT_EQ(r.value, c.value) << c.text;
        EXPECT_EQ(r.ec, c.ec) << c.text;
        EXPECT_EQ(r.low, c.low) << c.text;
        EXPECT_EQ(r.end, c.end) << c.text;
    }
    // Far beyond 64 bits: still the low 32 bits of the true value, 10^30
    // mod 2^32, worked out by repeated multiplication in 32 bits.
    uint32_t expect = 1;
    for (int i = 0; i < 30; ++i)
        expect *= 10u;
    EXPECT_EQ(static_cast<uint32_t>(decimal::LowBits<int32_t>(QStringLiteral("1000000000000000000000000000000"))),
              expect);

    struct DoubleCase {
        const char* text;
        double value;
        std::errc ec;
        qsizetype end;
    } doubles[] = {
        {" 2.5x", 2.5, ok, 4}, {"1e999", kInf, beyond, 5}, {"-1e309 V", -kInf, beyond, 6},
        {"1e-400", 0.0, beyond, 6}, {"inf", 0.0, none, 0}, {"", 0.0, none, 0},
    };
    for (const DoubleCase& c : doubles) {
        const decimal::Reading<double> r = decimal::ReadDouble(QString::fromUtf8(c.text));
        EXPECT_EQ(r.value, c.value) << c.text;
        EXPECT_EQ(r.ec, c.ec) << c.text;
        EXPECT_EQ(r.end, c.end) << c.text;
    }
}

// The low byte of a safe or power-on value typed too large is that of the
// saturated value, as the C library's conversion gives it.
TEST(TypedNumber, LowByteOfTheSaturatedInt) {
    EXPECT_EQ(static_cast<uint8_t>(decimal::Int(QStringLiteral("99999999999"))), 0xFF);
    EXPECT_EQ(static_cast<uint8_t>(decimal::Int(QStringLiteral("257"))), 1);
}

}  // namespace

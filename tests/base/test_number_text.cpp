// Typed numbers: the leading-number and whole-text forms of decimal numbers
// (no "nan", "inf" or out-of-range exponent) and the saturating integer form.
#include "NumberText.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <optional>

namespace {

using analog::LeadingDouble;
using analog::TypedInt;
using analog::WholeDouble;

struct DoubleCase {
    const char* text;
    double leading;              // LeadingDouble
    std::optional<double> whole;  // WholeDouble
};

const DoubleCase kDoubleCases[] = {
    {"12.5", 12.5, 12.5},
    {"  -3.25  ", -3.25, -3.25},
    {"+7", 7, 7},
    {".5", 0.5, 0.5},
    {"5.", 5, 5},
    {"-.5e1", -5, -5},
    {"1E3", 1000, 1000},
    {"2.5e-3", 0.0025, 0.0025},
    {"1e", 1, std::nullopt},       // an exponent needs digits
    {"1e+", 1, std::nullopt},
    {"12.5V", 12.5, std::nullopt},  // leading number only
    {"1,5", 1, std::nullopt},       // a decimal comma is no decimal point
    {"1 2", 1, std::nullopt},
    {"0x10", 0, std::nullopt},      // no hexadecimal form
    {"", 0, std::nullopt},
    {"   ", 0, std::nullopt},
    {"V", 0, std::nullopt},
    {"-", 0, std::nullopt},
    {".", 0, std::nullopt},
    {"+-1", 0, std::nullopt},
    {"nan", 0, std::nullopt},
    {"NaN(1)", 0, std::nullopt},
    {"inf", 0, std::nullopt},
    {"-Infinity", 0, std::nullopt},
    {"1e999", 0, std::nullopt},     // overflow
    {"-1e309", 0, std::nullopt},
    {"1e-400", 0, std::nullopt},    // a non-zero number that rounds to zero
    {"1e400abc", 0, std::nullopt},
    {"0e999", 0, 0},                // zero stays zero
    {"1.7976931348623157e308", 1.7976931348623157e308, 1.7976931348623157e308},
    {"4.9e-324", 4.9e-324, 4.9e-324},  // the smallest subnormal is representable
    {"\t\n 42\r\n", 42, 42},
};

TEST(AnalogNumberText, LeadingAndWholeForms) {
    for (const DoubleCase& c : kDoubleCases) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(LeadingDouble(text), c.leading) << c.text;
        EXPECT_EQ(WholeDouble(text), c.whole) << c.text;
    }
    // Ideographic blanks around a number typed with a Chinese input method.
    EXPECT_EQ(WholeDouble(QStringLiteral("\u30004.5\u3000")), 4.5);
    // Full-width digits are no digits.
    EXPECT_FALSE(WholeDouble(QStringLiteral("４")).has_value());
}

TEST(AnalogNumberText, ResultIsExactlyTheNearestDouble) {
    EXPECT_EQ(LeadingDouble(QStringLiteral("0.1")), 0.1);
    EXPECT_EQ(LeadingDouble(QStringLiteral("-200.000")), -200.0);
    const QString longDigits = QStringLiteral("3.") + QString(5000, u'3');
    EXPECT_EQ(WholeDouble(longDigits), 3.3333333333333335);
    EXPECT_TRUE(std::signbit(LeadingDouble(QStringLiteral("-0"))));
}

// The reading for a range check: what the C library reads as not finite
// stays not finite (so the check can refuse it); a text without a number
// gives nothing.
TEST(AnalogNumberText, LeadingNumberOrNonFiniteKeepsWhatIsNotFinite) {
    using analog::LeadingNumberOrNonFinite;
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* text;
        std::optional<double> value;  // NaN compared with isnan
    } cases[] = {
        {"12.7", 12.7},       {" -1.25x", -1.25}, {"1e999", inf},     {"-1e309", -inf},
        {"1e400abc", inf},    {"inf", inf},       {"-Infinity", -inf}, {" +INF", inf},
        {"1e-400", 0.0},      {"-1e-400", -0.0},  {"abc", std::nullopt}, {"", std::nullopt},
        {"-", std::nullopt},  {"in", std::nullopt}, {"0x10", 0.0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LeadingNumberOrNonFinite(QString::fromUtf8(c.text)), c.value) << c.text;
    }
    for (const char* nan : {"nan", "-NaN(1)", "  nan5"}) {
        const std::optional<double> v = LeadingNumberOrNonFinite(QString::fromUtf8(nan));
        ASSERT_TRUE(v.has_value()) << nan;
        EXPECT_TRUE(std::isnan(*v)) << nan;
    }
}

TEST(AnalogNumberText, TypedIntSaturates) {
    struct Case {
        const char* text;
        int value;
        bool digits;
    } cases[] = {
        {"1000", 1000, true},
        {"  -25ms", -25, true},
        {"+4", 4, true},
        {"2147483647", INT_MAX, true},
        {"2147483648", INT_MAX, true},
        {"99999999999999999999999", INT_MAX, true},
        {"-2147483648", INT_MIN, true},
        {"-99999999999999999999999", INT_MIN, true},
        {"abc", 0, false},
        {"", 0, false},
        {"-", 0, false},
    };
    for (const Case& c : cases) {
        bool digits = !c.digits;
        EXPECT_EQ(TypedInt(QString::fromUtf8(c.text), &digits), c.value) << c.text;
        EXPECT_EQ(digits, c.digits) << c.text;
    }
    // The low byte of a safe or power-on value typed too large is that of the
    // clamped value, as the C library's conversion gives it.
    EXPECT_EQ(static_cast<uint8_t>(TypedInt(QStringLiteral("99999999999"))), 0xFF);
    EXPECT_EQ(static_cast<uint8_t>(TypedInt(QStringLiteral("257"))), 1);
}

}  // namespace

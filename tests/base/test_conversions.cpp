// Range codes and value conversions: one table of cases per function.
#include "Conversions.h"

#include "ansi.h"

#include <gtest/gtest.h>

#include "app_test_util.h"

#include <cstddef>
#include <cstring>
#include <thread>

namespace {

// The degree sign used in the expected units is the single character U+2103.
const QString kDegree = QStringLiteral("℃");

TEST(RangeItem, LayoutIsUtf16NameThenCode) {
    // 52 bytes before nCode hold the UTF-16 name, 26 units; the code adds the last 4 bytes.
    EXPECT_EQ(sizeof(_RANGE_ITEM), 56u);
    EXPECT_EQ(offsetof(_RANGE_ITEM, nCode), 52u);
}

TEST(Conversions, RangeCodeToTextAndBack) {
    struct Case {
        int code;
        const char* text;
    } cases[] = {
        {0, "0~10mA"}, {1, "-15~15mV"}, {2, "-50~50mV"}, {3, "-100~100mV"}, {4, "-150~150mV"},
        {5, "-500~500mV"}, {6, "-1~1V"}, {7, "-2.5~2.5V"}, {8, "-5~5V"}, {9, "-10~10V"}, {10, "-20~20mA"},
        {11, "0~20mA"}, {12, "4~20mA"}, {13, "0~5V"}, {14, "0~10V"}, {16, "J型(0~1200℃)"},
        {17, "K型(0~1300℃)"}, {18, "T型(-200~400℃)"}, {19, "E型(0~1000℃)"}, {20, "R型(0~1700℃)"},
        {21, "S型(0~1768℃)"}, {22, "B型(0~1800℃)"}, {23, "N型(0~1300℃)"}, {24, "C型(0~2090℃)"},
        {25, "0~2310℃"}, {32, "Pt100(385)(-200~600℃)"}, {33, "Pt100(385)(-100~100℃)"},
        {34, "Pt100(385)(0~100℃)"}, {35, "Pt100(385)(0~200℃)"}, {36, "Pt100(385)(0~600℃)"},
        {64, "Cu50(-50~150℃)"}, {65, "Cu100(-50~150℃)"}, {66, "BA1(-200~650℃)"}, {67, "BA2(-200~650℃)"},
        {68, "G53(-50~150℃)"}, {128, "0~22mA"}, {130, "1~5V"},
        // codes without a range
        {-1, ""}, {-2, ""}, {15, ""}, {26, ""}, {31, ""}, {37, ""}, {63, ""}, {69, ""}, {127, ""}, {129, ""},
        {131, ""}, {1000, ""},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(RangeCodeToText(c.code), text) << c.code;
        // Code 0 is left out of the reverse check because "0~10mA" gives -1 in RangeTextToCode, as
        // the unknown list below shows.
        if (!text.isEmpty() && c.code != 0) {
            EXPECT_EQ(RangeTextToCode(text), c.code) << c.text;
        }
    }
    // The unit is the single character U+2103.
    EXPECT_EQ(RangeCodeToText(17).at(9).unicode(), 0x2103);

    // Only exact text maps back to a code: spaces at either end or a change of case give -1.
    const char* unknown[] = {"0~10mA", " K型(0~1300℃)", "K型(0~1300℃) ", "k型(0~1300℃)", "", "4~20ma"};
    for (const char* t : unknown)
        EXPECT_EQ(RangeTextToCode(QString::fromUtf8(t)), -1) << t;
}

TEST(Conversions, RangeCodeToUnit) {
    struct Case {
        int code;
        QString unit;
        double upper, lower;  // 99 / 98: left untouched
    } cases[] = {
        {1, "mV", 15, -15},     {2, "mV", 50, -50},     {3, "mV", 100, -100},     {4, "mV", 150, -150},
        {5, "mV", 500, -500},   {6, "V", 1, -1},        {7, "V", 2.5, -2.5},      {9, "V", 10, -10},
        {10, "mA", 20, -20},    {11, "mA", 20, 0},      {12, "mA", 20, 4},        {13, "V", 5, 0},
        {14, "V", 10, 0},       {16, kDegree, 1200, 0}, {18, kDegree, 400, -200}, {21, kDegree, 1768, 0},
        {24, kDegree, 2090, 0}, {25, kDegree, 2310, 0}, {32, kDegree, 600, -200}, {36, kDegree, 600, 0},
        {64, kDegree, 150, -50}, {67, kDegree, 650, -200}, {128, "mA", 22, 0},    {130, "V", 5, 1},
        {0, "", 99, 98},        {-1, "", 99, 98},       {15, "", 99, 98},         {200, "", 99, 98},
    };
    for (const Case& c : cases) {
        // Preset to 99 and 98 so the cases without a range can show the limits are left untouched.
        double upper = 99, lower = 98;
        EXPECT_EQ(RangeCodeToUnit(c.code, &upper, &lower), c.unit) << c.code;
        EXPECT_EQ(upper, c.upper) << c.code;
        EXPECT_EQ(lower, c.lower) << c.code;
    }
    // Null limit pointers are allowed; the unit is still returned.
    EXPECT_EQ(RangeCodeToUnit(12, nullptr, nullptr), QStringLiteral("mA"));
}

TEST(Conversions, CodeToValueText) {
    struct Case {
        int code;
        uint16_t raw;
        float value;
        const char* text;
        bool ok;
    } cases[] = {
        {12, 0, 4.0f, "4.000", true},
        {12, 65535, 20.0f, "20.000", true},
        {12, 32768, 12.000122f, "12.000", true},
        {4, 0, -150.0f, "-150.000", true},
        {4, 65535, 150.0f, "150.000", true},
        {1, 65535, 15.0f, "15.000", true},
        {7, 0, -2.5f, "-2.500", true},
        {16, 65535, 1200.0f, "1200.00", true},
        {18, 32768, 100.004578f, "100.00", true},   // -200 + 32768 * 600 / 65535
        {24, 65535, 2090.0f, "2090.000", true},
        {25, 0, 0.0f, "0.000", true},
        {33, 0, -100.0f, "-100.00", true},
        {128, 65535, 22.0f, "22.000", true},
        {130, 13107, 1.8f, "1.800", true},
        {-1, 1234, 0.0f, "", true},
        {0, 1234, 0.0f, "", false},
        {15, 1234, 0.0f, "", false},
        {-7, 1234, 0.0f, "", false},
    };
    for (const Case& c : cases) {
        // Value and text are preset, yet even the failing cases expect 0 and empty text, so the
        // outputs are written on failure as well.
        float value = 42.0f;
        QString text = QStringLiteral("old");
        EXPECT_EQ(CodeToValueText(c.code, c.raw, &value, &text), c.ok) << c.code << "/" << c.raw;
        EXPECT_FLOAT_EQ(value, c.value) << c.code << "/" << c.raw;
        EXPECT_EQ(text, QString::fromUtf8(c.text)) << c.code << "/" << c.raw;
    }
    // Exactly as computed in double precision and rounded once to float.
    float v = 0;
    CodeToValueText(12, 32768, &v, nullptr);
    // Exact equality, not EXPECT_FLOAT_EQ: 4 + 32768 × 16 / 65535 in double gives 12.000122…,
    // rounded once to float.
    EXPECT_EQ(v, static_cast<float>(32768.0 * 16.0 / 65535.0 + 4.0));
}

TEST(Conversions, FloatToCodeSixteenBit) {
    struct Case {
        int code;
        float value;
        uint16_t raw;
        bool ok;
    } cases[] = {
        {11, 20.0f, 65535, true},
        {11, 0.0f, 0, true},
        {2, 0.0f, 32767, true},      // 32767.5 truncated
        {12, 4.0f, 0, true},
        {12, 12.0f, 32767, true},
        {7, -2.5f, 0, true},
        {7, 2.5f, 65535, true},
        {4, 150.0f, 65535, true},    // -150~150mV converts with its own limits
        {4, 0.0f, 32767, true},
        {16, 600.0f, 32767, true},
        {130, 5.0f, 65535, true},
        {68, -50.0f, 0, true},
        {11, 20.5f, 0, false},       // outside the range
        {12, 3.99f, 0, false},
        {4, 150.5f, 0, false},
        {1, 5.0f, 0, false},         // no conversion for these codes
        {25, 100.0f, 0, false},
        {0, 1.0f, 0, false},
        {-1, 0.0f, 0, false},
        {15, 0.0f, 0, false},
        {300, 0.0f, 0, false},
    };
    for (const Case& c : cases) {
        // Preset to 0xBEEF; every failing case expects 0, so the output is cleared when the value
        // is refused.
        uint16_t raw = 0xBEEF;
        QString message;
        EXPECT_EQ(FloatToCode(0x7000, c.code, c.value, &raw, &message), c.ok) << c.code << "/" << c.value;
        EXPECT_EQ(raw, c.raw) << c.code << "/" << c.value;
        // The message is empty on success and the out-of-range text on every failure, including
        // codes without a conversion.
        EXPECT_EQ(message, c.ok ? QString() : QStringLiteral("浮点值超出量程，请重新设置!")) << c.code;
    }
}

TEST(Conversions, FloatToCodeTwelveBitOutputs) {
    struct Case {
        int code;
        float value;
        uint16_t raw;
        bool ok;
    } cases[] = {
        {12, 20.0f, 4096, true},   // the top of the range gives 4096
        {12, 12.0f, 2048, true},
        {12, 4.0f, 0, true},
        {11, 10.0f, 2048, true},
        {14, 5.0f, 2048, true},
        {14, 10.0f, 4096, true},
        {12, 21.0f, 0, false},     // outside: nothing to write
        {12, 3.0f, 0, false},
        {13, 1.0f, 0, false},      // no output range
        {2, 0.0f, 0, false},
    };
    for (const Case& c : cases) {
        uint16_t raw = 0xBEEF;
        QString message;
        EXPECT_EQ(FloatToCode(kModelKey7199, c.code, c.value, &raw, &message), c.ok) << c.code << "/" << c.value;
        EXPECT_EQ(raw, c.raw) << c.code << "/" << c.value;
        EXPECT_EQ(message.isEmpty(), c.ok);
    }
}

TEST(Conversions, FloatToCodeShowsItsMessageOnTheUserInterfaceThreadOnly) {
    QStringList shown;
    // The handler receives every message shown on this thread, which the checks below count.
    SetConversionMessageHandler([&](const QString& text) { shown << text; });
    uint16_t raw = 1;
    EXPECT_TRUE(FloatToCode(0x7000, 11, 10.0f, &raw));
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_FALSE(FloatToCode(0x7000, 11, 20.5f, &raw));
    EXPECT_EQ(shown, QStringList{QStringLiteral("浮点值超出量程，请重新设置!")});

    bool workerResult = true;
    // A refused value on a worker thread still returns false but reaches neither the handler nor a
    // message box.
    std::thread worker([&] { workerResult = FloatToCode(kModelKey7199, 12, 30.0f, &raw); });
    worker.join();
    EXPECT_FALSE(workerResult);
    EXPECT_EQ(shown.size(), 1) << "no message box from a worker thread";
    // With the handler cleared, messages go to the program's message box again, which ScriptedUi
    // records.
    SetConversionMessageHandler(nullptr);

    // Without a handler of its own the program shows its message box.
    apptest::ScriptedUi ui;
    EXPECT_FALSE(FloatToCode(0x7000, 12, 3.0f, &raw));
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, QStringLiteral("浮点值超出量程，请重新设置!"));
    EXPECT_EQ(ui.boxes[0].caption, QStringLiteral("VarnikKVL-P7000S设备测试系统"));
    std::thread([&] { EXPECT_FALSE(FloatToCode(0x7000, 12, 30.0f, &raw)); }).join();
    EXPECT_EQ(ui.boxes.size(), 1u) << "no message box from a worker thread";
}

TEST(Conversions, AOCodeToValue) {
    struct Case {
        int code;
        uint16_t raw;
        float value;
        const char* text;
        bool ok;
    } cases[] = {
        {14, 2048, 5.0f, "5.000", true},
        {11, 4096, 20.0f, "20.000", true},
        {12, 0, 4.0f, "4.000", true},
        {12, 1024, 8.0f, "8.000", true},
        {11, 1, 0.0048828125f, "0.005", true},
        {13, 2048, 0.0f, "0.000", false},
        {-1, 10, 0.0f, "0.000", false},
    };
    for (const Case& c : cases) {
        float value = 42.0f;
        QString text;
        // The failing cases still expect value 0 and text "0.000", so both outputs are written on
        // failure too.
        EXPECT_EQ(AOCodeToValue(c.code, c.raw, &value, &text), c.ok) << c.code << "/" << c.raw;
        EXPECT_FLOAT_EQ(value, c.value);
        EXPECT_EQ(text, QString::fromUtf8(c.text));
        float keyed = 0;
        // The overload taking a model key gives the same result for every case here.
        EXPECT_EQ(AOCodeToValue(kModelKey7199, c.code, c.raw, &keyed, nullptr), c.ok);
        EXPECT_EQ(keyed, value);
    }
}

TEST(Conversions, ScaleValue) {
    struct Case {
        int raw, fullScale;
        double upper, lower;
        float result;
    } cases[] = {
        {65535, 65536, 100.0, 0.0, 99.99847f},
        {32768, 65536, 20.0, 4.0, 12.0f},
        {0, 65536, 150.0, -150.0, -150.0f},
        {65536, 65536, 10.0, 0.0, 10.0f},
        {1234, 0, 100.0, 0.0, 0.0f},
        {-1, 0, 100.0, -100.0, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(ScaleValue(c.raw, c.fullScale, c.upper, c.lower), c.result) << c.raw << "/" << c.fullScale;
    // Ratio in single precision, then double precision, then one rounding.
    EXPECT_EQ(ScaleValue(65535, 65536, 100.0, 0.0), static_cast<float>(99.99847412109375));
}

TEST(Conversions, TimeStamp) {
    struct Case {
        QDateTime time;
        const char* text;
    } cases[] = {
        {QDateTime(QDate(2024, 3, 5), QTime(9, 7, 2, 45)), "2024 3 5 9 7 2 45"},
        {QDateTime(QDate(2024, 12, 25), QTime(23, 59, 58, 123)), "20241225235958123"},
        {QDateTime(QDate(2025, 1, 1), QTime(0, 0, 0, 0)), "2025 1 1 0 0 0  0"},
    };
    for (const Case& c : cases) {
        // Fields are padded with spaces, not zeros: year 4, five fields of 2 and milliseconds 3,
        // 17 characters in all.
        EXPECT_EQ(FormatTimeStamp(c.time), QString::fromLatin1(c.text));
        EXPECT_EQ(FormatTimeStamp(c.time).size(), 17);
    }
    QString now;
    GetTimeStamp(now);
    EXPECT_EQ(now.size(), 17);
    EXPECT_EQ(GetTimeStamp().size(), 17);
}

TEST(Conversions, AnsiTextFunctions) {
    char buf[16];
    std::memset(buf, 0x55, sizeof buf);
    // Without a buffer nothing is written and 0 is returned.
    EXPECT_EQ(CStringToAnsi(QStringLiteral("abc"), nullptr, 16), 0);
    // Returns 4 for "abc": three bytes and the terminator. The rest of the 8-byte field is zeroed
    // and byte 8 stays untouched.
    EXPECT_EQ(CStringToAnsi(QStringLiteral("abc"), buf, 8), 4);
    EXPECT_EQ(QByteArray(buf, 8), QByteArray("abc\0\0\0\0\0", 8));
    EXPECT_EQ(buf[8], 0x55);
    // A text longer than the field is cut, never written past it.
    EXPECT_EQ(CStringToAnsi(QStringLiteral("abcdefgh"), buf, 4), 4);
    EXPECT_EQ(QByteArray(buf), QByteArray("abc"));

    EXPECT_TRUE(AnsiToCString(nullptr).isEmpty());
    EXPECT_EQ(AnsiToCString("KVL-P7178S"), QStringLiteral("KVL-P7178S"));

    platform::setAnsiCharset("GBK");
    // Two characters take four GBK bytes plus the terminator: 5.
    EXPECT_EQ(CStringToAnsi(QStringLiteral("失败"), buf, 16), 5);
    EXPECT_EQ(QByteArray(buf), QByteArray("\xCA\xA7\xB0\xDC"));
    EXPECT_EQ(AnsiToCString(buf), QStringLiteral("失败"));
    platform::setAnsiCharset(QByteArray());
}

TEST(Conversions, NumberTextUsesTheCLibraryRounding) {
    // Exact ties are rounded by the C library (to even), not half up.
    EXPECT_EQ(FormatNumberText("%.2f", 0.125), QStringLiteral("0.12"));
    EXPECT_EQ(FormatNumberText("%.3f", 0.3125), QStringLiteral("0.312"));
    EXPECT_EQ(FormatNumberText("%0.3f", -1.5), QStringLiteral("-1.500"));
    // Nothing is cut: 1e300 prints as 301 digits, a point and three decimals, 305 characters.
    EXPECT_EQ(FormatNumberText("%.3f", 1e300).size(), 305);
}

}  // namespace

// Analog records and the value-text rule: one raw code to its text by
// display mode and range, groups of texts with the average rule and the
// open-circuit substitution, and the history row halves.
#include "AnalogRecords.h"

#include <gtest/gtest.h>

#include <cstddef>

namespace {

using analog::ChannelValueText;
using analog::FormatGroup;
using analog::HistoryRow;
using analog::HistoryRowHalves;
using analog::RealTimeRow;
using analog::RowShape;
using analog::ValueText;

// Tests that check the analog records and their text rules. The tests pin the byte layout and
// zeroed defaults of `_CHANNEL_PARA`. They run `ValueText` over a table of modes, ranges, limits
// and codes, and check `ChannelValueText`, which takes the mode at the channel's index but the
// limits at the next index. They also check the real-time row, which holds channel texts then the
// average, and the history row, which holds minima then maxima. Finally they split history rows
// with `HistoryRowHalves`. `offsetIn` measures a member's byte offset from the record's start, and
// `eightChannels` and `sampleOf` build the inputs.
template <class T>
std::ptrdiff_t offsetIn(const _CHANNEL_PARA& p, const T& member) {
    return reinterpret_cast<const char*>(&member) - reinterpret_cast<const char*>(&p);
}

// The offsets follow from the field sizes: 4 + 100 one-byte flags = 104, + 100 = 204, + 400 bytes
// of ints = 604, + 400 = 1004, padded to 1008 for the doubles, + 800 = 1808, + 800 = 2608.
TEST(AnalogRecords, LayoutsAndInitialValues) {
    const _CHANNEL_PARA p;
    EXPECT_EQ(offsetIn(p, p.nReserved), 0);
    EXPECT_EQ(offsetIn(p, p.bSampleEnable), 4);
    EXPECT_EQ(offsetIn(p, p.bAvgEnable), 104);
    EXPECT_EQ(offsetIn(p, p.nDisplayMode), 204);
    EXPECT_EQ(offsetIn(p, p.nRangeCode), 604);
    EXPECT_EQ(offsetIn(p, p.dLower), 1008);
    EXPECT_EQ(offsetIn(p, p.dUpper), 1808);
    EXPECT_EQ(offsetIn(p, p.strUnit), 2608);
    EXPECT_EQ(offsetIn(p, p.strName), 2608 + 100 * static_cast<std::ptrdiff_t>(sizeof(QString)));
    // A default-constructed record must be all zero and empty, since later tests set only the
    // entries they need.
    EXPECT_EQ(p.nReserved, 0);
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(p.bSampleEnable[i] | p.bAvgEnable[i], 0);
        ASSERT_EQ(p.nDisplayMode[i] | p.nRangeCode[i], 0);
        ASSERT_EQ(p.dLower[i], 0.0);
        ASSERT_EQ(p.dUpper[i], 0.0);
        ASSERT_TRUE(p.strUnit[i].isEmpty() && p.strName[i].isEmpty());
    }
    // Nine 16-bit maxima take 18 bytes, so the minima follow at once.
    EXPECT_EQ(offsetof(_AI_RAW_MAXMIN, wMin), 18u);
}

// Engineering divides by 65535: for range 4 and code 32768, -150 + 32768 / 65535 × 300 = 0.00229,
// printed "0.002". Custom divides by 65536 instead, so code 65535 stops just short of the upper
// limit before rounding.
TEST(AnalogValueText, EveryModeRangeFamilyAndEdgeCode) {
    struct Case {
        int mode;
        int range;
        double lower, upper;
        uint16_t code;
        const char* text;
    } cases[] = {
        // Engineering: linear over the range with full scale 65535, format by family.
        {DISPLAY_ENGINEERING, 4, 0, 0, 0, "-150.000"},       // millivolts "%.3f"
        {DISPLAY_ENGINEERING, 4, 0, 0, 65535, "150.000"},
        {DISPLAY_ENGINEERING, 4, 0, 0, 32768, "0.002"},
        {DISPLAY_ENGINEERING, 9, 0, 0, 0, "-10.000"},        // volts
        {DISPLAY_ENGINEERING, 9, 0, 0, 65535, "10.000"},
        {DISPLAY_ENGINEERING, 12, 0, 0, 0, "4.000"},         // current "%0.3f"
        {DISPLAY_ENGINEERING, 12, 0, 0, 65535, "20.000"},
        {DISPLAY_ENGINEERING, 128, 0, 0, 65535, "22.000"},
        {DISPLAY_ENGINEERING, 16, 0, 0, 0, "0.00"},          // thermocouple "%.2f"
        {DISPLAY_ENGINEERING, 16, 0, 0, 65535, "1200.00"},
        {DISPLAY_ENGINEERING, 24, 0, 0, 65535, "2090.000"},  // C type "%.3f"
        {DISPLAY_ENGINEERING, 32, 0, 0, 0, "-200.00"},       // RTD "%.2f"
        {DISPLAY_ENGINEERING, 32, 0, 0, 65535, "600.00"},
        {DISPLAY_ENGINEERING, 0, 0, 0, 65535, ""},           // "0~10mA": no conversion
        {DISPLAY_ENGINEERING, -1, 0, 0, 65535, ""},          // no range
        {DISPLAY_ENGINEERING, 99, 0, 0, 0, ""},              // unknown code
        // Engineering ignores the display limits.
        {DISPLAY_ENGINEERING, 9, -1, 1, 65535, "10.000"},
        // Raw code: unsigned decimal, never negative.
        {DISPLAY_RAWCODE, 9, 0, 0, 0, "0"},
        {DISPLAY_RAWCODE, 9, 0, 0, 65535, "65535"},
        {DISPLAY_RAWCODE, -1, 0, 0, 32768, "32768"},
        {DISPLAY_RAWCODE, 99, 0, 0, 65535, "65535"},
        // Custom: code / 65536 × (upper - lower) + lower, whatever the range.
        {DISPLAY_CUSTOM, 9, -10, 10, 0, "-10.000"},
        {DISPLAY_CUSTOM, 9, -10, 10, 32768, "0.000"},
        {DISPLAY_CUSTOM, 9, -10, 10, 65535, "10.000"},  // 9.9997 rounded
        {DISPLAY_CUSTOM, -1, 4, 20, 32768, "12.000"},
        {DISPLAY_CUSTOM, 99, 4, 20, 0, "4.000"},
        {DISPLAY_CUSTOM, 12, 0, 1, 65535, "1.000"},     // 0.99998
        {DISPLAY_CUSTOM, 12, 0, 100000, 65535, "99998.477"},
        // Any other mode: empty.
        {3, 9, 0, 0, 65535, ""},
        {-1, 9, 0, 0, 0, ""},
    };
    // The streamed mode, range and code name the failing row of the table.
    for (const Case& c : cases)
        EXPECT_EQ(ValueText(c.code, c.mode, c.range, c.lower, c.upper), QString::fromUtf8(c.text))
            << "mode " << c.mode << " range " << c.range << " code " << c.code;
}

// The open-circuit flag turns any engineering or custom text into "8888.8", even with no range.
// Raw codes still print the code, and an unknown mode stays empty.
TEST(AnalogValueText, OpenCircuitReplacesEngineeringAndCustomOnly) {
    EXPECT_EQ(ValueText(65535, DISPLAY_ENGINEERING, 16, 0, 0, true), QStringLiteral("8888.8"));
    EXPECT_EQ(ValueText(0, DISPLAY_ENGINEERING, -1, 0, 0, true), QStringLiteral("8888.8"));
    EXPECT_EQ(ValueText(65535, DISPLAY_CUSTOM, 16, -1, 1, true), QStringLiteral("8888.8"));
    EXPECT_EQ(ValueText(65535, DISPLAY_RAWCODE, 16, 0, 0, true), QStringLiteral("65535"));
    EXPECT_EQ(ValueText(65535, 7, 16, 0, 0, true), QString());
}

// Channel 2 is custom and uses entry 3's limits: 32768 / 65536 × (20 - 4) + 4 = 12.
TEST(AnalogValueText, ChannelTextUsesLimitsAfterTheAverage) {
    _CHANNEL_PARA p;
    p.nDisplayMode[2] = DISPLAY_CUSTOM;
    p.dLower[2] = 100;  // channel 1's limits: not channel 2's
    p.dUpper[2] = 200;
    p.dLower[3] = 4;
    p.dUpper[3] = 20;
    EXPECT_EQ(ChannelValueText(32768, p, 2), QStringLiteral("12.000"));
    // Index -1 gives an empty text, and so does 99, whose limits would sit at entry 100 of 100.
    EXPECT_EQ(ChannelValueText(0, p, -1), QString());
    EXPECT_EQ(ChannelValueText(0, p, 99), QString());  // no limit entry 100
}

// Eight sampled channels on range 9. Averaging is off and the zeroed mode formats as engineering,
// as row 0's "-10.000" shows.
_CHANNEL_PARA eightChannels() {
    _CHANNEL_PARA p;
    for (int ch = 0; ch < 8; ++ch) {
        p.bSampleEnable[ch] = 1;
        p.nRangeCode[ch] = 9;  // -10~10V
    }
    return p;
}

// `wCode[0]` holds the average and `wCode[1..8]` hold channels 0 to 7, so channel k gets first + k
// × step.
_AI_RAW_SAMPLE sampleOf(uint16_t avg, uint16_t first, uint16_t step) {
    _AI_RAW_SAMPLE s;
    s.wCode[0] = avg;
    for (int i = 1; i < 9; ++i)
        s.wCode[i] = static_cast<uint16_t>(first + (i - 1) * step);
    return s;
}

// The default `RowShape` gives nine texts, channels 0 to 7 then the average. A channel that is not
// sampled, or that has no range, gives an empty text.
TEST(AnalogTextRows, RealTimeRowChannelsThenAverage) {
    _CHANNEL_PARA p = eightChannels();
    p.bSampleEnable[4] = 0;
    p.nDisplayMode[1] = DISPLAY_RAWCODE;
    p.nRangeCode[7] = -1;
    const _AI_RAW_SAMPLE s = sampleOf(65535, 0, 1000);
    const _AI_TEXT_ROW row = RealTimeRow(s, p, RowShape{});
    ASSERT_EQ(row.size(), 9);
    EXPECT_EQ(row[0], QStringLiteral("-10.000"));
    EXPECT_EQ(row[1], QStringLiteral("1000"));
    EXPECT_EQ(row[4], QString()) << "not sampled";
    EXPECT_EQ(row[7], QString()) << "no range";
    EXPECT_EQ(row[8], QString()) << "no channel counts into the average";

    // The KVL-P7157S formats every channel whatever its flag.
    const _AI_TEXT_ROW all = RealTimeRow(s, p, RowShape{8, true});
    EXPECT_FALSE(all[4].isEmpty());
}

// The average is formatted in channel 0's mode with entry 1's limits. Engineering text needs every
// counted channel on one range. In the custom case, 65535 / 65536 × (2 - 0) = 1.99997, printed
// "2.000".
TEST(AnalogTextRows, AverageInChannelZerosMannerOnlyForOneRange) {
    struct Case {
        const char* what;
        uint8_t avg[8];
        int range2;
        int mode0;
        const char* text;
    } cases[] = {
        {"none counted", {0, 0, 0, 0, 0, 0, 0, 0}, 9, DISPLAY_ENGINEERING, ""},
        {"1 and 2 on one range, channel 0 not counted", {0, 1, 1, 0, 0, 0, 0, 0}, 9, DISPLAY_ENGINEERING, "10.000"},
        {"ranges differ", {0, 1, 1, 0, 0, 0, 0, 0}, 12, DISPLAY_ENGINEERING, ""},
        {"all on one range, channel 0 raw", {1, 1, 1, 1, 1, 1, 1, 1}, 9, DISPLAY_RAWCODE, "65535"},
        {"channel 0 custom", {0, 0, 1, 0, 0, 0, 0, 0}, 12, DISPLAY_CUSTOM, "2.000"},
    };
    for (const Case& c : cases) {
        _CHANNEL_PARA p = eightChannels();
        std::copy(std::begin(c.avg), std::end(c.avg), p.bAvgEnable);
        p.nRangeCode[2] = c.range2;
        p.nDisplayMode[0] = c.mode0;
        p.dLower[0] = 100;  // the average channel's own limits are never used
        p.dUpper[0] = 200;
        p.dLower[1] = 0;
        p.dUpper[1] = 2;
        EXPECT_EQ(RealTimeRow(sampleOf(65535, 0, 0), p, RowShape{}).last(), QString::fromUtf8(c.text)) << c.what;
    }
}

// Six RTD channels with all averaging on. Each flag replaces its own channel's text, channel 3
// stays raw "0", and the average takes channel 0's flag.
TEST(AnalogTextRows, OpenCircuitFlagsPerGroupAndChannelZerosForTheAverage) {
    _CHANNEL_PARA p;
    for (int ch = 0; ch < 6; ++ch) {
        p.bSampleEnable[ch] = 1;
        p.bAvgEnable[ch] = 1;
        p.nRangeCode[ch] = 32;
    }
    p.nDisplayMode[3] = DISPLAY_RAWCODE;
    const RowShape six{6, false};
    const uint8_t flags[6] = {1, 0, 1, 1, 0, 0};
    const _AI_TEXT_ROW row = RealTimeRow(sampleOf(0, 0, 0), p, six, flags);
    ASSERT_EQ(row.size(), 7);
    EXPECT_EQ(row, QStringList({"8888.8", "-200.00", "8888.8", "0", "-200.00", "-200.00", "8888.8"}));
    // A failed flag read substitutes nothing.
    EXPECT_EQ(RealTimeRow(sampleOf(0, 0, 0), p, six, nullptr)[0], QStringLiteral("-200.00"));

    // The history row gets separate flag arrays for minima and maxima. Here only the maxima half
    // substitutes, and the row has 2 × 7 = 14 texts.
    _AI_RAW_MAXMIN mm;
    for (int i = 0; i < 9; ++i) {
        mm.wMax[i] = 65535;
        mm.wMin[i] = 0;
    }
    const uint8_t none[6] = {};
    const _AI_TEXT_ROW hist = HistoryRow(mm, p, six, none, flags);
    ASSERT_EQ(hist.size(), 14);
    EXPECT_EQ(hist.mid(0, 7), QStringList({"-200.00", "-200.00", "-200.00", "0", "-200.00", "-200.00", "-200.00"}));
    EXPECT_EQ(hist.mid(7), QStringList({"8888.8", "600.00", "8888.8", "65535", "600.00", "600.00", "8888.8"}));
}

// Channel 0 is raw, so row[0] is `wMin[1]` = 1 and row[9], the first maximum, is `wMax[1]` = 1001.
TEST(AnalogTextRows, HistoryRowMinimaFirstAndItsHalves) {
    _CHANNEL_PARA p = eightChannels();
    p.nDisplayMode[0] = DISPLAY_RAWCODE;
    _AI_RAW_MAXMIN mm;
    for (int i = 0; i < 9; ++i) {
        mm.wMax[i] = static_cast<uint16_t>(1000 + i);
        mm.wMin[i] = static_cast<uint16_t>(i);
    }
    const _AI_TEXT_ROW row = HistoryRow(mm, p, RowShape{});
    ASSERT_EQ(row.size(), 18);
    EXPECT_EQ(row[0], QStringLiteral("1"));
    EXPECT_EQ(row[9], QStringLiteral("1001"));

    // Each half has min(columns, rowSize / 2) texts, and the maxima start at rowSize / 2. For 15
    // texts on a nine-column page that gives 7 each, with the maxima from 7.
    struct Case {
        int rowSize;
        int columns;
        int minCount, maxCount;
        int firstMax;  // index in the row of the first maximum shown
    } cases[] = {
        {18, 9, 9, 9, 9},
        {18, 7, 7, 7, 9},  // an eight-channel row on a six-channel page
        {14, 9, 7, 7, 7},  // a six-channel row on an eight-channel page
        {15, 9, 7, 7, 7},  // odd size: the maxima never start inside the minima; text 14 has no pair
        {0, 9, 0, 0, 0},
        {18, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        QStringList r;
        for (int i = 0; i < c.rowSize; ++i)
            r.append(QString::number(i));
        // Each row holds its own index as text, so `maxima[0]` shows where the maxima half begins.
        const auto [minima, maxima] = HistoryRowHalves(r, c.columns);
        EXPECT_EQ(minima.size(), c.minCount) << c.rowSize << "/" << c.columns;
        EXPECT_EQ(maxima.size(), c.maxCount) << c.rowSize << "/" << c.columns;
        if (!maxima.isEmpty()) {
            EXPECT_EQ(maxima[0], QString::number(c.firstMax));
        }
    }
}

}  // namespace

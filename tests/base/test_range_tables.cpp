// The panels' range tables and a dialog's 100-item copy of one.
#include "RangeTables.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using analog::CRangeItemTable;
using analog::RangeItemName;

TEST(AnalogRangeTables, EveryModelsTableInItsOrder) {
    struct Table {
        std::span<const _RANGE_ITEM> items;
        std::vector<int> codes;
    } tables[] = {
        {analog::g_rangeTable7178S, {4, 5, 6, 8, 13, 130, 14, 9, 10, 11, 12, 128}},
        {analog::g_rangeTable7157S, {2, 3, 5, 6, 7, 8, 9, 16, 17, 18, 19, 20, 21, 22, 23}},
        {analog::g_rangeTable7166S, {32, 33, 34, 35, 36, 64, 65, 66, 67, 68}},
        {analog::g_rangeTable7174S, {8, 13, 130, 14, 9, 10, 11, 12}},
    };
    for (const Table& t : tables) {
        // The sizes are asserted before the loop, so t.codes[i] is only read where both sequences
        // have an element.
        ASSERT_EQ(t.items.size(), t.codes.size());
        for (size_t i = 0; i < t.items.size(); ++i) {
            EXPECT_EQ(t.items[i].nCode, t.codes[i]) << i;
            // Each item's name is the range's own text, and has a unit.
            EXPECT_EQ(RangeItemName(t.items[i]), RangeCodeToText(t.codes[i])) << t.codes[i];
            // Only the returned unit text is checked here; both pointer arguments are passed as
            // null.
            EXPECT_FALSE(RangeCodeToUnit(t.codes[i], nullptr, nullptr).isEmpty()) << t.codes[i];
        }
    }
    EXPECT_EQ(RangeItemName(analog::g_rangeTable7157S[7]), QStringLiteral("J型(0~1200℃)"));
}

TEST(AnalogRangeTables, DialogCopyClampsTheCountToItsHundredItems) {
    // Every item has code 9 except two: index 99 has code 12 and is the last item a 100-item copy
    // keeps, and index 100 has code 16 and is the first item it drops.
    std::vector<_RANGE_ITEM> big(150, _RANGE_ITEM{u"x", 9});
    big[99].nCode = 12;
    big[100].nCode = 16;
    struct Case {
        const _RANGE_ITEM* items;
        int count;
        int expected;
    } cases[] = {
        {analog::g_rangeTable7178S, 12, 12},
        {big.data(), 150, 100},
        {big.data(), 100, 100},
        {analog::g_rangeTable7178S, -3, 0},
        {nullptr, 5, 0},
    };
    for (const Case& c : cases) {
        const CRangeItemTable t(c.items, c.count);
        EXPECT_EQ(t.Count(), c.expected) << c.count;
        // Item(99) gives code 12 only when all 100 items were copied. In every shorter copy,
        // including the empty ones from a negative count or null items, slot 99 holds code -1.
        EXPECT_EQ(t.Item(99).nCode, c.expected == 100 ? 12 : -1) << c.count;
        // Item(150) matches Item(99) in every case, so an index past the end lands on the last
        // slot.
        EXPECT_EQ(t.Item(150).nCode, t.Item(99).nCode) << "indexes stay inside the table";
        EXPECT_EQ(t.IndexOfCode(16), -1) << "an item beyond the count is never found";
    }
    // The span constructor clamps the same way, keeping 100 of the 150 items.
    EXPECT_EQ(CRangeItemTable(std::span<const _RANGE_ITEM>(big)).Count(), 100);
}

TEST(AnalogRangeTables, LookupsGuardTheSelection) {
    const CRangeItemTable t(analog::g_rangeTable7174S);
    EXPECT_EQ(t.Count(), 8);
    EXPECT_EQ(t.Name(2), QStringLiteral("1~5V"));
    EXPECT_EQ(t.Code(2), 130);
    EXPECT_EQ(t.Name(-1), QString()) << "a list without a selection";
    EXPECT_EQ(t.Code(-1), -1);
    // Index 8 is one past this table's eight items.
    EXPECT_EQ(t.Code(8), -1);
    EXPECT_EQ(t.IndexOfCode(12), 7);
    EXPECT_EQ(t.IndexOfCode(4), -1) << "a code the model does not offer";
    // Unused slots carry code -1, as Item(99) shows above, yet searching for -1 still finds
    // nothing.
    EXPECT_EQ(t.IndexOfCode(-1), -1) << "the empty items are not offered";

    // A name of all 26 characters without a terminator is read within its item.
    _RANGE_ITEM full;
    std::fill(std::begin(full.szName), std::end(full.szName), u'a');
    full.nCode = 1;
    EXPECT_EQ(RangeItemName(full), QString(26, u'a'));
}

}  // namespace

/*
 * Defines the per-model range tables and the fixed 100-slot copy that a dialog keeps. Every
 * constructor first blanks all slots through the default one, then copies at most kCapacity items.
 * Name and Code answer only for indexes below the count, Item clamps any index into the array, and
 * IndexOfCode searches the counted items in order.
 */
#include "RangeTables.h"

#include <algorithm>

namespace analog {

const _RANGE_ITEM g_rangeTable7178S[12] = {
    {u"-150~150mV", 4}, {u"-500~500mV", 5}, {u"-1~1V", 6},     {u"-5~5V", 8},
    {u"0~5V", 13},      {u"1~5V", 130},     {u"0~10V", 14},    {u"-10~10V", 9},
    {u"-20~20mA", 10},  {u"0~20mA", 11},    {u"4~20mA", 12},   {u"0~22mA", 128},
};

const _RANGE_ITEM g_rangeTable7157S[15] = {
    {u"-50~50mV", 2},        {u"-100~100mV", 3},     {u"-500~500mV", 5},     {u"-1~1V", 6},
    {u"-2.5~2.5V", 7},       {u"-5~5V", 8},          {u"-10~10V", 9},        {u"J型(0~1200℃)", 16},
    {u"K型(0~1300℃)", 17},  {u"T型(-200~400℃)", 18}, {u"E型(0~1000℃)", 19}, {u"R型(0~1700℃)", 20},
    {u"S型(0~1768℃)", 21},  {u"B型(0~1800℃)", 22},  {u"N型(0~1300℃)", 23},
};

const _RANGE_ITEM g_rangeTable7166S[10] = {
    {u"Pt100(385)(-200~600℃)", 32}, {u"Pt100(385)(-100~100℃)", 33}, {u"Pt100(385)(0~100℃)", 34},
    {u"Pt100(385)(0~200℃)", 35},    {u"Pt100(385)(0~600℃)", 36},    {u"Cu50(-50~150℃)", 64},
    {u"Cu100(-50~150℃)", 65},       {u"BA1(-200~650℃)", 66},        {u"BA2(-200~650℃)", 67},
    {u"G53(-50~150℃)", 68},
};

const _RANGE_ITEM g_rangeTable7174S[8] = {
    {u"-5~5V", 8},     {u"0~5V", 13},    {u"1~5V", 130},   {u"0~10V", 14},
    {u"-10~10V", 9},   {u"-20~20mA", 10}, {u"0~20mA", 11}, {u"4~20mA", 12},
};

QString RangeItemName(const _RANGE_ITEM& item) {
    // Stops at the first NUL or at the end of the array, so a name that fills every element still
    // gets a bounded length.
    const auto* end = std::find(std::begin(item.szName), std::end(item.szName), u'\0');
    return QString::fromUtf16(item.szName, end - std::begin(item.szName));
}

CRangeItemTable::CRangeItemTable() {
    // Unused slots get an empty name and code -1, so Item on an index past the count returns a
    // blank entry rather than stale data.
    for (_RANGE_ITEM& item : m_items)
        item = _RANGE_ITEM{{}, -1};
}

CRangeItemTable::CRangeItemTable(const _RANGE_ITEM* items, int count) : CRangeItemTable() {
    // A null pointer gives an empty table. A count of 150 becomes 100 and -3 becomes 0, and
    // std::copy then copies nothing when items is null because m_nCount is 0.
    m_nCount = items ? std::clamp(count, 0, kCapacity) : 0;
    std::copy(items, items + m_nCount, m_items);
}

CRangeItemTable::CRangeItemTable(std::span<const _RANGE_ITEM> items)
    : CRangeItemTable(items.data(), static_cast<int>(std::min<size_t>(items.size(), kCapacity))) {}

const _RANGE_ITEM& CRangeItemTable::Item(int index) const { return m_items[std::clamp(index, 0, kCapacity - 1)]; }

QString CRangeItemTable::Name(int index) const {
    return index >= 0 && index < m_nCount ? RangeItemName(m_items[index]) : QString();
}

int CRangeItemTable::Code(int index) const { return index >= 0 && index < m_nCount ? m_items[index].nCode : -1; }

int CRangeItemTable::IndexOfCode(int code) const {
    for (int i = 0; i < m_nCount; ++i)
        if (m_items[i].nCode == code)
            return i;
    return -1;
}

}  // namespace analog

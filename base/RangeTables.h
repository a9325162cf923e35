// The input ranges that the tabbed analog panels offer in their
// channel-parameter dialogs, one table per model, and the 100-item copy of a
// table that a dialog keeps.
#pragma once

#include "Conversions.h"

#include <QString>

#include <span>

namespace analog {

// KVL-P7178S: 12 voltage and current ranges.
extern const _RANGE_ITEM g_rangeTable7178S[12];
// KVL-P7157S: 15 millivolt, voltage and thermocouple ranges.
extern const _RANGE_ITEM g_rangeTable7157S[15];
// KVL-P7166S: 10 resistance-thermometer ranges.
extern const _RANGE_ITEM g_rangeTable7166S[10];
// KVL-P7174S and KVL-P7174R: 8 voltage and current ranges.
extern const _RANGE_ITEM g_rangeTable7174S[8];

// Name of a range item (at most its 26 characters, up to the first NUL).
QString RangeItemName(const _RANGE_ITEM& item);

// A dialog's copy of its panel's range table: always 100 items; the items
// beyond the count have an empty name and code -1. The count given is
// clamped to 0..100, so a wrong count never reads or lists more than the
// table holds.
class CRangeItemTable {
public:
    static constexpr int kCapacity = 100;

    CRangeItemTable();
    CRangeItemTable(const _RANGE_ITEM* items, int count);
    explicit CRangeItemTable(std::span<const _RANGE_ITEM> items);

    int Count() const { return m_nCount; }
    const _RANGE_ITEM& Item(int index) const;  // index clamped into the 100 items
    // Name and code of list entry `index`; an empty name and -1 for an index
    // outside 0..Count()-1 (a drop-down list without a selection gives -1).
    QString Name(int index) const;
    int Code(int index) const;
    // The first of the Count() items with this code, -1 when none has it.
    int IndexOfCode(int code) const;

private:
    _RANGE_ITEM m_items[kCapacity];
    int m_nCount = 0;
};

}  // namespace analog

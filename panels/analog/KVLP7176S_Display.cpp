/*
 * Helpers the KVL-P7176S pages share for their channel rows: clamping a channel count, enabling
 * the rows below it, showing the range codes a refresh message carries, and turning a raw code
 * into text for the process-wide display type.
 */
#include "KVLP7176S_Display.h"

#include "Conversions.h"

#include <wnd.h>

#include <algorithm>

namespace p7176 {

int ClampChannelCount(LPARAM count) {
    // Clamping happens on LPARAM before the narrowing cast, so a very large count becomes 8
    // instead of wrapping.
    return static_cast<int>(std::clamp<LPARAM>(count, 0, kChannels));
}

void EnableRows(CWnd* page, int count, std::initializer_list<int> editColumns,
                std::initializer_list<int> otherColumns) {
    for (int k = 0; k < kChannels; ++k) {
        // Example: count 3 enables rows 0..2 and disables rows 3..7 in every listed column.
        const BOOL active = k < count ? TRUE : FALSE;
        for (int first : editColumns) {
            platform::EnableWindow(page->GetDlgItem(first + k), active);
            if (!active)
                page->SetDlgItemText(first + k, QString());
        }
        for (int first : otherColumns) {
            platform::EnableWindow(page->GetDlgItem(first + k), active);
            if (!active)
                page->CheckDlgButton(first + k, BST_UNCHECKED);
        }
    }
}

const int32_t* ShowRanges(CWnd* page, LPARAM lParam, int count, int firstId) {
    const auto* ranges = reinterpret_cast<const int32_t*>(lParam);
    if (!ranges || count <= 0)
        return nullptr;
    for (int k = 0; k < count; ++k)
        page->SetDlgItemText(firstId + k, RangeCodeToText(ranges[k]));
    return ranges;
}

bool CodeText(int displayType, int rangeCode, uint16_t raw, QString* text) {
    if (displayType == DISPLAY_ENGINEERING) {
        // The result of CodeToValueText is not checked, so this branch reports true whatever it
        // produced; the value pointer is null because only the text is wanted.
        CodeToValueText(rangeCode, raw, nullptr, text);
        return true;
    }
    if (displayType == DISPLAY_RAWCODE) {
        *text = QString::asprintf("%d", raw);
        return true;
    }
    return false;
}

}  // namespace p7176

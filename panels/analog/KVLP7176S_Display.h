// What the KVL-P7176S panel and its three pages share about showing the
// module's channels: the display type of the process, and how a page shows
// its channel rows, their ranges and a raw code.  The panel sets the display
// type; the pages read it and use the rest without knowing the panel.
// Everything here runs on the user-interface thread.
#pragma once

#include "SerializeParameters.h"

#include <wintypes.h>

#include <QString>

#include <cstdint>
#include <initializer_list>

class CWnd;

namespace p7176 {

// Channel rows of the panel and its pages.
inline constexpr int kChannels = 8;

// Display type of every KVL-P7176S panel and page of the process:
// DISPLAY_ENGINEERING (0) or DISPLAY_RAWCODE (1).  Set by the display box of
// any of these panels (CKVLP7176S::s_nDisplayType is this one int); read by
// the pages at each refresh.
inline int g_nDisplayType = DISPLAY_ENGINEERING;

// A channel count received in a message, limited to 0..8.
int ClampChannelCount(LPARAM count);
// The channel rows of a page for a count: row k < count enabled, the others
// disabled, their edits emptied and their boxes cleared.  Each column is
// named by its first id (row k at first + k).
void EnableRows(CWnd* page, int count, std::initializer_list<int> editColumns,
                std::initializer_list<int> otherColumns = {});
// The range codes a refresh message carries (lParam) shown in a page's range
// column (row k at firstId + k) for `count` channels; null, and nothing
// shown, when the message carries none or no channel is active.
const int32_t* ShowRanges(CWnd* page, LPARAM lParam, int count, int firstId);
// Text of a raw code in a display type, for the average and history pages:
// engineering (the range's own number format, empty for a range without
// conversion) or the code "%d"; false for another type.
bool CodeText(int displayType, int rangeCode, uint16_t raw, QString* text);

}  // namespace p7176

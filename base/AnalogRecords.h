// The analog records: the channel parameters that a channel-parameter dialog
// hands to its panel, the raw samples and history extremes that acquisition
// threads read, the rows of value texts that the list pages show, and the
// rule by which one raw code becomes its text. The panels, the list pages and
// the history CSV writer all format through the functions here.
//
// Index conventions: the limit arrays of _CHANNEL_PARA and every raw-code
// array put the module's average channel first (index 0; channel i at i + 1);
// every other per-channel array is indexed by the channel number.
#pragma once

#include "SerializeParameters.h"  // DISPLAY_ENGINEERING, DISPLAY_RAWCODE, DISPLAY_CUSTOM

#include <QString>
#include <QStringList>

#include <cstdint>
#include <utility>

// Channel display parameters of one analog panel. A dialog fills the entries
// of its own channels (and limit entries 0..channels); all others keep their
// initial zeros and empty texts.
struct _CHANNEL_PARA {
    static constexpr int kEntries = 100;

    int32_t nReserved = 0;                 // always 0
    uint8_t bSampleEnable[kEntries] = {};  // 1 = channel i is sampled by the module
    uint8_t bAvgEnable[kEntries] = {};     // 1 = channel i counts into the average channel
    int32_t nDisplayMode[kEntries] = {};   // DISPLAY_ENGINEERING, DISPLAY_RAWCODE or DISPLAY_CUSTOM
    int32_t nRangeCode[kEntries] = {};     // module range code of channel i
    double dLower[kEntries] = {};          // lower display limit; [0] average channel, [i + 1] channel i
    double dUpper[kEntries] = {};          // upper display limit; same indexing
    QString strUnit[kEntries];             // unit text of channel i
    QString strName[kEntries];             // name of channel i
};

// One analog read: wCode[0] the average channel, wCode[i + 1] channel i.
struct _AI_RAW_SAMPLE {
    uint16_t wCode[9] = {};
};
static_assert(sizeof(_AI_RAW_SAMPLE) == 18, "_AI_RAW_SAMPLE holds nine codes");

// The module's history extremes, indexed like _AI_RAW_SAMPLE; the minima
// always follow nine maxima, whatever the panel's channel count.
struct _AI_RAW_MAXMIN {
    uint16_t wMax[9] = {};
    uint16_t wMin[9] = {};
};
static_assert(sizeof(_AI_RAW_MAXMIN) == 36, "_AI_RAW_MAXMIN holds nine maxima, then nine minima");

// A row of value texts. Real-time row: channels 0..N-1, then the average
// (N + 1 texts). History row: that group over the minima, then over the
// maxima (2 × (N + 1) texts). An empty text is an unsampled channel or an
// average that is not shown.
using _AI_TEXT_ROW = QStringList;

namespace analog {

// Channels a record has room for; codes per record (the average first).
inline constexpr int kRecordChannels = 8;
inline constexpr int kRecordCodes = kRecordChannels + 1;

// Text shown for an open sensor in display modes 0 and 2.
inline const QString kOpenCircuitText = QStringLiteral("8888.8");

// The text of one raw code by display mode:
//   DISPLAY_ENGINEERING  CodeToValueText(rangeCode, code) (empty for a range
//                        that the conversion does not know);
//   DISPLAY_RAWCODE      the code, "%d" (0 to 65535);
//   DISPLAY_CUSTOM       "%.3f" of ScaleValue(code, 65536, upper, lower);
//   any other mode       empty.
// With openCircuit set, modes 0 and 2 give kOpenCircuitText instead.
QString ValueText(uint16_t code, int displayMode, int rangeCode, double lower, double upper,
                  bool openCircuit = false);

// ValueText with channel `channel`'s display mode, range code and limits
// (entries channel + 1). Empty for a channel outside the record.
QString ChannelValueText(uint16_t code, const _CHANNEL_PARA& para, int channel, bool openCircuit = false);

// Whether the average text is shown: at least one of channels 0..channels-1
// counts into the average, and all that do share one range code.
bool AverageShown(const _CHANNEL_PARA& para, int channels);

// Which channels a panel formats.
struct RowShape {
    int channels = kRecordChannels;  // N: 8, or 6 for the KVL-P7166S (clamped to 0..8)
    bool everyChannel = false;       // format channels whatever their sampled flag (KVL-P7157S)
};

// One group of texts over nine codes (average first): for each channel i in
// order, its value text when it is sampled (or everyChannel), else empty;
// then the average text when AverageShown, made from codes[0] with channel
// 0's display mode, range code, limits and open-circuit flag, else empty.
// `openCircuit` (null: no substitution, e.g. when the flag read failed)
// points to the flags of channels 0..N-1 read for this group.
_AI_TEXT_ROW FormatGroup(const uint16_t (&codes)[kRecordCodes], const _CHANNEL_PARA& para, const RowShape& shape,
                         const uint8_t* openCircuit = nullptr);

// The real-time row of one sample (N + 1 texts).
_AI_TEXT_ROW RealTimeRow(const _AI_RAW_SAMPLE& sample, const _CHANNEL_PARA& para, const RowShape& shape,
                         const uint8_t* openCircuit = nullptr);

// The history row (2 × (N + 1) texts): the group over the minima, then the
// group over the maxima, each with the flags read for its own pass.
_AI_TEXT_ROW HistoryRow(const _AI_RAW_MAXMIN& extremes, const _CHANNEL_PARA& para, const RowShape& shape,
                        const uint8_t* openCircuitMin = nullptr, const uint8_t* openCircuitMax = nullptr);

// The two halves of a history row for a page with `columns` cells per list
// (N + 1): with n = size / 2, texts 0..n-1 are the minima and n..2n-1 the
// maxima (an odd row's last text has no pair and is left out), each cut to
// `columns` texts. A row of another size never moves maxima into the
// minimum list nor gives more texts than the page has cells.
std::pair<QStringList, QStringList> HistoryRowHalves(const _AI_TEXT_ROW& row, int columns);

}  // namespace analog

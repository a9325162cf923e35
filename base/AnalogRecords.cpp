/*
 * Turns raw analog codes into the value texts of the list pages. ValueText picks a text by display
 * mode, and ChannelValueText feeds it one channel's mode, range code and limits. FormatGroup
 * builds the channel texts plus the average text over nine codes, and RealTimeRow and HistoryRow
 * assemble whole rows from one or two such groups. HistoryRowHalves splits a history row back into
 * its minimum and maximum lists for a page.
 */
#include "AnalogRecords.h"

#include "Conversions.h"

#include <algorithm>

namespace analog {

QString ValueText(uint16_t code, int displayMode, int rangeCode, double lower, double upper, bool openCircuit) {
    switch (displayMode) {
    case DISPLAY_ENGINEERING: {
        if (openCircuit)
            return kOpenCircuitText;
        QString text;
        CodeToValueText(rangeCode, code, nullptr, &text);
        return text;
    }
    case DISPLAY_RAWCODE:
        return QString::number(code);
    case DISPLAY_CUSTOM:
        if (openCircuit)
            return kOpenCircuitText;
        // With code 32768, lower 0 and upper 10, ScaleValue gives 0.5 × 10 + 0 = 5, so the text is
        // "5.000".
        return FormatNumberText("%.3f", static_cast<double>(ScaleValue(code, 65536, upper, lower)));
    default:
        return QString();
    }
}

QString ChannelValueText(uint16_t code, const _CHANNEL_PARA& para, int channel, bool openCircuit) {
    // The limits are read at channel + 1, so the highest channel accepted is 98, which reads limit
    // entry 99.
    if (channel < 0 || channel + 1 >= _CHANNEL_PARA::kEntries)
        return QString();
    return ValueText(code, para.nDisplayMode[channel], para.nRangeCode[channel], para.dLower[channel + 1],
                     para.dUpper[channel + 1], openCircuit);
}

bool AverageShown(const _CHANNEL_PARA& para, int channels) {
    channels = std::clamp(channels, 0, _CHANNEL_PARA::kEntries);
    bool any = false;
    int range = 0;
    // If channels 0 and 2 count in with range codes 5 and 5, the result is true. With 5 and 6 the
    // loop stops with false, and if no channel counts in, the result is false.
    for (int i = 0; i < channels; ++i) {
        if (para.bAvgEnable[i] != 1)
            continue;
        if (!any) {
            any = true;
            range = para.nRangeCode[i];
        } else if (para.nRangeCode[i] != range) {
            return false;
        }
    }
    return any;
}

_AI_TEXT_ROW FormatGroup(const uint16_t (&codes)[kRecordCodes], const _CHANNEL_PARA& para, const RowShape& shape,
                         const uint8_t* openCircuit) {
    // Codes hold eight channels after the average, so N is clamped to 8 to keep codes[i + 1]
    // inside the array.
    const int n = std::clamp(shape.channels, 0, kRecordChannels);
    _AI_TEXT_ROW row;
    row.reserve(n + 1);
    for (int i = 0; i < n; ++i) {
        if (shape.everyChannel || para.bSampleEnable[i] == 1)
            row.append(ChannelValueText(codes[i + 1], para, i, openCircuit && openCircuit[i] == 1));
        else
            row.append(QString());
    }
    // The average is shown in channel 0's manner (not with its own limits).
    if (AverageShown(para, n))
        row.append(ChannelValueText(codes[0], para, 0, openCircuit && n > 0 && openCircuit[0] == 1));
    else
        row.append(QString());
    return row;
}

_AI_TEXT_ROW RealTimeRow(const _AI_RAW_SAMPLE& sample, const _CHANNEL_PARA& para, const RowShape& shape,
                         const uint8_t* openCircuit) {
    return FormatGroup(sample.wCode, para, shape, openCircuit);
}

_AI_TEXT_ROW HistoryRow(const _AI_RAW_MAXMIN& extremes, const _CHANNEL_PARA& para, const RowShape& shape,
                        const uint8_t* openCircuitMin, const uint8_t* openCircuitMax) {
    _AI_TEXT_ROW row = FormatGroup(extremes.wMin, para, shape, openCircuitMin);
    row += FormatGroup(extremes.wMax, para, shape, openCircuitMax);
    return row;
}

std::pair<QStringList, QStringList> HistoryRowHalves(const _AI_TEXT_ROW& row, int columns) {
    columns = std::max(columns, 0);
    // For N = 8 a row has 18 texts and half is 9, so the minima are texts 0..8 and the maxima
    // 9..17. A 19-text row drops its last text, and columns 6 keeps the first 6 of each half.
    const qsizetype half = row.size() / 2;
    QStringList minima = row.mid(0, std::min<qsizetype>(half, columns));
    QStringList maxima = row.mid(half, std::min<qsizetype>(half, columns));
    return {minima, maxima};
}

}  // namespace analog

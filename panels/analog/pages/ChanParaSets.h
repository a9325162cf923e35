// The members of the channel-parameter dialog family (ChanParaSet.h): one
// traits row per dialog, one named class per dialog that passes its row
// (their resources are registered in ChanParaSet.cpp).
#pragma once

#include "ChanParaSet.h"

using ChanParaDoSection = ChanParaTraits::DoSection;

// KVL-P7178S: 8 analog inputs, 2 digital outputs (safe values).
inline constexpr ChanParaTraits kChanParaKVLP7178S{
    .model = "KVL-P7178S", .dialogId = 275, .caption = "参数设置", .name = "ChannelSet7178S",
    .channels = 8, .sampleBoxes = true, .doSection = ChanParaDoSection::Safe,
    .ranges = analog::g_rangeTable7178S, .rangeCount = 12,
};

// KVL-P7157S: no sampling enables to edit; the DO section adds the power-on
// values.
inline constexpr ChanParaTraits kChanParaKVLP7157S{
    .model = "KVL-P7157S", .dialogId = 271, .caption = "参数配置", .name = "ChannelSet7157S",
    .channels = 8, .sampleBoxes = false, .doSection = ChanParaDoSection::PowerOnAndSafe,
    .ranges = analog::g_rangeTable7157S, .rangeCount = 15,
};

// KVL-P7166S: six resistance-thermometer inputs, no digital outputs.
inline constexpr ChanParaTraits kChanParaKVLP7166S{
    .model = "KVL-P7166S", .dialogId = 273, .caption = "参数配置", .name = "AI6ChannelSet",
    .channels = 6, .sampleBoxes = true, .doSection = ChanParaDoSection::None,
    .ranges = analog::g_rangeTable7166S, .rangeCount = 10,
};

// KVL-P7174S and KVL-P7174R: eight rows for their four inputs, no digital
// outputs; raw-code mode empties the channel's unit.
inline constexpr ChanParaTraits kChanParaAI8{
    .model = "KVL-P7174S", .dialogId = 268, .caption = "通道设置", .name = "AI8ChannelSet",
    .channels = 8, .sampleBoxes = true, .doSection = ChanParaDoSection::None, .rawModeClearsUnit = true,
    .ranges = analog::g_rangeTable7174S, .rangeCount = 8,
};

// A member: the family dialog with its row. Constructor arguments: the
// module's record, the raw full-scale code (65535), the number of range items
// and the panel's range table, and the owner panel.
template <const ChanParaTraits& Row>
class CChanParaSetOf : public CChanParaSetDialog {
public:
    static constexpr UINT IDD = Row.dialogId;
    CChanParaSetOf(_DEVICE_INFO info, int nFullScale, int nRangeCount, const _RANGE_ITEM* pRangeItems, CWnd* pOwner)
        : CChanParaSetDialog(Row, info, nFullScale, nRangeCount, pRangeItems, pOwner) {}
};

class CKVLP7178S_ChanParaSet : public CChanParaSetOf<kChanParaKVLP7178S> {
public:
    using CChanParaSetOf::CChanParaSetOf;
};

class CKVLP7157S_ChanParaSet : public CChanParaSetOf<kChanParaKVLP7157S> {
public:
    using CChanParaSetOf::CChanParaSetOf;
};

class CKVLP7166S_ChanParaSet : public CChanParaSetOf<kChanParaKVLP7166S> {
public:
    using CChanParaSetOf::CChanParaSetOf;
};

class CAI8ChannelSetDialog : public CChanParaSetOf<kChanParaAI8> {
public:
    using CChanParaSetOf::CChanParaSetOf;
};

// What a member of the channel-parameter dialog family (ChanParaSet.h) is
// made of, and the rows of the family: one per dialog.  The dialog builds
// and registers each row's resource; the named classes (ChanParaSets.h) pass
// their row to it.
#pragma once

#include "Conversions.h"
#include "RangeTables.h"

#include <wintypes.h>

#include <iterator>

// What one member of the family is made of.
struct ChanParaTraits {
    enum class DoSection {
        None,            // no digital outputs
        Safe,            // safe value, state and switch per DO channel; "设置安全状态"
        PowerOnAndSafe,  // also the power-on value per DO channel; "设置上电状态"
    };
    const char* model = nullptr;     // model of the panel that owns it ("KVL-P7178S")
    UINT dialogId = 0;               // dialog resource (the one source of the class's IDD)
    const char* caption = nullptr;
    const char* name = nullptr;      // name given to the base class
    int channels = 8;                // channel rows (at most 8)
    bool sampleBoxes = true;         // false: every channel counts as sampled
    DoSection doSection = DoSection::None;
    bool rawModeClearsUnit = false;  // raw-code mode empties the channel's unit
    const _RANGE_ITEM* ranges = nullptr;  // the range table the model's panel hands over
    int rangeCount = 0;                   // items of that table
};

using ChanParaDoSection = ChanParaTraits::DoSection;

// KVL-P7178S: 8 analog inputs, 2 digital outputs (safe values).
inline constexpr ChanParaTraits kChanParaKVLP7178S{
    .model = "KVL-P7178S", .dialogId = 275, .caption = "参数设置", .name = "ChannelSet7178S",
    .channels = 8, .sampleBoxes = true, .doSection = ChanParaDoSection::Safe,
    .ranges = analog::g_rangeTable7178S, .rangeCount = int(std::size(analog::g_rangeTable7178S)),
};

// KVL-P7157S: no sampling enables to edit; the DO section adds the power-on
// values.
inline constexpr ChanParaTraits kChanParaKVLP7157S{
    .model = "KVL-P7157S", .dialogId = 271, .caption = "参数配置", .name = "ChannelSet7157S",
    .channels = 8, .sampleBoxes = false, .doSection = ChanParaDoSection::PowerOnAndSafe,
    .ranges = analog::g_rangeTable7157S, .rangeCount = int(std::size(analog::g_rangeTable7157S)),
};

// KVL-P7166S: six resistance-thermometer inputs, no digital outputs.
inline constexpr ChanParaTraits kChanParaKVLP7166S{
    .model = "KVL-P7166S", .dialogId = 273, .caption = "参数配置", .name = "AI6ChannelSet",
    .channels = 6, .sampleBoxes = true, .doSection = ChanParaDoSection::None,
    .ranges = analog::g_rangeTable7166S, .rangeCount = int(std::size(analog::g_rangeTable7166S)),
};

// KVL-P7174S and KVL-P7174R: eight rows for their four inputs, no digital
// outputs; raw-code mode empties the channel's unit.
inline constexpr ChanParaTraits kChanParaAI8{
    .model = "KVL-P7174S", .dialogId = 268, .caption = "通道设置", .name = "AI8ChannelSet",
    .channels = 8, .sampleBoxes = true, .doSection = ChanParaDoSection::None, .rawModeClearsUnit = true,
    .ranges = analog::g_rangeTable7174S, .rangeCount = int(std::size(analog::g_rangeTable7174S)),
};

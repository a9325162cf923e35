// The panels of the digital models: the KVL-P7136S and KVL-P7137S panels of
// the family's own design, the 16-DI panel of the KVL-P7132S and the
// six/eight-channel panels of the KVL-P7142S, KVL-P7145S and KVL-P7146S.
// Each is the family panel (DigitalPanel.h) with its model's data.
#pragma once

#include "DigitalPanel.h"

using DigitalCycle = DigitalPanelTraits::Cycle;

// What each model's panel is made of.
inline constexpr DigitalPanelTraits kTraitsKVLP7136S{
    .model = "KVL-P7136S", .dialogId = 241, .ndi = 12, .ndo = 6,
    .caption = "KVL-P7136S (12路数字量输入 8路数字量输出)",
    .firstLed = 1656, .firstOutput = 1671, .firstSafe = 1677, .tabDI = 1623, .tabDO = 1654,
    .saveCheck = 1669, .pathEdit = 1670, .browse = 1668,
    .legendUnknown = 1683, .legendLow = 1684, .legendHigh = 1685,
    .titleButton = 1622, .groupBox = 1688, .groupDI = 1627, .groupDO = 1641,
    .clearRunningOnDestroy = true,
    .ledsPerRow = 6,
};

inline constexpr DigitalPanelTraits kTraitsKVLP7137S{
    .model = "KVL-P7137S", .dialogId = 250, .ndi = 2, .ndo = 8,
    .caption = "KVL-P7137S (2路数字量输入 8路数字量输出)",
    .firstLed = 1808, .firstOutput = 1817, .firstSafe = 1825, .tabDI = 1804, .tabDO = 1807,
    .saveCheck = 1815, .pathEdit = 1816, .browse = 1814,
    .legendUnknown = 1833, .legendLow = 1834, .legendHigh = 1835,
    .titleButton = 1802, .groupBox = 1803, .groupDI = 1805, .groupDO = 1806,
    .clearRunningOnDestroy = true,
    .ledsPerRow = 2,
};

// The 16-DI model: two rows of eight LEDs, the log controls in a group of
// their own, the log path locked while logging, the handle forgotten first.
inline constexpr DigitalPanelTraits kTraitsKVLP7132S{
    .model = "KVL-P7132S", .dialogId = 248, .ndi = 16, .ndo = 0,
    .caption = "KVL-P7132S (16路数字量输入)",
    .firstLed = 1745, .tabDI = 1781,
    .saveCheck = 1775, .pathEdit = 1777, .browse = 1779,
    .legendUnknown = 1783, .legendLow = 1785, .legendHigh = 1788,
    .legendTexts = {"-未知", "-低(未锁)", "-高(锁存)"},
    .titleButton = 1742, .groupBox = 1743, .groupDI = 1744, .groupSave = 1776,
    .forgetHandleFirst = true, .lockPathWhileLogging = true,
};

// Source-type outputs: the source status of both output groups is polled.
inline constexpr DigitalPanelTraits kTraitsKVLP7142S{
    .model = "KVL-P7142S", .dialogId = 247, .ndi = 8, .ndo = 8,
    .caption = "KVL-P7142S (8路数字量输入 8路数字量输出(源点型))",
    .firstLed = 1705, .firstOutput = 1714, .firstSafe = 1722, .tabDI = 1701, .tabDO = 1704,
    .saveCheck = 1734, .pathEdit = 1713, .browse = 1733,
    .legendUnknown = 1730, .legendLow = 1731, .legendHigh = 1732,
    .titleButton = 1735, .groupBox = 1736, .groupDI = 1702, .groupDO = 1703,
    .sourceEdit = {1737, 1738},
    .clearRunningOnDestroy = true,
    .cycle = DigitalCycle::SourceOutputs,
};

inline constexpr DigitalPanelTraits kTraitsKVLP7145S{
    .model = "KVL-P7145S", .dialogId = 232, .ndi = 6, .ndo = 6,
    .caption = "KVL-P7145S (6路数字量输入 6路数字量输出)",
    .firstLed = 1479, .firstOutput = 1488, .firstSafe = 1494, .tabDI = 1475, .tabDO = 1478,
    .saveCheck = 1486, .pathEdit = 1487, .browse = 1485,
    .legendUnknown = 1500, .legendLow = 1501, .legendHigh = 1502,
    .titleButton = 1473, .groupBox = 1474, .groupDI = 1476, .groupDO = 1477,
    .clearRunningOnDestroy = true,
    .ledsPerRow = 6,
};

inline constexpr DigitalPanelTraits kTraitsKVLP7146S{
    .model = "KVL-P7146S", .dialogId = 253, .ndi = 6, .ndo = 6,
    .caption = "KVL-P7146S (6路数字量输入 6路数字量输出)",
    .firstLed = 2034, .firstOutput = 2054, .firstSafe = 2060, .tabDI = 2043, .tabDO = 2044,
    .saveCheck = 2046, .pathEdit = 2047, .browse = 2048,
    .legendUnknown = 2050, .legendLow = 2051, .legendHigh = 2052,
    .titleButton = 2041, .groupBox = 2042, .groupDI = 2045, .groupDO = 2053,
    .clearRunningOnDestroy = true,
    .ledsPerRow = 6,
};

using CKVLP7136S = CDigitalModelPanel<kTraitsKVLP7136S>;
using CKVLP7137S = CDigitalModelPanel<kTraitsKVLP7137S>;
using CKVLP7132S = CDigitalModelPanel<kTraitsKVLP7132S>;
// Source-type outputs: also shows the source status of its two output groups.
using CKVLP7142S = CDigitalModelPanel<kTraitsKVLP7142S>;
using CKVLP7145S = CDigitalModelPanel<kTraitsKVLP7145S>;
using CKVLP7146S = CDigitalModelPanel<kTraitsKVLP7146S>;

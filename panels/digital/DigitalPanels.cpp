#include "DigitalPanels.h"

#include <dialog.h>

using Cycle = DigitalPanelTraits::Cycle;

// model, dialog, NDI, NDO, caption,
// LEDs, output-state, safe-state, DI tab, DO tab, save box, path, browse,
// legend unknown/low/high and texts, title, outer group, DI group, DO group, log group,
// source edits, stop event, WM_DESTROY ends the loop, handle forgotten first, path locked while logging,
// LEDs per row, cycle.
const DigitalPanelTraits kTraitsKVLP7136S = {
    "KVL-P7136S", 241, 12, 6, "KVL-P7136S (12路数字量输入 8路数字量输出)",
    1656, 1671, 1677, 1623, 1654, 1669, 1670, 1668,
    1683, 1684, 1685, {"-未知", "-低", "-高(锁)"}, 1622, 1688, 1627, 1641, 0,
    {0, 0}, true, true, false, false,
    12, Cycle::Family};

const DigitalPanelTraits kTraitsKVLP7137S = {
    "KVL-P7137S", 250, 2, 8, "KVL-P7137S (2路数字量输入 8路数字量输出)",
    1808, 1817, 1825, 1804, 1807, 1815, 1816, 1814,
    1833, 1834, 1835, {"-未知", "-低", "-高(锁)"}, 1802, 1803, 1805, 1806, 0,
    {0, 0}, false, true, false, false,
    2, Cycle::Family};

const DigitalPanelTraits kTraitsKVLP7132S = {
    "KVL-P7132S", 248, 16, 0, "KVL-P7132S (16路数字量输入)",
    1745, 0, 0, 1781, 0, 1775, 1777, 1779,
    1783, 1785, 1788, {"-未知", "-低(未锁)", "-高(锁存)"}, 1742, 1743, 1744, 0, 1776,
    {0, 0}, false, false, true, true,
    8, Cycle::Family};

const DigitalPanelTraits kTraitsKVLP7142S = {
    "KVL-P7142S", 247, 8, 8, "KVL-P7142S (8路数字量输入 8路数字量输出(源点型))",
    1705, 1714, 1722, 1701, 1704, 1734, 1713, 1733,
    1730, 1731, 1732, {"-未知", "-低", "-高(锁)"}, 1735, 1736, 1702, 1703, 0,
    {1737, 1738}, true, true, false, false,
    8, Cycle::SourceOutputs};

const DigitalPanelTraits kTraitsKVLP7145S = {
    "KVL-P7145S", 232, 6, 6, "KVL-P7145S (6路数字量输入 6路数字量输出)",
    1479, 1488, 1494, 1475, 1478, 1486, 1487, 1485,
    1500, 1501, 1502, {"-未知", "-低", "-高(锁)"}, 1473, 1474, 1476, 1477, 0,
    {0, 0}, true, true, false, false,
    6, Cycle::Family};

const DigitalPanelTraits kTraitsKVLP7146S = {
    "KVL-P7146S", 253, 6, 6, "KVL-P7146S (6路数字量输入 6路数字量输出)",
    2034, 2054, 2060, 2043, 2044, 2046, 2047, 2048,
    2050, 2051, 2052, {"-未知", "-低", "-高(锁)"}, 2041, 2042, 2045, 2053, 0,
    {0, 0}, true, true, false, false,
    6, Cycle::Family};

namespace {

const bool kTemplates = [] {
    for (const DigitalPanelTraits* s : {&kTraitsKVLP7136S, &kTraitsKVLP7137S, &kTraitsKVLP7132S, &kTraitsKVLP7142S,
                                      &kTraitsKVLP7145S, &kTraitsKVLP7146S})
        platform::RegisterDialogTemplate(MakeDigitalPanelTemplate(*s));
    return true;
}();

}  // namespace

CKVLP7136S::CKVLP7136S(_DEVICE_INFO info, const QString& strName, CWnd* pParent)
    : CDigitalPanel(kTraitsKVLP7136S, info, strName, pParent) {}
CKVLP7137S::CKVLP7137S(_DEVICE_INFO info, const QString& strName, CWnd* pParent)
    : CDigitalPanel(kTraitsKVLP7137S, info, strName, pParent) {}
CKVLP7132S::CKVLP7132S(_DEVICE_INFO info, const QString& strName, CWnd* pParent)
    : CDigitalPanel(kTraitsKVLP7132S, info, strName, pParent) {}
CKVLP7142S::CKVLP7142S(_DEVICE_INFO info, const QString& strName, CWnd* pParent)
    : CDigitalPanel(kTraitsKVLP7142S, info, strName, pParent) {}
CKVLP7145S::CKVLP7145S(_DEVICE_INFO info, const QString& strName, CWnd* pParent)
    : CDigitalPanel(kTraitsKVLP7145S, info, strName, pParent) {}
CKVLP7146S::CKVLP7146S(_DEVICE_INFO info, const QString& strName, CWnd* pParent)
    : CDigitalPanel(kTraitsKVLP7146S, info, strName, pParent) {}

CKVLP7000S_BaseClass* MakeKVLP7132S(const _DEVICE_INFO& info, const QString& name) { return new CKVLP7132S(info, name); }
CKVLP7000S_BaseClass* MakeKVLP7136S(const _DEVICE_INFO& info, const QString& name) { return new CKVLP7136S(info, name); }
CKVLP7000S_BaseClass* MakeKVLP7137S(const _DEVICE_INFO& info, const QString& name) { return new CKVLP7137S(info, name); }
CKVLP7000S_BaseClass* MakeKVLP7142S(const _DEVICE_INFO& info, const QString& name) { return new CKVLP7142S(info, name); }
CKVLP7000S_BaseClass* MakeKVLP7145S(const _DEVICE_INFO& info, const QString& name) { return new CKVLP7145S(info, name); }
CKVLP7000S_BaseClass* MakeKVLP7146S(const _DEVICE_INFO& info, const QString& name) { return new CKVLP7146S(info, name); }

// The KVL-P7141S panel (8 DI, 8 DO with delayed, continuous and finite pulse
// output) and the DO-only panels of the KVL-P7134S (16 DO) and KVL-P7138S
// (8 DO).  All three are the family panel (DigitalPanel.h) with their
// model's data; the KVL-P7141S builds pages of its own, which share one
// working set per module held by the panel.
#pragma once

#include "DigitalPanel.h"
#include "KVLP7141S_WorkingSet.h"

// The KVL-P7141S: pages of its own, channel numbers above the columns.
inline constexpr DigitalPanelTraits kTraitsKVLP7141S{
    .model = "KVL-P7141S", .dialogId = 191, .ndi = 8, .ndo = 8,
    .caption = "KVL-P7141S (8路数字量输入 8路数字量输出)",
    .firstLed = 1101, .firstOutput = 1220, .firstSafe = 1230, .tabDI = 1693, .tabDO = 1694,
    .saveCheck = 1204, .pathEdit = 1030, .browse = 1285,
    .legendUnknown = 1166, .legendLow = 1167, .legendHigh = 1168,
    .legendTexts = {"-无状态", "-低", "-高(锁)"},
    .titleButton = 1695, .groupBox = 1696, .groupDI = 1697, .groupDO = 1698,
    .clearRunningOnDestroy = true,
    .note = "注:点击输出状态/安全状态按钮可进行相关设置",
    .channelHeader = true,
    .browseText = "浏览",
};

// Output-only models: no DI side; the levels are read every second whether
// the panel is shown or not.  The KVL-P7134S reads its safe values at start
// without the logging wrapper.
inline constexpr DigitalPanelTraits kTraitsKVLP7134S{
    .model = "KVL-P7134S", .dialogId = 251, .ndi = 0, .ndo = 16,
    .caption = "KVL-P7134S (16数字量输出)",
    .firstOutput = 1963, .firstSafe = 1979, .tabDO = 1995,
    .legendUnknown = 1996, .legendLow = 1997, .legendHigh = 1998,
    .titleButton = 1962, .groupBox = 1961, .groupDO = 1999,
    .clearRunningOnDestroy = true,
    .ledsPerRow = 16,
    .cycle = DigitalPanelTraits::Cycle::OutputsOnly,
    .safeReadDirect = true,
    .note = "1. DO 点击输出状态/安全状态按钮可进行相关设置;\r\n2. 先设置DIO工作模式, 之后再对其模式下的参数进行修改。",
};

inline constexpr DigitalPanelTraits kTraitsKVLP7138S{
    .model = "KVL-P7138S", .dialogId = 252, .ndi = 0, .ndo = 8,
    .caption = "KVL-P7138S (8数字量输出)",
    .firstOutput = 2023, .firstSafe = 2012, .tabDO = 2011,
    .legendUnknown = 2020, .legendLow = 2021, .legendHigh = 2022,
    .titleButton = 2008, .groupBox = 2009, .groupDO = 2010,
    .clearRunningOnDestroy = true,
    .cycle = DigitalPanelTraits::Cycle::OutputsOnly,
    .note = "1. DO 点击输出状态/安全状态按钮可进行相关设置;\r\n2. 先设置DIO工作模式, 之后再对其模式下的参数进行修改。",
};

class CKVLP7141S : public CDigitalPanel {
    Q_OBJECT
public:
    static constexpr UINT IDD = kTraitsKVLP7141S.dialogId;
    CKVLP7141S(_DEVICE_INFO info, const QString& strName, CWnd* pParent = nullptr);

    // Hidden, the panel's DO pages poll no pulse status.
    void OnShowWindow(BOOL bShow, UINT nStatus) override;

    KVLP7141SWorkingSet m_work;

protected:
    CKVLP7000S_BaseClass* NewDIPage(int n, const _DEVICE_INFO& record) override;
    CKVLP7000S_BaseClass* NewDOPage(int n, const _DEVICE_INFO& record) override;
};

using CKVLP7134S = CDigitalModelPanel<kTraitsKVLP7134S>;
using CKVLP7138S = CDigitalModelPanel<kTraitsKVLP7138S>;

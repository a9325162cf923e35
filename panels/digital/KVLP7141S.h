// The KVL-P7141S panel (8 DI, 8 DO with delayed, continuous and finite pulse
// output) and the DO-only panels of the KVL-P7134S (16 DO) and KVL-P7138S
// (8 DO).  All three are the family panel (DigitalPanel.h) with their
// model's data; the KVL-P7141S builds pages of its own, which share one
// working set per module held by the panel.
#pragma once

#include "DigitalPanel.h"

// What the KVL-P7141S pages of one module share: the last values read from
// or set on the module, indexed by channel.  User-interface thread only.
struct KVLP7141SWorkingSet {
    BYTE diInvert[8] = {};      // DI invert flags
    int doLowWidth[8] = {};     // DO pulse low widths, 0.1 ms (16-bit values)
    int doHighWidth[8] = {};    // DO pulse high widths, 0.1 ms (16-bit values)
    short doDelay[8] = {};      // DO change delays, 0.1 ms
    int doPulseCount[8] = {};   // pulses to go (written, then read back as pulses left)
    int doAddCount[8] = {};     // pulses to add
};

class CKVLP7141S : public CDigitalPanel {
    Q_OBJECT
public:
    static constexpr UINT IDD = 191;
    CKVLP7141S(_DEVICE_INFO info, const QString& strName, CWnd* pParent = nullptr);

    // Hidden, the panel's DO pages poll no pulse status.
    void OnShowWindow(BOOL bShow, UINT nStatus) override;

    KVLP7141SWorkingSet m_work;

protected:
    CKVLP7000S_BaseClass* NewDIPage(int n, const _DEVICE_INFO& record) override;
    CKVLP7000S_BaseClass* NewDOPage(int n, const _DEVICE_INFO& record) override;
};

class CKVLP7134S : public CDigitalPanel {
    Q_OBJECT
public:
    static constexpr UINT IDD = 251;
    CKVLP7134S(_DEVICE_INFO info, const QString& strName, CWnd* pParent = nullptr);
};

class CKVLP7138S : public CDigitalPanel {
    Q_OBJECT
public:
    static constexpr UINT IDD = 252;
    CKVLP7138S(_DEVICE_INFO info, const QString& strName, CWnd* pParent = nullptr);
};

extern const DigitalPanelTraits kTraitsKVLP7141S, kTraitsKVLP7134S, kTraitsKVLP7138S;

// Factories of the device tree's model table.
CKVLP7000S_BaseClass* MakeKVLP7141S(const _DEVICE_INFO& info, const QString& name);
CKVLP7000S_BaseClass* MakeKVLP7134S(const _DEVICE_INFO& info, const QString& name);
CKVLP7000S_BaseClass* MakeKVLP7138S(const _DEVICE_INFO& info, const QString& name);

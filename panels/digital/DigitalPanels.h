// The panels of the digital models: the KVL-P7136S and KVL-P7137S panels of
// the family's own design, the 16-DI panel of the KVL-P7132S and the
// six/eight-channel panels of the KVL-P7142S, KVL-P7145S and KVL-P7146S.
// Each is the family panel (DigitalPanel.h) with its model's data.
#pragma once

#include "DigitalPanel.h"

class CKVLP7136S : public CDigitalPanel {
    Q_OBJECT
public:
    static constexpr UINT IDD = 241;
    CKVLP7136S(_DEVICE_INFO info, const QString& strName, CWnd* pParent = nullptr);
};

class CKVLP7137S : public CDigitalPanel {
    Q_OBJECT
public:
    static constexpr UINT IDD = 250;
    CKVLP7137S(_DEVICE_INFO info, const QString& strName, CWnd* pParent = nullptr);
};

class CKVLP7132S : public CDigitalPanel {
    Q_OBJECT
public:
    static constexpr UINT IDD = 248;
    CKVLP7132S(_DEVICE_INFO info, const QString& strName, CWnd* pParent = nullptr);
};

// Source-type outputs: also shows the source status of its two output groups.
class CKVLP7142S : public CDigitalPanel {
    Q_OBJECT
public:
    static constexpr UINT IDD = 247;
    CKVLP7142S(_DEVICE_INFO info, const QString& strName, CWnd* pParent = nullptr);
};

class CKVLP7145S : public CDigitalPanel {
    Q_OBJECT
public:
    static constexpr UINT IDD = 232;
    CKVLP7145S(_DEVICE_INFO info, const QString& strName, CWnd* pParent = nullptr);
};

class CKVLP7146S : public CDigitalPanel {
    Q_OBJECT
public:
    static constexpr UINT IDD = 253;
    CKVLP7146S(_DEVICE_INFO info, const QString& strName, CWnd* pParent = nullptr);
};

// What each model's panel is made of.
extern const DigitalPanelTraits kTraitsKVLP7136S, kTraitsKVLP7137S, kTraitsKVLP7132S, kTraitsKVLP7142S, kTraitsKVLP7145S,
    kTraitsKVLP7146S;

// Factories of the device tree's model table.
CKVLP7000S_BaseClass* MakeKVLP7132S(const _DEVICE_INFO& info, const QString& name);
CKVLP7000S_BaseClass* MakeKVLP7136S(const _DEVICE_INFO& info, const QString& name);
CKVLP7000S_BaseClass* MakeKVLP7137S(const _DEVICE_INFO& info, const QString& name);
CKVLP7000S_BaseClass* MakeKVLP7142S(const _DEVICE_INFO& info, const QString& name);
CKVLP7000S_BaseClass* MakeKVLP7145S(const _DEVICE_INFO& info, const QString& name);
CKVLP7000S_BaseClass* MakeKVLP7146S(const _DEVICE_INFO& info, const QString& name);

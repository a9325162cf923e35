// Configuration page of one digital output channel: its mode (immediate,
// delayed, pulse output), delay and pulse widths, pulse trains with their
// progress, the output switch, and the level its panel's poll thread shows.
#pragma once

#include "DigitalChannelPage.h"

#include <atomic>

class CKVLP7000S_DO : public CDigitalOutputPage {
    Q_OBJECT
public:
    static constexpr UINT IDD = 243;

    // pModes: the DO part of the panel's mode table (indexed by channel),
    // which stays the panel's.
    CKVLP7000S_DO(_DEVICE_INFO info, const QString& strName, std::atomic<int>* pModes, int nChannel,
                  int nChannelCount, CWnd* pParent = nullptr);
    ~CKVLP7000S_DO() override;

    BOOL OnInitDialog() override;
    void OnTimer(UINT_PTR nIDEvent) override;

    void RefreshChannel() override;

    // Handlers of its own (the rest are the page base's).
    void OnSelChangeMode() override;
    void OnSetCurrent() override;
    void OnSetAll() override;
    void OnOutputSwitch() override;
    void OnWidthChanged() override;
    void OnPulseStart();
    void OnPulseStop();
    void OnAppend();
    void OnAppendStop();

    enum : int {
        IDC_APPLY_CURRENT = 1624, IDC_APPLY_ALL = 1625, IDC_SET_LABEL = 1626, IDC_HIGH_UNIT = 1628,
        IDC_LOW_UNIT = 1629, IDC_HIGH_WIDTH = 1630, IDC_LOW_WIDTH = 1631, IDC_HIGH_LABEL = 1632,
        IDC_LOW_LABEL = 1633, IDC_SET_ALL = 1634, IDC_MODE = 1635, IDC_GROUP = 1636, IDC_DELAY_LABEL = 1637,
        IDC_DELAY = 1638, IDC_DELAY_UNIT = 1639, IDC_SET_CURRENT = 1640, IDC_LEVEL_LED = 1642,
        IDC_OUTPUT = 1643, IDC_PULSE_STOP = 1644, IDC_FREQ_LABEL = 1645, IDC_FREQUENCY = 1646,
        IDC_FREQ_UNIT = 1647, IDC_DUTY_LABEL = 1648, IDC_DUTY = 1649, IDC_DUTY_UNIT = 1650,
        IDC_PULSE_LABEL = 1651, IDC_PULSE_COUNT = 1652, IDC_PULSE_START = 1653, IDC_COUNT_LABEL = 1654,
        IDC_COUNT_NOTE = 1655, IDC_APPEND_COUNT = 1656, IDC_APPEND = 1657, IDC_APPEND_STOP = 1658,
        IDC_APPEND_LABEL = 1659, IDC_APPEND_NOTE = 1660, IDC_LEVEL_LABEL = 1739,
    };
    enum : UINT_PTR { TIMER_PULSES_LEFT = 0, TIMER_APPEND = 1 };

    int m_nLowWidth[digital::kMaxChannels] = {};
    int m_nHighWidth[digital::kMaxChannels] = {};
    int m_nDelay[digital::kMaxChannels] = {};
    int m_nPulsesLeft[digital::kMaxChannels] = {};

private:
    void ShowGroupsOfMode(int mode, bool fromList);
    void WriteSettings(int first, int last);
};

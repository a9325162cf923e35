// Configuration page of one digital input channel: its mode (input, latches,
// counter, frequency), inversion, filter widths, the counter's controls, and
// the values that its panel's poll thread shows on it.
#pragma once

#include "DigitalChannelPage.h"

#include <atomic>

class CKVLP7000S_DI : public CDigitalInputPage {
    Q_OBJECT
public:
    static constexpr UINT IDD = 249;

    // pModes: the panel's mode table (DI part first, indexed by channel);
    // pCounterRun: the panel's counter-run flags, of which the page copies
    // nChannelCount entries.  Both stay the panel's.
    CKVLP7000S_DI(_DEVICE_INFO info, const QString& strName, std::atomic<int>* pModes, const BYTE* pCounterRun,
                  int nChannel, int nChannelCount, CWnd* pParent = nullptr);
    ~CKVLP7000S_DI() override;

    BOOL OnInitDialog() override;

    void RefreshChannel() override;

    // Handlers of its own (the rest are the page base's).
    void OnSelChangeMode() override;
    void OnSetCurrent() override;
    void OnSetAll() override;
    void OnStartStop() override;

    // Control ids.
    enum : int {
        IDC_MODE = 1761, IDC_CLEAR_COUNT = 1762, IDC_GROUP = 1763, IDC_INVERT = 1764, IDC_FILTER = 1765,
        IDC_APPLY_ALL = 1766, IDC_APPLY_CURRENT = 1767, IDC_SET_ALL = 1768, IDC_SET_CURRENT = 1769,
        IDC_SET_LABEL = 1770, IDC_POWEROFF_SAVE = 1771, IDC_LOW_LABEL = 1772, IDC_HIGH_LABEL = 1773,
        IDC_LOW_WIDTH = 1774, IDC_HIGH_WIDTH = 1776, IDC_LOW_UNIT = 1778, IDC_HIGH_UNIT = 1780,
        IDC_LEVEL_LABEL = 1782, IDC_COUNT_LABEL = 1784, IDC_COUNT = 1786, IDC_START_STOP = 1789,
        IDC_LATCH_LABEL = 1790, IDC_FREQ_LABEL = 1791, IDC_FREQUENCY = 1792, IDC_FREQ_UNIT = 1793,
        IDC_LEVEL_LED = 1794, IDC_LATCH_LED = 1795, IDC_OVERFLOW = 1796, IDC_CLEAR_OVERFLOW = 1797,
        IDC_CLEAR_LATCH = 1798, IDC_INIT_LABEL = 1799, IDC_INIT_VALUE = 1800, IDC_SET_INIT = 1801,
    };

    int m_nCurMode = 0;
    uint32_t m_dwCount[digital::kMaxChannels] = {};
    BYTE m_byCounterRunBuf[digital::kMaxChannels] = {};
    BYTE m_byInvert[digital::kMaxChannels] = {};
    int m_nLowWidth[digital::kMaxChannels] = {};
    int m_nHighWidth[digital::kMaxChannels] = {};

private:
    // Shows the control groups of a mode (1 to 5; anything else hides them).
    void ShowGroupsOfMode(int mode);
};

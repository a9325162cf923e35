// DI page of the KVL-P7141S panel: one input channel's mode (input, latches,
// counter, frequency), its invert flag, filter and minimum widths, the
// counter's controls, and the values the panel's poll thread shows on it.
// Every write covers the page's own channel, except the "all channels"
// actions, which write every channel from the values typed on the page.
#pragma once

#include "DigitalChannelPage.h"

#include <atomic>

struct KVLP7141SWorkingSet;

class CKVLP7141S_DI : public CDigitalInputPage {
    Q_OBJECT
public:
    static constexpr UINT IDD = 192;
    static constexpr int kChannels = 8;

    // pModes: the panel's mode table (DI modes at 0-7); pCounterRun: the
    // panel's counter-run flags; pWork: the panel's working set.  All stay
    // the panel's.
    CKVLP7141S_DI(_DEVICE_INFO info, const QString& strName, std::atomic<int>* pModes, const BYTE* pCounterRun,
                  KVLP7141SWorkingSet* pWork, CWnd* pParent = nullptr);
    ~CKVLP7141S_DI() override;

    BOOL OnInitDialog() override;

    void RefreshChannel() override;

    // Handlers of its own (the rest are the page base's).
    void OnSelChangeMode() override;
    void OnSetCurrent() override;
    void OnSetAll() override;
    void OnStartStop() override;

    enum : int {
        IDC_MODE = 1000, IDC_OVERFLOW = 1028, IDC_INIT_VALUE = 1058, IDC_CLEAR_OVERFLOW = 1097,
        IDC_CLEAR_LATCH = 1109, IDC_CLEAR_COUNT = 1114, IDC_LEVEL_LED = 1123, IDC_LATCH_LED = 1135,
        IDC_INVERT = 1165, IDC_FILTER = 1172, IDC_APPLY_ALL = 1211, IDC_APPLY_CURRENT = 1212,
        IDC_SET_ALL = 1213, IDC_SET_CURRENT = 1214, IDC_POWEROFF_SAVE = 1215, IDC_LOW_WIDTH = 1219,
        IDC_HIGH_WIDTH = 1228, IDC_START_STOP = 1229, IDC_FREQUENCY = 1238, IDC_SET_LABEL = 1239,
        IDC_LATCH_LABEL = 1240, IDC_LEVEL_LABEL = 1241, IDC_COUNT_LABEL = 1242, IDC_FREQ_LABEL = 1243,
        IDC_FREQ_UNIT = 1244, IDC_LOW_LABEL = 1245, IDC_HIGH_LABEL = 1246, IDC_LOW_UNIT = 1247,
        IDC_HIGH_UNIT = 1248, IDC_SET_INIT = 1286, IDC_INIT_LABEL = 1340, IDC_COUNT = 1692, IDC_GROUP = 1699,
        IDC_MODE_LABEL = 1700,
    };

    int m_nCurMode = 0;
    uint32_t m_dwCount[kChannels] = {};
    BYTE m_byCounterRunBuf[kChannels] = {};
    int m_nLowWidth[kChannels] = {};
    int m_nHighWidth[kChannels] = {};

private:
    void ShowGroupsOfMode(int mode);

    KVLP7141SWorkingSet* m_pWork;
};

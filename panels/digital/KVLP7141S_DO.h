// DO page of the KVL-P7141S panel: one output channel's mode (immediate,
// delayed on a rising or falling edge, continuous or finite pulse output),
// its delay or pulse widths with the frequency and duty cycle they give, the
// pulse counts, pulse output started and stopped with its status followed
// by one window timer, and the output switch.  Every write covers the page's
// own channel, except the "all channels" actions.
#pragma once

#include "DigitalChannelPage.h"

#include <atomic>

struct KVLP7141SWorkingSet;

class CKVLP7141S_DO : public CDigitalOutputPage {
    Q_OBJECT
public:
    static constexpr UINT IDD = 193;
    static constexpr int kChannels = 8;
    // The page's one status timer.
    static constexpr UINT_PTR kStatusTimer = 1;
    static constexpr UINT kStatusPeriodStart = 1000, kStatusPeriodRefresh = 500;

    // pModes: the DO part of the panel's mode table (indexed by channel);
    // pWork: the panel's working set.  Both stay the panel's.
    CKVLP7141S_DO(_DEVICE_INFO info, const QString& strName, std::atomic<int>* pModes, KVLP7141SWorkingSet* pWork,
                  CWnd* pParent = nullptr);
    ~CKVLP7141S_DO() override;

    BOOL OnInitDialog() override;
    void OnShowWindow(BOOL bShow, UINT nStatus) override;
    void OnTimer(UINT_PTR nIDEvent) override;

    // Another channel ends the status timer of the previous one.
    void SetChannel(int ch) override;
    void RefreshChannel() override;
    // The panel hidden: the status timer stops and starts again when the
    // panel is shown (a page shown or hidden itself reads the status anew).
    void PauseStatusTimer();
    void ResumeStatusTimer();
    // True while the status timer runs, and its period (tests).
    bool IsStatusTimerRunning() const { return m_nStatusPeriod != 0; }
    UINT StatusTimerPeriod() const { return m_nStatusPeriod; }

    // Handlers of its own (the rest are the page base's).
    void OnSelChangeMode() override;
    void OnSetCurrent() override;
    void OnSetAll() override;
    void OnOutputSwitch() override;
    void OnWidthChanged() override;
    void OnSetPulseCount();
    void OnSetAddCount();
    void OnStartStop();

    enum : int {
        IDC_MODE = 1000, IDC_FREQUENCY = 1022, IDC_DUTY = 1035, IDC_LEVEL_LED = 1159, IDC_START_STOP = 1169,
        IDC_APPLY_ALL = 1211, IDC_APPLY_CURRENT = 1212, IDC_SET_ALL = 1213, IDC_LOW_WIDTH = 1219,
        IDC_HIGH_WIDTH = 1228, IDC_SET_LABEL = 1239, IDC_LOW_LABEL = 1245, IDC_HIGH_LABEL = 1246,
        IDC_LOW_UNIT = 1247, IDC_HIGH_UNIT = 1248, IDC_DELAY_LABEL = 1249, IDC_DELAY = 1250, IDC_DELAY_UNIT = 1251,
        IDC_SET_CURRENT = 1252, IDC_LEVEL_LABEL = 1253, IDC_FREQ_LABEL = 1254, IDC_DUTY_LABEL = 1255,
        IDC_FREQ_UNIT = 1256, IDC_DUTY_UNIT = 1257, IDC_PULSE_LABEL = 1258, IDC_PULSE_COUNT = 1259,
        IDC_OUTPUT = 1260, IDC_APPEND_COUNT = 1261, IDC_APPEND = 1262, IDC_SET_COUNT = 1263, IDC_GROUP = 1264,
        IDC_MODE_LABEL = 1265,
    };
    enum DOMode7141 { MODE_IMMEDIATE = 1, MODE_DELAY_RISE = 2, MODE_DELAY_FALL = 3, MODE_CONTINUOUS = 4, MODE_FINITE = 5 };

private:
    void ShowGroupsOfMode(int mode);
    void WriteSettings(bool allChannels);
    void SetStartStopText(bool running);
    void StartStatusTimer(UINT period);
    void StopStatusTimer();

    KVLP7141SWorkingSet* m_pWork;
    bool m_bPulseRunning = false;   // what the start/stop button shows
    UINT m_nStatusPeriod = 0;       // 0: no status timer
    UINT m_nPausedPeriod = 0;       // period of a timer stopped while the panel is hidden
};

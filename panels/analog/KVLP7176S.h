// The data panel of the KVL-P7176S (8 analog inputs, 4 in differential
// ground mode, an average channel and 6 digital outputs).  The panel holds
// the module-wide settings: ground mode and one common input range (applied
// together), the display type shared by every KVL-P7176S panel of the
// process, the acquisition frequency and the AI text log.  Its three pages
// on the tab control read and show the module:
//
//   "功能"   CKVLP7176S_AI8DO6      inputs and the 6 digital outputs
//   "平均值" CKVLP7176S_AverageData which inputs count into the average
//   "历史值" CKVLP7176S_HistoryData history maxima and minima with resets
//
// Acquisition is paced by a precise timer on the user-interface thread:
// every period the AI/DO page reads the inputs (and, while the log is open,
// hands the values back for a log line).  A one-second window timer
// refreshes the outputs, the average page and the history page.  The AI/DO
// page is the module's marked panel (failures counted, reconnection); the
// panel itself only logs its failed calls.
//
// The tree keeps the module's alarm display in m_pLimitValueDlg; the panel
// tells it the channel count (WM_USER_CHANNELNUM) and the average range
// (WM_USER_AVGRANGE).  Everything here runs on the user-interface thread.
#pragma once

#include "Conversions.h"
#include "KVLP7000S_BaseClass.h"
#include "KVLP7176S_Display.h"
#include "SerializeParameters.h"
#include "TextLog.h"

#include <QPointer>
#include <QRect>
#include <QTimer>

#include <cstdint>

class CKVLP7000S_SetLimitValue;
class CKVLP7176S_AI8DO6;
class CKVLP7176S_AverageData;
class CKVLP7176S_HistoryData;
class CWaveView_Avg;

// The input ranges of the KVL-P7176S, in the order of the range box.
extern const _RANGE_ITEM g_rangeTable7176S[7];

class CKVLP7176S : public CKVLP7000S_BaseClass {
    Q_OBJECT
public:
    static constexpr UINT IDD = 235;
    enum : int {
        IDC_TAB = 1506, IDC_COMBO_RANGE = 1507, IDC_APPLY = 1516, IDC_TITLE = 1517, IDC_COMBO_DISPLAY = 1542,
        IDC_CHECK_SAVE = 1596, IDC_BROWSE = 1597, IDC_EDIT_PATH = 1599, IDC_UNIT = 1600, IDC_COMBO_GROUND = 1601,
        IDC_GROUP = 1691, IDC_START = 1957, IDC_STOP = 1958, IDC_WAVE = 1959, IDC_EDIT_FREQUENCY = 1960,
        // Boxes of the layout.
        IDC_GROUP_SETTINGS = 0x7160, IDC_GROUP_SAVE = 0x7161, IDC_FRAME_TOP = 0x7162, IDC_FRAME_ACQUIRE = 0x7163,
    };
    enum Tab : int { TAB_AIDO = 0, TAB_AVERAGE = 1, TAB_HISTORY = 2 };
    enum : UINT_PTR { TIMER_REFRESH = 0 };
    static constexpr int kChannels = p7176::kChannels;
    static constexpr int kDifferentialChannels = 4;
    // Sum of the sampling rates of the active channels, in channel·Hz.
    static constexpr double kMaxChannelHz = 500.0;
    // What a frequency out of bounds is replaced by, in Hz.
    static constexpr double kDefaultHz = 10.0;
    static constexpr UINT kRefreshMs = 1000;

    // Display type of every KVL-P7176S panel and page of the process:
    // DISPLAY_ENGINEERING (0) or DISPLAY_RAWCODE (1).  Set by the display
    // box of any of these panels; read by the pages at each refresh.  The
    // one int of KVLP7176S_Display.h, where the pages read it.
    static inline int& s_nDisplayType = p7176::g_nDisplayType;

    CKVLP7176S(_DEVICE_INFO info, const QString& strName, CWnd* pParent = nullptr);
    // Ends the pacing, closes the log, takes the pages out of the page list
    // and destroys them (AI/DO, average, history).
    ~CKVLP7176S() override;

    BOOL OnInitDialog() override;
    void OnDestroy() override;
    // Also asks the AI/DO page's reconnect thread to end.
    void RequestStop() override;
    bool WorkerThreadsEnded() const override;
    // Timer 0, every second: outputs, average and history (tests call it).
    void OnTimer(UINT_PTR nIDEvent) override;
    // One period of acquisition: the AI/DO page reads the inputs (tests call
    // it; the pacing timer calls it while acquisition runs).
    void OnPaceTick();

    // Handlers.
    void OnTcnSelchangeTab();
    void OnBnClickedApply();
    void OnBnClickedBrowse();
    void OnBnClickedSave();
    void OnCbnSelchangeDisplayType();
    void OnBnClickedStart();
    void OnBnClickedStop();
    void OnBnClickedShowWave();
    LRESULT OnSaveData(WPARAM wParam, LPARAM lParam);
    LRESULT OnAvgRange(WPARAM wParam, LPARAM lParam);

    // Reads the ground mode, the ranges of the active channels and the
    // average enables and passes them on to the pages and the alarm display.
    // Nothing without a device.  True when the ground mode was read.
    bool RefreshGroundAndRanges();

    // The frequency rule of Start.  `hz` is what acquisition runs at; `reset`
    // tells that the typed text was no positive finite number, or too high
    // for `channels` active channels, and was replaced by kDefaultHz.
    struct Frequency {
        double hz;
        bool reset;
    };
    static Frequency CheckFrequency(const QString& text, int channels);
    // The acquisition period of a frequency, in whole milliseconds (cut, at
    // least 1), saturated at the largest 64-bit value.
    static int64_t PeriodMsOfFrequency(double hz);
    // The title line of the AI text log (without its line end).
    static QString LogTitleLine();
    // Texts of the messages.
    static QString FrequencyResetText();

    CKVLP7176S_AI8DO6* AIDOPage() const { return m_pAI8DO6Page; }
    CKVLP7176S_AverageData* AveragePage() const { return m_pAveragePage; }
    CKVLP7176S_HistoryData* HistoryPage() const { return m_pHistoryPage; }
    // The pacing timer (tests look at its period and state).
    const QTimer& Pacer() const { return m_pacer; }
    analog::CTextLog& Log() { return m_fileLog; }
    // The averaged waveform dialog while it is open, else null.
    CWaveView_Avg* WaveDialog() const;

    QString m_strLogPath;
    BOOL m_bSaving = FALSE;
    BOOL m_bRunning = FALSE;
    int m_nChannelCount = kChannels;
    QRect m_rcTab;
    int m_nCurSel = TAB_AIDO;
    // The module's alarm display: set by the tree (LinkLimitValueDlg), null
    // until then and once the display goes; not owned.
    CKVLP7000S_SetLimitValue* m_pLimitValueDlg = nullptr;
    int32_t m_nRangeCode[kChannels] = {};
    // Acquisition period in milliseconds (1000 / frequency).
    float m_fPeriod = 200.0f;

private:
    void ShowTab(int index);
    void EnableStart(BOOL enable);
    // Ends acquisition: the pacing stops at once.
    void StopPacing();
    // WM_USER_CHANNELNUM with m_nChannelCount to the pages and the alarm display.
    void SendChannelCount();
    // After a write of Apply that failed: the pages and the alarm display get
    // what the module holds now, or at least the count that a ground-mode
    // write made sure of.
    void RefreshAfterFailedApply(int knownCount);
    void SetSaving(bool on);
    // Ends the log after a failed write and tells the user.
    void StopLogOnError();
    // Ends a waveform dialog that is still open and lets it go, so that the
    // handler that runs it deletes it and not the windows around it.
    void ReleaseWaveDialog();
    void TakePagesOutOfList();
    // Pacing, log and waveform dialog end; the pages leave the page list.
    void EndActivity();

    CKVLP7176S_AI8DO6* m_pAI8DO6Page = nullptr;
    CKVLP7176S_AverageData* m_pAveragePage = nullptr;
    CKVLP7176S_HistoryData* m_pHistoryPage = nullptr;
    analog::CTextLog m_fileLog;
    QTimer m_pacer;
    bool m_bInTick = false;
    QPointer<CDialog> m_pWaveDlg;  // a CWaveView_Avg
};

// The model table's factory of the panel.
CKVLP7000S_BaseClass* MakeKVLP7176S(const _DEVICE_INFO& info, const QString& name);

// The tabbed analog module panel family: the data panels of the KVL-P7178S,
// KVL-P7157S, KVL-P7166S, KVL-P7174S and KVL-P7174R.
//
// A panel hosts a real-time list page, a history page of the module's minima
// and maxima and (8-AI/2-DO models) a status page of the two digital outputs
// on one tab control; it embeds the CSV logging bar and owns a hidden
// channel-parameter dialog and a hidden averaged waveform dialog. "开始采集"
// starts a run: an acquisition thread that reads the average channel and the
// channels at the chosen interval, turns the codes into texts, feeds the
// shown page, the waveform dialog and (while saving) the CSV file, and reads
// the outputs or the history extremes when their page is shown.
// "停止采集" ends the run.
//
// The models differ only in what their TabbedPanelTraits row says (template
// and control ids, channels, pages, dialog, pacing, throttle, stop event,
// title rule, interval minimum, open circuit, temperature group, save by send
// or post); the named classes (TabbedAnalogPanels.h) pass theirs.
//
// Threads: each Start makes a run of its own (running flag, stop event,
// thread); the thread tests its run's flag only, so a quick Stop and Start
// never revives an old run. What a part of a cycle hands over (the analog
// read's row, sample and CSV line; the outputs; the history row and
// extremes) goes to the user-interface thread in one synchronous call to the
// panel, which sends it on to the page, the waveform dialog and its own
// CSV handler there, in that order, while the thread waits. Start after a Stop and the destructor signal the
// previous run's stop event and join its thread while the calls it sends are
// still handled, and only then touch the pages or write the CSV header. The
// channel settings the thread formats with are one immutable snapshot,
// replaced by OnChannelPara and taken once per cycle; the other shared words
// are atomic; the thread hands copies of its rows and samples over.
#pragma once

#include "AnalogRecords.h"
#include "KVLP7000S_BaseClass.h"
#include "analog/pages/ChanParaSets.h"

#include <thread.h>

#include <QString>

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

class CAnalogListPage;
class CKVLP7000S_DO2;
class CSaveDataDlg_csv;
class CWaveView_Avg;

namespace platform {
struct DlgTemplate;
}

// What one model's panel is made of: one row per model (TabbedAnalogPanels.h),
// written with the field names. Control ids of 0 mean the model has no such
// control.
struct TabbedPanelTraits {
    enum class Pacing {
        Interval,  // tick-count period: the rest of the interval waited out on the stop event
        Precise,   // high-resolution period: one wait to 2 ms before the cycle, the last ones without sleeping
    };
    using PageFactory = CAnalogListPage* (*)(const _DEVICE_INFO& info);
    using DialogFactory = CChanParaSetDialog* (*)(const _DEVICE_INFO& info, const ChanParaTraits& row, CWnd* owner);

    const char* model = nullptr;    // "KVL-P7178S"
    UINT dialogId = 0;              // the panel's dialog resource (the one source of it)
    const char* caption = nullptr;  // of the outer group box and the title button
    int channels = 8;               // N: channels read, formatted and logged
    bool everyChannel = false;      // every channel formatted and logged, sampled or not

    // Pages and dialogs.
    PageFactory newRealTimePage = nullptr;
    PageFactory newHistoryPage = nullptr;
    bool doPage = false;                        // third tab: the two outputs' states, read while shown
    const ChanParaTraits* channelDialog = nullptr;  // its row gives the range table handed to it
    DialogFactory newChannelDialog = nullptr;

    // Acquisition.
    Pacing pacing = Pacing::Interval;
    bool throttle = false;          // the list and the waveform get at most one read per 100 ms
    bool stopSignalsEvent = false;  // Stop cuts the thread's wait short
    bool stopEndsTitle = false;     // Stop ends the CSV bar's pending title line
    bool stopButtonToggles = false; // Start enables Stop, a Stop that ends a run disables it
    bool startNeedsDevice = false;  // Start does nothing without a device handle
    int intervalMin = 50;           // a shorter typed interval becomes 1000 ms ...
    const char* intervalResetText = "1000";  // ... and the edit shows this
    bool openCircuit = false;       // open sensors show "8888.8" (flags read at each formatting)
    bool postSave = false;          // CSV lines posted with a copy of the read (else sent)

    // Controls.
    int groupBox = 0, titleButton = 0, tab = 0;
    int start = 0, stop = 0, channelPara = 0, showWave = 0, intervalEdit = 0, saveFrame = 0;
    int readTemperature = 0, temperatureEdit = 0, calibrate = 0, calibrationEdit = 0;  // temperature group
    const char* intervalLabel = "AI读数间隔";
    const char* intervalUnit = "(ms)";
    const char* note = nullptr;     // beside the acquisition buttons
    bool controlsInOneRow = false;  // interval and the four buttons in one row, no frame around them
};

// Builds the dialog resource of a model's panel.
platform::DlgTemplate MakeTabbedPanelTemplate(const TabbedPanelTraits& traits);

// Factories for the traits rows.
template <class Page>
CAnalogListPage* NewListPage(const _DEVICE_INFO& info) {
    return new Page(info, nullptr);
}
template <class Dialog>
CChanParaSetDialog* NewChannelDialog(const _DEVICE_INFO& info, const ChanParaTraits& row, CWnd* owner) {
    return new Dialog(info, 0xFFFF, row.rangeCount, row.ranges, owner);
}

class CTabbedAnalogPanel : public CKVLP7000S_BaseClass {
    Q_OBJECT
public:
    // Frames of every model's panel (the rest of its ids are in its row).
    enum : int {
        IDC_GROUP_CONTROLS = 0x6D00,     // around the interval and the four buttons
        IDC_GROUP_TEMPERATURE = 0x6D01,  // "读取环境温度/温度校准"
        IDC_STATIC_NOTE = 0x6D02,
    };
    // Tab items and pages.
    enum Page : int { PAGE_REALTIME = 0, PAGE_HISTORY = 1, PAGE_DO = 2 };
    // Minimum time between two pushes of the throttled model.
    static constexpr uint64_t kPushSpacingMs = 100;

    // The channel settings a run formats with, as the channel-parameter
    // dialog last sent them (the panel's channels and limits only).
    struct ChannelSettings {
        _CHANNEL_PARA para;
        bool avgSameRange = false;  // the average text may be shown
    };

    CTabbedAnalogPanel(const TabbedPanelTraits& traits, _DEVICE_INFO info, const QString& strName, CWnd* pParent);
    // Ends the run (signals its event, joins its thread while handling what
    // it sends), takes the pages out of the page list and destroys the
    // pages, the bar and the dialogs.
    ~CTabbedAnalogPanel() override;

    BOOL OnInitDialog() override;
    // Ends the run's loop, cuts its wait and its pending sends short; no
    // Start runs afterwards. Destruction still waits for the thread.
    void RequestStop() override;
    bool WorkerThreadsEnded() const override;

    // Handlers.
    void OnTcnSelchangeTab();
    void OnBnClickedStart();
    void OnBnClickedStop();
    void OnBnClickedShowWave();
    void OnBnClickedChannelPara();
    void OnEnKillfocusInterval();
    LRESULT OnChannelPara(WPARAM wParam, LPARAM lParam);
    // lParam -> the read to log (sent), or 0: the posted reads waiting.
    LRESULT OnSaveData(WPARAM wParam, LPARAM lParam);
    // From the acquisition thread, lParam -> a Delivery: hands its parts on
    // to their receivers. Returns 1.
    LRESULT OnUpdateData(WPARAM wParam, LPARAM lParam);

    // ---- State (tests, benchmark) ----------------------------------------
    const TabbedPanelTraits& Traits() const { return m_traits; }
    analog::RowShape Shape() const { return {m_traits.channels, m_traits.everyChannel}; }
    // A run is started and not stopped.
    bool IsRunning() const;
    // The thread of the current or last run has not ended.
    bool IsThreadAlive() const;
    // Cycles begun (device reads attempted) since the panel was made.
    unsigned Cycles() const { return m_nCycles.load(); }
    std::shared_ptr<const ChannelSettings> Settings() const;
    CAnalogListPage* RealTimePage() const { return m_pRealTimePage; }
    CAnalogListPage* HistoryPage() const { return m_pHistoryPage; }
    CKVLP7000S_DO2* DOPage() const { return m_pDOPage; }
    CSaveDataDlg_csv* SaveBar() const { return m_pSaveBar; }
    CChanParaSetDialog* ChannelDialog() const { return m_pChanParaDlg; }
    CWaveView_Avg* WaveView() const { return m_pWaveView; }
    int TabCount() const { return m_traits.doPage ? 3 : 2; }

    // Shared with the thread.
    std::atomic<int> m_nVisiblePage{PAGE_REALTIME};
    std::atomic<int> m_nReadInterval{1000};
    int m_nCurSel = 0;              // the tab control's selection
    BOOL m_bAvgSameRange = FALSE;   // user-interface thread's view of the snapshot's flag
    _CHANNEL_PARA m_ViewPara;       // the settings as the waveform dialog gets them
    // The panel's channel names (for the waveform dialog and the tests).
    QString m_strName[analog::kRecordChannels];

protected:
    // The read of one cycle as it goes to the CSV file: the codes, the time
    // of the read and the settings it was formatted with.
    struct SampleRead : _AI_RAW_SAMPLE {
        qint64 msecs = 0;  // milliseconds since the epoch
        std::shared_ptr<const ChannelSettings> settings;
    };

private:
    // What one part of a cycle hands to the user-interface thread; the
    // pointers lead to the thread's copies, valid for the call.
    struct Delivery {
        const _AI_TEXT_ROW* row = nullptr;         // to the real-time page
        const _AI_RAW_SAMPLE* sample = nullptr;    // to the waveform dialog (wParam 0)
        const SampleRead* save = nullptr;          // a CSV line (WM_USER_SAVEDATA)
        const BYTE* outputs = nullptr;             // to the DO status page
        const _AI_TEXT_ROW* history = nullptr;     // to the history page
        const _AI_RAW_MAXMIN* extremes = nullptr;  // to the waveform dialog (wParam 1)
    };
    struct Run {
        std::atomic<bool> running{true};
        platform::StopEvent stop;  // the run's auto-reset stop event
        platform::CWorkerThread thread;
        CSaveDataDlg_csv* saveBar = nullptr;  // IsSaving only
    };
    // The history as the last successful reads left it.
    struct HistoryGroups {
        _AI_RAW_MAXMIN codes;
        _AI_TEXT_ROW minGroup, maxGroup;
    };

    void AcquisitionThreadProc(Run& run);
    void IntervalLoop(Run& run);
    void PreciseLoop(Run& run);
    void ReadCycle(Run& run);
    // The open-circuit flags of one formatting pass (null: none, or the read failed).
    const uint8_t* ReadOpenCircuit(uint8_t (&flags)[analog::kRecordChannels]);
    // A posted CSV line (the KVL-P7166S); false when the line is sent instead.
    bool PostSave(const SampleRead& read);
    void Deliver(const Delivery& d);

    // Stops and joins the previous run (signalling its event); `destroying`
    // also cancels its pending sends.
    void EndPreviousRun(bool destroying);
    void WritePostedSaves();
    void WriteSaveLine(const SampleRead& read);
    void ShowPage(int page);
    void PublishSettings(const _CHANNEL_PARA& received);

    const TabbedPanelTraits& m_traits;
    std::unique_ptr<Run> m_run;
    bool m_bStopRequested = false;
    std::atomic<unsigned> m_nCycles{0};

    mutable std::mutex m_settingsMx;
    std::shared_ptr<const ChannelSettings> m_settings;

    // Written by the acquisition thread only (one run at a time): the
    // history groups, and the last push to the list and the waveform.
    HistoryGroups m_history;
    uint64_t m_lastPush = 0;
    bool m_bPushed = false;  // this run has pushed a read

    // Reads posted for the CSV file, oldest first.
    std::mutex m_saveMx;
    std::deque<SampleRead> m_postedSaves;

    // Window handles of the receivers, fixed before any run.
    HWND m_hSelf = nullptr, m_hRealTime = nullptr, m_hHistory = nullptr, m_hDO = nullptr, m_hWave = nullptr;

    CAnalogListPage* m_pRealTimePage = nullptr;
    CAnalogListPage* m_pHistoryPage = nullptr;
    CKVLP7000S_DO2* m_pDOPage = nullptr;
    CSaveDataDlg_csv* m_pSaveBar = nullptr;
    CChanParaSetDialog* m_pChanParaDlg = nullptr;
    CWaveView_Avg* m_pWaveView = nullptr;
};

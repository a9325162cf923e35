// The digital module panel family.  Every digital model's panel shows its
// inputs as LEDs, sets its outputs and safe values with two rows of buttons,
// holds one DI page per input and one DO page per output on two tab
// controls, runs a poll thread with a one-second cycle and can log the input
// levels of every poll to a text file.  The models differ only in what
// their DigitalPanelTraits says (channel counts, dialog and control ids, the
// poll cycle of the source-type model, the log controls of the 16-DI model);
// the named panel classes (DigitalPanels.h) pass theirs.  Every member's poll
// pause ends at once when the panel is asked to stop.
#pragma once

#include "DigitalCommon.h"
#include "KVLP7000S_BaseClass.h"

#include <dialog.h>
#include <thread.h>

#include <QFile>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>

class CKVLP7000S_DI;
class CKVLP7000S_DO;

namespace platform {
struct DlgTemplate;
}

// What one model's panel is made of: one row per model (DigitalPanels.h,
// KVLP7141S.h), written with the field names.  Control ids of 0 and the
// flags left out mean the model has no such control or behaviour.
struct DigitalPanelTraits {
    enum class Cycle {
        Family,         // outputs and pages are polled only while the panel is shown
        SourceOutputs,  // outputs and the source status of both output groups every cycle
        OutputsOnly,    // no inputs: the output levels every cycle, shown or not
    };
    const char* model = nullptr;   // "KVL-P7136S"
    UINT dialogId = 0;             // the panel's dialog resource (the one source of it)
    int ndi = 0, ndo = 0;          // channels shown and handled (ndo 0: no output side)
    const char* caption = nullptr; // of the outer group box and the title button
    int firstLed = 0;              // DI LED buttons, DI0 upward
    int firstOutput = 0;           // output-state buttons, DO0 upward
    int firstSafe = 0;             // safe-state buttons, DO0 upward
    int tabDI = 0, tabDO = 0;
    int saveCheck = 0, pathEdit = 0, browse = 0;
    int legendUnknown = 0, legendLow = 0, legendHigh = 0;
    const char* legendTexts[3] = {"-未知", "-低", "-高(锁)"};
    int titleButton = 0, groupBox = 0;
    int groupDI = 0, groupDO = 0;  // inner groups
    int groupSave = 0;             // group around the log controls (0: none)
    int sourceEdit[2] = {0, 0};    // source status of output groups 0 and 1 (0: none)
    bool clearRunningOnDestroy = false;  // WM_DESTROY ends the poll loop
    bool forgetHandleFirst = false;      // destruction takes the handle from the panel first
    bool lockPathWhileLogging = false;   // path edit and browse disabled while logging
    int ledsPerRow = 8;            // LEDs in one row (a model without inputs: outputs in one block)
    Cycle cycle = Cycle::Family;
    bool safeReadDirect = false;   // safe values read at start by the export itself (not logged)
    const char* note = nullptr;    // the panel's note, in place of the family's three lines
    bool channelHeader = false;    // "通道号" before the column labels
    const char* browseText = "浏览..";  // caption of the log's browse button
};

// Builds the dialog resource of a model's panel.
platform::DlgTemplate MakeDigitalPanelTemplate(const DigitalPanelTraits& traits);

class CDigitalPanel : public CKVLP7000S_BaseClass {
    Q_OBJECT
public:
    // Frames of every model's panel (the rest of its ids are in its traits
    // row): around the LED rows, the log controls, the source status, the
    // legend with the note, and the legend's own row.
    enum : int {
        IDC_FRAME_LEGEND = 0x6F00,
        IDC_FRAME_LEGEND_ROW = 0x6F01,
        IDC_FRAME_LEDS = 0x6F02,
        IDC_FRAME_SAVE = 0x6F03,
        IDC_FRAME_SOURCE = 0x6F04,
    };

    CDigitalPanel(const DigitalPanelTraits& traits, _DEVICE_INFO info, const QString& strName, CWnd* pParent);
    ~CDigitalPanel() override;

    BOOL OnInitDialog() override;
    void OnShowWindow(BOOL bShow, UINT nStatus) override;
    void OnDestroy() override;
    // Ends the poll loop and cuts its pause short, without waiting for the
    // thread.
    void RequestStop() override;
    bool WorkerThreadsEnded() const override;

    const DigitalPanelTraits& Traits() const { return m_traits; }
    int DICount() const { return m_traits.ndi; }
    int DOCount() const { return m_traits.ndo; }
    CKVLP7000S_DI* DIPage(int n) const;
    CKVLP7000S_DO* DOPage(int n) const;
    // The page of a channel, whatever its class.
    CKVLP7000S_BaseClass* DIPageWnd(int n) const { return n >= 0 && n < m_traits.ndi ? m_pDIPage[n] : nullptr; }
    CKVLP7000S_BaseClass* DOPageWnd(int n) const { return n >= 0 && n < m_traits.ndo ? m_pDOPage[n] : nullptr; }
    // True while the poll thread runs (tests).
    bool IsPolling() const { return m_pReadThread && !m_pReadThread->HasEnded(); }
    // Poll cycles begun since the thread started (tests, benchmark).
    unsigned PollCycles() const { return m_nCycles.load(); }

    // Handlers.
    void OnSelChangeDITab();
    void OnSelChangeDOTab();
    void OnClickDITab();
    void OnClickDOTab();
    void OnBrowse();
    void OnSaveDI();
    void OnOutputButton(UINT id);
    void OnSafeButton(UINT id);
    LRESULT OnUpdateData(WPARAM wParam, LPARAM lParam);
    LRESULT OnSaveData(WPARAM wParam, LPARAM lParam);

    QString m_strSavePath;   // path of the DI state log; empty at start
    // State shared with the poll thread.
    std::atomic<int> m_nCurDIPage{0};
    std::atomic<int> m_nCurDOPage{0};
    std::atomic<BOOL> m_bSaving{FALSE};
    std::atomic<BOOL> m_bRunning{FALSE};
    std::atomic<BOOL> m_bVisible{FALSE};
    // Channel modes: DI modes, then DO modes.  The pages write their own
    // channel's entry, the poll thread reads the selected pages' entries.
    std::atomic<int> m_nMode[2 * digital::kMaxChannels];
    BYTE m_byCounterRun[digital::kMaxChannels];

    // Tables of the user-interface thread: what the LEDs and buttons show.
    BYTE m_byDIValue[digital::kMaxChannels] = {};
    BYTE m_byDOValue[digital::kMaxChannels] = {};
    BYTE m_bySafeValue[digital::kMaxChannels] = {};

    // Tables of the poll thread (values it sends to the pages).
    uint32_t m_dwCountFreq[digital::kMaxChannels] = {};
    BYTE m_byLatch[digital::kMaxChannels] = {};
    BYTE m_byOverflow[digital::kMaxChannels] = {};

    QFile m_fileLog;
    CKVLP7000S_BaseClass* m_pDIPage[digital::kMaxChannels] = {};
    CKVLP7000S_BaseClass* m_pDOPage[digital::kMaxChannels] = {};
    std::unique_ptr<platform::CWorkerThread> m_pReadThread;

    // Output writes made so far (each write counts before and after): a
    // poll whose read began before a write does not show its stale levels.
    std::atomic<uint32_t> m_nOutputWrites{0};

protected:
    // The page of DI or DO channel n (not yet its window): the family's
    // shared pages by default; a model with pages of its own builds those.
    virtual CKVLP7000S_BaseClass* NewDIPage(int n, const _DEVICE_INFO& record);
    virtual CKVLP7000S_BaseClass* NewDOPage(int n, const _DEVICE_INFO& record);

    // Source status of an output group as the poll thread last read it.
    struct SourceStatus {
        bool read = false;   // false: the read failed
        int status = 0;
    };
    SourceStatus LastSourceStatus(int group) const;

private:
    // The poll thread.
    void ReadThreadProc(platform::CWorkerThread& t);
    void PollCycle();
    void PollDIPage(bool diRead, const BYTE* di);
    void PollOutputs(bool whateverTheMode);
    void PollSourceStatus();
    LRESULT Send(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);

    void ShowDIPage(int n);
    void ShowDOPage(int n);
    void CloseLog();
    void StopLogOnError();
    void UpdateOutputButtons();
    void UpdateSourceEdits();
    void SetOutputButton(int n, bool high, const char* highText, const char* lowText, bool withText, int firstId);

    const DigitalPanelTraits& m_traits;
    std::atomic<unsigned> m_nCycles{0};

    // Hand-over from the poll thread: filled by the thread before it sends,
    // read by the handlers.
    struct PollSnapshot {
        BYTE di[digital::kMaxChannels] = {};
        BYTE dout[digital::kMaxChannels] = {};
        uint32_t doutWrites = 0;   // m_nOutputWrites when the output read began
        SourceStatus source[2];
    };
    mutable std::mutex m_pollMx;
    PollSnapshot m_poll;
    // Window handles of the pages, fixed before the thread starts.
    HWND m_hDIPage[digital::kMaxChannels] = {};
    HWND m_hDOPage[digital::kMaxChannels] = {};
    HWND m_hSelf = nullptr;
};

// The panel of a model that is the family panel with its traits row alone.
// A program that makes the panel registers its dialog resource at start-up.
template <const DigitalPanelTraits& ModelTraits>
class CDigitalModelPanel : public CDigitalPanel {
public:
    static constexpr UINT IDD = ModelTraits.dialogId;
    CDigitalModelPanel(_DEVICE_INFO info, const QString& strName, CWnd* pParent = nullptr)
        : CDigitalPanel(ModelTraits, info, strName, pParent) {
        (void)kTemplate;
    }

private:
    static inline const bool kTemplate = platform::RegisterDialogTemplate(MakeDigitalPanelTemplate(ModelTraits));
};

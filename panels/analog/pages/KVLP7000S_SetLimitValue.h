// Alarm display of an analog module: the user chooses the average channel or
// one channel, sees its range, and edits its upper and lower alarm on two
// tabs (CKVLP7000S_AlarmSet pages).  Read starts a reader thread that polls
// the alarm state of the chosen channel for the visible tab once a second
// and hands it to that tab's page, which shows it as a lamp; Stop ends it.
//
// The device tree builds it beside the module's data panel, which it names
// as owner panel: the display's failed device calls are counted there, its
// pages' calls only logged.  The KVL-P7176S panel keeps it in
// m_pLimitValueDlg (LinkLimitValueDlg) and sends it WM_USER_CHANNELNUM
// (wParam 0, lParam the channel count, 8 or 4) and WM_USER_AVGRANGE (wParam
// 0, lParam the average channel's range code, -1 none), on the
// user-interface thread.
//
// Threads: one reader at a time.  It reads the channel choice, the visible
// tab and its own run's flag as atomic words and everything else it needs
// as a copy taken when it starts; it posts each state it reads as a copy and
// never waits for the user-interface thread.  Read joins a reader that has
// not ended before it starts the next; the destructor stops and joins the
// reader before it destroys the pages.
#pragma once

#include "KVLP7000S_BaseClass.h"

#include <thread.h>

#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>

class CKVLP7000S_AlarmSet;
class CTabCtrl;
class QComboBox;
class QPushButton;

class CKVLP7000S_SetLimitValue : public CKVLP7000S_BaseClass {
    Q_OBJECT
public:
    static constexpr UINT IDD = 202;
    enum : int {
        IDC_GROUP_FRAME = 1332,    // "通道报警设置"
        IDC_GROUP_CHANNEL = 1333,  // frame of the channel controls
        IDC_COMBO_CHANNEL = 1061,
        IDC_EDIT_RANGE = 1023,
        IDC_BUTTON_READ = 1132,
        IDC_BUTTON_STOP = 1113,
        IDC_TAB_ALARM = 1267,
    };
    static constexpr int kMaxChannels = 8;
    // Text of item 0 of the channel box.
    static constexpr const char* kAverageItem = "平均值通道";

    // The tree passes the name "报警显示", no parent and the data panel.
    CKVLP7000S_SetLimitValue(_DEVICE_INFO info, const QString& strName, CWnd* pParent,
                             CKVLP7000S_BaseClass* pOwnerPanel);
    ~CKVLP7000S_SetLimitValue() override;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnShowWindow(BOOL bShow, UINT nStatus) override;
    // Ends the reader without waiting for it (closing the module asks every
    // panel first).
    void RequestStop() override;
    bool WorkerThreadsEnded() const override;

    // Handlers.
    void OnTcnSelchangeTab();
    void OnCbnSelchangeChannel();
    void OnBnClickedReadAlarm();
    void OnBnClickedStopRead();
    LRESULT OnChannelNum(WPARAM wParam, LPARAM lParam);
    LRESULT OnAvgRange(WPARAM wParam, LPARAM lParam);

    // Reads the ranges of the active channels and shows the range of a
    // channel choice (0 the average channel).  Nothing without a device.
    void UpdateRangeText(int sel);
    // Reads which channels count into the average: TRUE when one does (and
    // m_nAvgRange becomes the first such channel's range), FALSE when none
    // does (m_nAvgRange -1) or the read failed (m_nAvgRange kept).
    BOOL ReadAvgRange();

    CKVLP7000S_AlarmSet* UpperPage() const { return m_pUpperPage; }
    CKVLP7000S_AlarmSet* LowerPage() const { return m_pLowerPage; }
    // True while a reader thread has not ended.
    bool IsReaderRunning() const { return m_pReadThread && !m_pReadThread->HasEnded(); }
    // Reader runs started and reader cycles begun so far (tests).
    unsigned ReaderRuns() const { return m_nReaderRuns.load(); }
    unsigned ReaderCycles() const { return m_nReaderCycles.load(); }
    // Milliseconds between the reader's polls: 1000; tests shorten it (0 or
    // less restores 1000).
    static void SetReadCycleMs(int ms);

    int32_t m_nRange[kMaxChannels] = {};
    std::atomic<int> m_nChannel{0};
    std::unique_ptr<platform::CWorkerThread> m_pReadThread;
    std::atomic<BOOL> m_bReading{FALSE};
    int m_nChannelCount = 8;
    int m_nAvgRange = -1;
    std::atomic<int> m_nCurTab{0};
    CTabCtrl* m_tabAlarm = nullptr;
    CKVLP7000S_AlarmSet* m_pUpperPage = nullptr;
    CKVLP7000S_AlarmSet* m_pLowerPage = nullptr;
    QComboBox* m_comboChannel = nullptr;
    QPushButton* m_btnRead = nullptr;

signals:
    // Emitted first thing in the destructor, before the reader stops: a
    // panel that keeps a pointer to this display forgets it here.
    void displayClosing();

private:
    // What one reader run needs besides the atomic words: fixed when it
    // starts.
    struct ReaderStart {
        HWND upperPage = nullptr;
        HWND lowerPage = nullptr;
        BYTE avgValid = 0;
    };
    void ReadThreadProc(platform::CWorkerThread& t, const ReaderStart& start);
    void ReadOnce(const ReaderStart& start);
    // The channel choice from the box, as a user choice.
    void SelectChannel(int sel);
    void ShowTab(int tab);
    void StopReader();

    std::atomic<unsigned> m_nReaderRuns{0};
    std::atomic<unsigned> m_nReaderCycles{0};
};

// Points a data panel's m_pLimitValueDlg at its alarm display, and clears it
// when the display begins to close, so that nothing forwards to a display on
// its way out.  Fits ModelRow::linkAlarm: .linkAlarm = LinkLimitValueDlg<CKVLP7176S>.
template <class Panel>
void LinkLimitValueDlg(CKVLP7000S_BaseClass* panel, CKVLP7000S_BaseClass* alarm) {
    auto* owner = static_cast<Panel*>(panel);
    auto* dlg = qobject_cast<CKVLP7000S_SetLimitValue*>(alarm);
    if (!owner)
        return;
    owner->m_pLimitValueDlg = dlg;
    if (!dlg)
        return;
    QObject::connect(dlg, &CKVLP7000S_SetLimitValue::displayClosing, owner, [owner, dlg] {
        if (owner->m_pLimitValueDlg == dlg)
            owner->m_pLimitValueDlg = nullptr;
    });
}

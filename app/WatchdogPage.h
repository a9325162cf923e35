// Tab "软件看门狗" of the device-information panel: the module's software
// watchdog (time-out, start and stop, reset) and the heartbeat thread that
// sends "host is OK" and polls the watchdog status at the chosen interval.
#pragma once

#include "KVLP7000S_BaseClass.h"

#include <thread.h>

#include <atomic>
#include <memory>

class QCheckBox;
class QLineEdit;
class QPushButton;

class CWatchDogDlg : public CKVLP7000S_BaseClass {
    Q_OBJECT
public:
    static constexpr UINT IDD = 220;
    enum : int {
        IDC_GROUP = 2201,
        IDC_EDIT_INTERVAL = 1337,
        IDC_EDIT_TIMEOUT = 106,
        IDC_EDIT_STATUS = 1338,
        IDC_CHECK_HEARTBEAT = 1339,
        IDC_BUTTON_START_STOP = 1133,
        IDC_BUTTON_RESET = 1136,
    };

    CWatchDogDlg(_DEVICE_INFO info, CWnd* pParent = nullptr);
    ~CWatchDogDlg() override;

    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnDestroy() override;
    // Ends the heartbeat thread's pause at once, without waiting for it.
    void RequestStop() override;
    bool WorkerThreadsEnded() const override;

    void OnBnClickedHeartbeat();
    void OnBnClickedStartStop();
    void OnBnClickedReset();
    // WM_USER_UPDATEDATA from the heartbeat thread: lParam points to the
    // three status flags it read (a copy owned by the message queue).
    LRESULT OnUpdateData(WPARAM wParam, LPARAM lParam);

    // Accepted heartbeat intervals and watchdog time-outs, in seconds.  The
    // lower bound keeps the heartbeat thread from running without a pause.
    static constexpr long kMinInterval = 1, kMaxInterval = 65535;
    static constexpr long kMinTimeout = 1, kMaxTimeout = 65535;

    std::atomic<BOOL> m_bRunning{FALSE};
    std::atomic<BOOL> m_bPollStatus{FALSE};
    std::atomic<BOOL> m_bHeartbeat{FALSE};
    std::atomic<int> m_nInterval{1};
    int m_nStatus[3] = {};
    std::unique_ptr<platform::CWorkerThread> m_pHeartbeatThread;

    QLineEdit* m_editInterval = nullptr;
    QLineEdit* m_editTimeout = nullptr;
    QLineEdit* m_editStatus = nullptr;
    QCheckBox* m_chkHeartbeat = nullptr;
    QPushButton* m_btnStartStop = nullptr;
    QPushButton* m_btnReset = nullptr;

private:
    static void HeartbeatThreadProc(CWatchDogDlg* page, HWND hWnd, platform::CWorkerThread& thread);
    // Clears the heartbeat's flags and ends the thread's wait, without
    // waiting for the thread.
    void AskHeartbeatToEnd();
    // That, then waits for the thread and lets it go.
    void StopHeartbeat();
    void Log(const QString& text);
    void SetStartStopCaption(bool running);
};

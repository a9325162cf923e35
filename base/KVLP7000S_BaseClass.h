// Base of every module panel and page: the panel's own copy of the module
// record, the texts derived from it, the LED images, one logged and counted
// wrapper per device-library function (DeviceCalls.cpp), and the failure
// counting with the automatic reconnection (Reconnect.cpp).
//
// Threads: wrappers may be called from any thread; the panel's record handle
// is read and written as one word and is replaced only through
// zavix::DeviceHandles.  The destructor stops the reconnect thread and waits
// for it while running the calls other threads send to windows.
#pragma once

#include "DeviceCalls.h"
#include "ZavixDefs.h"

#include <dialog.h>

#include <QPixmap>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>

#include <thread.h>

class CKVLP7000S_BaseClass : public CDialog {
    Q_OBJECT
public:
    CKVLP7000S_BaseClass(UINT nIDTemplate, _DEVICE_INFO info, const QString& strName, BOOL bMainPanel,
                         CWnd* pParent = nullptr, CKVLP7000S_BaseClass* pOwnerPanel = nullptr);
    ~CKVLP7000S_BaseClass() override;

    BOOL OnInitDialog() override;
    // Enter never closes a panel.
    void OnOK() override {}

    // WM_USER_RELEASEDEVICE: forget the handle without releasing it.
    LRESULT OnReleaseDevice(WPARAM wParam, LPARAM lParam);

    // Directory of the program's files (archives, CSV histories), without a
    // trailing separator.
    static QString GetAppDirectory();

    // Category of a logged operation: "获取" reads, "设置" writes, others
    // LOG_OTHER.  A result of 1 or more is a success.
    static int ClassifyOperation(const QString& name, int result);
    // Adds "<name>成功" or "<name>失败" to the operation log when its category
    // passes the log mask, then counts the result (NoteCommResult).
    void LogOperation(const QString& name, int result);
    // Adds a row with this panel's model and IP to the operation log,
    // unfiltered: what is not a device call (a log file that failed, a page's
    // own message).  Any thread; never waits.
    void AddLogRow(const QString& text) const;

    // ---- Device calls -------------------------------------------------
    // One wrapper per library function (table in DeviceCalls.h): returns 0 at
    // once while this panel reconnects; otherwise calls the library with this
    // panel's handle, logs the operation under the log mask and counts the
    // result.  Callable from any thread.
#define ZAVIX_WRAPPER_DECL(name, exp, guard, op, params, args) int name params;
    ZAVIX_DEVICE_CALLS(ZAVIX_WRAPPER_DECL)
#undef ZAVIX_WRAPPER_DECL

    // ---- Failure counting and automatic reconnection -------------------
    // Counts a failed call (result 0 or less) on the nearest marked panel
    // along the owners; the sixth failure within 60 s of the first starts a
    // reconnection when the reconnect count is -1 or 1 or more.
    void NoteCommResult(int result);
    // One reconnection attempt for this panel's module (reconnect thread, or
    // the connect dialog on the user-interface thread): holds the attempt
    // lock, connects anew, logs the outcome, hands the new handle to the
    // entry, its panels and pages, then releases the old one.
    void Reconnect();
    // Asks this panel's worker threads to end, without waiting for them, and
    // starts no new ones: closing many panels asks every thread before it
    // waits for any.  Destruction still waits for them.  Panels with threads
    // of their own add theirs.
    virtual void RequestStop();
    // True when every worker thread of this panel (and of the pages it
    // owns) has ended: after RequestStop, the close of many panels waits
    // once for all of them.  Panels with threads of their own add theirs.
    virtual bool WorkerThreadsEnded() const;
    // True while this panel's reconnect thread runs (tests, status).
    bool IsReconnectThreadRunning() const;
    // Waits (bounded) until the reconnect thread has ended; TRUE when it has.
    BOOL WaitReconnectThreadEnd(int timeoutMs);

    // Milliseconds per second of the reconnect interval (tests shorten it);
    // 0 or less restores 1000.
    static void SetReconnectSecondMs(int ms);
    // Counting window and trigger count of the failure counting.
    static constexpr uint32_t kFailWindowMs = 60000;
    static constexpr int kFailTrigger = 5;

    // The handle of this panel's record, read as one word (worker threads).
    hDevice DeviceHandle() const { return LoadDeviceHandle(m_DeviceInfo); }

    CKVLP7000S_BaseClass* m_pOwnerPanel;
    QString m_strTitle;
    _DEVICE_INFO m_DeviceInfo;
    QString m_strIP;
    QString m_strModel;
    QString m_strModuleName;
    QString m_strChannelName[10];
    QPixmap m_hBmpOn, m_hBmpOff, m_hBmpUnknown;

    // Reconnection state.
    std::unique_ptr<platform::StopEvent> m_hReconnectEvent;  // of the running or last reconnect thread
    uint32_t m_dwFailWindowStart = 0;
    int32_t m_nFailCount = 0;
    std::atomic<BOOL> m_bReconnecting{FALSE};
    BOOL m_bMainPanel;
    std::atomic<BOOL> m_bAutoReconnect{FALSE};
    std::unique_ptr<platform::CWorkerThread> m_pReconnectThread;

private:
    template <typename Fn, typename... Args>
    int CallDevice(zavix::CallGuard guard, const char* operation, Fn fn, Args... args);
    void CountFailure();
    void StartReconnectLocked(std::unique_ptr<platform::CWorkerThread>& oldThread,
                              std::unique_ptr<platform::StopEvent>& oldEvent);
    void ReconnectThreadProc(platform::CWorkerThread& t, platform::StopEvent& ev);
    void ReconnectLoop(platform::CWorkerThread& t, platform::StopEvent& ev);
    // One attempt; `stop` (the reconnect thread's stop event, null on the
    // user-interface thread) ends the pause after the release at once.
    void Reconnect(platform::StopEvent* stop);
    void StopReconnectThread();

    // Guards the counting window, the reconnect thread and its event.
    mutable std::mutex m_reconnectMx;
    bool m_bThreadActive = false;   // the reconnect thread has not left its loop
    bool m_bDestroying = false;     // no new reconnect thread
    unsigned m_nRunGeneration = 0;  // bumped when a running thread is asked to start over
    // A handle this panel's reconnection made and handed to no device-list
    // entry (the module had left the list meanwhile): released with the panel.
    hDevice m_hUnlisted = KVL_NO_DEVICE;
};

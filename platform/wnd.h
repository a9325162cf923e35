// Windows, their private messages and timers.
//
// CWnd is a QWidget that is also a message target: it has a window handle
// (HWND) that other threads may keep and send to, a message map, window
// timers and the control helpers of a dialog (GetDlgItem and kin).
//
// Messages:
//  - ::SendMessage(hWnd, ...) on the user-interface thread calls the handler
//    at once and returns its result.
//  - From any other thread it queues the call for the user-interface thread
//    and blocks until the handler has run.  It returns 0 without running the
//    handler when the window is (or becomes) destroyed before the handler
//    starts, or when the sending thread is asked to stop (see thread.h).
//  - ::PostMessage queues the call and returns at once; PostMessageOwned
//    hands a payload to the queue that is freed after the handler ran, or
//    when the window is gone first.
//  - While the user-interface thread waits for a worker (WaitPumping,
//    CWorkerThread::Join) it keeps running the calls sent to it.
#pragma once

#include "wintypes.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <unordered_map>

class QTimer;
class CWnd;

namespace platform {

// True on the thread that owns the windows (the QApplication's thread).
bool IsUiThread();

// Runs the calls that other threads sent to windows and that are waiting.
// Only on the user-interface thread; returns how many ran.
int PumpSentMessages();

// On the user-interface thread: waits until done() is true, running sent
// calls meanwhile (nothing else: no input, timers or posted messages).
// timeoutMs < 0 waits without limit.  Returns done()'s last value.
// Off the user-interface thread it simply polls done().
bool WaitPumping(const std::function<bool()>& done, int timeoutMs = -1);

// Wakes every thread blocked in SendMessage or WaitPumping so that it looks
// at its stop condition again.  Called by CWorkerThread::Stop and StopEvent.
void WakeWaiters();

// The stop condition of the calling thread: a blocked SendMessage of this
// thread gives up (returns 0) once it is true.  CWorkerThread installs one
// for its threads; other threads may install their own for a scope.
class ThreadStopScope {
public:
    explicit ThreadStopScope(std::function<bool()> stopRequested);
    ~ThreadStopScope();
    ThreadStopScope(const ThreadStopScope&) = delete;
    ThreadStopScope& operator=(const ThreadStopScope&) = delete;
private:
    std::function<bool()> m_prev;
};

// Runs fn later on the user-interface thread, from any thread, without
// waiting for it (FALSE when there is no application object). Posts are
// FIFO, and fn sees everything the posting thread did before. From a worker
// thread use this, PostMessage or SendMessage, never QMetaObject::invokeMethod
// or QTimer::singleShot: Qt's event-queue locks are invisible to
// ThreadSanitizer, so a Qt call object built on a worker reads as a race.
BOOL PostToUiThread(std::function<void()> fn);

// True while the UI thread is running a call sent by that thread (which
// therefore waits for the UI thread and cannot end before the call returns).
bool IsRunningSentCallOf(std::thread::id sender);

// Number of sent calls queued for the user-interface thread (for tests).
int PendingSentMessages();

// Handle helpers.
bool IsWindow(HWND hWnd);
CWnd* FromHandle(HWND hWnd);   // UI thread only; null when gone

}  // namespace platform

// Win32-style free functions.  Safe with a destroyed or null handle (0/FALSE).
LRESULT SendMessage(HWND hWnd, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
BOOL PostMessage(HWND hWnd, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);

namespace platform::detail {
BOOL PostOwned(HWND hWnd, UINT msg, WPARAM wParam, std::shared_ptr<void> payload, LPARAM lParam);
}

// Posts a message whose lParam points to a copy of payload owned by the
// queue: valid while the handler runs, freed afterwards (or at once when the
// window is gone).
template <class T>
BOOL PostMessageOwned(HWND hWnd, UINT msg, WPARAM wParam, T payload) {
    auto p = std::make_shared<T>(std::move(payload));
    LPARAM l = reinterpret_cast<LPARAM>(p.get());
    return platform::detail::PostOwned(hWnd, msg, wParam, std::move(p), l);
}

// Control helpers that work on any control a dialog template builds.
namespace platform {
QString GetWindowText(const QWidget* w);
void SetWindowText(QWidget* w, const QString& text);
BOOL EnableWindow(QWidget* w, BOOL enable);   // returns whether it was disabled
BOOL ShowWindow(QWidget* w, int nCmdShow);    // returns whether it was visible
BOOL IsWindowEnabled(const QWidget* w);
// Image of a button (its icon, at the image's size) or of a static (its
// pixmap).  A button made with ctl::Bitmap shows only the image; its window
// text is kept (and shown as its tool tip).
void SetBitmap(QWidget* w, const QPixmap& image);
void SetIcon(QWidget* w, const QIcon& icon);
// The image last set with SetBitmap/SetIcon (cache key, to compare states).
qint64 GetBitmapKey(const QWidget* w);
BOOL IsWindowVisible(const QWidget* w);
// Decimal integer as the dialog manager reads it: leading blanks, an optional
// '-' when bSigned, digits up to the first non-digit.  No digit, or a value
// out of range, gives 0 with *ok FALSE.
int ParseDlgInt(const QString& text, BOOL* ok, BOOL bSigned);
}  // namespace platform

class CWnd : public QWidget {
    Q_OBJECT
public:
    using MsgHandler = std::function<LRESULT(WPARAM, LPARAM)>;

    explicit CWnd(QWidget* parent = nullptr, Qt::WindowFlags f = {});
    ~CWnd() override;

    // Window handle; null before the window exists and after DestroyWindow.
    // Readable from any thread.
    HWND GetSafeHwnd() const { return m_hWnd.load(); }
    std::atomic<HWND> m_hWnd{nullptr};

    // Marks this window and every child CWnd destroyed: later and pending
    // sends to them return 0 and their handlers never run again, timers stop,
    // OnDestroy runs (parent first), the widget is hidden.  The object lives
    // on until deleted.  Returns FALSE when already destroyed.
    BOOL DestroyWindow();

    LRESULT SendMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
    BOOL PostMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);

    // Message map: one handler per message number; a later registration of
    // the same number replaces the earlier (a derived class overrides its
    // base's entry).  Unmapped messages return 0.
    void OnMessage(UINT msg, MsgHandler handler);
    template <class T>
    void OnMessage(UINT msg, LRESULT (T::*pmf)(WPARAM, LPARAM)) {
        T* self = static_cast<T*>(this);
        OnMessage(msg, [self, pmf](WPARAM w, LPARAM l) { return (self->*pmf)(w, l); });
    }
    // Runs the mapped handler (WM_TIMER goes to OnTimer).
    virtual LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam);

    // Window timers: OnTimer(id) about every nElapse ms (at least 10) on the
    // user-interface thread, while the window exists.  Setting an existing id
    // restarts it.
    UINT_PTR SetTimer(UINT_PTR nIDEvent, UINT nElapse);
    BOOL KillTimer(UINT_PTR nIDEvent);
    virtual void OnTimer(UINT_PTR nIDEvent);

    // A slider (trackbar) of this window moved: nSBCode TB_*, nPos its
    // position (WM_HSCROLL / WM_VSCROLL).
    virtual void OnHScroll(UINT nSBCode, UINT nPos, QWidget* pScrollBar);
    virtual void OnVScroll(UINT nSBCode, UINT nPos, QWidget* pScrollBar);

    // Called by DestroyWindow (WM_DESTROY).
    virtual void OnDestroy();
    // Called when the window is shown or hidden explicitly (WM_SHOWWINDOW).
    virtual void OnShowWindow(BOOL bShow, UINT nStatus);

    // The window itself.
    void SetWindowText(const QString& text);
    QString GetWindowText() const;
    BOOL ShowWindow(int nCmdShow) { return platform::ShowWindow(this, nCmdShow); }
    BOOL EnableWindow(BOOL bEnable = TRUE) { return platform::EnableWindow(this, bEnable); }
    BOOL IsWindowVisible() const { return platform::IsWindowVisible(this); }
    BOOL IsWindowEnabled() const { return platform::IsWindowEnabled(this); }
    // Nearest CWnd ancestor (a tab control or page area between is skipped).
    CWnd* GetParent() const;
    // Message box with the application title when caption is empty (see
    // uiservices.h; never shown from a worker thread).
    int MessageBox(const QString& text, const QString& caption = {}, UINT nType = MB_OK);
    void Invalidate(BOOL bErase = TRUE) { (void)bErase; update(); }
    void UpdateWindow() { repaint(); }

    // Controls by id (children registered with SetDlgCtrlID, which a dialog
    // template does for each of its controls).  Null for an unknown id.
    QWidget* GetDlgItem(int nID) const;
    template <class T> T* GetDlgItemAs(int nID) const { return qobject_cast<T*>(GetDlgItem(nID)); }
    void SetDlgItemText(int nID, const QString& text);
    QString GetDlgItemText(int nID) const;
    UINT GetDlgItemInt(int nID, BOOL* lpTrans = nullptr, BOOL bSigned = TRUE) const;
    void SetDlgItemInt(int nID, UINT value, BOOL bSigned = TRUE);
    void CheckDlgButton(int nID, UINT nCheck);
    UINT IsDlgButtonChecked(int nID) const;
    void CheckRadioButton(int nIDFirst, int nIDLast, int nIDCheck);
    int GetCheckedRadioButton(int nIDFirst, int nIDLast) const;
    // Registers a child control under an id (and names it "IDC_<id>" unless
    // it has a name).  Replaces an earlier control with that id.
    void SetDlgCtrlID(QWidget* control, int nID);
    static int GetDlgCtrlID(const QWidget* control);   // 0 when none

    // Control notifications, routed by id: BN_CLICKED, EN_CHANGE,
    // CBN_SELCHANGE, LBN_SELCHANGE, TCN_SELCHANGE, NM_CLICK, NM_DBLCLK,
    // LVN_ITEMCHANGED...  The handler gets the control id.
    using NotifyHandler = std::function<void(int id)>;
    void OnNotify(UINT code, int nID, NotifyHandler handler);
    void OnNotifyRange(UINT code, int nFirst, int nLast, NotifyHandler handler);
    template <class T>
    void OnNotify(UINT code, int nID, void (T::*pmf)()) {
        T* self = static_cast<T*>(this);
        OnNotify(code, nID, [self, pmf](int) { (self->*pmf)(); });
    }
    template <class T>
    void OnNotifyRange(UINT code, int nFirst, int nLast, void (T::*pmf)(UINT)) {
        T* self = static_cast<T*>(this);
        OnNotifyRange(code, nFirst, nLast, [self, pmf](int id) { (self->*pmf)(UINT(id)); });
    }
    template <class T> void OnBnClicked(int nID, void (T::*pmf)()) { OnNotify(BN_CLICKED, nID, pmf); }
    template <class T> void OnEnChange(int nID, void (T::*pmf)()) { OnNotify(EN_CHANGE, nID, pmf); }
    template <class T> void OnCbnSelChange(int nID, void (T::*pmf)()) { OnNotify(CBN_SELCHANGE, nID, pmf); }
    template <class T> void OnTcnSelChange(int nID, void (T::*pmf)()) { OnNotify(TCN_SELCHANGE, nID, pmf); }
    // Delivers a notification of control nID as if the control sent it.
    // Returns TRUE when a handler ran.  Overridable (WM_COMMAND/WM_NOTIFY).
    virtual BOOL OnCommand(int nID, UINT code);
    // Wires a control's Qt signals to OnCommand for its id.  Done for every
    // control a dialog template builds; call it for controls made by hand.
    void WireControl(QWidget* control);

    void setVisible(bool visible) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Creates the window handle (done by the constructor).
    void CreateHandle();

private:
    struct Timer;
    std::unordered_map<UINT, MsgHandler> m_msgMap;
    std::map<UINT_PTR, QTimer*> m_timers;
    std::map<std::pair<UINT, int>, NotifyHandler> m_notify;
    struct Range { UINT code; int first; int last; NotifyHandler h; };
    std::vector<Range> m_notifyRanges;
    std::map<int, QPointer<QWidget>> m_items;
    bool m_destroyed = false;
    void MarkDestroyed();
};

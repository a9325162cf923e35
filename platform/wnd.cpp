/*
 * Gives every CWnd a numeric HWND registered in g_wnds, and builds SendMessage and PostMessage on
 * those handles so that worker threads can run a window's handlers on the user-interface thread. A
 * worker's send queues a SentCall in g_sent and wakes the user-interface thread with a data-free
 * queued call to PumpSentMessages. The worker then waits on g_cv until its call is Done or
 * Cancelled, while a send made on the user-interface thread runs the handler directly. Posts go
 * through g_posted, one call per wake-up. g_mx guards all of this shared state; MarkDestroyed
 * clears a window's alive flag and cancels its pending calls, so senders return 0. The rest maps
 * the class library's control calls (texts, check states, ids, timers, notifications) onto Qt
 * widgets.
 */
#include "wnd.h"
#include "controls.h"
#include "uiservices.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSlider>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTextEdit>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>

#include <chrono>
#include <climits>
#include <condition_variable>
#include <algorithm>
#include <deque>
#include <thread>
#include <mutex>
#include <type_traits>

namespace {

// One registered window.  `wnd` is only dereferenced on the user-interface
// thread, and only while `alive` (guarded by g_mx) is set.
struct WndState {
    // Not owning. The CWnd's own destructor and MarkDestroyed remove the entry.
    CWnd* wnd = nullptr;
    // Cleared by MarkDestroyed under g_mx. Because it is shared through shared_ptr, senders and
    // posted calls that still hold the state can read the flag after the map entry is erased.
    bool alive = true;
};

struct SentCall {
    // A call moves Pending to Running when the user-interface thread takes it, then to Done; or it
    // moves Pending to Cancelled when its window dies or its sender stops. Only a Pending call is
    // ever run or cancelled.
    enum State { Pending, Running, Done, Cancelled };
    std::shared_ptr<WndState> target;
    UINT msg = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    State state = Pending;   // guarded by g_mx
    LRESULT result = 0;
    // Which worker sent the call, so IsRunningSentCallOf can tell when that worker's call is in
    // progress.
    std::thread::id sender;
};

std::mutex g_mx;
std::condition_variable g_cv;
std::unordered_map<HWND, std::shared_ptr<WndState>> g_wnds;
// Each new window adds 0x10 before use, so the first handle is 0x10010. No handle is ever zero,
// and a null HWND never names a window.
std::uintptr_t g_nextHandle = 0x10000;
std::deque<std::shared_ptr<SentCall>> g_sent;
// Set while a drain wake-up is queued, so a burst of sends queues one PumpSentMessages call rather
// than one per send.
bool g_drainScheduled = false;
// A vector rather than a set: nested sends can put the same thread id in it more than once, and
// each finished call removes one occurrence.
std::vector<std::thread::id> g_runningSenders;   // senders whose call the UI thread is running

// The per-thread stop predicate installed by ThreadStopScope. SendMessage checks it before queuing
// and while it waits.
thread_local std::function<bool()> t_stopRequested;

// Null for a null handle, an unknown handle or a window already marked dead. The caller holds
// g_mx.
std::shared_ptr<WndState> lookupLocked(HWND h) {
    if (!h) return nullptr;
    auto it = g_wnds.find(h);
    if (it == g_wnds.end() || !it->second->alive) return nullptr;
    return it->second;
}

// A handler's exception is logged and becomes result 0, so it unwinds neither into the pump nor
// into Qt's event loop.
LRESULT runHandler(CWnd* wnd, UINT msg, WPARAM w, LPARAM l) {
    try {
        return wnd->WindowProc(msg, w, l);
    } catch (const std::exception& e) {
        qWarning("message 0x%x: handler threw: %s", msg, e.what());
    } catch (...) {
        qWarning("message 0x%x: handler threw", msg);
    }
    return 0;
}

// Wakes the UI thread to run f there; call it with g_mx held. f carries no
// data (no captures, not even a function pointer) and takes g_mx before it
// looks at what it was woken for. So whatever the waking thread did before is
// ordered before the UI thread's work by g_mx alone, for every observer,
// ThreadSanitizer included: Qt's own event-queue locks are invisible to it,
// and data in a Qt call object built on a worker thread and read on the UI
// thread would look like a race.
template <class F>
void wakeUiLocked(QCoreApplication* app, F f) {
    static_assert(std::is_empty_v<F>, "a wake-up carries no data");
    // The queued connection to the application object delivers f through the user-interface
    // thread's event loop.
    QMetaObject::invokeMethod(app, std::move(f), Qt::QueuedConnection);
}

// Without an application object there is no event loop to wake, so nothing is scheduled.
void scheduleDrain() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    std::lock_guard lk(g_mx);
    if (g_drainScheduled) return;
    g_drainScheduled = true;
    wakeUiLocked(app, [] { platform::PumpSentMessages(); });
}

// Calls posted to the UI thread (PostToUiThread, PostMessage), oldest first,
// guarded by g_mx. Each is announced by one wake-up, so they keep their order
// among Qt's own posted events too.
std::deque<std::function<void()>> g_posted;
// Registered once per application object; dropPosted clears the flag so that a later application
// registers again.
bool g_postedDropRegistered = false;   // guarded by g_mx

// Runs only the oldest call for each wake-up. It runs outside the lock, so the call may post or
// send in turn. A wake-up that arrives after dropPosted emptied the queue finds nothing and
// returns.
void runOnePosted() {
    std::function<void()> fn;
    {
        std::lock_guard lk(g_mx);
        if (g_posted.empty()) return;
        fn = std::move(g_posted.front());
        g_posted.pop_front();
    }
    try {
        fn();
    } catch (const std::exception& e) {
        qWarning("posted call threw: %s", e.what());
    } catch (...) {
        qWarning("posted call threw");
    }
}

// The application object goes: the calls it would never announce go unrun,
// as Qt drops its own pending events.
void dropPosted() {
    // The swapped-out calls are destroyed when this function returns, after the lock is released,
    // so destructors of their captured payloads run without g_mx held.
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lk(g_mx);
        dropped.swap(g_posted);
        g_postedDropRegistered = false;
    }
}

// Returns false without an application object or with an empty function. Pushing and waking under
// the same lock keeps the order of g_posted the same as the order of the wake-ups.
bool postToUi(std::function<void()> fn) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || !fn) return false;
    std::lock_guard lk(g_mx);
    if (!g_postedDropRegistered) {
        qAddPostRoutine(dropPosted);
        g_postedDropRegistered = true;
    }
    g_posted.push_back(std::move(fn));
    wakeUiLocked(app, [] { runOnePosted(); });
    return true;
}

// False on a thread with no ThreadStopScope installed.
bool stopRequestedHere() {
    return t_stopRequested && t_stopRequested();
}

}  // namespace

namespace platform {

// Without an application object, every thread counts as the user-interface thread, so SendMessage
// then calls handlers directly.
bool IsUiThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

// Returns how many calls it ran; off the user-interface thread it runs none and returns 0.
int PumpSentMessages() {
    if (!IsUiThread()) return 0;
    int n = 0;
    size_t budget;
    {
        std::lock_guard lk(g_mx);
        // Cleared before the queue is read, so a send that arrives after this point schedules a
        // fresh drain and is not left unannounced.
        g_drainScheduled = false;
        // Only the calls queued now: a thread that sends again at once is
        // served by the next round, so it cannot starve the event loop.
        budget = g_sent.size();
    }
    for (; budget > 0; --budget) {
        std::shared_ptr<SentCall> call;
        bool alive = false;
        {
            std::lock_guard lk(g_mx);
            // Cancelled entries are dropped on the way, so one round of the budget can pop several
            // entries.
            while (!g_sent.empty() && !call) {
                auto c = std::move(g_sent.front());
                g_sent.pop_front();
                if (c->state == SentCall::Pending) call = std::move(c);
            }
            if (!call) break;
            // Once a call is Running its sender no longer cancels it, since only Pending calls are
            // cancelled, and it waits for Done.
            call->state = SentCall::Running;
            // Liveness is read under the lock, but the handler runs outside it, so the handler may
            // send or post in turn.
            alive = call->target->alive;
            // Pushed before the handler runs, so IsRunningSentCallOf(sender) is true for the whole
            // handler.
            g_runningSenders.push_back(call->sender);
        }
        // A target that died before its turn gives result 0 without running any handler.
        LRESULT r = alive ? runHandler(call->target->wnd, call->msg, call->wParam, call->lParam) : 0;
        {
            std::lock_guard lk(g_mx);
            call->result = r;
            call->state = SentCall::Done;
            // Removes the last occurrence of the sender. std::next(it).base() converts the reverse
            // iterator into a forward iterator at the same element.
            auto it = std::find(g_runningSenders.rbegin(), g_runningSenders.rend(), call->sender);
            if (it != g_runningSenders.rend()) g_runningSenders.erase(std::next(it).base());
        }
        // Wakes every waiter; each one checks the state of its own call.
        g_cv.notify_all();
        ++n;
    }
    return n;
}

// Polls done(). On the user-interface thread it also runs queued sends, so a worker that sends to
// that thread while the thread waits for the worker still gets its answer. A negative timeout
// waits without limit. Example: with timeoutMs 45 the waits are 20 ms, 20 ms, then about 6 ms,
// after which done() decides.
bool WaitPumping(const std::function<bool()>& done, int timeoutMs) {
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    const bool ui = IsUiThread();
    for (;;) {
        if (ui) PumpSentMessages();
        if (done()) return true;
        auto now = clock::now();
        if (timeoutMs >= 0 && now >= deadline) return done();
        auto slice = std::chrono::milliseconds(20);
        // duration_cast truncates, so 0.7 ms left becomes 0 ms; the added millisecond makes the
        // last wait reach past the deadline instead of spinning.
        if (timeoutMs >= 0) slice = std::min(slice, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now) + std::chrono::milliseconds(1));
        std::unique_lock lk(g_mx);
        bool pending = false;
        if (ui)
            for (auto& c : g_sent)
                if (c->state == SentCall::Pending) { pending = true; break; }
        // No wait when a send is pending, so the next turn pumps it at once. Otherwise the wait
        // ends on a notification (a new send, a finished call, WakeWaiters) or when the slice runs
        // out.
        if (!pending) g_cv.wait_for(lk, slice);
    }
}

// Taking and releasing g_mx before notifying means a waiter that is between its locked check and
// its wait cannot miss this notification.
void WakeWaiters() {
    { std::lock_guard lk(g_mx); }
    g_cv.notify_all();
}

// Scopes nest per thread: the previous predicate is saved here, and the destructor restores it.
ThreadStopScope::ThreadStopScope(std::function<bool()> stopRequested)
    : m_prev(std::move(t_stopRequested)) {
    t_stopRequested = std::move(stopRequested);
}

ThreadStopScope::~ThreadStopScope() { t_stopRequested = std::move(m_prev); }

// FALSE without an application object or with an empty function.
BOOL PostToUiThread(std::function<void()> fn) {
    return postToUi(std::move(fn)) ? TRUE : FALSE;
}

// True while the user-interface thread is running a call that `sender` sent.
bool IsRunningSentCallOf(std::thread::id sender) {
    std::lock_guard lk(g_mx);
    return std::find(g_runningSenders.begin(), g_runningSenders.end(), sender) != g_runningSenders.end();
}

// Counts only Pending calls; cancelled leftovers still in the queue are not counted.
int PendingSentMessages() {
    std::lock_guard lk(g_mx);
    int n = 0;
    for (auto& c : g_sent)
        if (c->state == SentCall::Pending) ++n;
    return n;
}

bool IsWindow(HWND hWnd) {
    std::lock_guard lk(g_mx);
    return lookupLocked(hWnd) != nullptr;
}

// Null off the user-interface thread, the only thread where `wnd` may be dereferenced. The pointer
// it returns becomes dangling once the window is destroyed.
CWnd* FromHandle(HWND hWnd) {
    if (!IsUiThread()) return nullptr;
    std::lock_guard lk(g_mx);
    auto st = lookupLocked(hWnd);
    return st ? st->wnd : nullptr;
}

namespace detail {
// The handle is checked now, and liveness again when the call runs. The payload lives in the
// posted call until the handler has returned, or until the call is dropped unrun. Returns FALSE
// for an unknown or dead handle, or when there is no application object.
BOOL PostOwned(HWND hWnd, UINT msg, WPARAM wParam, std::shared_ptr<void> payload, LPARAM lParam) {
    std::shared_ptr<WndState> st;
    {
        std::lock_guard lk(g_mx);
        st = lookupLocked(hWnd);
    }
    if (!st) return FALSE;
    return postToUi([st, msg, wParam, lParam, payload = std::move(payload)]() mutable {
        bool alive;
        {
            std::lock_guard lk(g_mx);
            alive = st->alive;
        }
        if (alive) runHandler(st->wnd, msg, wParam, lParam);
        // Releases the payload as soon as the handler is done, even while the function object
        // itself still exists.
        payload.reset();
    }) ? TRUE : FALSE;
}
}  // namespace detail

}  // namespace platform

// Returns 0 for an unknown or dead handle. On the user-interface thread the handler runs directly
// and re-entrantly, with no queue involved.
LRESULT SendMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    std::shared_ptr<WndState> st;
    {
        std::lock_guard lk(g_mx);
        st = lookupLocked(hWnd);
    }
    if (!st) return 0;
    if (platform::IsUiThread()) return runHandler(st->wnd, msg, wParam, lParam);

    auto call = std::make_shared<SentCall>();
    call->target = st;
    call->msg = msg;
    call->wParam = wParam;
    call->lParam = lParam;
    call->sender = std::this_thread::get_id();
    {
        std::lock_guard lk(g_mx);
        // Checked again under the lock, because the window may have died, or a stop may have been
        // requested, since the lookup; the call is then never queued.
        if (!st->alive || stopRequestedHere()) return 0;
        g_sent.push_back(call);
    }
    g_cv.notify_all();   // a WaitPumping on the UI thread picks it up
    // Called after the lock is released, because scheduleDrain takes g_mx itself and std::mutex is
    // not recursive.
    scheduleDrain();

    std::unique_lock lk(g_mx);
    for (;;) {
        if (call->state == SentCall::Done) return call->result;
        if (call->state == SentCall::Cancelled) return 0;
        // Only a Pending call is cancelled. Once a call is Running, the sender waits for it even
        // when asked to stop, so a pointer in lParam stays valid while the handler uses it.
        if (call->state == SentCall::Pending && (stopRequestedHere() || !st->alive)) {
            call->state = SentCall::Cancelled;
            return 0;
        }
        // The 50 ms poll bounds how long a stop request that comes with no notification goes
        // unnoticed.
        g_cv.wait_for(lk, std::chrono::milliseconds(50));
    }
}

// Posts with an empty payload, so nothing is kept alive for lParam.
BOOL PostMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return platform::detail::PostOwned(hWnd, msg, wParam, nullptr, lParam);
}

// ---------------------------------------------------------------------------
// Control texts

namespace platform {

// Picks the text by widget kind. A bitmap-only button reports the text stored in its "wndText"
// property, a progress bar reports an empty text, and any other widget reports its window title.
QString GetWindowText(const QWidget* w) {
    if (!w) return {};
    if (auto* e = qobject_cast<const QLineEdit*>(w)) return e->text();
    if (auto* e = qobject_cast<const QPlainTextEdit*>(w)) return e->toPlainText();
    if (auto* e = qobject_cast<const QTextEdit*>(w)) return e->toPlainText();
    if (auto* b = qobject_cast<const QAbstractButton*>(w))
        return b->property("bitmapOnly").toBool() ? b->property("wndText").toString() : b->text();
    if (auto* l = qobject_cast<const QLabel*>(w)) return l->text();
    if (auto* g = qobject_cast<const QGroupBox*>(w)) return g->title();
    if (auto* c = qobject_cast<const QComboBox*>(w)) return c->currentText();
    if (auto* ip = qobject_cast<const CIPAddressCtrl*>(w)) return ip->text();
    if (auto* t = qobject_cast<const CTabCtrl*>(w)) return t->windowTitle();
    if (qobject_cast<const QProgressBar*>(w)) return {};
    return w->windowTitle();
}

void SetWindowText(QWidget* w, const QString& text) {
    if (!w) return;
    if (auto* e = qobject_cast<QLineEdit*>(w)) { e->setText(text); return; }
    if (auto* e = qobject_cast<QPlainTextEdit*>(w)) {
        // A multi-line edit does not notify a change made by the program.
        QSignalBlocker b(e);
        e->setPlainText(text);
        return;
    }
    if (auto* e = qobject_cast<QTextEdit*>(w)) { QSignalBlocker b(e); e->setPlainText(text); return; }
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        if (b->property("bitmapOnly").toBool()) {
            b->setProperty("wndText", text);
            b->setToolTip(text);
        } else {
            b->setText(text);
        }
        return;
    }
    if (auto* l = qobject_cast<QLabel*>(w)) { l->setText(text); return; }
    if (auto* g = qobject_cast<QGroupBox*>(w)) { g->setTitle(text); return; }
    // An editable combo takes the text as typed. A non-editable one selects the matching item, and
    // a text with no match leaves the selection unchanged.
    if (auto* c = qobject_cast<QComboBox*>(w)) {
        if (c->isEditable()) c->setEditText(text);
        else {
            int i = c->findText(text);
            if (i >= 0) c->setCurrentIndex(i);
        }
        return;
    }
    if (auto* ip = qobject_cast<CIPAddressCtrl*>(w)) { ip->setText(text); return; }
    w->setWindowTitle(text);
}

// Returns the previous state as the class library does: TRUE when the widget was disabled before.
BOOL EnableWindow(QWidget* w, BOOL enable) {
    if (!w) return FALSE;
    BOOL wasDisabled = !w->isEnabled();
    w->setEnabled(enable != FALSE);
    return wasDisabled;
}

BOOL ShowWindow(QWidget* w, int nCmdShow) {
    if (!w) return FALSE;
    // isHidden reports only an explicit hide, so a shown child of a hidden parent still counts as
    // visible. Every command except SW_HIDE shows the widget.
    BOOL wasVisible = !w->isHidden();
    w->setVisible(nCmdShow != SW_HIDE);
    return wasVisible;
}

BOOL IsWindowEnabled(const QWidget* w) { return w && w->isEnabled(); }

void SetBitmap(QWidget* w, const QPixmap& image) {
    if (!w) return;
    // The image's cache key is stored so GetBitmapKey can tell which image a control shows; a null
    // image's key is stored too.
    w->setProperty("bitmapKey", image.cacheKey());
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        b->setIcon(QIcon(image));
        // The icon size is set to the pixmap's size so the image is not scaled to the style's
        // default icon size.
        if (!image.isNull()) b->setIconSize(image.size());
    } else if (auto* l = qobject_cast<QLabel*>(w)) {
        l->setPixmap(image);
    }
}

void SetIcon(QWidget* w, const QIcon& icon) {
    if (!w) return;
    w->setProperty("bitmapKey", icon.cacheKey());
    if (auto* b = qobject_cast<QAbstractButton*>(w)) b->setIcon(icon);
    else if (auto* l = qobject_cast<QLabel*>(w)) l->setPixmap(icon.pixmap(l->width() > 8 ? std::min(l->width(), l->height()) : 32));
}

// 0 for a null widget or for one that has never had an image set.
qint64 GetBitmapKey(const QWidget* w) {
    return w ? w->property("bitmapKey").toLongLong() : 0;
}

BOOL IsWindowVisible(const QWidget* w) { return w && w->isVisible(); }

// Skips leading spaces and tabs, takes a '-' only when signed, then reads digits and ignores what
// follows. Examples: "  -12abc" signed gives -12 with ok TRUE; "" gives 0 with ok FALSE;
// "2147483648" signed gives 0 with ok FALSE. Unsigned "4294967295" returns int -1, which
// GetDlgItemInt turns back into 4294967295.
int ParseDlgInt(const QString& text, BOOL* ok, BOOL bSigned) {
    int i = 0;
    const int n = int(text.size());
    while (i < n && (text[i] == u' ' || text[i] == u'\t')) ++i;
    bool neg = false;
    if (bSigned && i < n && text[i] == u'-') { neg = true; ++i; }
    long long v = 0;
    bool any = false, overflow = false;
    while (i < n && text[i] >= u'0' && text[i] <= u'9') {
        any = true;
        v = v * 10 + (text[i].unicode() - u'0');
        // Clamping stops a long run of digits from overflowing the long long; the overflow flag
        // then rejects the number.
        if (v > 0xFFFFFFFFLL) overflow = true, v = 0xFFFFFFFFLL;
        ++i;
    }
    if (neg) v = -v;
    bool good = any && !overflow &&
                (bSigned ? (v >= INT_MIN && v <= INT_MAX) : (v >= 0 && v <= 0xFFFFFFFFLL));
    if (ok) *ok = good ? TRUE : FALSE;
    if (!good) return 0;
    return bSigned ? int(v) : int(std::uint32_t(v));
}

}  // namespace platform

// ---------------------------------------------------------------------------
// CWnd

CWnd::CWnd(QWidget* parent, Qt::WindowFlags f) : QWidget(parent, f) { CreateHandle(); }

// MarkDestroyed runs first, so waiting senders are cancelled before the object is taken apart. Any
// map entry still naming this object is then erased, so no lookup can reach it afterwards.
CWnd::~CWnd() {
    MarkDestroyed();
    m_destroyed = true;
    // The QWidget destructor still to run deletes the controls, and a control
    // losing its focus then emits signals whose handlers would call into this
    // half-destroyed object: cut every connection from a child to us first.
    const auto children = findChildren<QObject*>();
    for (QObject* child : children) QObject::disconnect(child, nullptr, this, nullptr);
    std::lock_guard lk(g_mx);
    for (auto it = g_wnds.begin(); it != g_wnds.end();)
        if (it->second->wnd == this) it = g_wnds.erase(it);
        else ++it;
}

// Does nothing while a handle exists. A destroyed window, whose handle is null, gets a fresh
// handle rather than its old one, and m_destroyed is cleared.
void CWnd::CreateHandle() {
    if (m_hWnd) return;
    auto st = std::make_shared<WndState>();
    st->wnd = this;
    std::lock_guard lk(g_mx);
    g_nextHandle += 0x10;
    m_hWnd = reinterpret_cast<HWND>(g_nextHandle);
    g_wnds.emplace(m_hWnd.load(), std::move(st));
    m_destroyed = false;
}

// Clears alive and cancels the window's Pending calls under a single lock, so no pump can start
// them afterwards. The notification then wakes their senders, which return 0. The timers are
// deleted, so no WM_TIMER follows.
void CWnd::MarkDestroyed() {
    if (!m_hWnd) return;
    {
        std::lock_guard lk(g_mx);
        auto it = g_wnds.find(m_hWnd.load());
        if (it != g_wnds.end()) {
            auto st = it->second;
            st->alive = false;
            for (auto& c : g_sent)
                if (c->target == st && c->state == SentCall::Pending) c->state = SentCall::Cancelled;
            g_wnds.erase(it);
        }
        m_hWnd = nullptr;
    }
    g_cv.notify_all();
    for (auto& [id, t] : m_timers) delete t;
    m_timers.clear();
    m_destroyed = true;
}

// FALSE when the window was already destroyed. Every child's handle is marked dead before any
// OnDestroy runs, so handlers there find all of the handles gone. The widget is only hidden.
BOOL CWnd::DestroyWindow() {
    if (m_destroyed || !m_hWnd) return FALSE;
    // Handles go first, so that a worker's send to this window or to one of
    // its children returns 0 from now on.
    QList<CWnd*> children = findChildren<CWnd*>();
    MarkDestroyed();
    for (CWnd* c : children) c->MarkDestroyed();
    OnDestroy();
    for (CWnd* c : children) c->OnDestroy();
    hide();
    return TRUE;
}

// After destruction m_hWnd is null, so this returns 0, and PostMessage below returns FALSE.
LRESULT CWnd::SendMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    return ::SendMessage(m_hWnd, msg, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    return ::PostMessage(m_hWnd, msg, wParam, lParam);
}

// One handler per message; a later registration replaces the earlier one.
void CWnd::OnMessage(UINT msg, MsgHandler handler) { m_msgMap[msg] = std::move(handler); }

// The message map is checked first, so a registered WM_TIMER or WM_COMMAND handler takes
// precedence over OnTimer and OnCommand. Example: WM_COMMAND with wParam 0x00010005 calls
// OnCommand(5, 1).
LRESULT CWnd::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    auto it = m_msgMap.find(msg);
    if (it != m_msgMap.end() && it->second) return it->second(wParam, lParam);
    if (msg == WM_TIMER) {
        OnTimer(UINT_PTR(wParam));
        return 0;
    }
    if (msg == WM_COMMAND) {
        // LOWORD id, HIWORD code, as the class library packs it.
        OnCommand(int(wParam & 0xFFFF), UINT((wParam >> 16) & 0xFFFF));
        return 0;
    }
    return 0;
}

// Reuses the QTimer already made for the same id and restarts it with the new interval, never
// below 10 ms. Returns the id, or 1 for id 0, and 0 after destruction. A timeout goes through
// runHandler and WindowProc, so the message map sees WM_TIMER.
UINT_PTR CWnd::SetTimer(UINT_PTR nIDEvent, UINT nElapse) {
    if (m_destroyed) return 0;
    QTimer*& t = m_timers[nIDEvent];
    if (!t) {
        t = new QTimer(this);
        QObject::connect(t, &QTimer::timeout, this, [this, nIDEvent] {
            if (!m_destroyed) runHandler(this, WM_TIMER, WPARAM(nIDEvent), 0);
        });
    }
    t->start(int(std::max<UINT>(nElapse, 10u)));
    return nIDEvent ? nIDEvent : 1;
}

// FALSE for an id with no timer.
BOOL CWnd::KillTimer(UINT_PTR nIDEvent) {
    auto it = m_timers.find(nIDEvent);
    if (it == m_timers.end()) return FALSE;
    delete it->second;
    m_timers.erase(it);
    return TRUE;
}

void CWnd::OnTimer(UINT_PTR) {}
void CWnd::OnHScroll(UINT, UINT, QWidget*) {}
void CWnd::OnVScroll(UINT, UINT, QWidget*) {}

// Acts only on widgets with the stnNotify property, on which WireControl installs this filter.
// Only a left-button release or double click inside the control counts, and the event always
// passes on to the widget.
bool CWnd::eventFilter(QObject* watched, QEvent* event) {
    // Clicks on a static control that notifies (STN_CLICKED / STN_DBLCLK).
    if ((event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::MouseButtonDblClick) &&
        watched->property("stnNotify").toBool()) {
        auto* w = qobject_cast<QWidget*>(watched);
        auto* me = static_cast<QMouseEvent*>(event);
        if (w && w->isEnabled() && me->button() == Qt::LeftButton && w->rect().contains(me->position().toPoint())) {
            const int id = GetDlgCtrlID(w);
            OnCommand(id, event->type() == QEvent::MouseButtonDblClick ? STN_DBLCLK : STN_CLICKED);
        }
    }
    return QWidget::eventFilter(watched, event);
}
void CWnd::OnDestroy() {}
void CWnd::OnShowWindow(BOOL, UINT) {}

// isHidden() == visible is true only when the call changes the widget's state. OnShowWindow then
// runs before Qt changes it, and never after destruction.
void CWnd::setVisible(bool visible) {
    const bool changes = isHidden() == visible;
    if (changes && !m_destroyed) OnShowWindow(visible ? TRUE : FALSE, 0);
    QWidget::setVisible(visible);
}

void CWnd::SetWindowText(const QString& text) { setWindowTitle(text); }

QString CWnd::GetWindowText() const { return windowTitle(); }

int CWnd::MessageBox(const QString& text, const QString& caption, UINT nType) {
    return platform::ShowMessageBox(this, text, caption, nType);
}

// Returns the nearest ancestor that is a CWnd, skipping plain widgets in between.
CWnd* CWnd::GetParent() const {
    for (QWidget* p = parentWidget(); p; p = p->parentWidget())
        if (auto* w = qobject_cast<CWnd*>(p)) return w;
    return nullptr;
}

// Null for an unknown id, or for a control deleted since, which the QPointer has cleared.
QWidget* CWnd::GetDlgItem(int nID) const {
    auto it = m_items.find(nID);
    if (it == m_items.end() || !it->second) return nullptr;
    return it->second.data();
}

void CWnd::SetDlgItemText(int nID, const QString& text) {
    if (QWidget* w = GetDlgItem(nID)) platform::SetWindowText(w, text);
    else qWarning("SetDlgItemText: no control %d", nID);
}

QString CWnd::GetDlgItemText(int nID) const { return platform::GetWindowText(GetDlgItem(nID)); }

// With no control, lpTrans is set to FALSE and the result is 0.
UINT CWnd::GetDlgItemInt(int nID, BOOL* lpTrans, BOOL bSigned) const {
    QWidget* w = GetDlgItem(nID);
    if (!w) {
        if (lpTrans) *lpTrans = FALSE;
        return 0;
    }
    return UINT(platform::ParseDlgInt(platform::GetWindowText(w), lpTrans, bSigned));
}

// When signed, the value is reinterpreted as int: 0xFFFFFFFF shows as "-1".
void CWnd::SetDlgItemInt(int nID, UINT value, BOOL bSigned) {
    SetDlgItemText(nID, bSigned ? QString::number(int(value)) : QString::number(value));
}

// A tristate check box maps all three states. Any other checkable button is checked for any value
// but BST_UNCHECKED, BST_INDETERMINATE included. A non-checkable button is left as it is.
void CWnd::CheckDlgButton(int nID, UINT nCheck) {
    auto* b = qobject_cast<QAbstractButton*>(GetDlgItem(nID));
    if (!b) return;
    if (auto* cb = qobject_cast<QCheckBox*>(b); cb && cb->isTristate())
        cb->setCheckState(nCheck == BST_CHECKED ? Qt::Checked : nCheck == BST_INDETERMINATE ? Qt::PartiallyChecked : Qt::Unchecked);
    else if (b->isCheckable()) {
        // An exclusive group would refuse to clear its checked button.
        QButtonGroup* g = b->group();
        const bool excl = g && g->exclusive();
        const bool autoExcl = b->autoExclusive();
        if (nCheck == BST_UNCHECKED) {
            if (excl) g->setExclusive(false);
            b->setAutoExclusive(false);
        }
        b->setChecked(nCheck != BST_UNCHECKED);
        if (nCheck == BST_UNCHECKED) {
            if (excl) g->setExclusive(true);
            b->setAutoExclusive(autoExcl);
        }
    }
}

UINT CWnd::IsDlgButtonChecked(int nID) const {
    auto* b = qobject_cast<QAbstractButton*>(GetDlgItem(nID));
    if (!b) return BST_UNCHECKED;
    if (auto* cb = qobject_cast<QCheckBox*>(b); cb && cb->checkState() == Qt::PartiallyChecked) return BST_INDETERMINATE;
    return b->isChecked() ? BST_CHECKED : BST_UNCHECKED;
}

// Covers every id in the range; a missing id is skipped by CheckDlgButton, and an nIDCheck outside
// the range clears them all.
void CWnd::CheckRadioButton(int nIDFirst, int nIDLast, int nIDCheck) {
    for (int id = nIDFirst; id <= nIDLast; ++id) CheckDlgButton(id, id == nIDCheck ? BST_CHECKED : BST_UNCHECKED);
}

// 0 when no button in the range is checked.
int CWnd::GetCheckedRadioButton(int nIDFirst, int nIDLast) const {
    for (int id = nIDFirst; id <= nIDLast; ++id)
        if (IsDlgButtonChecked(id) == BST_CHECKED) return id;
    return 0;
}

// The object name is set only when the control has none. An IDC_STATIC control gets the id
// property but no map entry, so GetDlgItem(IDC_STATIC) finds nothing, and a reused id replaces the
// earlier control in the map.
void CWnd::SetDlgCtrlID(QWidget* control, int nID) {
    if (!control) return;
    control->setProperty("dlgCtrlId", nID);
    if (control->objectName().isEmpty())
        control->setObjectName(nID == IDC_STATIC ? QStringLiteral("IDC_STATIC") : QStringLiteral("IDC_%1").arg(nID));
    if (nID != IDC_STATIC) m_items[nID] = control;
}

// 0 for a null control or one that was never given an id.
int CWnd::GetDlgCtrlID(const QWidget* control) {
    if (!control) return 0;
    QVariant v = control->property("dlgCtrlId");
    return v.isValid() ? v.toInt() : 0;
}

// Keyed by code and id. OnCommand tries these exact entries before the ranges, and the ranges in
// the order they were registered, the first match winning.
void CWnd::OnNotify(UINT code, int nID, NotifyHandler handler) { m_notify[{code, nID}] = std::move(handler); }

void CWnd::OnNotifyRange(UINT code, int nFirst, int nLast, NotifyHandler handler) {
    m_notifyRanges.push_back({code, nFirst, nLast, std::move(handler)});
}

// TRUE when some handler took the notification; FALSE after destruction or when nothing matched.
BOOL CWnd::OnCommand(int nID, UINT code) {
    if (m_destroyed) return FALSE;
    auto it = m_notify.find({code, nID});
    if (it != m_notify.end() && it->second) {
        it->second(nID);
        return TRUE;
    }
    for (auto& r : m_notifyRanges)
        if (r.code == code && nID >= r.first && nID <= r.last && r.h) {
            r.h(nID);
            return TRUE;
        }
    return FALSE;
}

// Controls with id 0 or IDC_STATIC get no notifications. Sliders other than scroll bars report
// through OnHScroll and OnVScroll, notifying labels through the event filter, and every other
// control through OnCommand with a notification code.
void CWnd::WireControl(QWidget* c) {
    const int id = GetDlgCtrlID(c);
    if (id == 0 || id == IDC_STATIC) return;
    // Each connection checks m_destroyed and catches exceptions, so a throwing handler never
    // escapes into Qt's signal emission.
    auto notify = [this, id](UINT code) {
        return [this, id, code] {
            if (m_destroyed) return;
            try {
                OnCommand(id, code);
            } catch (const std::exception& e) {
                qWarning("control %d notification 0x%x: handler threw: %s", id, code, e.what());
            } catch (...) {
                qWarning("control %d notification 0x%x: handler threw", id, code);
            }
        };
    };
    if (auto* sl = qobject_cast<QAbstractSlider*>(c); sl && !qobject_cast<QScrollBar*>(c)) {
        const bool vert = sl->orientation() == Qt::Vertical;
        auto scroll = [this, sl, vert](UINT code) {
            if (m_destroyed) return;
            if (vert) OnVScroll(code, UINT(sl->value()), sl);
            else OnHScroll(code, UINT(sl->value()), sl);
        };
        // The action comes before the value changes; report it with the new value.
        connect(sl, &QAbstractSlider::actionTriggered, this, [sl](int action) { sl->setProperty("tbAction", action); });
        // tbAction is cleared after one report, so a later setValue by the program is not
        // notified. Example: a page-down press sends actionTriggered(SliderPageStepAdd), then
        // valueChanged, which reports TB_PAGEDOWN; dragging (SliderMove) falls to TB_THUMBTRACK.
        connect(sl, &QAbstractSlider::valueChanged, this, [sl, scroll](int) {
            const QVariant a = sl->property("tbAction");
            if (!a.isValid()) return;   // moved by the program: no notification
            sl->setProperty("tbAction", QVariant());
            switch (a.toInt()) {
            case QAbstractSlider::SliderSingleStepAdd: scroll(TB_LINEDOWN); break;
            case QAbstractSlider::SliderSingleStepSub: scroll(TB_LINEUP); break;
            case QAbstractSlider::SliderPageStepAdd: scroll(TB_PAGEDOWN); break;
            case QAbstractSlider::SliderPageStepSub: scroll(TB_PAGEUP); break;
            case QAbstractSlider::SliderToMinimum: scroll(TB_TOP); break;
            case QAbstractSlider::SliderToMaximum: scroll(TB_BOTTOM); break;
            default: scroll(TB_THUMBTRACK); break;
            }
        });
        // On release, TB_THUMBPOSITION and then TB_ENDTRACK are reported, both with the current
        // value.
        connect(sl, &QAbstractSlider::sliderReleased, this, [scroll] {
            scroll(TB_THUMBPOSITION);
            scroll(TB_ENDTRACK);
        });
        return;
    }
    if (auto* l = qobject_cast<QLabel*>(c); l && l->property("stnNotify").toBool()) {
        l->installEventFilter(this);
        return;
    }
    if (auto* b = qobject_cast<QAbstractButton*>(c)) {
        connect(b, &QAbstractButton::clicked, this, notify(BN_CLICKED));
    } else if (auto* e = qobject_cast<QLineEdit*>(c)) {
        connect(e, &QLineEdit::textChanged, this, notify(EN_CHANGE));
        // editingFinished stands in for losing focus; it also fires when Return is pressed.
        connect(e, &QLineEdit::editingFinished, this, notify(EN_KILLFOCUS));
    } else if (auto* e = qobject_cast<QPlainTextEdit*>(c)) {
        connect(e, &QPlainTextEdit::textChanged, this, notify(EN_CHANGE));
    } else if (auto* cb = qobject_cast<QComboBox*>(c)) {
        // activated fires only on a choice the user makes, so a setCurrentIndex made by the
        // program sends no CBN_SELCHANGE.
        connect(cb, qOverload<int>(&QComboBox::activated), this, notify(CBN_SELCHANGE));
        if (cb->isEditable())
            connect(cb, &QComboBox::editTextChanged, this, notify(CBN_EDITCHANGE));
    } else if (auto* lb = qobject_cast<QListWidget*>(c)) {
        connect(lb, &QListWidget::itemSelectionChanged, this, notify(LBN_SELCHANGE));
        connect(lb, &QListWidget::itemDoubleClicked, this, notify(LBN_DBLCLK));
    } else if (auto* lc = qobject_cast<CListCtrl*>(c)) {
        connect(lc, &CListCtrl::itemClicked, this, notify(NM_CLICK));
        connect(lc, &CListCtrl::itemDoubleClicked, this, notify(NM_DBLCLK));
        connect(lc, &CListCtrl::rightClicked, this, notify(NM_RCLICK));
        connect(lc, &CListCtrl::currentItemChanged, this, notify(LVN_ITEMCHANGED));
    } else if (auto* tv = qobject_cast<QTreeWidget*>(c)) {
        connect(tv, &QTreeWidget::itemSelectionChanged, this, notify(TVN_SELCHANGED));
        connect(tv, &QTreeWidget::itemClicked, this, notify(NM_CLICK));
        connect(tv, &QTreeWidget::itemDoubleClicked, this, notify(NM_DBLCLK));
    } else if (auto* tab = qobject_cast<CTabCtrl*>(c)) {
        connect(tab, &CTabCtrl::selChange, this, notify(TCN_SELCHANGE));
        connect(tab, &CTabCtrl::tabClicked, this, notify(NM_CLICK));
    } else if (auto* ip = qobject_cast<CIPAddressCtrl*>(c)) {
        connect(ip, &CIPAddressCtrl::changed, this, notify(EN_CHANGE));
    } else if (auto* sp = qobject_cast<CSpinButtonCtrl*>(c)) {
        connect(sp, &CSpinButtonCtrl::deltaPos, this, notify(UDN_DELTAPOS));
    }
}

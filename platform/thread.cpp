#include "thread.h"
#include "wnd.h"

#include <QtGlobal>

#include <chrono>
#include <exception>

namespace platform {

void StopEvent::Set() {
    {
        std::lock_guard lk(m_mx);
        m_set = true;
    }
    m_cv.notify_all();
    WakeWaiters();
}

void StopEvent::Reset() {
    std::lock_guard lk(m_mx);
    m_set = false;
}

DWORD StopEvent::Wait(DWORD ms) {
    std::unique_lock lk(m_mx);
    auto pred = [this] { return m_set; };
    bool got = ms == INFINITE ? (m_cv.wait(lk, pred), true) : m_cv.wait_for(lk, std::chrono::milliseconds(ms), pred);
    if (!got) return WAIT_TIMEOUT;
    m_set = false;
    return WAIT_OBJECT_0;
}

bool StopEvent::IsSet() const {
    std::lock_guard lk(m_mx);
    return m_set;
}

CWorkerThread::~CWorkerThread() {
    Stop();
    if (!Join() && m_thread.joinable()) {
        // Destroyed by its own thread, or from the handler of a message that
        // the thread waits on: no wait can succeed, and the thread still uses
        // this object.  A programming error; stop with a clear report.
        qFatal("CWorkerThread destroyed while its thread cannot end (own thread or its own message's handler)");
    }
}

BOOL CWorkerThread::Start(std::function<void(CWorkerThread&)> proc) {
    if (m_thread.joinable()) {
        if (!m_ended.load() || m_thread.get_id() == std::this_thread::get_id()) return FALSE;
        m_thread.join();   // the previous run has ended: collect it
    }
    m_stop.Reset();
    m_running = true;
    m_ended = false;
    m_thread = std::thread([this, proc = std::move(proc)] {
        {
            ThreadStopScope scope([this] { return !m_running.load() || m_stop.IsSet(); });
            try {
                proc(*this);
            } catch (const std::exception& e) {
                qWarning("worker thread ended by an exception: %s", e.what());
            } catch (...) {
                qWarning("worker thread ended by an exception");
            }
        }
        m_ended = true;
        WakeWaiters();
    });
    return TRUE;
}

void CWorkerThread::Stop() {
    m_running = false;
    m_stop.Set();   // wakes waiters too
}

BOOL CWorkerThread::Join(int timeoutMs) {
    if (!m_thread.joinable()) return TRUE;
    if (m_thread.get_id() == std::this_thread::get_id()) return FALSE;   // never join oneself
    if (IsUiThread() && IsRunningSentCallOf(m_thread.get_id())) {
        // Called from the handler of a message this very thread is waiting
        // on: the thread cannot end before the handler returns.
        qWarning("CWorkerThread::Join from a handler of the thread's own message: not waiting");
        return FALSE;
    }
    if (!WaitPumping([this] { return m_ended.load(); }, timeoutMs)) return FALSE;
    m_thread.join();
    return TRUE;
}

namespace {
std::mutex g_tickMx;
std::function<std::uint64_t()> g_tickSource;
}

std::uint64_t GetTickCount64() {
    {
        std::lock_guard lk(g_tickMx);
        if (g_tickSource) return g_tickSource();
    }
    using namespace std::chrono;
    return std::uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

DWORD GetTickCount() { return DWORD(GetTickCount64()); }

void SetTickSource(std::function<std::uint64_t()> source) {
    std::lock_guard lk(g_tickMx);
    g_tickSource = std::move(source);
}

void Sleep(DWORD ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace platform

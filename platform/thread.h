// Worker threads, the auto-reset stop event and tick counts.
#pragma once

#include "wintypes.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace platform {

// Auto-reset event.  Set() is remembered until one wait consumes it; a wait
// returns early when it is set.  Setting it also wakes a blocked SendMessage
// of a thread whose stop condition watches this event.
class StopEvent {
public:
    void Set();
    void Reset();
    // WAIT_OBJECT_0 when the event was set (and is now cleared), WAIT_TIMEOUT
    // after ms milliseconds (INFINITE: no limit).
    DWORD Wait(DWORD ms = INFINITE);
    bool IsSet() const;   // looks without consuming
private:
    mutable std::mutex m_mx;
    std::condition_variable m_cv;
    bool m_set = false;
};

// A worker thread owned by its creator and joined by it (never detached).
//   m_thread.Start([this](CWorkerThread& t) { while (t.IsRunning()) { ...; t.StopEvent().Wait(1000); } });
//   ...
//   m_thread.Stop();   // clear the running flag, set the stop event
//   m_thread.Join();   // on the UI thread: keeps running sent messages meanwhile
// While Stop() has been called (or the stop event is set), a SendMessage of
// this thread returns 0 instead of waiting for the UI thread.
class CWorkerThread {
public:
    CWorkerThread() = default;
    ~CWorkerThread();   // Stop() and Join()
    CWorkerThread(const CWorkerThread&) = delete;
    CWorkerThread& operator=(const CWorkerThread&) = delete;

    // Starts the procedure with the running flag set (and the stop event
    // cleared).  FALSE while a thread of this object is still running; one
    // that has ended is joined first.  Exceptions of the procedure
    // are caught and reported; they end the thread.
    BOOL Start(std::function<void(CWorkerThread&)> proc);
    BOOL Start(std::function<void()> proc) {
        return Start([p = std::move(proc)](CWorkerThread&) { p(); });
    }
    // Loop condition of the procedure.
    bool IsRunning() const { return m_running.load(); }
    void SetRunning(bool on) { m_running = on; }
    // Clears the running flag, sets the stop event, wakes a blocked send.
    void Stop();
    // Waits for the end (no-op when not started).  On the UI thread it runs
    // the messages the thread sends meanwhile.  timeoutMs < 0: no limit;
    // returns FALSE when the thread is still running at the timeout, and at
    // once (with a warning) when called from the handler of a message that
    // this thread is waiting on, which would never end.
    BOOL Join(int timeoutMs = -1);
    bool Joinable() const { return m_thread.joinable(); }
    bool HasEnded() const { return m_ended.load(); }
    // Auto-reset stop event of this thread.
    platform::StopEvent& StopEvent() { return m_stop; }
    std::thread::id GetThreadId() const { return m_thread.get_id(); }

private:
    std::thread m_thread;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_ended{true};
    platform::StopEvent m_stop;
};

// Milliseconds of a steady clock (never goes back; wraps like the 32-bit
// tick count).  Tests may replace the source.
DWORD GetTickCount();
std::uint64_t GetTickCount64();
void SetTickSource(std::function<std::uint64_t()> source);   // empty: steady clock
void Sleep(DWORD ms);

}  // namespace platform

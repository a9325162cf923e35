// Failure counting and automatic reconnection of CKVLP7000S_BaseClass.
//
// A marked panel (m_bMainPanel) counts the failed device calls of itself and
// of the panels it owns; the sixth failure within 60 s of the first starts
// its reconnect thread, which re-creates the module's connection until an
// attempt succeeds or the attempts allowed are used up.  A panel runs at most
// one reconnect thread: a trigger while its run still tries is left to that
// run; a trigger while the thread waits out its interval after a success
// starts it over.
#include "DeviceHandles.h"
#include "KVLP7000S_BaseClass.h"
#include "PanelHost.h"

#include <thread.h>
#include <wnd.h>

#include <atomic>
#include <cstring>
#include <new>

namespace {

std::atomic<int> g_secondMs{1000};

// The settings dialog changes them on the user-interface thread meanwhile.
zavix::PanelSettings Settings() { return zavix::Host().Settings(); }

constexpr const char* kReconnectFailed = "通信异常，重连失败，请确认模块状态......";
constexpr const char* kReconnectDone = "通信异常，设备重连成功!";

}  // namespace

void CKVLP7000S_BaseClass::SetReconnectSecondMs(int ms) {
    g_secondMs = ms > 0 ? ms : 1000;
}

void CKVLP7000S_BaseClass::NoteCommResult(int result) {
    if (result >= 1)
        return;
    CKVLP7000S_BaseClass* panel = this;
    while (panel && !panel->m_bMainPanel)
        panel = panel->m_pOwnerPanel;
    if (panel)
        panel->CountFailure();
}

void CKVLP7000S_BaseClass::CountFailure() {
    std::unique_ptr<platform::CWorkerThread> oldThread;
    std::unique_ptr<platform::StopEvent> oldEvent;
    {
        std::lock_guard lk(m_reconnectMx);
        const uint32_t t = platform::GetTickCount();
        const int32_t since = static_cast<int32_t>(t - m_dwFailWindowStart);
        if (m_dwFailWindowStart != 0 && since >= 0 && since < static_cast<int32_t>(kFailWindowMs)) {
            if (++m_nFailCount < kFailTrigger)
                return;
            m_dwFailWindowStart = 0;
            const int count = Settings().reconnectCount;
            if (count == -1 || count >= 1)
                StartReconnectLocked(oldThread, oldEvent);
        } else {
            m_dwFailWindowStart = t;
            m_nFailCount = 0;
        }
    }
    // A thread replaced by a new run has left its loop already.
    if (oldThread)
        oldThread->Join();
}

void CKVLP7000S_BaseClass::StartReconnectLocked(std::unique_ptr<platform::CWorkerThread>& oldThread,
                                                std::unique_ptr<platform::StopEvent>& oldEvent) {
    if (m_bDestroying)
        return;
    if (m_bThreadActive) {
        // A run that is still trying goes on with its own attempt count.  A
        // thread that only waits out its interval after a success starts
        // over at once, with a fresh count.
        if (!m_bAutoReconnect) {
            m_bAutoReconnect = TRUE;
            m_bReconnecting = TRUE;
            ++m_nRunGeneration;
            if (m_hReconnectEvent)
                m_hReconnectEvent->Set();
        }
        return;
    }
    m_bAutoReconnect = TRUE;
    m_bReconnecting = TRUE;
    oldThread = std::move(m_pReconnectThread);
    oldEvent = std::move(m_hReconnectEvent);
    m_hReconnectEvent = std::make_unique<platform::StopEvent>();
    m_pReconnectThread = std::make_unique<platform::CWorkerThread>();
    m_bThreadActive = true;
    platform::StopEvent* ev = m_hReconnectEvent.get();
    m_pReconnectThread->Start([this, ev](platform::CWorkerThread& t) { ReconnectThreadProc(t, *ev); });
}

void CKVLP7000S_BaseClass::ReconnectThreadProc(platform::CWorkerThread& t, platform::StopEvent& ev) {
    try {
        ReconnectLoop(t, ev);
    } catch (...) {
        std::lock_guard lk(m_reconnectMx);
        m_bAutoReconnect = FALSE;
        m_bReconnecting = FALSE;
        m_bThreadActive = false;
    }
}

void CKVLP7000S_BaseClass::ReconnectLoop(platform::CWorkerThread& t, platform::StopEvent& ev) {
    unsigned generation;
    {
        std::lock_guard lk(m_reconnectMx);
        generation = m_nRunGeneration;
    }
    m_bReconnecting = TRUE;
    int attempts = 0;
    for (;;) {
        {
            std::lock_guard lk(m_reconnectMx);
            if (generation != m_nRunGeneration) {
                generation = m_nRunGeneration;
                attempts = 0;
            }
            const int count = Settings().reconnectCount;
            if (!m_bAutoReconnect || !t.IsRunning() || (count != -1 && attempts >= count)) {
                m_bAutoReconnect = FALSE;
                m_bReconnecting = FALSE;
                m_bThreadActive = false;
                return;
            }
            ++attempts;
        }
        Reconnect(&t.StopEvent());
        const int seconds = Settings().reconnectIntervalS;
        ev.Wait(static_cast<DWORD>(seconds > 0 ? seconds : 0) * static_cast<DWORD>(g_secondMs.load()));
    }
}

void CKVLP7000S_BaseClass::Reconnect() {
    Reconnect(nullptr);
}

void CKVLP7000S_BaseClass::Reconnect(platform::StopEvent* stop) {
    zavix::AttemptLock attempt;
    zavix::DeviceHandles& handles = zavix::DeviceHandles::Instance();
    hDevice created = KVL_NO_DEVICE;
    bool handed = false;
    try {
        const hDevice old = DeviceHandle();
        char ip[sizeof m_DeviceInfo.szIP + 1] = {};
        std::memcpy(ip, m_DeviceInfo.szIP, sizeof m_DeviceInfo.szIP);
        const zavix::PanelSettings settings = Settings();
        created = handles.Create(ip, settings.port, settings.sendTimeoutMs, settings.recvTimeoutMs);
        if (created == KVL_NO_DEVICE) {
            AddLogRow(QString::fromUtf8(kReconnectFailed));
            return;
        }
        AddLogRow(QString::fromUtf8(kReconnectDone));
        // Every copy holds the new handle before this panel's wrappers work
        // again; only then is the old one released.
        bool entryGot = false;
        handed = handles.HandOut(m_strIP, created, &old, this, &entryGot);
        if (!handed) {
            // Another reconnection replaced the handle meanwhile: keep that one.
            handles.Retire(created);
            created = KVL_NO_DEVICE;
        }
        {
            std::lock_guard lk(m_reconnectMx);
            // A module deleted from the tree (or a document closing) while
            // the attempt connected has no entry left to own the new
            // connection: this panel releases it when it goes.
            if (handed)
                m_hUnlisted = entryGot ? KVL_NO_DEVICE : created;
            if (m_bAutoReconnect) {
                m_bAutoReconnect = FALSE;
                m_bReconnecting = FALSE;
            }
        }
        if (handed) {
            handles.Retire(old);
            // The pause after a release; on the reconnect thread a stop ends
            // it at once.
            if (stop)
                stop->Wait(20);
            else
                platform::Sleep(20);
        }
    } catch (const std::bad_alloc&) {
        if (created != KVL_NO_DEVICE && !handed)
            handles.Retire(created);
    }
}

bool CKVLP7000S_BaseClass::WorkerThreadsEnded() const {
    std::lock_guard lk(m_reconnectMx);
    return !m_pReconnectThread || m_pReconnectThread->HasEnded();
}

bool CKVLP7000S_BaseClass::IsReconnectThreadRunning() const {
    std::lock_guard lk(m_reconnectMx);
    return m_bThreadActive;
}

BOOL CKVLP7000S_BaseClass::WaitReconnectThreadEnd(int timeoutMs) {
    return platform::WaitPumping([this] { return !IsReconnectThreadRunning(); }, timeoutMs) ? TRUE : FALSE;
}

void CKVLP7000S_BaseClass::RequestStop() {
    {
        std::lock_guard lk(m_reconnectMx);
        m_bDestroying = true;
        m_bAutoReconnect = FALSE;
    }
    // No thread is started or replaced from here on.
    if (m_hReconnectEvent)
        m_hReconnectEvent->Set();
    if (m_pReconnectThread)
        m_pReconnectThread->Stop();
}

void CKVLP7000S_BaseClass::StopReconnectThread() {
    CKVLP7000S_BaseClass::RequestStop();
    if (m_pReconnectThread) {
        // On the user-interface thread this runs the calls the thread sends
        // meanwhile; its log rows never wait for this thread.
        m_pReconnectThread->Join();
        m_pReconnectThread.reset();
    }
    m_hReconnectEvent.reset();
    hDevice unlisted;
    {
        std::lock_guard lk(m_reconnectMx);
        unlisted = m_hUnlisted;
        m_hUnlisted = KVL_NO_DEVICE;
    }
    zavix::DeviceHandles::Instance().RetireUnlisted(unlisted);
}

#include "DeviceHandles.h"

#include "KVLP7000S_BaseClass.h"
#include "PanelHost.h"

#include <ansi.h>
#include <wnd.h>

#include <algorithm>
#include <cstring>

namespace zavix {

namespace {

// Takes a mutex; on the user-interface thread the wait runs the calls that
// worker threads send meanwhile, so that a holder that sends never waits on
// us.
template <typename M>
void LockPumping(M& m) {
    if (m.try_lock())
        return;
    if (platform::IsUiThread())
        platform::WaitPumping([&] { return m.try_lock(); });
    else
        m.lock();
}

// The IP text of a record, as the panels keep it.
QString RecordIP(const _DEVICE_INFO& info) {
    return platform::fromAnsiField(info.szIP, sizeof info.szIP);
}

// The program's page list, null when it has none (device-list lock held).
std::list<CKVLP7000S_BaseClass*>* PanelList() {
    return Host().PageList();
}

// The first entry with this IP text (device-list lock held).
_DIALOG_ITEM* FindEntry(const QString& ip) {
    for (_DIALOG_ITEM* item : Host().DeviceList())
        if (item && RecordIP(item->info) == ip)
            return item;
    return nullptr;
}

}  // namespace

DeviceHandles& DeviceHandles::Instance() {
    static DeviceHandles instance;
    return instance;
}

void DeviceHandles::SetLifecycle(const Lifecycle& lc) {
    std::lock_guard lk(m_mx);
    m_lc = lc;
}

hDevice DeviceHandles::Create(const char* ip, int port, int sendTimeoutMs, int recvTimeoutMs) {
    decltype(m_lc.create) create;
    {
        std::lock_guard lk(m_mx);
        create = m_lc.create ? m_lc.create : &KVLP7000S_CreateDevice;
    }
    // The port setting may hold more than 16 bits (a search keeps the typed
    // number as it is); a module's TCP port is its low 16 bits.
    const hDevice h = create(ip, port & 0xFFFF, sendTimeoutMs, recvTimeoutMs);
    Adopt(h);
    return h;
}

void DeviceHandles::Adopt(hDevice h) {
    if (h == KVL_NO_DEVICE)
        return;
    std::lock_guard lk(m_mx);
    m_live.insert(h);
    m_released.erase(h);
}

bool DeviceHandles::IsLive(hDevice h) const {
    std::lock_guard lk(m_mx);
    return m_live.count(h) != 0;
}

bool DeviceHandles::IsReleased(hDevice h) const {
    std::lock_guard lk(m_mx);
    return m_released.count(h) != 0;
}

DeviceHandles::Lease DeviceHandles::Acquire(const _DEVICE_INFO& info) {
    std::lock_guard lk(m_mx);
    const hDevice h = LoadDeviceHandle(info);
    if (h == KVL_NO_DEVICE || m_released.count(h))
        return Lease(nullptr, KVL_NO_DEVICE);
    ++m_inflight[h];
    return Lease(this, h);
}

void DeviceHandles::Lease::Drop() {
    if (m_owner) {
        m_owner->Unlease(m_h);
        m_owner = nullptr;
    }
}

void DeviceHandles::Unlease(hDevice h) {
    {
        std::lock_guard lk(m_mx);
        auto it = m_inflight.find(h);
        if (it == m_inflight.end())
            return;
        if (--it->second > 0)
            return;
        m_inflight.erase(it);
    }
    m_cv.notify_all();
}

int DeviceHandles::InFlight(hDevice h) const {
    std::lock_guard lk(m_mx);
    auto it = m_inflight.find(h);
    return it == m_inflight.end() ? 0 : it->second;
}

bool DeviceHandles::Retire(hDevice h) {
    if (h == KVL_NO_DEVICE)
        return false;
    // Decided under the lock in one step: either another retire got there
    // first, or no call is in flight and the handle is marked released, so
    // that no new lease can take it.
    enum { Waiting, Mine, NotMine } outcome = Waiting;
    auto decide = [&] {
        if (m_released.count(h)) {
            outcome = NotMine;
            return true;
        }
        auto it = m_inflight.find(h);
        if (it != m_inflight.end() && it->second > 0)
            return false;
        m_released.insert(h);
        m_live.erase(h);
        outcome = Mine;
        return true;
    };
    if (platform::IsUiThread()) {
        platform::WaitPumping([&] {
            std::lock_guard lk(m_mx);
            return decide();
        });
    } else {
        std::unique_lock lk(m_mx);
        m_cv.wait(lk, decide);
    }
    if (outcome != Mine)
        return false;
    decltype(m_lc.release) release;
    {
        std::lock_guard lk(m_mx);
        release = m_lc.release ? m_lc.release : &KVLP7000S_ReleaseDevice;
        ++m_releaseCount;
    }
    release(h);
    return true;
}

int DeviceHandles::ReleaseCount() const {
    std::lock_guard lk(m_mx);
    return m_releaseCount;
}

void DeviceHandles::Store(_DEVICE_INFO& info, hDevice h) {
    std::lock_guard lk(m_mx);
    StoreDeviceHandle(info, h);
}

_DEVICE_INFO DeviceHandles::Copy(const _DEVICE_INFO& info) const {
    // Every field but the handle is written on the user-interface thread
    // only; the handle is read as one word.
    _DEVICE_INFO copy;
    std::memcpy(reinterpret_cast<char*>(&copy) + sizeof(hDevice),
                reinterpret_cast<const char*>(&info) + sizeof(hDevice), sizeof copy - sizeof(hDevice));
    copy.hDevice = LoadDeviceHandle(info);
    return copy;
}

bool DeviceHandles::HandOut(const QString& ip, hDevice newH, const hDevice* expected, CKVLP7000S_BaseClass* caller,
                            bool* entryGot) {
    if (entryGot)
        *entryGot = false;
    DeviceStateLock state;
    std::lock_guard lk(m_mx);
    _DIALOG_ITEM* entry = FindEntry(ip);
    if (expected) {
        const hDevice present = caller  ? caller->DeviceHandle()
                                : entry ? LoadDeviceHandle(entry->info)
                                        : *expected;
        if (present != *expected)
            return false;
    }
    if (entry) {
        StoreEntryHandle(entry, newH);
        if (entryGot)
            *entryGot = true;
    }
    if (auto* pages = PanelList())
        for (CKVLP7000S_BaseClass* p : *pages)
            if (p && p->m_strIP == ip)
                StoreDeviceHandle(p->m_DeviceInfo, newH);
    if (caller)
        StoreDeviceHandle(caller->m_DeviceInfo, newH);
    if (newH != KVL_NO_DEVICE) {
        m_live.insert(newH);
        m_released.erase(newH);
    }
    return true;
}

bool DeviceHandles::RetireUnlisted(hDevice h) {
    if (h == KVL_NO_DEVICE)
        return false;
    {
        DeviceStateLock state;
        for (_DIALOG_ITEM* item : Host().DeviceList())
            if (item && LoadDeviceHandle(item->info) == h)
                return false;
    }
    // Nobody hands this handle out again: only the reconnection that made it
    // did, and it has ended.
    return Retire(h);
}

hDevice DeviceHandles::TakeAway(_DIALOG_ITEM* item) {
    if (!item)
        return KVL_NO_DEVICE;
    DeviceStateLock state;
    std::lock_guard lk(m_mx);
    const hDevice old = LoadDeviceHandle(item->info);
    const QString ip = RecordIP(item->info);
    StoreEntryHandle(item, KVL_NO_DEVICE);
    if (auto* pages = PanelList())
        for (CKVLP7000S_BaseClass* p : *pages)
            if (p && p->m_strIP == ip)
                StoreDeviceHandle(p->m_DeviceInfo, KVL_NO_DEVICE);
    return old;
}

AttemptLock::AttemptLock() : m_list(Host().DeviceListMutex()), m_attempt(Host().AttemptMutex()) {
    LockPumping(m_list);
    LockPumping(m_attempt);
}

AttemptLock::~AttemptLock() {
    m_attempt.unlock();
    m_list.unlock();
}

DeviceStateLock::DeviceStateLock() : m_list(Host().DeviceListMutex()) {
    LockPumping(m_list);
}

DeviceStateLock::~DeviceStateLock() {
    m_list.unlock();
}

void ClearEntryPanels(_DIALOG_ITEM* item) {
    if (!item)
        return;
    item->pMainDlg = nullptr;
    for (auto& p : item->pFuncDlg)
        p = nullptr;
    item->nFuncDlgCount = 0;
}

void StoreEntryHandle(_DIALOG_ITEM* item, hDevice h) {
    if (!item)
        return;
    DeviceStateLock lock;
    StoreDeviceHandle(item->info, h);
    if (item->pMainDlg)
        StoreDeviceHandle(item->pMainDlg->m_DeviceInfo, h);
    for (CKVLP7000S_BaseClass* p : item->pFuncDlg) {
        if (!p)
            break;
        StoreDeviceHandle(p->m_DeviceInfo, h);
    }
}

void StopEntryPanels(_DIALOG_ITEM* item) {
    if (!item)
        return;
    // The slots change only on the user-interface thread.
    for (CKVLP7000S_BaseClass* p : item->pFuncDlg)
        if (p)
            p->RequestStop();
    if (item->pMainDlg)
        item->pMainDlg->RequestStop();
}

void WaitEntryPanelsStopped(const std::list<_DIALOG_ITEM*>& items) {
    // The slots change only on the user-interface thread.
    auto ended = [&] {
        for (const _DIALOG_ITEM* item : items) {
            if (!item)
                continue;
            for (const CKVLP7000S_BaseClass* p : item->pFuncDlg)
                if (p && !p->WorkerThreadsEnded())
                    return false;
            if (item->pMainDlg && !item->pMainDlg->WorkerThreadsEnded())
                return false;
        }
        return true;
    };
    platform::WaitPumping(ended);
}

void DestroyEntryPanels(_DIALOG_ITEM* item) {
    if (!item)
        return;
    // Every panel's threads are asked to end, then waited for together.
    StopEntryPanels(item);
    WaitEntryPanelsStopped({item});
    // Each slot is emptied under the lock before its panel goes, so that a
    // reconnection handing out a handle never reaches a destroyed panel.
    for (int i = 4; i >= 0; --i) {
        CKVLP7000S_BaseClass* p = nullptr;
        {
            DeviceStateLock lock;
            p = item->pFuncDlg[i];
            if (!p)
                continue;
            item->pFuncDlg[i] = nullptr;
            --item->nFuncDlgCount;
        }
        p->DestroyWindow();
        delete p;
    }
    CKVLP7000S_BaseClass* main = nullptr;
    {
        DeviceStateLock lock;
        main = item->pMainDlg;
        item->pMainDlg = nullptr;
    }
    if (main) {
        main->DestroyWindow();
        delete main;
    }
}

hDevice ReconnectDeviceEntry(_DIALOG_ITEM* item) {
    if (!item)
        return KVL_NO_DEVICE;
    DeviceHandles& handles = DeviceHandles::Instance();
    // The old handle goes first: out of every copy, then released once no
    // call uses it.
    handles.Retire(handles.TakeAway(item));

    char ip[sizeof item->info.szIP + 1] = {};
    std::memcpy(ip, item->info.szIP, sizeof item->info.szIP);
    const PanelSettings settings = Host().Settings();
    const hDevice h = handles.Create(ip, settings.port, settings.sendTimeoutMs, settings.recvTimeoutMs);
    if (h == KVL_NO_DEVICE)
        return KVL_NO_DEVICE;
    const hDevice none = KVL_NO_DEVICE;
    const QString ipText = RecordIP(item->info);
    bool handed = false;
    {
        DeviceStateLock state;
        // The entry may have left the list meanwhile; then only it is given
        // the handle.
        const std::list<_DIALOG_ITEM*>& entries = Host().DeviceList();
        const bool listed = std::find(entries.begin(), entries.end(), item) != entries.end();
        if (listed && FindEntry(ipText) == item) {
            handed = handles.HandOut(ipText, h, &none);
        } else if (LoadDeviceHandle(item->info) == KVL_NO_DEVICE) {
            StoreEntryHandle(item, h);
            handed = true;
        }
    }
    if (!handed) {
        // An automatic reconnection connected the module meanwhile: keep its
        // handle, drop ours.
        handles.Retire(h);
        return LoadDeviceHandle(item->info);
    }
    return h;
}

void ReleaseDeviceEntry(_DIALOG_ITEM* item) {
    if (!item)
        return;
    DeviceHandles& handles = DeviceHandles::Instance();
    handles.Retire(handles.TakeAway(item));
}

void AddPanelPage(CKVLP7000S_BaseClass* page, const CKVLP7000S_BaseClass* from) {
    if (!page)
        return;
    DeviceStateLock state;
    if (from)
        DeviceHandles::Instance().Store(page->m_DeviceInfo, from->DeviceHandle());
    if (auto* pages = PanelList())
        if (std::find(pages->begin(), pages->end(), page) == pages->end())
            pages->push_back(page);
}

void RemovePanelPage(CKVLP7000S_BaseClass* page) {
    if (!page)
        return;
    DeviceStateLock state;
    if (auto* pages = PanelList())
        pages->remove(page);
}

bool HasPanelPage(const CKVLP7000S_BaseClass* page) {
    DeviceStateLock state;
    const auto* pages = PanelList();
    return pages && std::find(pages->begin(), pages->end(), page) != pages->end();
}

}  // namespace zavix

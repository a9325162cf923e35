/*
 * Keeps the installed host in an atomic pointer and answers every Host() call from it, falling
 * back to a function-local default host while the pointer is null. ScopedPanelHost reads the
 * pointer before installing its own host and writes that value back in its destructor, so nested
 * scopes unwind in reverse order.
 */
#include "PanelHost.h"

#include <images.h>

#include <atomic>

namespace zavix {

namespace {

// The host without a program: nothing is logged, the default settings.
class DefaultHost final : public PanelHost {
public:
    void AddLog(const QString&, const QString&, const QString&) override {}
    PanelSettings Settings() const override { return PanelSettings{}; }
    QIcon StateIcon(bool on) const override {
        return platform::LoadIcon(on ? platform::IDI_STATE_ON : platform::IDI_STATE_OFF);
    }
    std::list<_DIALOG_ITEM*>& DeviceList() override { return m_devices; }
    std::recursive_mutex& DeviceListMutex() override { return m_deviceMutex; }
    std::recursive_mutex& AttemptMutex() override { return m_attemptMutex; }
    std::list<CKVLP7000S_BaseClass*>* PageList() override { return nullptr; }

private:
    std::list<_DIALOG_ITEM*> m_devices;
    std::recursive_mutex m_deviceMutex;
    std::recursive_mutex m_attemptMutex;
};

// Null means the default answers. The release store in InstallPanelHost pairs with the acquire
// load in Host, so a host built before it is installed is seen whole.
std::atomic<PanelHost*> g_host{nullptr};

PanelHost& Default() {
    static DefaultHost host;
    return host;
}

}  // namespace

PanelHost::~PanelHost() = default;

PanelHost& Host() {
    PanelHost* h = g_host.load(std::memory_order_acquire);
    return h ? *h : Default();
}

void InstallPanelHost(PanelHost* host) {
    g_host.store(host, std::memory_order_release);
}

ScopedPanelHost::ScopedPanelHost(PanelHost* host) : m_previous(g_host.load(std::memory_order_acquire)) {
    InstallPanelHost(host);
}

ScopedPanelHost::~ScopedPanelHost() {
    InstallPanelHost(m_previous);
}

}  // namespace zavix

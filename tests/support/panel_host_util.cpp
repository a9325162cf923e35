/*
 * Implements the test panel host's log and settings snapshot. AddLog appends rows under
 * m_rowsMutex and Rows copies them out under the same lock, so worker threads can log while a test
 * reads. Settings loads each atomic field once into a fresh PanelSettings.
 */
#include "panel_host_util.h"

#include <images.h>

namespace devtest {

std::vector<TestPanelHost::Row> TestPanelHost::Rows() const {
    std::lock_guard lk(m_rowsMutex);
    // Returns a copy, so Texts and the test iterate without holding the lock.
    return m_rows;
}

QStringList TestPanelHost::Texts() const {
    QStringList texts;
    for (const Row& r : Rows())
        texts << r.text;
    return texts;
}

void TestPanelHost::ClearRows() {
    std::lock_guard lk(m_rowsMutex);
    m_rows.clear();
}

void TestPanelHost::AddLog(const QString& moduleType, const QString& ip, const QString& text) {
    std::lock_guard lk(m_rowsMutex);
    m_rows.push_back(Row{moduleType, ip, text});
}

zavix::PanelSettings TestPanelHost::Settings() const {
    zavix::PanelSettings s;
    s.port = port;
    s.sendTimeoutMs = sendTimeoutMs;
    s.recvTimeoutMs = recvTimeoutMs;
    s.reconnectIntervalS = reconnectIntervalS;
    s.reconnectCount = reconnectCount;
    s.logMask = logMask;
    s.background = background;
    s.frame = frame;
    return s;
}

QIcon TestPanelHost::StateIcon(bool on) const {
    return platform::LoadIcon(on ? platform::IDI_STATE_ON : platform::IDI_STATE_OFF);
}

}  // namespace devtest

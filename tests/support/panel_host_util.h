// A panel host for tests (PanelHost.h): settings the test sets at any time,
// the operation-log rows kept for reading, a device list and a page list of
// its own.  Install it for a test with zavix::ScopedPanelHost.
#pragma once

#include "PanelHost.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <list>
#include <mutex>
#include <vector>

namespace devtest {

class TestPanelHost final : public zavix::PanelHost {
public:
    struct Row {
        QString moduleType, ip, text;
    };

    // Settings; worker threads read them while a test changes them.
    std::atomic<int> port{502};
    std::atomic<int> sendTimeoutMs{100};
    std::atomic<int> recvTimeoutMs{100};
    std::atomic<int> reconnectIntervalS{5};
    std::atomic<int> reconnectCount{-1};
    std::atomic<int> logMask{0x1110};
    std::atomic<COLORREF> background{zavix::PanelSettings{}.background};
    std::atomic<COLORREF> frame{zavix::PanelSettings{}.frame};

    // The rows logged so far, oldest first; the texts alone; forget them.
    std::vector<Row> Rows() const;
    QStringList Texts() const;
    void ClearRows();

    // The device list and the page list (under DeviceListMutex()); the page
    // list is given to the base only while withPageList holds.
    std::list<_DIALOG_ITEM*> devices;
    std::list<CKVLP7000S_BaseClass*> pages;
    bool withPageList = true;

    void AddLog(const QString& moduleType, const QString& ip, const QString& text) override;
    zavix::PanelSettings Settings() const override;
    QIcon StateIcon(bool on) const override;
    std::list<_DIALOG_ITEM*>& DeviceList() override { return devices; }
    std::recursive_mutex& DeviceListMutex() override { return m_deviceMutex; }
    std::recursive_mutex& AttemptMutex() override { return m_attemptMutex; }
    std::list<CKVLP7000S_BaseClass*>* PageList() override { return withPageList ? &pages : nullptr; }

private:
    mutable std::mutex m_rowsMutex;
    std::vector<Row> m_rows;
    std::recursive_mutex m_deviceMutex;
    std::recursive_mutex m_attemptMutex;
};

}  // namespace devtest

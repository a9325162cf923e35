#include "ZavixDoc.h"

#include "DeviceHandles.h"
#include "DisplayListInfo.h"
#include "DlgLink.h"
#include "ErrorList.h"
#include "KVLP7000S_BaseClass.h"
#include "LinkedModule.h"
#include "MainView.h"
#include "ModuleTree.h"
#include "OperationLog.h"
#include "SetColor.h"
#include "SetTimeOut.h"
#include "Zavix.h"

#include <wnd.h>

#include <QPointer>
#include <QThread>

CZavixDoc::CZavixDoc(QObject* parent) : QObject(parent), m_pLog(new COperationLog(this)) {}

CZavixDoc::~CZavixDoc() = default;

void CZavixDoc::SetTitle(const QString& title) {
    m_strTitle = title;
    emit TitleChanged(title);
}

void CZavixDoc::AddLog(const QString& moduleType, const QString& ip, const QString& text) {
    const QDateTime now = QDateTime::currentDateTime();
    if (QThread::currentThread() == thread()) {
        // Rows queued by other threads came first.
        FlushLog();
        m_pLog->InsertRow(now, moduleType, ip, text);
        return;
    }
    bool schedule = false;
    {
        std::lock_guard<std::mutex> lock(m_logMutex);
        m_pending.push_back(PendingRow{now, moduleType, ip, text});
        if (!m_flushScheduled) {
            m_flushScheduled = true;
            schedule = true;
        }
    }
    if (schedule)
        platform::PostToUiThread([doc = QPointer<CZavixDoc>(this)] {
            if (doc)
                doc->FlushLog();
        });
}

void CZavixDoc::FlushLog() {
    std::vector<PendingRow> rows;
    {
        std::lock_guard<std::mutex> lock(m_logMutex);
        rows.swap(m_pending);
        m_flushScheduled = false;
    }
    for (const PendingRow& r : rows)
        m_pLog->InsertRow(r.time, r.moduleType, r.ip, r.text);
}

void CZavixDoc::AutoSearch() {
    m_bAutoSearch = 1;
    // The connect dialog's search runs here without its window, with the
    // ports of the last search (m_nUdpPort, m_nTcpPort).
    {
        CDlgLink link(nullptr);
        link.SearchDevices();
    }
    m_bAutoSearch = 0;
}

void CZavixDoc::OnCloseDocument() {
    std::list<_DIALOG_ITEM*> entries;
    {
        zavix::DeviceStateLock lock;
        entries.swap(theApp.m_DeviceList);
        theApp.m_nDeviceCount = 0;
    }
    // Every thread of every module is asked to end (each pause ends at
    // once), then all are waited for together; only then do the modules go,
    // in list order, each one's panels before its handle.
    for (_DIALOG_ITEM* item : entries)
        zavix::StopEntryPanels(item);
    zavix::WaitEntryPanelsStopped(entries);
    for (_DIALOG_ITEM* item : entries) {
        if (item->pMainDlg) {
            zavix::DestroyEntryPanels(item);
            if (m_pModuleTree)
                m_pModuleTree->m_pCurrentPanel = nullptr;
        }
        // Every worker thread of the module has ended; the handle is released
        // once, after any call still on it.
        zavix::ReleaseDeviceEntry(item);
        delete item;
    }
}

void CZavixDoc::OnConnectModule() {
    CDlgLink dlg(nullptr);
    dlg.DoModal();
}

void CZavixDoc::OnReconnectDevice() {
    if (m_pModuleTree)
        m_pModuleTree->ReconnectSelectedDevice();
}

bool CZavixDoc::OnUpdateReconnectDevice() const {
    return m_pModuleTree && m_pModuleTree->IsDeviceNodeSelected();
}

void CZavixDoc::OnDeleteDevice() {
    if (m_pModuleTree)
        m_pModuleTree->DeleteSelectedDevice();
}

bool CZavixDoc::OnUpdateDeleteDevice() const {
    return m_pModuleTree && m_pModuleTree->IsDeviceNodeSelected();
}

void CZavixDoc::OnTestModule() {
    CLinkedModule dlg(nullptr);
    dlg.DoModal();
}

void CZavixDoc::OnTimeOutSettings() {
    CSetTimeOut dlg(nullptr);
    dlg.DoModal();
}

void CZavixDoc::OnBackgroundColor() {
    {
        CSetColor dlg(nullptr);
        dlg.DoModal();
    }
    if (m_pMainView)
        m_pMainView->update();
    theApp.SaveColors();
}

void CZavixDoc::OnPromptSettings() {
    CDisplayListInfo dlg(nullptr);
    dlg.DoModal();
}

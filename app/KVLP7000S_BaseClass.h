// Base of every module panel and page: the panel's own copy of the module
// record, the texts derived from it, the LED images, the logging of device
// calls and (with the reconnection) the failure counting.
#pragma once

#include "ZavixDefs.h"

#include <dialog.h>

#include <QPixmap>
#include <QString>

#include <atomic>
#include <memory>

#include <thread.h>

class CKVLP7000S_BaseClass : public CDialog {
    Q_OBJECT
public:
    CKVLP7000S_BaseClass(UINT nIDTemplate, _DEVICE_INFO info, const QString& strName, BOOL bMainPanel,
                         CWnd* pParent = nullptr, CKVLP7000S_BaseClass* pOwnerPanel = nullptr);
    ~CKVLP7000S_BaseClass() override;

    BOOL OnInitDialog() override;
    // Enter never closes a panel.
    void OnOK() override {}

    // WM_USER_RELEASEDEVICE: forget the handle without releasing it.
    LRESULT OnReleaseDevice(WPARAM wParam, LPARAM lParam);

    // Directory of the program's files (archives, CSV histories), without a
    // trailing separator.
    static QString GetAppDirectory();

    // Category of a logged operation: "获取" reads, "设置" writes, others
    // LOG_OTHER.  A result of 1 or more is a success.
    static int ClassifyOperation(const QString& name, int result);
    // Adds "<name>成功" or "<name>失败" to the operation log when its category
    // passes the log mask, then counts the result (NoteCommResult).
    void LogOperation(const QString& name, int result);
    // Failure counting of the automatic reconnection.
    void NoteCommResult(int result);

    // The handle of this panel's record, read as one word (worker threads).
    hDevice DeviceHandle() const { return LoadDeviceHandle(m_DeviceInfo); }

    CKVLP7000S_BaseClass* m_pOwnerPanel;
    QString m_strTitle;
    _DEVICE_INFO m_DeviceInfo;
    QString m_strIP;
    QString m_strModel;
    QString m_strModuleName;
    QString m_strChannelName[10];
    QPixmap m_hBmpOn, m_hBmpOff, m_hBmpUnknown;

    // Reconnection state (the reconnection itself builds on these).
    std::unique_ptr<platform::StopEvent> m_hReconnectEvent;  // of the running or last reconnect thread
    uint32_t m_dwFailWindowStart = 0;
    int32_t m_nFailCount = 0;
    std::atomic<BOOL> m_bReconnecting{FALSE};
    BOOL m_bMainPanel;
    std::atomic<BOOL> m_bAutoReconnect{FALSE};
    std::unique_ptr<platform::CWorkerThread> m_pReconnectThread;
};

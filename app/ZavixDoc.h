// The document: hub of the menu and toolbar commands, entry point of the
// operation log, the silent device search, and the release of every module
// when it closes.  It stores no data of its own.
#pragma once

#include "ZavixDefs.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <mutex>
#include <vector>

class CMainView;
class CModuleTree;
class CErrorList;
class COperationLog;

class CZavixDoc : public QObject {
    Q_OBJECT
public:
    explicit CZavixDoc(QObject* parent = nullptr);
    ~CZavixDoc() override;

    // Adds one row to the operation log, from any thread.  Never waits for
    // the user-interface thread: rows from other threads are stamped now,
    // queued and inserted whole, in the order of the calls, by the
    // user-interface thread.  No filtering here.
    void AddLog(const QString& moduleType, const QString& ip, const QString& text);
    // Inserts the queued rows (user-interface thread).
    void FlushLog();

    // The rows of the operation log; they live with the document, so that no
    // row is lost before or after the log view exists.
    COperationLog* Log() const { return m_pLog; }

    QString GetTitle() const { return m_strTitle; }
    void SetTitle(const QString& title);

    void AutoSearch();
    // Releases every module: panels first, then the handle; empties the list.
    void OnCloseDocument();

    // Commands
    void OnConnectModule();
    void OnReconnectDevice();
    bool OnUpdateReconnectDevice() const;
    void OnDeleteDevice();
    bool OnUpdateDeleteDevice() const;
    void OnTestModule();
    void OnTimeOutSettings();
    void OnBackgroundColor();
    void OnPromptSettings();

    int m_bAutoSearch = 0;
    int m_nUdpPort = 0;
    int m_nTcpPort = 0;
    CMainView* m_pMainView = nullptr;
    CModuleTree* m_pModuleTree = nullptr;
    CErrorList* m_pErrorList = nullptr;

signals:
    void TitleChanged(const QString& title);

private:
    struct PendingRow {
        QDateTime time;
        QString moduleType, ip, text;
    };
    COperationLog* m_pLog;
    std::mutex m_logMutex;
    std::vector<PendingRow> m_pending;
    bool m_flushScheduled = false;
    QString m_strTitle;
};

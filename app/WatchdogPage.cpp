/*
 * Runs the software-watchdog page: a dialog template registered at static initialisation, click
 * handlers bound in the constructor, and a heartbeat worker thread started in OnInitDialog. While
 * m_bHeartbeat is set, the thread sends the host-OK call; while m_bPollStatus is set, it reads the
 * watchdog status, and it pauses m_nInterval seconds between rounds. The status reaches the
 * user-interface thread as a posted WM_USER_UPDATEDATA, which OnUpdateData shows. The click
 * handlers set those atomic flags and the interval, and they make the time-out, enable, close and
 * reset calls on the user-interface thread. RequestStop or AskHeartbeatToEnd asks the thread to
 * end, and StopHeartbeat, run from OnDestroy and from the destructor, joins it.
 */
#include "WatchdogPage.h"

#include "TypedNumber.h"

#include "Zavix.h"
#include "ZavixDoc.h"

#include <ansi.h>
#include <dialog.h>
#include <uiservices.h>
#include <usermsg.h>

#include <KVLP7000S.h>

#include "PagesDeviceCall.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <array>

using platform::C;
using platform::Ctl;
namespace ctl = platform::ctl;
using Self = CWatchDogDlg;

namespace {

const bool kTemplate = platform::RegisterDialogTemplate(platform::DlgTemplate{Self::IDD, QString(), {
        C(Self::IDC_GROUP, Ctl::Group, "软件看门狗").at(0, 0),
        C(IDC_STATIC, Ctl::Static, "间隔时间").at(0, 0).in(Self::IDC_GROUP),
        C(Self::IDC_EDIT_INTERVAL, Ctl::Edit).at(0, 1).in(Self::IDC_GROUP),
        C(IDC_STATIC, Ctl::Static, "(s)").at(0, 2).in(Self::IDC_GROUP),
        C(Self::IDC_CHECK_HEARTBEAT, Ctl::Check, "发送Host is OK").at(0, 3).in(Self::IDC_GROUP),
        C(IDC_STATIC, Ctl::Static, "超时时间").at(1, 0).in(Self::IDC_GROUP),
        C(Self::IDC_EDIT_TIMEOUT, Ctl::Edit).at(1, 1).in(Self::IDC_GROUP),
        C(IDC_STATIC, Ctl::Static, "(s)").at(1, 2).in(Self::IDC_GROUP),
        C(Self::IDC_BUTTON_START_STOP, Ctl::Button, "启动看门狗").at(1, 3).in(Self::IDC_GROUP),
        C(IDC_STATIC, Ctl::Static, "看门狗状态").at(2, 0).in(Self::IDC_GROUP),
        C(Self::IDC_EDIT_STATUS, Ctl::Edit).at(2, 1).in(Self::IDC_GROUP).style(ctl::ReadOnly),
        C(IDC_STATIC, Ctl::Static, "0:主机正常\n1:主机掉线").at(2, 2).in(Self::IDC_GROUP),
        C(Self::IDC_BUTTON_RESET, Ctl::Button, "复位看门狗").at(2, 3).in(Self::IDC_GROUP),
    }}.fill());

using Status = std::array<int, 3>;

}  // namespace

CWatchDogDlg::CWatchDogDlg(_DEVICE_INFO info, CWnd* pParent)
    : CKVLP7000S_BaseClass(IDD, info, QStringLiteral("设置看门狗"), FALSE, pParent, nullptr) {
    // Module type and IP of the page's log rows.
    m_strModel = platform::fromAnsiField(m_DeviceInfo.szVersion, 10);
    m_strIP = platform::fromAnsiField(m_DeviceInfo.szIP, sizeof m_DeviceInfo.szIP);
    // One button serves both start and stop; its caption decides which action a click means.
    OnBnClicked(Self::IDC_CHECK_HEARTBEAT, &CWatchDogDlg::OnBnClickedHeartbeat);
    OnBnClicked(Self::IDC_BUTTON_START_STOP, &CWatchDogDlg::OnBnClickedStartStop);
    OnBnClicked(Self::IDC_BUTTON_RESET, &CWatchDogDlg::OnBnClickedReset);
    OnMessage(WM_USER_UPDATEDATA, &CWatchDogDlg::OnUpdateData);
}

CWatchDogDlg::~CWatchDogDlg() {
    // The window goes (and with it the heartbeat) while this object is whole:
    // a control losing its focus later must not reach a half-destroyed page.
    DestroyWindow();
    StopHeartbeat();
}

void CWatchDogDlg::OnDestroy() {
    // Stopping here ends the thread while the window handle it posts to still exists; the
    // destructor's later call finds no thread and only clears the flags.
    StopHeartbeat();
    CKVLP7000S_BaseClass::OnDestroy();
}

void CWatchDogDlg::RequestStop() {
    CKVLP7000S_BaseClass::RequestStop();
    // This only asks; WorkerThreadsEnded reports when the thread is done, so a caller can ask
    // several threads to stop before waiting for any of them.
    AskHeartbeatToEnd();
}

bool CWatchDogDlg::WorkerThreadsEnded() const {
    // A page whose thread was never started, or was already joined and freed, counts as ended.
    return CKVLP7000S_BaseClass::WorkerThreadsEnded() && (!m_pHeartbeatThread || m_pHeartbeatThread->HasEnded());
}

void CWatchDogDlg::AskHeartbeatToEnd() {
    m_bRunning = FALSE;
    // Clearing the heartbeat and polling flags as well means a thread that is between its checks
    // skips the device calls it has not reached yet.
    m_bPollStatus = FALSE;
    m_bHeartbeat = FALSE;
    // Ends the thread's wait at once; a device call it is making finishes
    // first (bounded by the connection's time-outs).
    if (m_pHeartbeatThread)
        m_pHeartbeatThread->Stop();
}

void CWatchDogDlg::StopHeartbeat() {
    AskHeartbeatToEnd();
    if (m_pHeartbeatThread) {
        // The thread never waits for this thread, so the join cannot
        // deadlock.
        m_pHeartbeatThread->Join();
        // The thread is freed only after the join, so its lambda's this is never used by a running
        // thread from here on.
        m_pHeartbeatThread.reset();
    }
}

void CWatchDogDlg::DoDataExchange(CDataExchange* pDX) {
    CKVLP7000S_BaseClass::DoDataExchange(pDX);
    DDX_Control(pDX, Self::IDC_EDIT_INTERVAL, m_editInterval);
    DDX_Control(pDX, Self::IDC_EDIT_TIMEOUT, m_editTimeout);
    DDX_Control(pDX, Self::IDC_EDIT_STATUS, m_editStatus);
    DDX_Control(pDX, Self::IDC_CHECK_HEARTBEAT, m_chkHeartbeat);
    DDX_Control(pDX, Self::IDC_BUTTON_START_STOP, m_btnStartStop);
    DDX_Control(pDX, Self::IDC_BUTTON_RESET, m_btnReset);
}

void CWatchDogDlg::Log(const QString& text) {
    if (theApp.m_pDoc)
        theApp.m_pDoc->AddLog(m_strModel, m_strIP, text);
}

void CWatchDogDlg::SetStartStopCaption(bool running) {
    SetDlgItemText(Self::IDC_BUTTON_START_STOP, running ? QStringLiteral("停止看门狗") : QStringLiteral("启动看门狗"));
    // The time-out edit is locked while the watchdog runs, because its value was sent to the
    // module when the watchdog started.
    platform::EnableWindow(GetDlgItem(Self::IDC_EDIT_TIMEOUT), running ? FALSE : TRUE);
}

BOOL CWatchDogDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // These defaults show before the device is asked; the time-out keeps 5 when the read fails.
    SetDlgItemText(Self::IDC_EDIT_INTERVAL, QStringLiteral("1"));
    SetDlgItemText(Self::IDC_EDIT_TIMEOUT, QStringLiteral("5"));
    m_nInterval = 1;

    int timeout = 0;
    if (pages::Call(m_DeviceInfo, KVLP7000S_GetWatchdogTimeout, &timeout))
        SetDlgItemText(Self::IDC_EDIT_TIMEOUT, QString::number(timeout));
    else
        Log(QStringLiteral("获取看门狗超时时间失败!"));

    // m_bRunning must be set before Start, or the thread's loop would end at its first check.
    m_bRunning = TRUE;
    m_pHeartbeatThread = std::make_unique<platform::CWorkerThread>();
    // The handle is taken here on the user-interface thread and handed to the worker, which only
    // posts to it.
    const HWND hWnd = GetSafeHwnd();
    m_pHeartbeatThread->Start([this, hWnd](platform::CWorkerThread& t) { HeartbeatThreadProc(this, hWnd, t); });

    // Seeded with the current status, so a failed read leaves m_nStatus as it was; element 0 equal
    // to 1 is taken as a running watchdog, which starts polling and sets the button to stop.
    Status sts{m_nStatus[0], m_nStatus[1], m_nStatus[2]};
    if (pages::Call(m_DeviceInfo, KVLP7000S_GetWatchdogSts, sts.data())) {
        std::copy(sts.begin(), sts.end(), m_nStatus);
        m_bPollStatus = m_nStatus[0] == 1 ? TRUE : FALSE;
        SetStartStopCaption(m_nStatus[0] == 1);
    } else {
        Log(QStringLiteral("获取看门狗使能状态失败!"));
    }
    return TRUE;
}

// The thread reads the flags, the interval and the handle afresh each cycle.
// It hands the status over by a posted message and never waits for the
// user-interface thread.
void CWatchDogDlg::HeartbeatThreadProc(CWatchDogDlg* page, HWND hWnd, platform::CWorkerThread& thread) {
    // Each round sends the heartbeat, then reads the status, then pauses; Stop or a set StopEvent
    // cuts the pause short, and the loop ends once m_bRunning is cleared or the worker stops.
    while (page->m_bRunning && thread.IsRunning()) {
        if (page->m_bHeartbeat)
            pages::Call(page->m_DeviceInfo, KVLP7000S_HostIsOK);
        if (page->m_bPollStatus) {
            Status sts{};
            // The status goes out as a copy owned by the message, so the local array may end as
            // soon as the loop goes on.
            if (pages::Call(page->m_DeviceInfo, KVLP7000S_GetWatchdogSts, sts.data()))
                PostMessageOwned(hWnd, WM_USER_UPDATEDATA, 0, sts);
        }
        // The interval is clamped again here, so any stored value gives a pause of 1 to 65535
        // seconds; 0, for example, becomes 1, which is a 1000 ms wait.
        const long seconds = std::clamp<long>(page->m_nInterval.load(), kMinInterval, kMaxInterval);
        thread.StopEvent().Wait(DWORD(seconds * 1000));
    }
}

LRESULT CWatchDogDlg::OnUpdateData(WPARAM, LPARAM lParam) {
    // A message with lParam 0 carries no status and only redisplays the one already held; element
    // 1 is shown, which the legend beside the edit reads as 0 for host normal and 1 for host
    // offline.
    if (const auto* sts = reinterpret_cast<const Status*>(lParam))
        std::copy(sts->begin(), sts->end(), m_nStatus);
    SetDlgItemText(Self::IDC_EDIT_STATUS, QString::number(m_nStatus[1]));
    return 1;
}

void CWatchDogDlg::OnBnClickedHeartbeat() {
    if (IsDlgButtonChecked(Self::IDC_CHECK_HEARTBEAT) == BST_CHECKED) {
        // Whatever number the text gives is checked against 1 to 65535; a value outside that range
        // unticks the box, so the heartbeat never starts with it.
        const int seconds = decimal::Int(GetDlgItemText(Self::IDC_EDIT_INTERVAL));
        if (seconds < kMinInterval || seconds > kMaxInterval) {
            CheckDlgButton(Self::IDC_CHECK_HEARTBEAT, BST_UNCHECKED);
            AfxMessageBox(QStringLiteral("间隔时间应为1～65535秒,请重新设置!"));
            return;
        }
        m_nInterval = seconds;
        // The interval edit stays locked while the heartbeat runs, so it always shows the value
        // the thread uses.
        platform::EnableWindow(GetDlgItem(Self::IDC_EDIT_INTERVAL), FALSE);
        m_bHeartbeat = TRUE;
        // The new interval applies from now, not after the old wait.
        if (m_pHeartbeatThread)
            m_pHeartbeatThread->StopEvent().Set();
    } else {
        // Clearing the flag stops the heartbeat from the next round on; the current pause runs out
        // as it was.
        m_bHeartbeat = FALSE;
        platform::EnableWindow(GetDlgItem(Self::IDC_EDIT_INTERVAL), TRUE);
    }
}

void CWatchDogDlg::OnBnClickedStartStop() {
    const int seconds = decimal::Int(GetDlgItemText(Self::IDC_EDIT_TIMEOUT));
    // The caption picks the action, so it must match the texts that SetStartStopCaption writes.
    if (GetDlgItemText(Self::IDC_BUTTON_START_STOP) == QStringLiteral("启动看门狗")) {
        if (seconds < kMinTimeout || seconds > kMaxTimeout) {
            AfxMessageBox(QStringLiteral("超时时间应为1～65535秒,请重新设置!"));
            return;
        }
        // The time-out goes to the module before the enable call; a failure of either is logged
        // and leaves the caption and the polling as they were.
        if (!pages::Call(m_DeviceInfo, KVLP7000S_SetWatchdogTimeoutVal, seconds)) {
            Log(QStringLiteral("设置看门狗超时时间失败!"));
            return;
        }
        if (!pages::Call(m_DeviceInfo, KVLP7000S_EnableWatchdog)) {
            Log(QStringLiteral("使能看门狗失败!"));
            return;
        }
        SetStartStopCaption(true);
        m_bPollStatus = TRUE;
    } else {
        // Polling is turned off first, whether or not the close call that follows succeeds.
        m_bPollStatus = FALSE;
        if (!pages::Call(m_DeviceInfo, KVLP7000S_CloseWatchdog)) {
            Log(QStringLiteral("关闭看门狗失败!"));
            return;
        }
        SetStartStopCaption(false);
    }
}

void CWatchDogDlg::OnBnClickedReset() {
    if (!pages::Call(m_DeviceInfo, KVLP7000S_ResetWatchdog)) {
        AfxMessageBox(QStringLiteral("停止错误"));
        return;
    }
    // Seeded from the current status, so a failed read redisplays the old element 1.
    Status sts{m_nStatus[0], m_nStatus[1], m_nStatus[2]};
    if (pages::Call(m_DeviceInfo, KVLP7000S_GetWatchdogSts, sts.data()))
        std::copy(sts.begin(), sts.end(), m_nStatus);
    SetDlgItemText(Self::IDC_EDIT_STATUS, QString::number(m_nStatus[1]));
}

/*
 * Builds the common state of a module panel: the constructor copies the module record, derives the
 * module name, model, IP and title texts from it, loads the three LED images and routes
 * WM_USER_RELEASEDEVICE to OnReleaseDevice. LogOperation classifies an operation by the words in
 * its name, writes a log row only when that category passes the host's log mask, and counts every
 * result for the failure counting whether or not it was logged.
 */
#include "KVLP7000S_BaseClass.h"

#include "PanelHost.h"
#include "VersionText.h"

#include <ansi.h>
#include <appdir.h>
#include <images.h>
#include <thread.h>
#include <uiservices.h>
#include <usermsg.h>

CKVLP7000S_BaseClass::CKVLP7000S_BaseClass(UINT nIDTemplate, _DEVICE_INFO info, const QString& strName,
                                           BOOL bMainPanel, CWnd* pParent, CKVLP7000S_BaseClass* pOwnerPanel)
    : CDialog(nIDTemplate, pParent), m_pOwnerPanel(pOwnerPanel), m_DeviceInfo(info), m_bMainPanel(bMainPanel) {
    // The sizeof bound keeps the read inside the record's fixed-size character field.
    m_strModuleName = platform::fromAnsiField(m_DeviceInfo.szVersion, sizeof m_DeviceInfo.szVersion);
    m_strModel = ModelNameText(m_DeviceInfo);
    m_strIP = platform::fromAnsiField(m_DeviceInfo.szIP, sizeof m_DeviceInfo.szIP);
    m_strTitle = (m_strModel.size() > 5 ? m_strModel.mid(5) : QString()) + QLatin1Char('_') + strName +
                 QLatin1Char('(') + m_strIP + QLatin1Char(')');
    m_hBmpOn = platform::LoadBitmap(platform::IDB_LED_ON);
    m_hBmpOff = platform::LoadBitmap(platform::IDB_LED_OFF);
    m_hBmpUnknown = platform::LoadBitmap(platform::IDB_LED_UNKNOWN);
    OnMessage(WM_USER_RELEASEDEVICE, &CKVLP7000S_BaseClass::OnReleaseDevice);
}

CKVLP7000S_BaseClass::~CKVLP7000S_BaseClass() {
    // Stops and waits for the reconnect thread before the members it uses are destroyed.
    StopReconnectThread();
}

BOOL CKVLP7000S_BaseClass::OnInitDialog() {
    CDialog::OnInitDialog();
    for (int i = 0; i < 10; ++i)
        m_strChannelName[i] = QString::asprintf("通道%d", i);
    return TRUE;
}

LRESULT CKVLP7000S_BaseClass::OnReleaseDevice(WPARAM, LPARAM) {
    StoreDeviceHandle(m_DeviceInfo, KVL_NO_DEVICE);
    return 1;
}

QString CKVLP7000S_BaseClass::GetAppDirectory() {
    return platform::programDirectory();
}

int CKVLP7000S_BaseClass::ClassifyOperation(const QString& name, int result) {
    const bool ok = result >= 1;
    // "获取" is tested first, so a name holding both words counts as a read.
    if (name.contains(QStringLiteral("获取")))
        return ok ? LOG_GET_OK : LOG_GET_FAIL;
    if (name.contains(QStringLiteral("设置")))
        return ok ? LOG_SET_OK : LOG_SET_FAIL;
    return LOG_OTHER;
}

void CKVLP7000S_BaseClass::LogOperation(const QString& name, int result) {
    const int mask = zavix::Host().Settings().logMask;
    // The category bits are tested against the mask; counting below runs even when nothing is
    // logged.
    if ((ClassifyOperation(name, result) & mask) != 0)
        AddLogRow(name + (result >= 1 ? QStringLiteral("成功") : QStringLiteral("失败")));
    NoteCommResult(result);
}

void CKVLP7000S_BaseClass::AddLogRow(const QString& text) const {
    zavix::Host().AddLog(m_strModel, m_strIP, text);
}

/*
 * Builds the board-settings page from a registered template and drives the module through
 * pages::Call with the page's own device record. OnInitDialog reads the UDP search port and TCP
 * idle time into their edits. Each button handler checks its edit text, calls the library once and
 * reports the outcome in a message box. Password digits are staged in two member arrays and zeroed
 * after every attempt and in the destructor. A successful restart or factory reset detaches the
 * module's list entry from its handle and hands that handle to DeviceHandles for release.
 */
#include "BoardSettingPage.h"

#include "DeviceHandles.h"
#include "TypedNumber.h"

#include "Zavix.h"

#include <ansi.h>
#include <dialog.h>
#include <uiservices.h>

#include <KVLP7000S.h>

#include "PagesDeviceCall.h"

#include <QLineEdit>

#include <cstring>

using platform::C;
using platform::Ctl;
namespace ctl = platform::ctl;
using Self = CBaseInfo;

namespace {

// Two columns of groups: the ports above, the password and the board's
// actions below.
const bool kTemplate = platform::RegisterDialogTemplate(platform::DlgTemplate{Self::IDD, QString(), {
    C(Self::IDC_GROUP_UDP, Ctl::Group, "设置UDP搜索端口号").at(0, 0),
    C(IDC_STATIC, Ctl::Static, "端口号").at(0, 0).in(Self::IDC_GROUP_UDP),
    C(Self::IDC_EDIT_UDPPORT, Ctl::Edit).at(0, 1).in(Self::IDC_GROUP_UDP),
    C(Self::IDC_BUTTON_SET_UDPPORT, Ctl::Button, "设置").at(0, 2).in(Self::IDC_GROUP_UDP),

    C(Self::IDC_GROUP_TCP, Ctl::Group, "TCP连接空闲超时设置").at(0, 1),
    C(Self::IDC_STATIC_TIMEOUT, Ctl::Static, "超时时间").at(0, 0).in(Self::IDC_GROUP_TCP),
    C(Self::IDC_EDIT_TIMEOUT, Ctl::Edit).at(0, 1).in(Self::IDC_GROUP_TCP),
    C(Self::IDC_STATIC_TIMEOUT_UNIT, Ctl::Static, "(单位s)\n(范围5～65535)").at(0, 2).in(Self::IDC_GROUP_TCP),
    C(Self::IDC_BUTTON_SET_TIMEOUT, Ctl::Button, "设置").at(0, 3).in(Self::IDC_GROUP_TCP),

    C(Self::IDC_GROUP_PASSWORD, Ctl::Group, "密码修改").at(1, 0),
    C(IDC_STATIC, Ctl::Static, "原密码").at(0, 0).in(Self::IDC_GROUP_PASSWORD),
    C(Self::IDC_EDIT_OLD_PASSWORD, Ctl::Edit).at(0, 1).in(Self::IDC_GROUP_PASSWORD).style(ctl::Password | ctl::Number),
    C(IDC_STATIC, Ctl::Static, "新密码").at(1, 0).in(Self::IDC_GROUP_PASSWORD),
    C(Self::IDC_EDIT_NEW_PASSWORD, Ctl::Edit).at(1, 1).in(Self::IDC_GROUP_PASSWORD).style(ctl::Password | ctl::Number),
    C(IDC_STATIC, Ctl::Static, "(密码为6位数字)").at(0, 2).in(Self::IDC_GROUP_PASSWORD),
    C(Self::IDC_BUTTON_SET_PASSWORD, Ctl::Button, "设 置").at(1, 2).in(Self::IDC_GROUP_PASSWORD),

    C(Self::IDC_FRAME_ACTIONS, Ctl::Frame).at(1, 1),
    C(Self::IDC_GROUP_RESTART, Ctl::Group, "重启板卡").at(0, 0).in(Self::IDC_FRAME_ACTIONS),
    C(Self::IDC_BUTTON_RESTART, Ctl::Button, "重启").at(0, 0).in(Self::IDC_GROUP_RESTART),
    C(Self::IDC_GROUP_FACTORY, Ctl::Group, "恢复出厂设置").at(0, 1).in(Self::IDC_FRAME_ACTIONS),
    C(Self::IDC_BUTTON_FACTORY, Ctl::Button, "设置").at(0, 0).in(Self::IDC_GROUP_FACTORY),
    C(Self::IDC_GROUP_CALIBRATE, Ctl::Group, "设备校准").at(0, 2).in(Self::IDC_FRAME_ACTIONS),
    C(Self::IDC_BUTTON_CALIBRATE, Ctl::Button, "校准").at(0, 0).in(Self::IDC_GROUP_CALIBRATE),
}}.fill());

// Six decimal digits exactly, as digit values.
bool ReadSixDigits(const QString& text, BYTE out[6]) {
    // size() counts UTF-16 units, so "12345" and "1234567" are both refused before any digit is
    // read.
    if (text.size() != 6)
        return false;
    for (int i = 0; i < 6; ++i) {
        if (text[i] < u'0' || text[i] > u'9')
            return false;
        // Example: "120345" gives {1,2,0,3,4,5}. On a bad character, out is already partly
        // written, so callers clear it.
        out[i] = BYTE(text[i].unicode() - u'0');
    }
    return true;
}

void SecureZero(void* p, size_t n) {
    // The writes go through volatile so the compiler cannot drop them as stores to memory that is
    // never read again.
    volatile unsigned char* b = static_cast<volatile unsigned char*>(p);
    while (n--)
        *b++ = 0;
}

}  // namespace

CBaseInfo::CBaseInfo(_DEVICE_INFO info, CWnd* pParent)
    : CKVLP7000S_BaseClass(IDD, info, QStringLiteral("设备基本参数"), FALSE, pParent, nullptr) {
    // The IP is taken once here; MarkDisconnected finds the list entry by this text.
    m_strDeviceIP = platform::fromAnsiField(m_DeviceInfo.szIP, sizeof m_DeviceInfo.szIP);
    OnBnClicked(IDC_BUTTON_SET_UDPPORT, &CBaseInfo::OnBnClickedSetUdpPort);
    OnBnClicked(IDC_BUTTON_SET_TIMEOUT, &CBaseInfo::OnBnClickedSetTcpTime);
    OnBnClicked(IDC_BUTTON_SET_PASSWORD, &CBaseInfo::OnBnClickedChangePassword);
    OnBnClicked(IDC_BUTTON_CALIBRATE, &CBaseInfo::OnBnClickedCalibrate);
    OnBnClicked(IDC_BUTTON_RESTART, &CBaseInfo::OnBnClickedRestart);
    OnBnClicked(IDC_BUTTON_FACTORY, &CBaseInfo::OnBnClickedFactoryReset);
}

CBaseInfo::~CBaseInfo() {
    // The window goes while this object is whole: a control losing its focus
    // later must not reach a half-destroyed page.
    DestroyWindow();
    ClearPasswordBytes();
}

void CBaseInfo::DoDataExchange(CDataExchange* pDX) {
    CKVLP7000S_BaseClass::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_EDIT_UDPPORT, m_editUdpPort);
    DDX_Control(pDX, IDC_EDIT_OLD_PASSWORD, m_editOldPassword);
    DDX_Control(pDX, IDC_EDIT_NEW_PASSWORD, m_editNewPassword);
}

BOOL CBaseInfo::OnInitDialog() {
    CDialog::OnInitDialog();
    // The pointers stay null if DoDataExchange did not bind the edits, so each is checked before
    // use.
    if (m_editOldPassword)
        m_editOldPassword->setMaxLength(6);
    if (m_editNewPassword)
        m_editNewPassword->setMaxLength(6);

    short port = 0;
    if (pages::Call(m_DeviceInfo, KVLP7000S_GetUDPSearchPort, &port))
        SetDlgItemText(IDC_EDIT_UDPPORT, QString::number(unsigned(uint16_t(port))));
    short idle = 0;
    pages::Call(m_DeviceInfo, KVLP7000S_GetTCPConnectTime, &idle);
    // Written even when the call fails, in which case the edit shows 0.
    SetDlgItemText(IDC_EDIT_TIMEOUT, QString::number(unsigned(uint16_t(idle))));
    return TRUE;
}

void CBaseInfo::OnBnClickedSetUdpPort() {
    bool digits = false;
    const int port = decimal::Int(GetDlgItemText(IDC_EDIT_UDPPORT), &digits);
    // A text that fails to parse or falls outside 1..65535 stops here without touching the module.
    if (!digits || port < kMinUdpPort || port > kMaxUdpPort) {
        AfxMessageBox(QStringLiteral("端口号应为1～65535之间的数字,请重新设置!"));
        return;
    }
    if (pages::Call(m_DeviceInfo, KVLP7000S_SetUDPSearchPort, port))
        AfxMessageBox(QStringLiteral("设置成功,请重新搜索模块!"));
    else
        AfxMessageBox(QStringLiteral("设置出错!"));
}

void CBaseInfo::OnBnClickedSetTcpTime() {
    bool digits = false;
    const int seconds = decimal::Int(GetDlgItemText(IDC_EDIT_TIMEOUT), &digits);
    if (!digits || seconds < kMinIdleTime || seconds > kMaxIdleTime) {
        AfxMessageBox(QStringLiteral("超时时间应为5～65535之间的数字,请重新设置!"));
        return;
    }
    // Success gives no message; only a failed call is reported.
    if (!pages::Call(m_DeviceInfo, KVLP7000S_SetTCPConnectTime, seconds))
        AfxMessageBox(QStringLiteral("设置时间出错!"));
}

void CBaseInfo::ClearPasswordBytes() {
    SecureZero(m_byOldPassword, sizeof m_byOldPassword);
    SecureZero(m_byNewPassword, sizeof m_byNewPassword);
}

void CBaseInfo::OnBnClickedChangePassword() {
    // Both passwords are exactly six digits: a pasted or mistyped character is
    // refused here, never sent as a 0 that would leave the module with a
    // password the user does not know.
    if (!ReadSixDigits(GetDlgItemText(IDC_EDIT_OLD_PASSWORD), m_byOldPassword)) {
        // The old-password array may hold digits read before the bad character, so it is cleared.
        ClearPasswordBytes();
        AfxMessageBox(QStringLiteral("原密码应该为6位数字,请重新输入!"));
        return;
    }
    if (!ReadSixDigits(GetDlgItemText(IDC_EDIT_NEW_PASSWORD), m_byNewPassword)) {
        ClearPasswordBytes();
        AfxMessageBox(QStringLiteral("新密码应该为6位数字,请重新设置!"));
        return;
    }
    const int ok =
        pages::Call(m_DeviceInfo, KVLP7000S_PasswordOperation, KVL_PASSWORD_CHANGE, m_byOldPassword, m_byNewPassword);
    // Cleared at once after the call, whether it succeeded or not, so the digits live only for the
    // call itself.
    ClearPasswordBytes();
    if (!ok)
        AfxMessageBox(QStringLiteral("更改密码错误!"));
}

void CBaseInfo::OnBnClickedCalibrate() {
    if (pages::Call(m_DeviceInfo, KVLP7000S_DevCalibration, 1))
        AfxMessageBox(QStringLiteral("请重新连接模块!"));
    else
        AfxMessageBox(QStringLiteral("设备校准出错!"));
}

void CBaseInfo::OnBnClickedRestart() {
    if (!pages::Call(m_DeviceInfo, KVLP7000S_RestartBoard, 1)) {
        AfxMessageBox(QStringLiteral("重启出错!"));
        return;
    }
    // The entry is detached before the modal message box, so it no longer carries the old handle
    // while the box waits.
    MarkDisconnected();
    AfxMessageBox(QStringLiteral("重启设备成功，请重新连接模块!"));
}

void CBaseInfo::OnBnClickedFactoryReset() {
    if (!pages::Call(m_DeviceInfo, KVLP7000S_Reset, 1)) {
        AfxMessageBox(QStringLiteral("恢复出厂设置出错!"));
        return;
    }
    MarkDisconnected();
    AfxMessageBox(QStringLiteral("恢复出厂设置，请重新连接模块!"));
}

void CBaseInfo::MarkDisconnected() {
    // If no list entry has this page's IP, old stays KVL_NO_DEVICE and that value goes to Retire.
    hDevice old = KVL_NO_DEVICE;
    {
        // The lock covers only the search and the handle swap; Retire runs after it is released.
        zavix::DeviceStateLock state;
        for (_DIALOG_ITEM* item : theApp.m_DeviceList) {
            // Null entries are skipped, and only the first entry with a matching IP is changed.
            if (!item || platform::fromAnsiField(item->info.szIP, sizeof item->info.szIP) != m_strDeviceIP)
                continue;
            old = LoadDeviceHandle(item->info);
            zavix::StoreEntryHandle(item, KVL_NO_DEVICE);
            break;
        }
    }
    // The entry and its panels no longer carry the old handle; the handle
    // owner releases it once no call is using it (the pages keep it, and the
    // owner never lets a released handle reach the library again), so that a
    // restart does not leave one connection open behind it.
    zavix::DeviceHandles::Instance().Retire(old);
}

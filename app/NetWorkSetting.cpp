/*
 * Main panel for a module that the search found but could not connect. It shows the module's MAC
 * address and proposes an IP address, gateway and mask. On "设置" it checks every entered value and
 * sends them, together with the MAC and the UDP port, through KVLP7000S_SetNetworkInfo. After a
 * success it schedules two steps on the document: the module's tree entry is removed, but only
 * while this panel is still that entry's main panel, and then the main view searches again. The
 * device record is copied in at construction, so the panel reads only its own copy.
 */
#include "NetWorkSetting.h"

#include "Conversions.h"
#include "MainView.h"
#include "ModifyIP.h"
#include "ModuleTree.h"
#include "Zavix.h"
#include "ZavixDoc.h"

#include <ansi.h>
#include <controls.h>
#include <thread.h>
#include <uiservices.h>
#include <usermsg.h>

#include <QPointer>
#include <QTimer>

#include <cstring>

using platform::C;
using platform::Ctl;
namespace ctl = platform::ctl;
using Self = CNetWorkSetting;

namespace {

// The fields sit in a frame of their own, so that the wide note below them
// does not stretch them.
const bool kTemplate = platform::RegisterDialogTemplate({Self::IDD, QString(), {
    C(Self::IDC_FRAME_FIELDS, Ctl::Frame).at(0, 0),
    C(IDC_STATIC, Ctl::Static, "MAC地址").at(0, 0).in(Self::IDC_FRAME_FIELDS),
    C(Self::IDC_EDIT_MAC, Ctl::Edit).at(0, 1).in(Self::IDC_FRAME_FIELDS).style(ctl::ReadOnly).minSize(170),
    C(IDC_STATIC, Ctl::Static, "IP地址").at(1, 0).in(Self::IDC_FRAME_FIELDS),
    C(Self::IDC_IP_ADDRESS, Ctl::IPAddress).at(1, 1).in(Self::IDC_FRAME_FIELDS),
    C(IDC_STATIC, Ctl::Static, "子网掩码").at(2, 0).in(Self::IDC_FRAME_FIELDS),
    C(Self::IDC_IP_MASK, Ctl::IPAddress).at(2, 1).in(Self::IDC_FRAME_FIELDS),
    C(IDC_STATIC, Ctl::Static, "网关").at(3, 0).in(Self::IDC_FRAME_FIELDS),
    C(Self::IDC_IP_GATEWAY, Ctl::IPAddress).at(3, 1).in(Self::IDC_FRAME_FIELDS),
    C(Self::IDC_BUTTON_SET, Ctl::Button, "设  置").at(4, 1).in(Self::IDC_FRAME_FIELDS),
    C(IDC_STATIC, Ctl::Static,
      "注：\r\n1. 此功能可将IP设置为不同的网段，但只有模块与主机在同一网段内才可进行其他操作。"
      "\r\n2. 地址修改后请将设备重新上电。").at(1, 0),
}});

constexpr const char* kMsgSetFailed = "设置失败!";
constexpr const char* kMsgSetDone = "设置成功,即将重新搜索模块!";
constexpr const char* kMsgBadAddress = "IP地址、子网掩码和网关须为完整的地址，请重新输入!";
constexpr const char* kMsgBadMac = "MAC地址格式错误，无法设置!";
constexpr const char* kMsgBadPort = "UDP端口号须在1到65535之间，无法设置!";

// Starts from a zeroed record with hDevice set to KVL_NO_DEVICE. When info is non-null the whole
// record, handle included, is overwritten, so only a null info yields the empty record without a
// handle.
_DEVICE_INFO CopyOf(const _DEVICE_INFO* info) {
    _DEVICE_INFO d;
    std::memset(&d, 0, sizeof d);
    d.hDevice = KVL_NO_DEVICE;
    if (info)
        std::memcpy(&d, info, sizeof d);
    return d;
}

}  // namespace

// m_nUdpPort can read m_DeviceInfo because the base class, which holds the copied record, is built
// before the members. The dialog has no port control, so OnSet sends the port found in the record.
CNetWorkSetting::CNetWorkSetting(const _DEVICE_INFO* info, QWidget* pParent)
    : CKVLP7000S_BaseClass(IDD, CopyOf(info), QStringLiteral("修改网络参数"), FALSE, dynamic_cast<CWnd*>(pParent),
                           nullptr),
      m_nUdpPort(m_DeviceInfo.nUdpPort) {
    // Binds the "设  置" button to OnSet.
    OnBnClicked(IDC_BUTTON_SET, &CNetWorkSetting::OnSet);
}

void CNetWorkSetting::OnShowWindow(BOOL bShow, UINT nStatus) {
    CKVLP7000S_BaseClass::OnShowWindow(bShow, nStatus);
    const QString ip = platform::fromAnsiField(m_DeviceInfo.szIP, sizeof m_DeviceInfo.szIP);
    SetDlgItemText(IDC_EDIT_MAC, platform::fromAnsiField(m_DeviceInfo.szMAC, sizeof m_DeviceInfo.szMAC));
    if (auto* c = GetDlgItemAs<CIPAddressCtrl>(IDC_IP_ADDRESS))
        c->setText(ip);
    const qsizetype dot = ip.lastIndexOf(QLatin1Char('.'));
    if (auto* c = GetDlgItemAs<CIPAddressCtrl>(IDC_IP_GATEWAY))
        c->setText((dot >= 0 ? ip.left(dot + 1) : QString()) + QLatin1Char('1'));
    if (auto* c = GetDlgItemAs<CIPAddressCtrl>(IDC_IP_MASK))
        c->setText(QStringLiteral("255.255.255.0"));
}

void CNetWorkSetting::OnSet() {
    const auto* ipCtrl = GetDlgItemAs<CIPAddressCtrl>(IDC_IP_ADDRESS);
    const auto* maskCtrl = GetDlgItemAs<CIPAddressCtrl>(IDC_IP_MASK);
    const auto* gatewayCtrl = GetDlgItemAs<CIPAddressCtrl>(IDC_IP_GATEWAY);
    const QString mac = GetDlgItemText(IDC_EDIT_MAC).trimmed();

    // Nothing is sent unless every value is sound: a wrong one can leave the
    // module out of reach.
    if (!netcheck::IsCompleteAddress(ipCtrl) || !netcheck::IsCompleteAddress(maskCtrl) ||
        !netcheck::IsCompleteAddress(gatewayCtrl)) {
        AfxMessageBox(QString::fromUtf8(kMsgBadAddress));
        return;
    }
    if (!netcheck::IsMacText(mac)) {
        AfxMessageBox(QString::fromUtf8(kMsgBadMac));
        return;
    }
    if (!netcheck::IsPort(m_nUdpPort)) {
        AfxMessageBox(QString::fromUtf8(kMsgBadPort));
        return;
    }
    // Only values that passed every check reach the fixed buffers. MAC text of 17 characters plus
    // its terminator fills m_szMAC's 18 bytes.
    CStringToAnsi(ipCtrl->text(), m_szIP, sizeof m_szIP);
    CStringToAnsi(maskCtrl->text(), m_szMask, sizeof m_szMask);
    CStringToAnsi(gatewayCtrl->text(), m_szGateway, sizeof m_szGateway);
    CStringToAnsi(mac, m_szMAC, sizeof m_szMAC);

    // On failure the panel and the module's entry stay as they were, so the user can correct the
    // values and try again.
    if (!KVLP7000S_SetNetworkInfo(m_szMAC, m_szIP, m_szMask, m_szGateway, m_nUdpPort)) {
        AfxMessageBox(QString::fromUtf8(kMsgSetFailed));
        return;
    }
    AfxMessageBox(QString::fromUtf8(kMsgSetDone));

    // The module's own entry goes, and this panel with it: that happens after
    // this handler has returned, and reaches the tree and the panel area only
    // through the document.
    CZavixDoc* doc = theApp.m_pDoc;
    // Without a document neither the removal nor the new search takes place.
    if (!doc)
        return;
    // The address is copied now because removing the entry destroys this panel before the queued
    // step reads it. Setting index 15 terminates the copy even when szIP fills all 16 bytes.
    char ownIP[16];
    std::memcpy(ownIP, m_DeviceInfo.szIP, sizeof ownIP);
    ownIP[15] = '\0';
    // The guard turns null if the panel is destroyed before the queued step runs.
    QPointer<CNetWorkSetting> self(this);
    // A zero delay runs the step from the event loop after this handler has returned. Removing the
    // entry here would destroy the panel whose handler is still running. With the document as
    // context, the step is dropped if the document is gone.
    QTimer::singleShot(0, doc, [doc, self, ip = QByteArray(ownIP)] {
        if (self && doc->m_pModuleTree) {
            const _DIALOG_ITEM* item = theApp.FindDeviceByIP(ip.constData());
            // The entry is removed only if it is still listed and still has this panel as its main
            // panel. A newer entry under the same address is left alone.
            if (item && item->pMainDlg == self.data())
                doc->m_pModuleTree->DeleteDeviceByIP(ip.constData());
        }
        // The search request is sent even when the panel or entry is already gone. SendMessage
        // hands it to the main view synchronously.
        platform::Sleep(100);
        if (doc->m_pMainView)
            ::SendMessage(doc->m_pMainView->GetSafeHwnd(), WM_USER_RESEARCH, 0, 0);
    });
}

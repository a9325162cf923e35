/*
 * Builds the network dialog from a registered layout and fills it from a copy of the module's
 * record. When "修改" is pressed, it checks the name and every setting, and only then writes them to
 * the module as one network record. OnInitDialog loads the fields and uses the IP mode to decide
 * which address fields can be edited; OnSelchangeIPMode keeps that in step with the combo.
 * OnModify checks the name and then calls CheckSettings, which relies on the netcheck functions.
 * Only after both pass does it build the record, write it through a leased handle and show the
 * result in the info box.
 */
#include "ModifyIP.h"

#include "Conversions.h"
#include "DeviceHandles.h"

#include <ansi.h>
#include <controls.h>
#include <uiservices.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>

#include <cstring>

using platform::C;
using platform::Ctl;
namespace ctl = platform::ctl;
using Self = CModifyIP;

namespace {

// Registers the layout once, during static initialisation. Labels sit in column 0 and their fields
// in column 1, one row per setting, and the info box sits in column 2 beside the rows. The modify
// button starts disabled and is enabled only at the end of OnInitDialog, once the fields hold the
// record.
const bool kTemplate = platform::RegisterDialogTemplate({Self::IDD, "网络配置信息", {
    C(IDC_STATIC, Ctl::Static, "设备名称").at(0, 0),
    C(Self::IDC_EDIT_NAME, Ctl::Edit).at(0, 1).minSize(150),
    C(IDC_STATIC, Ctl::Static, "当前IP地址").at(1, 0),
    C(Self::IDC_IP_CURRENT, Ctl::IPAddress).at(1, 1),
    C(IDC_STATIC, Ctl::Static, "新IP地址").at(2, 0),
    C(Self::IDC_IP_NEW, Ctl::IPAddress).at(2, 1),
    C(IDC_STATIC, Ctl::Static, "子网掩码").at(3, 0),
    C(Self::IDC_IP_MASK, Ctl::IPAddress).at(3, 1),
    C(IDC_STATIC, Ctl::Static, "网关").at(4, 0),
    C(Self::IDC_IP_GATEWAY, Ctl::IPAddress).at(4, 1),
    C(IDC_STATIC, Ctl::Static, "MAC地址").at(5, 0),
    C(Self::IDC_EDIT_MAC, Ctl::Edit).at(5, 1),
    C(IDC_STATIC, Ctl::Static, "TCP端口号").at(6, 0),
    C(Self::IDC_EDIT_TCPPORT, Ctl::Edit).at(6, 1),
    C(IDC_STATIC, Ctl::Static, "HTTP端口号").at(7, 0),
    C(Self::IDC_EDIT_WEBPORT, Ctl::Edit).at(7, 1),
    C(IDC_STATIC, Ctl::Static, "UDP端口号").at(8, 0),
    C(Self::IDC_EDIT_UDPPORT, Ctl::Edit).at(8, 1),
    C(IDC_STATIC, Ctl::Static, "获取IP方式").at(9, 0),
    C(Self::IDC_COMBO_IPMODE, Ctl::Combo, "Static\nDHCP").at(9, 1),
    C(Self::IDC_BUTTON_MODIFY, Ctl::Button, "修改").at(10, 1).style(ctl::Disabled),
    C(Self::IDC_EDIT_INFO, Ctl::Edit).at(0, 2, 11, 1).style(ctl::MultiLine | ctl::VScroll).minSize(220),
}});

// Messages for OnModify and CheckSettings. Each failed check shows only its own message and
// nothing is written.
constexpr const char* kMsgBlankInName = "名称内不允许包含空格字符，请重新输入!";
constexpr const char* kMsgNameTooLong = "名称过长(最多31个字节)，请重新输入!";
constexpr const char* kMsgBadAddress = "IP地址、子网掩码和网关须为完整的地址，请重新输入!";
constexpr const char* kMsgBadPort = "端口号须在1到65535之间，请重新输入!";
constexpr const char* kMsgBadMac = "MAC地址格式错误(应为六组十六进制数，以-分隔)，请重新输入!";
constexpr const char* kMsgNoIPMode = "请选择获取IP方式!";
// Shown in the info box after a write attempt, replacing the summary of the record.
constexpr const char* kTextWritten = "修改参数成功，模块重新上电才能生效";
constexpr const char* kTextWriteFailed = "修改IP错误，请重新确认模块";

// The module's name as a text of the program: 32 bytes at most, up to a NUL.
QString NameOf(const _DEVICE_INFO& info) {
    return platform::fromAnsiField(info.szName, sizeof info.szName);
}

}  // namespace

namespace netcheck {

bool IsDottedAddress(const QString& text) {
    static const QRegularExpression re(QStringLiteral("^(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})$"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return false;
    for (int i = 1; i <= 4; ++i)
        if (m.captured(i).toInt() > 255)
            return false;
    return true;
}

bool IsCompleteAddress(const CIPAddressCtrl* ctrl) {
    if (!ctrl)
        return false;
    // A GetAddress result below 4 means a field is blank. The text is checked as well, so the
    // string later written has the dotted form.
    BYTE f[4];
    return ctrl->GetAddress(f[0], f[1], f[2], f[3]) == 4 && IsDottedAddress(ctrl->text());
}

bool IsMacText(const QString& text) {
    // Accepts "00-1a-2B-3c-4D-5e". Colons, single-digit groups and a seventh group are all
    // rejected.
    static const QRegularExpression re(QStringLiteral("^[0-9A-Fa-f]{2}(-[0-9A-Fa-f]{2}){5}$"));
    return re.match(text).hasMatch();
}

bool IsPort(int port) {
    // Both 0 and 65536 fail; any value from 1 to 65535 passes.
    return port >= 1 && port <= 65535;
}

}  // namespace netcheck

CModifyIP::CModifyIP(const _DEVICE_INFO* info, QWidget* pParent) : CDialog(IDD, pParent) {
    // The record is zeroed and marked as having no device before anything else. A null info
    // therefore leaves an empty record without a handle.
    std::memset(&m_DeviceInfo, 0, sizeof m_DeviceInfo);
    m_DeviceInfo.hDevice = KVL_NO_DEVICE;
    if (info)
        std::memcpy(&m_DeviceInfo, info, sizeof m_DeviceInfo);
    // m_strName starts as the record's name, so a rejected edit can put it back in the name box.
    m_strName = NameOf(m_DeviceInfo);
    OnBnClicked(IDC_BUTTON_MODIFY, &CModifyIP::OnModify);
    OnCbnSelChange(IDC_COMBO_IPMODE, &CModifyIP::OnSelchangeIPMode);
}

BOOL CModifyIP::OnInitDialog() {
    CDialog::OnInitDialog();
    const _DEVICE_INFO& d = m_DeviceInfo;
    auto field = [](const char* f, size_t n) { return platform::fromAnsiField(f, int(n)); };
    const QString ip = field(d.szIP, sizeof d.szIP);
    const QString mask = field(d.szMask, sizeof d.szMask);
    const QString gateway = field(d.szGateway, sizeof d.szGateway);
    const QString mac = field(d.szMAC, sizeof d.szMAC);

    SetDlgItemText(IDC_EDIT_NAME, m_strName);
    if (auto* c = GetDlgItemAs<CIPAddressCtrl>(IDC_IP_CURRENT))
        c->setText(ip);
    if (auto* c = GetDlgItemAs<CIPAddressCtrl>(IDC_IP_NEW))
        c->setText(field(d.szConfigIP, sizeof d.szConfigIP));
    if (auto* c = GetDlgItemAs<CIPAddressCtrl>(IDC_IP_MASK))
        c->setText(mask);
    if (auto* c = GetDlgItemAs<CIPAddressCtrl>(IDC_IP_GATEWAY))
        c->setText(gateway);
    SetDlgItemText(IDC_EDIT_MAC, mac);
    SetDlgItemText(IDC_EDIT_TCPPORT, QString::asprintf("%d", d.nTcpPort));
    SetDlgItemText(IDC_EDIT_WEBPORT, QString::asprintf("%d", d.nWebPort));
    SetDlgItemText(IDC_EDIT_UDPPORT, QString::asprintf("%d", d.nUdpPort));
    if (auto* combo = GetDlgItemAs<QComboBox>(IDC_COMBO_IPMODE))
        combo->setCurrentIndex(d.nIPMode == 0 || d.nIPMode == 1 ? d.nIPMode : -1);
    // The current address is for reading only.
    platform::EnableWindow(GetDlgItem(IDC_IP_CURRENT), FALSE);

    // A summary of the record as it was read. OnModify replaces it with the result of the write.
    const QString info = field(d.szVersion, sizeof d.szVersion) + QStringLiteral("\r\n") +
                         QStringLiteral("IP地址:") + ip + QStringLiteral("\r\n") +
                         QStringLiteral("子网掩码:") + mask + QStringLiteral("\r\n") +
                         QStringLiteral("网关:") + gateway + QStringLiteral("\r\n") +
                         QStringLiteral("MAC地址:") + mac + QStringLiteral("\r\n");
    SetDlgItemText(IDC_EDIT_INFO, info);
    platform::EnableWindow(GetDlgItem(IDC_BUTTON_MODIFY), TRUE);
    // Any mode other than 0, including an unknown one, locks the new address, mask and gateway.
    // For example, with nIPMode 1 they stay disabled until the combo is set back to its first
    // entry.
    if (d.nIPMode != 0)
        EnableAddressFields(FALSE);
    return TRUE;
}

void CModifyIP::EnableAddressFields(BOOL enable) {
    for (int id : {IDC_IP_NEW, IDC_IP_MASK, IDC_IP_GATEWAY})
        platform::EnableWindow(GetDlgItem(id), enable);
}

void CModifyIP::OnSelchangeIPMode() {
    const auto* combo = GetDlgItemAs<QComboBox>(IDC_COMBO_IPMODE);
    // Index 0 is the combo's "Static" entry. A missing combo or any other entry disables the
    // address fields.
    EnableAddressFields(combo && combo->currentIndex() == 0 ? TRUE : FALSE);
}

QString CModifyIP::CheckSettings(int tcpPort, int webPort, int udpPort, int ipMode) const {
    // The order of the checks decides which message appears when several settings are wrong:
    // addresses, then ports, then MAC, then mode. The address fields are checked even while DHCP
    // has disabled them, so they must still hold complete addresses.
    for (int id : {IDC_IP_NEW, IDC_IP_MASK, IDC_IP_GATEWAY})
        if (!netcheck::IsCompleteAddress(GetDlgItemAs<CIPAddressCtrl>(id)))
            return QString::fromUtf8(kMsgBadAddress);
    if (!netcheck::IsPort(tcpPort) || !netcheck::IsPort(webPort) || !netcheck::IsPort(udpPort))
        return QString::fromUtf8(kMsgBadPort);
    if (!netcheck::IsMacText(GetDlgItemText(IDC_EDIT_MAC).trimmed()))
        return QString::fromUtf8(kMsgBadMac);
    if (ipMode != 0 && ipMode != 1)
        return QString::fromUtf8(kMsgNoIPMode);
    return QString();
}

void CModifyIP::OnModify() {
    // The name is checked before anything else. A space, or more than 31 bytes after conversion to
    // ANSI, restores the box to the last accepted name and writes nothing; since a character can
    // take more than one byte, the limit can be hit with fewer than 31 characters.
    m_strNewName = GetDlgItemText(IDC_EDIT_NAME);
    if (m_strNewName.contains(QLatin1Char(' '))) {
        AfxMessageBox(QString::fromUtf8(kMsgBlankInName));
        SetDlgItemText(IDC_EDIT_NAME, m_strName);
        return;
    }
    // The record's name field holds 31 bytes and a NUL.
    if (platform::toAnsi(m_strNewName).size() > 31) {
        AfxMessageBox(QString::fromUtf8(kMsgNameTooLong));
        SetDlgItemText(IDC_EDIT_NAME, m_strName);
        return;
    }
    // The name counts as accepted from here on. It stays accepted even if CheckSettings then
    // refuses the write.
    m_strName = m_strNewName;

    auto number = [this](int id) {
        BOOL ok = FALSE;
        return platform::ParseDlgInt(GetDlgItemText(id), &ok, TRUE);
    };
    const int tcpPort = number(IDC_EDIT_TCPPORT);
    const int webPort = number(IDC_EDIT_WEBPORT);
    const int udpPort = number(IDC_EDIT_UDPPORT);
    const auto* combo = GetDlgItemAs<QComboBox>(IDC_COMBO_IPMODE);
    // The mode is -1 when there is no combo or no entry is selected, and CheckSettings rejects
    // that value.
    const int ipMode = combo ? combo->currentIndex() : -1;

    // Nothing is written unless every setting can be: a wrong one can make
    // the module unreachable.
    const QString problem = CheckSettings(tcpPort, webPort, udpPort, ipMode);
    if (!problem.isEmpty()) {
        AfxMessageBox(problem);
        return;
    }

    _NETWORK_CONFIG cfg;
    // Zeroed so that every text field is NUL-padded and any field not set below is 0.
    std::memset(&cfg, 0, sizeof cfg);
    auto address = [this](int id) {
        const auto* c = GetDlgItemAs<CIPAddressCtrl>(id);
        return c ? c->text() : QString();
    };
    const QString newIP = address(IDC_IP_NEW);
    // Each text is converted into its fixed-size field, with the field's size as the limit.
    CStringToAnsi(newIP, cfg.szIP, sizeof cfg.szIP);
    CStringToAnsi(address(IDC_IP_MASK), cfg.szMask, sizeof cfg.szMask);
    CStringToAnsi(address(IDC_IP_GATEWAY), cfg.szGateway, sizeof cfg.szGateway);
    // The MAC is trimmed here just as it was for the check, so the bytes written are the ones that
    // passed IsMacText.
    CStringToAnsi(GetDlgItemText(IDC_EDIT_MAC).trimmed(), cfg.szMAC, sizeof cfg.szMAC);
    cfg.nTcpPort = tcpPort;
    cfg.nWebPort = webPort;
    cfg.nUdpPort = udpPort;
    cfg.nIPMode = ipMode;
    CStringToAnsi(m_strName, cfg.szName, sizeof cfg.szName);

    int ok = 0;
    {
        // The handle stays open for the length of the call.
        const zavix::DeviceHandles::Lease lease = zavix::DeviceHandles::Instance().Acquire(m_DeviceInfo);
        ok = KVLP7000S_SetNetworkConfig(lease.Handle(), &cfg);
    }
    // A nonzero return is reported as success and 0 as failure. m_DeviceInfo is left unchanged
    // either way.
    SetDlgItemText(IDC_EDIT_INFO, QString::fromUtf8(ok ? kTextWritten : kTextWriteFailed));
    // The connect dialog offers this address next time, whatever the write gave.
    KVLP7000S_SaveIPAddress(cfg.szIP);
}

/*
 * Builds and runs the IP/MAC filter tab of a module's information panel. Each time the page is
 * shown, OnShowWindow reads the mode, both enable masks and the eight IP and eight MAC entries
 * from the module into the members; only a successful read enables "设 置". The mode radios switch
 * which of two overlaid controls each row shows. OnBnClickedSetFilter rebuilds the masks from the
 * check boxes, takes the addresses of the current mode from the controls and writes the whole set
 * back in one call.
 */
#include "IpMacFilterPage.h"

#include <controls.h>
#include <dialog.h>
#include <uiservices.h>

#include <KVLP7000S.h>

#include "PagesDeviceCall.h"

#include <QRegularExpression>
#include <QStringList>

#include <cstring>

using platform::C;
using platform::Ctl;
namespace ctl = platform::ctl;
using Self = CIPMACFilter;

namespace {

// Row i (0 to 7) sits in grid row 1 + i: a check box labelled i in column 0, and over columns 1
// and 2 an IP control and a MAC edit sharing one cell, of which ShowRowsAs leaves one visible. The
// hidden "无过滤" radio starts the radio group.
std::vector<platform::DlgControl> FilterControls() {
    std::vector<platform::DlgControl> c = {
        C(Self::IDC_GROUP, Ctl::Group, "IP/MAC过滤").at(0, 0),
        C(Self::IDC_RADIO_NONE, Ctl::Radio, "无过滤").at(0, 0).in(Self::IDC_GROUP).style(ctl::GroupStart | ctl::Hidden),
        C(Self::IDC_RADIO_IP, Ctl::Radio, "IP过滤").at(0, 1).in(Self::IDC_GROUP),
        C(Self::IDC_RADIO_MAC, Ctl::Radio, "MAC过滤").at(0, 2).in(Self::IDC_GROUP),
    };
    for (int i = 0; i < 8; ++i) {
        c.push_back(C(Self::IDC_CHECK_FIRST + i, Ctl::Check, QString::number(i)).at(1 + i, 0).in(Self::IDC_GROUP));
        // The MAC edit lies over the IP control of its row: same cell.
        c.push_back(C(Self::IDC_IP_FIRST + i, Ctl::IPAddress).at(1 + i, 1, 1, 2).in(Self::IDC_GROUP));
        c.push_back(C(Self::IDC_EDIT_MAC_FIRST + i, Ctl::Edit).at(1 + i, 1, 1, 2).in(Self::IDC_GROUP));
    }
    c.push_back(C(Self::IDC_BUTTON_SET, Ctl::Button, "设 置").at(9, 2).in(Self::IDC_GROUP).style(ctl::Disabled));
    c.push_back(C(IDC_STATIC, Ctl::Static, "注：MAC地址输入格式aa-aa-aa-aa-aa-aa").at(10, 0, 1, 3).in(Self::IDC_GROUP));
    return c;
}

// Registered during static initialisation, before any page of dialog 209 is created.
const bool kTemplate = platform::RegisterDialogTemplate(platform::DlgTemplate{Self::IDD, QString(), FilterControls()}.fill());

}  // namespace

CIPMACFilter::CIPMACFilter(_DEVICE_INFO info, CWnd* pParent)
    : CKVLP7000S_BaseClass(IDD, info, QStringLiteral("网络滤波配置"), FALSE, pParent, nullptr) {
    // All three radios share one handler, which looks at which radio is checked.
    OnBnClicked(Self::IDC_RADIO_IP, &CIPMACFilter::OnBnClickedFilterMode);
    OnBnClicked(Self::IDC_RADIO_MAC, &CIPMACFilter::OnBnClickedFilterMode);
    OnBnClicked(Self::IDC_RADIO_NONE, &CIPMACFilter::OnBnClickedFilterMode);
    OnBnClicked(Self::IDC_BUTTON_SET, &CIPMACFilter::OnBnClickedSetFilter);
}

CIPMACFilter::~CIPMACFilter() {
    // The window goes while this object is whole: a control losing its focus
    // later must not reach a half-destroyed page.
    DestroyWindow();
}

BOOL CIPMACFilter::OnInitDialog() {
    CDialog::OnInitDialog();
    return TRUE;
}

bool CIPMACFilter::ParseMac(const QString& text, BYTE out[6]) {
    static const QRegularExpression re(QStringLiteral("^\\s*([0-9A-Fa-f]{1,2})-([0-9A-Fa-f]{1,2})-([0-9A-Fa-f]{1,2})-"
                                                      "([0-9A-Fa-f]{1,2})-([0-9A-Fa-f]{1,2})-([0-9A-Fa-f]{1,2})\\s*$"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return false;
    for (int i = 0; i < 6; ++i)
        out[i] = BYTE(m.captured(i + 1).toUInt(nullptr, 16));
    return true;
}

void CIPMACFilter::ShowRowsAs(bool mac) {
    // Bit i of the mode's mask checks row i: a mask of 0x0005 checks rows 0 and 2 and clears the
    // other six. All three controls of every row are enabled, whichever of them is shown.
    const uint16_t mask = mac ? m_wMACEnable : m_wIPEnable;
    for (int i = 0; i < 8; ++i) {
        QWidget* check = GetDlgItem(Self::IDC_CHECK_FIRST + i);
        QWidget* ip = GetDlgItem(Self::IDC_IP_FIRST + i);
        QWidget* macEdit = GetDlgItem(Self::IDC_EDIT_MAC_FIRST + i);
        platform::EnableWindow(check, TRUE);
        platform::EnableWindow(ip, TRUE);
        platform::EnableWindow(macEdit, TRUE);
        CheckDlgButton(Self::IDC_CHECK_FIRST + i, (mask >> i) & 1 ? BST_CHECKED : BST_UNCHECKED);
        platform::ShowWindow(ip, mac ? SW_HIDE : SW_SHOW);
        platform::ShowWindow(macEdit, mac ? SW_SHOW : SW_HIDE);
    }
}

void CIPMACFilter::OnShowWindow(BOOL bShow, UINT nStatus) {
    CKVLP7000S_BaseClass::OnShowWindow(bShow, nStatus);
    if (!bShow)
        return;
    short mode = 0, ipEnable = 0, macEnable = 0;
    BYTE ip[8][4] = {};
    BYTE mac[8][6] = {};
    if (!pages::Call(m_DeviceInfo, KVLP7000S_GetIPMACFilter, &mode, &ipEnable, &macEnable, &ip[0][0], &mac[0][0])) {
        // The members keep their earlier values, but the write stays blocked until a later show
        // reads successfully.
        m_bReadOk = false;
        platform::EnableWindow(GetDlgItem(Self::IDC_BUTTON_SET), FALSE);
        AfxMessageBox(QStringLiteral("获取过滤参数失败!"));
        return;
    }
    m_wMode = uint16_t(mode);
    m_wIPEnable = uint16_t(ipEnable);
    m_wMACEnable = uint16_t(macEnable);
    std::memcpy(m_byIP, ip, sizeof m_byIP);
    std::memcpy(m_byMAC, mac, sizeof m_byMAC);
    m_bReadOk = true;
    platform::EnableWindow(GetDlgItem(Self::IDC_BUTTON_SET), TRUE);

    // Mode 1 is IP filtering and mode 2 MAC filtering, as OnBnClickedSetFilter writes them; for
    // any other value the radios and row controls are left as they were.
    if (m_wMode == 1) {
        CheckDlgButton(Self::IDC_RADIO_IP, BST_CHECKED);
        CheckDlgButton(Self::IDC_RADIO_MAC, BST_UNCHECKED);
        CheckDlgButton(Self::IDC_RADIO_NONE, BST_UNCHECKED);
        ShowRowsAs(false);
        for (int i = 0; i < 8; ++i)
            if (auto* c = GetDlgItemAs<CIPAddressCtrl>(Self::IDC_IP_FIRST + i))
                c->SetAddress(m_byIP[i][0], m_byIP[i][1], m_byIP[i][2], m_byIP[i][3]);
    } else if (m_wMode == 2) {
        CheckDlgButton(Self::IDC_RADIO_MAC, BST_CHECKED);
        CheckDlgButton(Self::IDC_RADIO_IP, BST_UNCHECKED);
        CheckDlgButton(Self::IDC_RADIO_NONE, BST_UNCHECKED);
        ShowRowsAs(true);
        for (int i = 0; i < 8; ++i) {
            const BYTE* b = m_byMAC[i];
            // Each byte as two lowercase hex digits, e.g. "0a-1b-02-03-04-0f", a form ParseMac
            // accepts back.
            SetDlgItemText(Self::IDC_EDIT_MAC_FIRST + i, QString::asprintf("%2.2x-%2.2x-%2.2x-%2.2x-%2.2x-%2.2x", b[0], b[1], b[2],
                                                            b[3], b[4], b[5]));
        }
    }
}

void CIPMACFilter::OnBnClickedFilterMode() {
    // With "无过滤" checked neither call runs and the rows keep their last view.
    if (IsDlgButtonChecked(Self::IDC_RADIO_IP) == BST_CHECKED)
        ShowRowsAs(false);
    if (IsDlgButtonChecked(Self::IDC_RADIO_MAC) == BST_CHECKED)
        ShowRowsAs(true);
}

void CIPMACFilter::OnBnClickedSetFilter() {
    if (!m_bReadOk)
        return;  // the button is disabled then; a stray click writes nothing
    // The mode read from the module stays unless the IP or MAC radio is checked.
    uint16_t mode = m_wMode;
    if (IsDlgButtonChecked(Self::IDC_RADIO_IP) == BST_CHECKED)
        mode = 1;
    if (IsDlgButtonChecked(Self::IDC_RADIO_MAC) == BST_CHECKED)
        mode = 2;

    // Build the write in copies: a refused MAC row leaves the members as
    // they were.
    uint16_t ipEnable = 0, macEnable = 0;
    BYTE ip[8][4];
    BYTE mac[8][6];
    std::memcpy(ip, m_byIP, sizeof ip);
    std::memcpy(mac, m_byMAC, sizeof mac);
    for (int i = 0; i < 8; ++i) {
        // An unchecked row keeps its previous address in the write, with its enable bit clear.
        if (IsDlgButtonChecked(Self::IDC_CHECK_FIRST + i) != BST_CHECKED)
            continue;
        if (mode == 1) {
            // The masks start from zero and only the current mode's mask is filled: in mode 1 with
            // rows 0 and 3 checked, ipEnable becomes 0x0009 and macEnable is written as 0.
            ipEnable |= uint16_t(1u << i);
            if (auto* c = GetDlgItemAs<CIPAddressCtrl>(Self::IDC_IP_FIRST + i))
                c->GetAddress(ip[i][0], ip[i][1], ip[i][2], ip[i][3]);
        } else if (mode == 2) {
            macEnable |= uint16_t(1u << i);
            if (!ParseMac(GetDlgItemText(Self::IDC_EDIT_MAC_FIRST + i), mac[i])) {
                // The row number in the message is 0-based, the same number as the row's check box
                // text.
                AfxMessageBox(QStringLiteral("第%1行MAC地址格式错误,请按aa-aa-aa-aa-aa-aa格式输入!").arg(i));
                return;
            }
        }
    }
    m_wMode = mode;
    m_wIPEnable = ipEnable;
    m_wMACEnable = macEnable;
    std::memcpy(m_byIP, ip, sizeof ip);
    std::memcpy(m_byMAC, mac, sizeof mac);
    // The members are taken over before the call, so they hold the sent values whether or not the
    // module accepts them.
    if (pages::Call(m_DeviceInfo, KVLP7000S_SetIPMACFilter, m_wMode, m_wIPEnable, m_wMACEnable, &m_byIP[0][0],
                    &m_byMAC[0][0]))
        AfxMessageBox(QStringLiteral("设置成功,请重新搜索模块!"));
    else
        AfxMessageBox(QStringLiteral("设置出错!"));
}

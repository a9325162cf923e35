/*
 * Builds the timed-sending page's dialog template and fills the page from the module each time it
 * becomes visible. The template is registered under the page's IDD, which the constructor hands to
 * the base class. OnShowWindow reads the enable mask, the eight addresses and the four interval
 * parts in one device call, keeps them in the members and writes them into the boxes, the address
 * controls and the interval edits. The set button is created disabled, so the page only reads.
 */
#include "TimedSendPage.h"

#include <controls.h>
#include <dialog.h>
#include <uiservices.h>

#include <KVLP7000S.h>

#include "PagesDeviceCall.h"

#include <cstring>

using platform::C;
using platform::Ctl;
namespace ctl = platform::ctl;
using Self = CTcpSendData;

namespace {

// The interval's edits: hours, minutes, seconds, milliseconds.
constexpr int kIntervalEdits[4] = {Self::IDC_EDIT_HOURS, Self::IDC_EDIT_MINUTES, Self::IDC_EDIT_SECONDS,
                                   Self::IDC_EDIT_MILLISECONDS};

// The destinations (each address beside its box), the interval and the
// button, each in a frame of its own, one below the other: every address
// stands right next to its box.
std::vector<platform::DlgControl> SendControls() {
    std::vector<platform::DlgControl> c = {
        C(Self::IDC_GROUP, Ctl::Group, "定时发送数据").at(0, 0),
        C(Self::IDC_FRAME_DESTINATIONS, Ctl::Frame).at(0, 0).in(Self::IDC_GROUP),
    };
    // Destination i gets its enable box IDC_CHECK_FIRST + i in row i, column 0, and its address
    // IDC_IP_FIRST + i beside it in column 1; destination 3, for example, uses ids 1191 and 1294.
    for (int i = 0; i < 8; ++i) {
        c.push_back(C(Self::IDC_CHECK_FIRST + i, Ctl::Check, QString::number(i)).at(i, 0).in(Self::IDC_FRAME_DESTINATIONS));
        c.push_back(C(Self::IDC_IP_FIRST + i, Ctl::IPAddress).at(i, 1).in(Self::IDC_FRAME_DESTINATIONS));
    }
    c.push_back(C(IDC_STATIC, Ctl::Static, "轮询间隔").at(1, 0).in(Self::IDC_GROUP));
    c.push_back(C(Self::IDC_FRAME_INTERVAL, Ctl::Frame).at(2, 0).in(Self::IDC_GROUP));
    const char* units[4] = {"时", "分", "秒", "毫秒"};
    for (int k = 0; k < 4; ++k) {
        // Edit k sits in column 2k and its unit label in column 2k + 1, so the seconds (k = 2)
        // take columns 4 and 5 of the interval frame.
        c.push_back(C(kIntervalEdits[k], Ctl::Edit).at(0, 2 * k).in(Self::IDC_FRAME_INTERVAL));
        c.push_back(C(IDC_STATIC, Ctl::Static, units[k]).at(0, 2 * k + 1).in(Self::IDC_FRAME_INTERVAL));
    }
    c.push_back(C(Self::IDC_FRAME_BUTTON, Ctl::Frame).at(3, 0).in(Self::IDC_GROUP));
    c.push_back(C(Self::IDC_BUTTON_SET, Ctl::Button, "设  置").at(0, 0).in(Self::IDC_FRAME_BUTTON).style(ctl::Disabled));
    c.push_back(C(IDC_STATIC, Ctl::Static, "* 此功能暂未开放").at(0, 1).in(Self::IDC_FRAME_BUTTON));
    return c;
}

// The template enters the registry when the program's statics are initialised, keyed by the page's
// IDD.
const bool kTemplate = platform::RegisterDialogTemplate(platform::DlgTemplate{Self::IDD, QString(), SendControls()}.fill());

}  // namespace

CTcpSendData::CTcpSendData(_DEVICE_INFO info, CWnd* pParent)
    : CKVLP7000S_BaseClass(IDD, info, QStringLiteral("TCP定时发送"), FALSE, pParent, nullptr) {}

CTcpSendData::~CTcpSendData() {
    // The window goes while this object is whole: a control losing its focus
    // later must not reach a half-destroyed page.
    DestroyWindow();
}

BOOL CTcpSendData::OnInitDialog() {
    CKVLP7000S_BaseClass::OnInitDialog();
    return TRUE;
}

void CTcpSendData::OnShowWindow(BOOL bShow, UINT nStatus) {
    CKVLP7000S_BaseClass::OnShowWindow(bShow, nStatus);
    if (!bShow)
        return;
    short enable = 0;
    BYTE ip[8][4] = {};
    short interval[4] = {};
    // The device fills the mask, the 8×4 address bytes row by row and the four interval parts;
    // when the call fails, the members and the controls keep what they held.
    if (!pages::Call(m_DeviceInfo, KVLP7000S_GetSendToIP, &enable, &ip[0][0], interval)) {
        AfxMessageBox(QStringLiteral("获取参数失败!"));
        return;
    }
    m_wEnable = uint16_t(enable);
    std::memcpy(m_byIP, ip, sizeof m_byIP);
    for (int k = 0; k < 4; ++k)
        m_wInterval[k] = uint16_t(interval[k]);

    // Bit i of the mask ticks box i, so a mask of 5 ticks boxes 0 and 2; a value above 255 does
    // not fit the eight boxes and leaves them as they were.
    if (m_wEnable <= 255)
        for (int i = 0; i < 8; ++i)
            CheckDlgButton(Self::IDC_CHECK_FIRST + i, (m_wEnable >> i) & 1 ? BST_CHECKED : BST_UNCHECKED);
    for (int i = 0; i < 8; ++i)
        if (auto* c = GetDlgItemAs<CIPAddressCtrl>(Self::IDC_IP_FIRST + i))
            c->SetAddress(m_byIP[i][0], m_byIP[i][1], m_byIP[i][2], m_byIP[i][3]);
    for (int k = 0; k < 4; ++k)
        SetDlgItemText(kIntervalEdits[k], QString::number(unsigned(m_wInterval[k])));
}

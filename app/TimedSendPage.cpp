#include "TimedSendPage.h"

#include <controls.h>
#include <dialog.h>
#include <uiservices.h>

#include <KVLP7000S.h>

#include "PagesDeviceCall.h"

#include <cstring>

using platform::Ctl;
namespace ctl = platform::ctl;

namespace {

// One control of a dialog table.
platform::DlgControl K(int id, Ctl kind, const QString& text, int row, int col, int parent = 0, unsigned style = 0,
                       int colSpan = 1) {
    platform::DlgControl c(id, kind, text);
    c.at(row, col, 1, colSpan).in(parent).style(style);
    return c;
}


constexpr int kGroup = 2101;
constexpr int kFirstCheck = 1188, kFirstIP = 1291;
constexpr int kIntervalEdits[4] = {1026, 1055, 1299, 1300};

std::vector<platform::DlgControl> SendControls() {
    std::vector<platform::DlgControl> c = {
        K(kGroup, Ctl::Group, "定时发送数据", 0, 0),
    };
    for (int i = 0; i < 8; ++i) {
        c.push_back(K(kFirstCheck + i, Ctl::Check, QString::number(i), i, 0, kGroup));
        c.push_back(K(kFirstIP + i, Ctl::IPAddress, QString(), i, 1, kGroup, 0, 7));
    }
    c.push_back(K(IDC_STATIC, Ctl::Static, "轮询间隔", 8, 0, kGroup));
    const char* units[4] = {"时", "分", "秒", "毫秒"};
    for (int k = 0; k < 4; ++k) {
        c.push_back(K(kIntervalEdits[k], Ctl::Edit, QString(), 9, 2 * k, kGroup));
        c.push_back(K(IDC_STATIC, Ctl::Static, units[k], 9, 2 * k + 1, kGroup));
    }
    c.push_back(K(1130, Ctl::Button, "设  置", 10, 0, kGroup, ctl::Disabled, 2));
    c.push_back(K(IDC_STATIC, Ctl::Static, "* 此功能暂未开放", 10, 2, kGroup, 0, 6));
    return c;
}

const bool reg210 = platform::RegisterDialogTemplate(platform::DlgTemplate(CTcpSendData::IDD, QString(), SendControls()));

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
    if (!pages::Call(m_DeviceInfo, KVLP7000S_GetSendToIP, &enable, &ip[0][0], interval)) {
        AfxMessageBox(QStringLiteral("获取参数失败!"));
        return;
    }
    m_wEnable = uint16_t(enable);
    std::memcpy(m_byIP, ip, sizeof m_byIP);
    for (int k = 0; k < 4; ++k)
        m_wInterval[k] = uint16_t(interval[k]);

    if (m_wEnable <= 255)
        for (int i = 0; i < 8; ++i)
            CheckDlgButton(kFirstCheck + i, (m_wEnable >> i) & 1 ? BST_CHECKED : BST_UNCHECKED);
    for (int i = 0; i < 8; ++i)
        if (auto* c = GetDlgItemAs<CIPAddressCtrl>(kFirstIP + i))
            c->SetAddress(m_byIP[i][0], m_byIP[i][1], m_byIP[i][2], m_byIP[i][3]);
    for (int k = 0; k < 4; ++k)
        SetDlgItemText(kIntervalEdits[k], QString::number(unsigned(m_wInterval[k])));
}

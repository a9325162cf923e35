/*
 * A test dialog that opens one connection to a module at a typed IP address and exchanges raw
 * hexadecimal frames with it. OnConnect opens the connection and checks it by reading the module's
 * version; only then are the send controls unlocked. OnSend turns the typed text into bytes,
 * writes them, reads one reply and shows it. The single handle m_hDevice is released by
 * ReleaseConnection before each new connection and on every way the dialog closes.
 */
#include "LinkedModule.h"

#include "Conversions.h"
#include "Zavix.h"

#include <controls.h>
#include <uiservices.h>

#include <QCloseEvent>
#include <QPlainTextEdit>

#include <cstring>

using platform::C;
using platform::Ctl;
namespace ctl = platform::ctl;
using Self = CLinkedModule;

namespace {

const bool kTemplate = platform::RegisterDialogTemplate({Self::IDD, "模块测试", {
        C(IDC_STATIC, Ctl::Static, "IP地址").at(0, 0),
        C(Self::IDC_IP_ADDRESS, Ctl::IPAddress).at(0, 1),
        C(Self::IDC_BUTTON_CONNECT, Ctl::Button, "连接设备").at(0, 2),
        C(IDC_STATIC, Ctl::Static, "发送数据\n(Hex)").at(1, 0),
        C(Self::IDC_EDIT_SEND, Ctl::Edit).at(1, 1, 1, 2).style(ctl::MultiLine | ctl::VScroll),
        C(IDC_STATIC, Ctl::Static, "反馈数据\n(Hex)").at(2, 0),
        C(Self::IDC_EDIT_REPLY, Ctl::Edit).at(2, 1, 1, 2).style(ctl::MultiLine | ctl::VScroll | ctl::ReadOnly),
        C(Self::IDC_BUTTON_SEND, Ctl::Button, "发  送").at(3, 1),
        C(IDOK, Ctl::Button, "退出").at(3, 2),
    }});

// Gives 0 to 15 for one hex digit in either case and -1 for any other character, which ends a
// group.
int HexDigit(QChar c) {
    if (c >= u'0' && c <= u'9')
        return c.unicode() - u'0';
    if (c >= u'a' && c <= u'f')
        return c.unicode() - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c.unicode() - u'A' + 10;
    return -1;
}

// A group as strtol(.., 16) reads it: leading blanks, a sign, hexadecimal
// digits up to the first other character; no digit gives 0.
long ReadHexGroup(const QString& g) {
    qsizetype i = 0;
    while (i < g.size() && g[i].isSpace())
        ++i;
    bool neg = false;
    if (i < g.size() && (g[i] == u'+' || g[i] == u'-'))
        neg = g[i++] == u'-';
    long v = 0;
    for (int d; i < g.size() && (d = HexDigit(g[i])) >= 0; ++i)
        v = v * 16 + d;
    // Example: " -1" reads as -1, which ParseFrame masks to 0xFF; "zz" reads as 0.
    return neg ? -v : v;
}

}  // namespace

CLinkedModule::CLinkedModule(QWidget* pParent) : CDialog(IDD, pParent) {
    OnBnClicked(Self::IDC_BUTTON_CONNECT, &CLinkedModule::OnConnect);
    OnBnClicked(Self::IDC_BUTTON_SEND, &CLinkedModule::OnSend);
}

CLinkedModule::~CLinkedModule() {
    DestroyWindow();
    ReleaseConnection();
}

void CLinkedModule::ReleaseConnection() {
    // Resetting to KVL_NO_DEVICE lets close, OK, cancel and the destructor each call this while
    // the handle is released at most once.
    if (m_hDevice != KVL_NO_DEVICE) {
        KVLP7000S_ReleaseDevice(m_hDevice);
        m_hDevice = KVL_NO_DEVICE;
    }
}

void CLinkedModule::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, Self::IDC_EDIT_SEND, m_strSend);
}

BOOL CLinkedModule::OnInitDialog() {
    CDialog::OnInitDialog();
    char ip[16] = {};
    KVLP7000S_LoadIPAddress(ip);
    // The last byte is set to 0 so the text ends inside the buffer whatever was loaded.
    ip[15] = '\0';
    if (auto* c = GetDlgItemAs<CIPAddressCtrl>(Self::IDC_IP_ADDRESS))
        c->setText(AnsiToCString(ip));
    platform::EnableWindow(GetDlgItem(Self::IDC_BUTTON_SEND), FALSE);
    platform::EnableWindow(GetDlgItem(Self::IDC_EDIT_SEND), FALSE);
    return TRUE;
}

void CLinkedModule::OnConnect() {
    char ip[16] = {};
    if (auto* c = GetDlgItemAs<CIPAddressCtrl>(Self::IDC_IP_ADDRESS))
        CStringToAnsi(c->text(), ip, sizeof ip);

    // After a connection the button reads "重新连接设备"; a click then only unlocks the address and
    // locks sending, and the handle stays open until the next connection releases it.
    if (GetDlgItemText(Self::IDC_BUTTON_CONNECT) != QStringLiteral("连接设备")) {
        platform::EnableWindow(GetDlgItem(Self::IDC_IP_ADDRESS), TRUE);
        platform::EnableWindow(GetDlgItem(Self::IDC_BUTTON_SEND), FALSE);
        platform::EnableWindow(GetDlgItem(Self::IDC_EDIT_SEND), FALSE);
        SetDlgItemText(Self::IDC_BUTTON_CONNECT, QStringLiteral("连接设备"));
        return;
    }
    ReleaseConnection();
    // Only the low 16 bits of the application's port are passed.
    m_hDevice = KVLP7000S_CreateDevice(ip, theApp.m_nPort & 0xFFFF, 100, 100);
    if (m_hDevice == KVL_NO_DEVICE) {
        AfxMessageBox(QStringLiteral("不能连接设备"));
        return;
    }
    char version[64] = {};
    // A handle whose version cannot be read stays in m_hDevice until the next connection or
    // closing releases it.
    if (!KVLP7000S_GetDeviceVersion(m_hDevice, version)) {
        AfxMessageBox(QStringLiteral("找不到设备"));
        return;
    }
    platform::EnableWindow(GetDlgItem(Self::IDC_IP_ADDRESS), FALSE);
    platform::EnableWindow(GetDlgItem(Self::IDC_BUTTON_SEND), TRUE);
    platform::EnableWindow(GetDlgItem(Self::IDC_EDIT_SEND), TRUE);
    SetDlgItemText(Self::IDC_BUTTON_CONNECT, QStringLiteral("重新连接设备"));
}

int CLinkedModule::ParseFrame(const QString& text, BYTE* frame, int capacity) {
    int n = 0;
    // One two-character group is read every 3 characters: "01 A2 FF" gives 0x01 0xA2 0xFF; groups
    // beyond capacity are ignored.
    for (qsizetype p = 0; p < text.size() && n < capacity; p += 3)
        frame[n++] = BYTE(ReadHexGroup(text.mid(p, 2)) & 0xFF);
    return n;
}

QString CLinkedModule::FormatFrame(const BYTE* bytes, int count) {
    QString s;
    for (int i = 0; i < count; ++i)
        s += QString::asprintf("%.2x ", bytes[i]);
    return s.toUpper();
}

void CLinkedModule::OnSend() {
    UpdateData(TRUE);
    BYTE frame[kFrameCapacity];
    const int count = ParseFrame(m_strSend, frame, kFrameCapacity);
    KVLP7000S_WriteDeviceChar(m_hDevice, frame, count);

    // A fresh buffer for every reply: nothing of an earlier one can show.
    BYTE reply[kFrameCapacity] = {};
    if (!KVLP7000S_ReadDeviceChar(m_hDevice, reply, kFrameCapacity))
        return;
    // Exactly the bytes that arrived: the header and the body its length
    // field announced (the library stores no frame beyond the buffer).
    const int length = (int(reply[4]) << 8) | reply[5];
    const int shown = std::min(kFrameCapacity, 6 + length);
    SetDlgItemText(Self::IDC_EDIT_REPLY, FormatFrame(reply, shown));
}

void CLinkedModule::OnClose() {
    ReleaseConnection();
}

void CLinkedModule::OnOK() {
    ReleaseConnection();
    CDialog::OnOK();
}

void CLinkedModule::OnCancel() {
    ReleaseConnection();
    CDialog::OnCancel();
}

void CLinkedModule::closeEvent(QCloseEvent* e) {
    OnClose();
    CDialog::closeEvent(e);
}

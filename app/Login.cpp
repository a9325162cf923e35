#include "Login.h"

#include "DeviceHandles.h"
#include "DlgTemplateBuilder.h"

#include <images.h>
#include <uiservices.h>

#include <QLineEdit>

#include <cstring>

namespace {

using dlgtpl::C;
using platform::Ctl;
namespace ctl = platform::ctl;

const bool g_registered = dlgtpl::Register(CLogin::IDD, QStringLiteral("用户登陆"),
    {
        C(IDC_STATIC, Ctl::Picture, QString(), 0, 0).Image(platform::IDB_USER),
        C(IDC_STATIC, Ctl::Static, QStringLiteral("用户名"), 0, 1),
        C(CLogin::IDC_EDIT_USER, Ctl::Edit, QString(), 0, 2).Style(ctl::Disabled),
        C(IDC_STATIC, Ctl::Picture, QString(), 1, 0).Image(platform::IDB_KEY),
        C(IDC_STATIC, Ctl::Static, QStringLiteral("密   码"), 1, 1),
        C(CLogin::IDC_EDIT_PASSWORD, Ctl::Edit, QString(), 1, 2).Style(ctl::Password | ctl::Number),
        C(IDC_STATIC, Ctl::Static, QStringLiteral("请输入6位数字密码"), 1, 3),
        C(CLogin::IDC_BUTTON_LOGIN, Ctl::DefButton, QStringLiteral("登录"), 2, 1).Image(platform::IDB_LOGIN),
        C(IDCANCEL, Ctl::Button, QStringLiteral("取消"), 2, 2).Image(platform::IDB_LOGIN_CANCEL),
    });

// Clears memory that held a secret; the compiler may not drop it.
void Wipe(void* p, size_t n) {
    volatile unsigned char* b = static_cast<volatile unsigned char*>(p);
    while (n--)
        *b++ = 0;
}

}  // namespace

CLogin::CLogin(_DEVICE_INFO info, QWidget* pParent) : CDialog(IDD, pParent), m_DeviceInfo(info) {
    (void)g_registered;
    OnBnClicked(IDC_BUTTON_LOGIN, &CLogin::OnBnClickedLogin);
}

CLogin::~CLogin() = default;

BOOL CLogin::OnInitDialog() {
    CDialog::OnInitDialog();
    SetDlgItemText(IDC_EDIT_USER, QStringLiteral("Admin"));
    if (auto* edit = GetDlgItemAs<QLineEdit>(IDC_EDIT_PASSWORD)) {
        edit->setMaxLength(6);
        // Typed characters stay hidden (and are never copied out).
        edit->setEchoMode(QLineEdit::Password);
        edit->setFocus();
    }
    return TRUE;
}

void CLogin::OnOK() {
    OnBnClickedLogin();
}

BOOL CLogin::PasswordDigits(const QString& text, BYTE digits[6]) {
    if (text.size() != 6)
        return FALSE;
    for (int i = 0; i < 6; ++i) {
        const QChar c = text.at(i);
        digits[i] = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ? static_cast<BYTE>(c.unicode() - '0') : 0;
    }
    return TRUE;
}

void CLogin::OnBnClickedLogin() {
    auto* edit = GetDlgItemAs<QLineEdit>(IDC_EDIT_PASSWORD);
    if (!edit)
        return;
    BYTE password[6] = {};
    BYTE newPassword[6] = {};
    if (!PasswordDigits(edit->text(), password)) {
        AfxMessageBox(QStringLiteral("密码错误,应为6位数字,请重新输入!"));
        return;
    }
    int ok = 0;
    {
        // The handle is not released while the module checks the password.
        zavix::DeviceHandles::Lease lease = zavix::DeviceHandles::Instance().Acquire(m_DeviceInfo);
        ok = KVLP7000S_PasswordOperation(lease.Handle(), KVL_PASSWORD_CHECK, password, newPassword);
    }
    Wipe(password, sizeof password);
    if (ok) {
        edit->clear();
        EndDialog(IDOK);
        return;
    }
    AfxMessageBox(QStringLiteral("密码输入错误!"));
}

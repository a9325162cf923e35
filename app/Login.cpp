/*
 * Registers the login dialog's layout, then checks a typed password against the module.
 * OnBnClickedLogin, which Enter also reaches through OnOK, turns the text into digit values with
 * PasswordDigits, asks the module to check them over a leased handle, wipes the digits, and ends
 * the dialog with IDOK only when the module accepts.
 */
#include "Login.h"

#include "DeviceHandles.h"

#include <images.h>
#include <uiservices.h>

#include <QLineEdit>

#include <cstring>

using platform::C;
using platform::Ctl;
namespace ctl = platform::ctl;
using Self = CLogin;

namespace {

// The registration runs during static initialisation, when this flag is set.
const bool kTemplate = platform::RegisterDialogTemplate({Self::IDD, "用户登陆", {
    C(IDC_STATIC, Ctl::Picture).at(0, 0).image(platform::IDB_USER),
    C(IDC_STATIC, Ctl::Static, "用户名").at(0, 1),
    C(Self::IDC_EDIT_USER, Ctl::Edit).at(0, 2).style(ctl::Disabled),
    C(IDC_STATIC, Ctl::Picture).at(1, 0).image(platform::IDB_KEY),
    C(IDC_STATIC, Ctl::Static, "密   码").at(1, 1),
    C(Self::IDC_EDIT_PASSWORD, Ctl::Edit).at(1, 2).style(ctl::Password | ctl::Number),
    C(IDC_STATIC, Ctl::Static, "请输入6位数字密码").at(1, 3),
    C(Self::IDC_BUTTON_LOGIN, Ctl::DefButton, "登录").at(2, 1).image(platform::IDB_LOGIN),
    C(IDCANCEL, Ctl::Button, "取消").at(2, 2).image(platform::IDB_LOGIN_CANCEL),
}});

// Clears memory that held a secret; the compiler may not drop it.
void Wipe(void* p, size_t n) {
    // Each store goes through a volatile lvalue, and that is what keeps it from being dropped.
    volatile unsigned char* b = static_cast<volatile unsigned char*>(p);
    while (n--)
        *b++ = 0;
}

}  // namespace

CLogin::CLogin(_DEVICE_INFO info, QWidget* pParent) : CDialog(IDD, pParent), m_DeviceInfo(info) {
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
        // Only the length decides success: "12a456" gives 1,2,0,4,5,6 and returns TRUE.
        digits[i] = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ? static_cast<BYTE>(c.unicode() - '0') : 0;
    }
    return TRUE;
}

void CLogin::OnBnClickedLogin() {
    auto* edit = GetDlgItemAs<QLineEdit>(IDC_EDIT_PASSWORD);
    if (!edit)
        return;
    BYTE password[6] = {};
    // Stays all zero, because a check has no new password to give.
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
    // Wiped whatever the module answered, before any message box can hold the dialog open.
    Wipe(password, sizeof password);
    if (ok) {
        // The typed text is cleared so it does not stay in the dialog after it ends.
        edit->clear();
        EndDialog(IDOK);
        return;
    }
    AfxMessageBox(QStringLiteral("密码输入错误!"));
}

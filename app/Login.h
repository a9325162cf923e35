// The login dialog "用户登陆": the module's six-digit password, checked by the
// module itself over its own connection before the tree opens its panels.
#pragma once

#include "ZavixDefs.h"

#include <dialog.h>

class CLogin : public CDialog {
    Q_OBJECT
public:
    static constexpr UINT IDD = 176;
    enum : int {
        IDC_EDIT_USER = 1021,
        IDC_EDIT_PASSWORD = 1034,
        IDC_BUTTON_LOGIN = 1122,
    };

    // info: a copy of the module's record; its handle is the connection used.
    explicit CLogin(_DEVICE_INFO info, QWidget* pParent = nullptr);
    ~CLogin() override;

    BOOL OnInitDialog() override;
    // Enter logs in like the log-in button; the dialog never ends with IDOK
    // without an accepted password.
    void OnOK() override;
    void OnBnClickedLogin();

    // Six typed characters to the six digit values the module expects (a
    // character that is not a digit gives 0).  FALSE when the text does not
    // hold exactly six characters.
    static BOOL PasswordDigits(const QString& text, BYTE digits[6]);

private:
    _DEVICE_INFO m_DeviceInfo;
};

// The about box: program icon, version, notice and the maker's web address.
#pragma once

#include <dialog.h>

class CAboutDlg : public CDialog {
    Q_OBJECT
public:
    static constexpr UINT IDD = 100;
    enum : int { IDC_BUTTON_WEBLINK = 2135 };

    explicit CAboutDlg(QWidget* pParent = nullptr);
    BOOL OnInitDialog() override;
    // Opens the web address of the settings in the desktop's browser
    // (http and https only).
    void OnBnClickedWebLink();

protected:
    void paintEvent(QPaintEvent* event) override;
};

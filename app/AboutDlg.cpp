#include "AboutDlg.h"

#include "BackgroundPainter.h"
#include "Zavix.h"
#include "ZavixStrings.h"
#include "DlgTemplateBuilder.h"
#include "resource.h"

#include <images.h>
#include <uiservices.h>

#include <QAbstractButton>
#include <QPalette>
#include <QUrl>

using namespace dlgtpl;

namespace {
const bool registered = dlgtpl::Register(IDD_ABOUTBOX, QString::fromUtf8(zavix::str::AboutCaption),
    {
        C(IDC_STATIC, Ctl::Picture, QString(), 0, 0).Span(2, 1).Image(platform::IDR_MAINFRAME),
        C(IDC_STATIC, Ctl::Static, QString::fromUtf8(zavix::str::AboutVersion), 0, 1),
        C(IDC_STATIC, Ctl::Static, QString::fromUtf8(zavix::str::AboutNotice), 1, 1),
        C(IDOK, Ctl::DefButton, QStringLiteral("确定"), 0, 2),
        C(IDC_STATIC, Ctl::Static, QString::fromUtf8(zavix::str::AboutWebLabel), 2, 0).Span(1, 2),
        C(IDC_BUTTON_WEBLINK, Ctl::Button, QString(), 3, 0).Span(1, 3).Style(platform::ctl::Flat),
    });
}  // namespace

CAboutDlg::CAboutDlg(QWidget* pParent) : CDialog(IDD_ABOUTBOX, pParent) {
    (void)registered;
    OnBnClicked(IDC_BUTTON_WEBLINK, &CAboutDlg::OnBnClickedWebLink);
}

BOOL CAboutDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    SetDlgItemText(IDC_BUTTON_WEBLINK, theApp.m_strWebAddress);
    if (QWidget* link = GetDlgItem(IDC_BUTTON_WEBLINK)) {
        QPalette pal = link->palette();
        pal.setColor(QPalette::ButtonText, QColor(255, 0, 0));
        link->setPalette(pal);
        link->setCursor(Qt::PointingHandCursor);
    }
    ColorStaticTexts(this);
    return TRUE;
}

void CAboutDlg::OnBnClickedWebLink() {
    // Only a web address goes to the browser: the setting could name a
    // local file or another scheme.
    const QUrl url(theApp.m_strWebAddress.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return;
    platform::Ui().openUrl(url);
}

void CAboutDlg::paintEvent(QPaintEvent*) {
    PaintAppBackground(this);
}

/*
 * Shows the about box, built from a registered control template, and lets its web-address button
 * open the address held in the application settings. The constructor binds the button's click
 * before the window exists. OnInitDialog then writes the address as the button's text, colours it
 * red with a pointing cursor, and recolours the static texts. paintEvent fills the dialog with the
 * application background colour, which those texts sit on.
 */
#include "AboutDlg.h"

#include "BackgroundPainter.h"
#include "Zavix.h"
#include "ZavixStrings.h"

#include <images.h>
#include <uiservices.h>

#include <QAbstractButton>
#include <QPalette>
#include <QUrl>

using platform::C;
using platform::Ctl;
namespace ctl = platform::ctl;
using Self = CAboutDlg;

namespace {
// The template is registered while the namespace-scope bool is initialised, before any CAboutDlg
// is built.
const bool kTemplate = platform::RegisterDialogTemplate({Self::IDD, zavix::str::AboutCaption, {
    C(IDC_STATIC, Ctl::Picture).at(0, 0, 2, 1).image(platform::IDR_MAINFRAME),
    C(IDC_STATIC, Ctl::Static, zavix::str::AboutVersion).at(0, 1),
    C(IDC_STATIC, Ctl::Static, zavix::str::AboutNotice).at(1, 1),
    C(IDOK, Ctl::DefButton, "确定").at(0, 2),
    C(IDC_STATIC, Ctl::Static, zavix::str::AboutWebLabel).at(2, 0, 1, 2),
    C(Self::IDC_BUTTON_WEBLINK, Ctl::Button).at(3, 0, 1, 3).style(ctl::Flat),
}});
}  // namespace

CAboutDlg::CAboutDlg(QWidget* pParent) : CDialog(IDD, pParent) {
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
    // The event's region is ignored and the whole rectangle is filled each time.
    PaintAppBackground(this);
}

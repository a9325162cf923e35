/*
 * Colour dialog with two clickable labels. A click opens a colour chooser and stores the confirmed
 * colour in the application's background or frame colour. The dialog paints itself with
 * PaintAppBackground. The chooser is the system colour dialog unless a replacement has been
 * installed through SetColorChooser.
 */
#include "SetColor.h"

#include "BackgroundPainter.h"
#include "Zavix.h"

#include <uiservices.h>

#include <QColorDialog>
#include <QLabel>

using platform::C;
using platform::Ctl;
namespace ctl = platform::ctl;
using Self = CSetColor;

namespace {
const bool kTemplate = platform::RegisterDialogTemplate({Self::IDD, "颜色设置", {
    C(Self::IDC_STATIC_BKCOLOR, Ctl::Static, "点击选择窗体背景颜色").at(0, 0).style(ctl::Center | ctl::Notify).minSize(220, 40),
    C(Self::IDC_STATIC_FRAMECOLOR, Ctl::Static, "点击选择边框颜色").at(1, 0).style(ctl::Center | ctl::Notify).minSize(220, 40),
}});

// A function-local static is built on first use, so every call sees the same holder. It starts
// empty, which selects the system dialog.
CSetColor::ColorChooser& Chooser() {
    static CSetColor::ColorChooser chooser;
    return chooser;
}
}  // namespace

CSetColor::CSetColor(QWidget* pParent) : CDialog(IDD, pParent) {
    OnNotify(STN_CLICKED, IDC_STATIC_BKCOLOR, &CSetColor::OnClickBackground);
    OnNotify(STN_CLICKED, IDC_STATIC_FRAMECOLOR, &CSetColor::OnClickFrame);
}

// Returning the previous chooser lets a caller put it back after use.
CSetColor::ColorChooser CSetColor::SetColorChooser(ColorChooser chooser) {
    ColorChooser prev = std::move(Chooser());
    Chooser() = std::move(chooser);
    return prev;
}

// A non-empty replacement answers instead of the dialog. A cancelled dialog returns an invalid
// colour, which becomes nullopt.
std::optional<COLORREF> CSetColor::ChooseColor(COLORREF initial) {
    if (Chooser())
        return Chooser()(initial);
    const QColor c = QColorDialog::getColor(ColorRefToQColor(initial), platform::DialogOwner(nullptr));
    if (!c.isValid())
        return std::nullopt;
    return QColorToColorRef(c);
}

BOOL CSetColor::OnInitDialog() {
    CDialog::OnInitDialog();
    for (int id : {IDC_STATIC_BKCOLOR, IDC_STATIC_FRAMECOLOR})
        if (QWidget* w = GetDlgItem(id))
            w->setCursor(Qt::PointingHandCursor);
    ColorStaticTexts(this);
    return TRUE;
}

// The chooser always starts from black rather than the current colour. A cancel keeps the old
// value, yet ColorStaticTexts and the repaint still run.
void CSetColor::OnClickBackground() {
    if (const auto c = ChooseColor(RGB(0, 0, 0)))
        theApp.m_crBackground = *c;
    ColorStaticTexts(this);
    update();
}

// Unlike the background click, this one does not call ColorStaticTexts.
void CSetColor::OnClickFrame() {
    if (const auto c = ChooseColor(RGB(0, 0, 0)))
        theApp.m_crFrame = *c;
    update();
}

void CSetColor::paintEvent(QPaintEvent*) {
    PaintAppBackground(this);
}

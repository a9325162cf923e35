#include "SetColor.h"

#include "BackgroundPainter.h"
#include "Zavix.h"
#include "DlgTemplateBuilder.h"
#include "resource.h"

#include <QColorDialog>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>

using namespace dlgtpl;

namespace {
const bool registered = dlgtpl::Register(IDD_SETCOLOR, QStringLiteral("颜色设置"),
    {
        C(IDC_STATIC_BKCOLOR, Ctl::Static, QStringLiteral("点击选择窗体背景颜色"), 0, 0).Style(platform::ctl::Center).MinSize(220, 40),
        C(IDC_STATIC_FRAMECOLOR, Ctl::Static, QStringLiteral("点击选择边框颜色"), 1, 0).Style(platform::ctl::Center).MinSize(220, 40),
    });

CSetColor::ColorChooser& Chooser() {
    static CSetColor::ColorChooser chooser;
    return chooser;
}
}  // namespace

CSetColor::CSetColor(QWidget* pParent) : CDialog(IDD_SETCOLOR, pParent) {
    (void)registered;
}

CSetColor::ColorChooser CSetColor::SetColorChooser(ColorChooser chooser) {
    ColorChooser prev = std::move(Chooser());
    Chooser() = std::move(chooser);
    return prev;
}

std::optional<COLORREF> CSetColor::ChooseColor(COLORREF initial) {
    if (Chooser())
        return Chooser()(initial);
    const QColor c = QColorDialog::getColor(ColorRefToQColor(initial), nullptr);
    if (!c.isValid())
        return std::nullopt;
    return QColorToColorRef(c);
}

BOOL CSetColor::OnInitDialog() {
    CDialog::OnInitDialog();
    // The two texts report clicks.
    for (int id : {IDC_STATIC_BKCOLOR, IDC_STATIC_FRAMECOLOR}) {
        if (QWidget* w = GetDlgItem(id)) {
            w->installEventFilter(this);
            w->setCursor(Qt::PointingHandCursor);
            if (auto* label = qobject_cast<QLabel*>(w))
                label->setAlignment(Qt::AlignCenter);
        }
    }
    ColorStaticTexts(this);
    return TRUE;
}

bool CSetColor::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (watched == GetDlgItem(IDC_STATIC_BKCOLOR)) {
            OnClickBackground();
            return true;
        }
        if (watched == GetDlgItem(IDC_STATIC_FRAMECOLOR)) {
            OnClickFrame();
            return true;
        }
    }
    return CDialog::eventFilter(watched, event);
}

void CSetColor::OnClickBackground() {
    if (const auto c = ChooseColor(RGB(0, 0, 0)))
        theApp.m_crBackground = *c;
    ColorStaticTexts(this);
    update();
}

void CSetColor::OnClickFrame() {
    if (const auto c = ChooseColor(RGB(0, 0, 0)))
        theApp.m_crFrame = *c;
    update();
}

void CSetColor::paintEvent(QPaintEvent*) {
    PaintAppBackground(this);
}

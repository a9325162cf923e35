/*
 * Converts between COLORREF and QColor and paints the title-bar button and the tab controls.
 * CTitleBox computes its clickable area while painting. Mouse moves and clicks test against that
 * area to underline the caption or toggle the expanded state. CBaseTabCtrl validates the draw
 * style and erases the strips around the tabs. CEnTabCtrl supplies lighter or darker tab colours
 * and plain frame borders.
 */
#include "TitleTab.h"
#include "images.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTabBar>

// Only red, green and blue carry over; FromQColor drops alpha.
QColor ToQColor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }
COLORREF FromQColor(const QColor& c) { return RGB(c.red(), c.green(), c.blue()); }

// ---------------------------------------------------------------------------
// CTitleBox

CTitleBox::CTitleBox(QWidget* parent) : QPushButton(parent) {
    // Mouse tracking delivers moves with no button held, which the hover underline needs.
    setMouseTracking(true);
    setAutoDefault(false);
    PreSubclassWindow();
}

void CTitleBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    DrawItem(p);
}

// Paints the background, a two-pixel highlight at the top, the bitmap, the triangle and the
// caption, left to right with 4-pixel gaps.
void CTitleBox::DrawItem(QPainter& p) {
    const QRect r = rect();
    p.fillRect(r, ToQColor(m_crBack));
    p.setPen(ToQColor(m_crBack).lighter(125));
    p.drawLine(r.left(), r.top(), r.right(), r.top());
    p.drawLine(r.left(), r.top() + 1, r.right(), r.top() + 1);
    int x = r.left() + 4;
    const QPixmap img = platform::LoadBitmap(platform::IDB_TITLEBAR);
    p.drawPixmap(x, r.center().y() - img.height() / 2, img);
    x += img.width() + 4;
    // Triangle: pointing down when expanded, right when collapsed.
    const int cy = r.center().y();
    // The expanded triangle is 8 wide and points down from cy-2 to cy+3; the collapsed one points
    // right.
    QPolygon tri = m_nState ? QPolygon({QPoint(x, cy - 2), QPoint(x + 8, cy - 2), QPoint(x + 4, cy + 3)})
                            : QPolygon({QPoint(x + 2, cy - 4), QPoint(x + 2, cy + 4), QPoint(x + 7, cy)});
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ToQColor(m_crText));
    p.drawPolygon(tri);
    QFont f = font();
    f.setUnderline(m_bHover);
    p.setFont(f);
    p.setPen(ToQColor(m_crText));
    const int tx = x + 12;
    const int tw = QFontMetrics(f).horizontalAdvance(text());
    p.drawText(QRect(tx, r.top(), r.width() - tx, r.height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    // The hot area spans from the triangle to the end of the caption text, so it is empty until
    // the first paint and follows the latest font and text.
    m_rcHot = QRect(x, r.top(), tx - x + tw, r.height());
}

void CTitleBox::mouseMoveEvent(QMouseEvent* e) {
    // Repaints only when the hover state changes.
    const bool hover = m_rcHot.contains(e->position().toPoint());
    if (hover != m_bHover) {
        m_bHover = hover;
        update();
    }
    QPushButton::mouseMoveEvent(e);
}

void CTitleBox::leaveEvent(QEvent* e) {
    if (m_bHover) {
        m_bHover = false;
        update();
    }
    QPushButton::leaveEvent(e);
}

void CTitleBox::mousePressEvent(QMouseEvent* e) {
    // Only a left click inside the hot area toggles; every press still reaches QPushButton so the
    // click is emitted.
    if (e->button() == Qt::LeftButton && m_rcHot.contains(e->position().toPoint())) {
        m_nState = m_nState ? 0 : 1;
        update();
    }
    QPushButton::mousePressEvent(e);
}

// ---------------------------------------------------------------------------
// CBaseTabCtrl

CBaseTabCtrl::CBaseTabCtrl(int nDrawStyle, QWidget* parent) : CTabCtrl(parent) {
    setAutoFillBackground(false);
    SetDrawStyle(nDrawStyle);
}

// Styles 1 and 2 set the owner-draw flag and style 0 clears it.
BOOL CBaseTabCtrl::SetDrawStyle(int nStyle) {
    if (nStyle < 0 || nStyle > 2) return FALSE;
    m_nDrawStyle = nStyle;
    m_bOwnerDrawFixed = nStyle != 0;
    update();
    return TRUE;
}

void CBaseTabCtrl::PreSubclassWindow() {
    // Only sets the flag; it never clears it.
    if (m_nDrawStyle != 0) m_bOwnerDrawFixed = true;
}

COLORREF CBaseTabCtrl::GetTabBackColor(BOOL) const { return FromQColor(palette().color(QPalette::Button)); }
COLORREF CBaseTabCtrl::GetTabForeColor(BOOL) const { return FromQColor(palette().color(QPalette::WindowText)); }

void CBaseTabCtrl::DrawItem(QPainter&, int, const QRect&, bool) {}
void CBaseTabCtrl::DrawBodyBorder(QPainter&, const QRect&) {}
void CBaseTabCtrl::DrawTabBorder(QPainter&, int, const QRect&, bool) {}

// The tabs rect grows by 2 horizontally and 3 vertically. For tabs at (0,0) 200x24: the strip
// above ends at row -1, so it is invalid and skipped; the left strip covers x 0..1, y 0..25; the
// right strip runs from x 202 to the right edge, y 0..25.
BOOL CBaseTabCtrl::OnEraseBkgnd(QPainter& p) {
    const QRect c = rect();
    p.fillRect(c, palette().color(QPalette::Window));   // the standard erasing
    QRect u = GetTabsRect();
    const int th = u.height();
    u.adjust(-2, -3, 2, 3);
    const QColor back = m_crBackColor == COLORREF(-1) ? palette().color(QPalette::Button) : ToQColor(m_crBackColor);
    QRect above = c;
    above.setBottom(u.top() + 3 - 1);
    QRect left = c;
    left.setRight(c.left() + 2 - 1);
    left.setBottom(c.top() + th + 2 - 1);
    QRect right = c;
    right.setLeft(c.left() + u.width() - 2);
    right.setBottom(c.top() + th + 2 - 1);
    for (const QRect& r : {above, left, right})
        if (r.isValid()) p.fillRect(r, back);
    return TRUE;
}

void CBaseTabCtrl::paintEvent(QPaintEvent*) {
    QPainter p(this);
    OnEraseBkgnd(p);
    // Draw styles 0 and 1 paint as a standard tab control (the tab bar child
    // paints itself); the fully owner-drawn style 2 is not used.
}

// ---------------------------------------------------------------------------
// CEnTabCtrl

CEnTabCtrl::CEnTabCtrl(QWidget* parent) : CBaseTabCtrl(0, parent) {}

void CEnTabCtrl::PreSubclassWindow() { CBaseTabCtrl::PreSubclassWindow(); }

// Selected tabs get a background 10% lighter; unselected tabs get text 50% lighter.
COLORREF CEnTabCtrl::GetTabBackColor(BOOL bSelected) const {
    QColor c = palette().color(QPalette::Button);
    return FromQColor(bSelected ? c.lighter(110) : c);
}

COLORREF CEnTabCtrl::GetTabForeColor(BOOL bSelected) const {
    QColor c = palette().color(QPalette::WindowText);
    return FromQColor(bSelected ? c : c.lighter(150));
}

void CEnTabCtrl::DrawItem(QPainter& p, int nItem, const QRect& rc, bool bSelected) {
    p.fillRect(rc, ToQColor(GetTabBackColor(bSelected)));
    p.setPen(ToQColor(GetTabForeColor(bSelected)));
    p.drawText(rc, Qt::AlignCenter, GetItemText(nItem));
}

// The rect shrinks by one pixel so the one-pixel pen stays inside rc.
void CEnTabCtrl::DrawBodyBorder(QPainter& p, const QRect& rc) {
    p.setPen(palette().color(QPalette::Mid));
    p.drawRect(rc.adjusted(0, 0, -1, -1));
}

void CEnTabCtrl::DrawTabBorder(QPainter& p, int, const QRect& rc, bool) {
    p.setPen(palette().color(QPalette::Mid));
    p.drawRect(rc.adjusted(0, 0, -1, -1));
}

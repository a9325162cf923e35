// Title bar and tab widgets held by the module panels and the
// device-information panel.
#pragma once

#include "controls.h"
#include "wintypes.h"

#include <QPushButton>
#include <QRect>

class QPainter;

// A button drawn as a title bar: image, expand/collapse triangle and caption
// (underlined while the mouse is over it).  Panels keep it hidden and use its
// caption (the window text); a click gives the standard BN_CLICKED.
class CTitleBox : public QPushButton {
    Q_OBJECT
public:
    explicit CTitleBox(QWidget* parent = nullptr);
    // Makes the button owner-drawn (always the case here).
    virtual void PreSubclassWindow() {}
    int GetState() const { return m_nState; }
    bool IsHover() const { return m_bHover; }
    COLORREF GetBackColor() const { return m_crBack; }
    COLORREF GetTextColor() const { return m_crText; }
protected:
    virtual void DrawItem(QPainter& p);
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;
private:
    int m_nState = 1;                       // 1 expanded, 0 collapsed
    COLORREF m_crText = RGB(0, 0, 0);
    COLORREF m_crBack = RGB(177, 195, 217); // 14271409
    bool m_bHover = false;
    QRect m_rcHot;                          // triangle and caption
};

// Tab control with its own background erasing and an owner-drawing framework.
// Draw style 0: standard painting; 1: tabs drawn by the owner; 2: the whole
// control drawn by the class.  Every instance in the program uses style 0.
class CBaseTabCtrl : public CTabCtrl {
    Q_OBJECT
public:
    explicit CBaseTabCtrl(int nDrawStyle = 0, QWidget* parent = nullptr);
    // FALSE (and no change) for a style outside 0..2.
    BOOL SetDrawStyle(int nStyle);
    int GetDrawStyle() const { return m_nDrawStyle; }
    bool IsOwnerDrawFixed() const { return m_bOwnerDrawFixed; }   // TCS_OWNERDRAWFIXED
    virtual void PreSubclassWindow();
    virtual COLORREF GetTabBackColor(BOOL bSelected) const;
    virtual COLORREF GetTabForeColor(BOOL bSelected) const;
    // -1: none, which stands for the button-face colour.
    COLORREF m_crBackColor = COLORREF(-1);
protected:
    virtual void DrawItem(QPainter& p, int nItem, const QRect& rc, bool bSelected);
    virtual void DrawBodyBorder(QPainter& p, const QRect& rc);
    virtual void DrawTabBorder(QPainter& p, int nItem, const QRect& rc, bool bSelected);
    // Fills the strips above, left and right of the tabs with the background
    // colour.  Returns TRUE.
    virtual BOOL OnEraseBkgnd(QPainter& p);
    void paintEvent(QPaintEvent* e) override;
    int m_nDrawStyle = 0;
private:
    bool m_bOwnerDrawFixed = false;
};

class CEnTabCtrl : public CBaseTabCtrl {
    Q_OBJECT
public:
    explicit CEnTabCtrl(QWidget* parent = nullptr);
    void PreSubclassWindow() override;
    COLORREF GetTabBackColor(BOOL bSelected) const override;
    COLORREF GetTabForeColor(BOOL bSelected) const override;
protected:
    void DrawItem(QPainter& p, int nItem, const QRect& rc, bool bSelected) override;
    void DrawBodyBorder(QPainter& p, const QRect& rc) override;
    void DrawTabBorder(QPainter& p, int nItem, const QRect& rc, bool bSelected) override;
};

QColor ToQColor(COLORREF c);
COLORREF FromQColor(const QColor& c);

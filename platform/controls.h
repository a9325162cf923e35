// Common controls that have no close Qt counterpart, with the operations the
// dialog code uses (named as the Windows class library names them).
#pragma once

#include "wintypes.h"

#include <QFrame>
#include <QIcon>
#include <QTreeWidget>
#include <QWidget>

#include <vector>

class QLineEdit;
class QTabBar;
class QToolButton;

// Holds overlapping child pages (the panel area, the body of a tab control):
// every child widget fills it; which one shows is up to ShowWindow.
class CPageHost : public QWidget {
    Q_OBJECT
public:
    explicit CPageHost(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
protected:
    void resizeEvent(QResizeEvent* e) override;
    bool event(QEvent* e) override;
private:
    void layoutPages();
};

// Tab strip with a page area beneath it.  A dialog created with a CTabCtrl as
// parent becomes a page that fills the page area.  SetCurSel does not
// notify; a user's tab change emits selChange (TCN_SELCHANGE).
class CTabCtrl : public QWidget {
    Q_OBJECT
public:
    explicit CTabCtrl(QWidget* parent = nullptr);
    int InsertItem(int nItem, const QString& text);
    BOOL DeleteItem(int nItem);
    BOOL DeleteAllItems();
    int GetItemCount() const;
    int GetCurSel() const;
    int SetCurSel(int nItem);            // previous selection, -1 on error
    QString GetItemText(int nItem) const;
    CPageHost* PageArea() const { return m_body; }
    QTabBar* TabBar() const { return m_bar; }
    QRect GetTabsRect() const;           // union of the tab rectangles, in this widget
signals:
    void selChange();
    void tabClicked();   // after the press was released (NM_CLICK), selection already changed
protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    void RefreshBarSize();
    QTabBar* m_bar;
    CPageHost* m_body;
    bool m_setting = false;
};

// IPv4 address entry: four fields 0..255.  Its text is the dotted address;
// a blank field reads as 0.
class CIPAddressCtrl : public QFrame {
    Q_OBJECT
public:
    explicit CIPAddressCtrl(QWidget* parent = nullptr);
    void SetAddress(BYTE f0, BYTE f1, BYTE f2, BYTE f3);
    void SetAddress(DWORD addr);                  // host order, f0 in the top byte
    int GetAddress(BYTE& f0, BYTE& f1, BYTE& f2, BYTE& f3) const;  // non-blank fields
    int GetAddress(DWORD& addr) const;
    BOOL IsBlank() const;
    void ClearAddress();
    QString text() const;
    void setText(const QString& dotted);          // up to four numbers 0..255
    QLineEdit* Field(int i) const { return m_f[i]; }
signals:
    void changed();
protected:
    bool eventFilter(QObject* o, QEvent* e) override;
private:
    QLineEdit* m_f[4];
};

// Up-down arrows that step the integer in a buddy edit within a range.
class CSpinButtonCtrl : public QWidget {
    Q_OBJECT
public:
    explicit CSpinButtonCtrl(QWidget* parent = nullptr);
    void SetBuddy(QWidget* buddy) { m_buddy = buddy; }
    QWidget* GetBuddy() const { return m_buddy; }
    void SetRange32(int lower, int upper);
    void SetRange(int lower, int upper) { SetRange32(lower, upper); }
    void GetRange32(int& lower, int& upper) const { lower = m_lo; upper = m_hi; }
    int SetPos32(int pos);     // previous position; writes the buddy
    int GetPos32(BOOL* error = nullptr) const;   // from the buddy's text
    int SetPos(int pos) { return SetPos32(pos); }
    int GetPos() const { return GetPos32(); }
    void Step(int delta);      // what an arrow click does
signals:
    void deltaPos();
private:
    QWidget* m_buddy = nullptr;
    int m_lo = 0, m_hi = 100, m_pos = 0;
    QToolButton* m_up;
    QToolButton* m_down;
};

// List view in report style.
constexpr int LVCFMT_LEFT = 0;
constexpr int LVCFMT_RIGHT = 1;
constexpr int LVCFMT_CENTER = 2;

class CListCtrl : public QTreeWidget {
    Q_OBJECT
public:
    explicit CListCtrl(QWidget* parent = nullptr);
    int InsertColumn(int nCol, const QString& heading, int nFormat = LVCFMT_LEFT, int nWidth = -1);
    BOOL DeleteColumn(int nCol);
    int GetColumnCount() const { return columnCount(); }
    QString GetColumnText(int nCol) const;
    BOOL SetColumnText(int nCol, const QString& heading);
    int GetColumnWidth(int nCol) const { return columnWidth(nCol); }
    void SetColumnWidth(int nCol, int cx) { setColumnWidth(nCol, cx); }
    int InsertItem(int nItem, const QString& text, int nImage = -1);  // index of the new row, -1 on error
    BOOL DeleteItem(int nItem);
    BOOL DeleteAllItems();
    int GetItemCount() const { return topLevelItemCount(); }
    BOOL SetItemText(int nItem, int nSubItem, const QString& text);
    QString GetItemText(int nItem, int nSubItem) const;
    BOOL SetItemData(int nItem, std::uintptr_t data);
    std::uintptr_t GetItemData(int nItem) const;
    BOOL SetItemImage(int nItem, int nImage);
    int GetItemImage(int nItem) const;
    void SetImageList(std::vector<QIcon> images) { m_images = std::move(images); }
    BOOL SetCheck(int nItem, BOOL bCheck = TRUE);   // with check boxes enabled
    BOOL GetCheck(int nItem) const;
    void SetCheckBoxes(bool on) { m_checkBoxes = on; }
    int GetSelectionMark() const;                   // current row or -1
    BOOL SetSelectionMark(int nItem);
    BOOL EnsureVisible(int nItem);
    // The height that shows the header, `rows` rows and a horizontal scroll
    // bar whole.
    int HeightForRows(int rows) const;
signals:
    void rightClicked();
protected:
    void mousePressEvent(QMouseEvent* e) override;
private:
    std::vector<QIcon> m_images;
    std::vector<Qt::Alignment> m_align;   // per column
    bool m_checkBoxes = false;
};

/*
 * Qt widgets that stand in for Windows common controls under the same method names. CPageHost
 * stretches each non-window child over its whole area and asks for the largest child's size;
 * CTabCtrl pairs a QTabBar with one and uses m_setting to keep its own changes from emitting
 * selChange. CIPAddressCtrl is four validated line edits that pass focus along, and
 * CSpinButtonCtrl keeps a clamped position mirrored into a buddy's text. CListCtrl makes a flat
 * QTreeWidget behave as a report list, with per-column alignment in m_align and per-row data and
 * image index in roles of column 0.
 */
#include "controls.h"

#include <QChildEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "wnd.h"

// ---------------------------------------------------------------------------
// CPageHost

CPageHost::CPageHost(QWidget* parent) : QWidget(parent) {}

// Every non-window child gets the full rect; which page is visible is left to the caller.
void CPageHost::layoutPages() {
    for (QObject* o : children())
        if (auto* w = qobject_cast<QWidget*>(o); w && !w->isWindow()) w->setGeometry(rect());
}

void CPageHost::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    layoutPages();
}

bool CPageHost::event(QEvent* e) {
    // A child is sized as soon as it is added or polished, so a page created after the last resize
    // still fills the host, and the layout hears that the hint may have changed.
    if (e->type() == QEvent::ChildPolished || e->type() == QEvent::ChildAdded) {
        if (auto* w = qobject_cast<QWidget*>(static_cast<QChildEvent*>(e)->child()); w && !w->isWindow())
            w->setGeometry(rect());
        updateGeometry();
    }
    // A page whose controls changed (shown, hidden, a mode of its own) asks
    // for room: the tab control and the dialogs around it hear of it.
    if (e->type() == QEvent::LayoutRequest) {
        updateGeometry();
        layoutPages();
    }
    return QWidget::event(e);
}

// The largest hint among the pages, each page's minimum included, so switching pages never needs
// more room than the host asked for.
QSize CPageHost::sizeHint() const {
    QSize s(0, 0);
    for (QObject* o : children())
        if (auto* w = qobject_cast<QWidget*>(o); w && !w->isWindow())
            s = s.expandedTo(w->sizeHint()).expandedTo(w->minimumSizeHint());
    return s;
}

QSize CPageHost::minimumSizeHint() const {
    QSize s(0, 0);
    for (QObject* o : children())
        if (auto* w = qobject_cast<QWidget*>(o); w && !w->isWindow()) s = s.expandedTo(w->minimumSizeHint());
    return s;
}

// ---------------------------------------------------------------------------
// CTabCtrl

CTabCtrl::CTabCtrl(QWidget* parent) : QWidget(parent) {
    // Its page area takes the room a dialog that fills its area has to give.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    m_bar = new QTabBar(this);
    m_bar->setExpanding(false);
    m_bar->setDrawBase(true);
    m_body = new CPageHost(this);
    m_body->setObjectName(QStringLiteral("pageArea"));
    lay->addWidget(m_bar);
    lay->addWidget(m_body, 1);
    // currentChanged also fires when the first tab is inserted, on removals and from SetCurSel;
    // m_setting is set around those calls so that only user changes emit selChange.
    connect(m_bar, &QTabBar::currentChanged, this, [this](int) {
        if (!m_setting) emit selChange();
    });
    m_bar->installEventFilter(this);
}

bool CTabCtrl::eventFilter(QObject* o, QEvent* e) {
    // Watching releases on the bar tells a click on a tab apart from a selection change; a release
    // over empty bar space (tabAt -1) is ignored.
    if (o == m_bar && e->type() == QEvent::MouseButtonRelease) {
        auto* me = static_cast<QMouseEvent*>(e);
        if (me->button() == Qt::LeftButton && m_bar->tabAt(me->position().toPoint()) >= 0) {
            // The press has already changed the selection.
            emit tabClicked();
        }
    }
    return QWidget::eventFilter(o, e);
}

int CTabCtrl::InsertItem(int nItem, const QString& text) {
    m_setting = true;
    // A negative index appends.
    int i = m_bar->insertTab(nItem < 0 ? m_bar->count() : nItem, text);
    m_setting = false;
    RefreshBarSize();
    return i;
}

BOOL CTabCtrl::DeleteItem(int nItem) {
    if (nItem < 0 || nItem >= m_bar->count()) return FALSE;
    m_setting = true;
    m_bar->removeTab(nItem);
    m_setting = false;
    RefreshBarSize();
    return TRUE;
}

BOOL CTabCtrl::DeleteAllItems() {
    m_setting = true;
    while (m_bar->count()) m_bar->removeTab(0);
    m_setting = false;
    RefreshBarSize();
    return TRUE;
}

void CTabCtrl::RefreshBarSize() {
    // A hidden tab bar does not tell its layout that its size changed, so a
    // tab control filled before it is shown would keep a bar of no height.
    m_bar->updateGeometry();
    if (layout()) layout()->invalidate();
    updateGeometry();
}

int CTabCtrl::GetItemCount() const { return m_bar->count(); }
int CTabCtrl::GetCurSel() const { return m_bar->currentIndex(); }

int CTabCtrl::SetCurSel(int nItem) {
    // Out of range, the selection stays as it was and -1 is returned.
    if (nItem < 0 || nItem >= m_bar->count()) return -1;
    int prev = m_bar->currentIndex();
    m_setting = true;
    m_bar->setCurrentIndex(nItem);
    m_setting = false;
    return prev;
}

QString CTabCtrl::GetItemText(int nItem) const { return m_bar->tabText(nItem); }

QRect CTabCtrl::GetTabsRect() const {
    QRect u;
    for (int i = 0; i < m_bar->count(); ++i) u = u.united(m_bar->tabRect(i));
    // Tab rectangles are in the bar's coordinates; offsetting by the bar's position gives this
    // widget's.
    return u.translated(m_bar->pos());
}

// ---------------------------------------------------------------------------
// CIPAddressCtrl

CIPAddressCtrl::CIPAddressCtrl(QWidget* parent) : QFrame(parent) {
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Sunken);
    // The box is as wide as its four fields: a wider cell leaves room beside
    // it, never an empty stretch inside it.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    auto* lay = new QHBoxLayout(this);
    lay->setContentsMargins(2, 1, 2, 1);
    lay->setSpacing(0);
    for (int i = 0; i < 4; ++i) {
        if (i) lay->addWidget(new QLabel(QStringLiteral("."), this));
        auto* f = new QLineEdit(this);
        f->setFrame(false);
        f->setAlignment(Qt::AlignCenter);
        f->setMaxLength(3);
        f->setValidator(new QIntValidator(0, 255, f));
        // Wide enough for four zeros plus a margin, one digit more than a field holds.
        f->setFixedWidth(f->fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 4);
        f->installEventFilter(this);
        m_f[i] = f;
        lay->addWidget(f);
        connect(f, &QLineEdit::textChanged, this, [this, i](const QString& t) {
            // Focus moves on only when a third digit lands in the focused field, so text set from
            // code into an unfocused field leaves focus alone. Every change, from code too, emits
            // changed.
            if (t.size() == 3 && i < 3 && m_f[i]->hasFocus()) m_f[i + 1]->setFocus(), m_f[i + 1]->selectAll();
            emit changed();
        });
    }
    lay->addStretch(1);
}

bool CIPAddressCtrl::eventFilter(QObject* o, QEvent* e) {
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        for (int i = 0; i < 3; ++i)
            if (o == m_f[i] && (k->key() == Qt::Key_Period || k->key() == Qt::Key_Space)) {
                m_f[i + 1]->setFocus();
                m_f[i + 1]->selectAll();
                return true;
            }
    }
    return QFrame::eventFilter(o, e);
}

void CIPAddressCtrl::SetAddress(BYTE f0, BYTE f1, BYTE f2, BYTE f3) {
    BYTE v[4] = {f0, f1, f2, f3};
    for (int i = 0; i < 4; ++i) m_f[i]->setText(QString::number(v[i]));
}

// Top byte first: 0xC0A80001 gives 192, 168, 0, 1.
void CIPAddressCtrl::SetAddress(DWORD a) { SetAddress(BYTE(a >> 24), BYTE(a >> 16), BYTE(a >> 8), BYTE(a)); }

int CIPAddressCtrl::GetAddress(BYTE& f0, BYTE& f1, BYTE& f2, BYTE& f3) const {
    BYTE* v[4] = {&f0, &f1, &f2, &f3};
    int n = 0;
    for (int i = 0; i < 4; ++i) {
        const QString t = m_f[i]->text();
        if (!t.isEmpty()) ++n;
        *v[i] = BYTE(std::min(255, t.toInt()));
    }
    return n;
}

int CIPAddressCtrl::GetAddress(DWORD& a) const {
    BYTE b[4];
    int n = GetAddress(b[0], b[1], b[2], b[3]);
    a = (DWORD(b[0]) << 24) | (DWORD(b[1]) << 16) | (DWORD(b[2]) << 8) | DWORD(b[3]);
    return n;
}

BOOL CIPAddressCtrl::IsBlank() const {
    for (auto* f : m_f)
        if (!f->text().isEmpty()) return FALSE;
    return TRUE;
}

void CIPAddressCtrl::ClearAddress() {
    for (auto* f : m_f) f->clear();
}

QString CIPAddressCtrl::text() const {
    BYTE b[4];
    GetAddress(b[0], b[1], b[2], b[3]);
    return QStringLiteral("%1.%2.%3.%4").arg(b[0]).arg(b[1]).arg(b[2]).arg(b[3]);
}

void CIPAddressCtrl::setText(const QString& dotted) {
    // Example: " 10.0.300.x" sets 10, 0, 255 and a blank last field; a negative, unparsable or
    // missing part leaves its field blank, and parts past the fourth are ignored.
    const QStringList parts = dotted.trimmed().split(u'.');
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        int v = i < parts.size() ? parts[i].trimmed().toInt(&ok) : 0;
        m_f[i]->setText(ok && v >= 0 ? QString::number(std::min(v, 255)) : QString());
    }
}

// ---------------------------------------------------------------------------
// CSpinButtonCtrl

CSpinButtonCtrl::CSpinButtonCtrl(QWidget* parent) : QWidget(parent) {
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    m_up = new QToolButton(this);
    m_down = new QToolButton(this);
    m_up->setArrowType(Qt::UpArrow);
    m_down->setArrowType(Qt::DownArrow);
    for (auto* b : {m_up, m_down}) {
        // Two stacked 16x11 buttons that repeat while held.
        b->setAutoRepeat(true);
        b->setFixedSize(16, 11);
        lay->addWidget(b);
    }
    connect(m_up, &QToolButton::clicked, this, [this] { Step(+1); });
    connect(m_down, &QToolButton::clicked, this, [this] { Step(-1); });
}

void CSpinButtonCtrl::SetRange32(int lower, int upper) {
    // Only stores the bounds; the position is not re-clamped until the next SetPos32.
    m_lo = lower;
    m_hi = upper;
}

int CSpinButtonCtrl::SetPos32(int pos) {
    int prev = GetPos32();
    // The bounds may come in either order: with range 100..0, 150 becomes 100. The previous value
    // is read before, so it reflects the buddy's text.
    const int lo = std::min(m_lo, m_hi), hi = std::max(m_lo, m_hi);
    m_pos = std::clamp(pos, lo, hi);
    if (m_buddy) platform::SetWindowText(m_buddy, QString::number(m_pos));
    return prev;
}

int CSpinButtonCtrl::GetPos32(BOOL* error) const {
    // With a buddy, its text is the position; when that text does not parse, error is set and the
    // last position SetPos32 stored is returned.
    if (m_buddy) {
        BOOL ok = FALSE;
        int v = platform::ParseDlgInt(platform::GetWindowText(m_buddy), &ok, TRUE);
        if (error) *error = ok ? FALSE : TRUE;
        return ok ? v : m_pos;
    }
    if (error) *error = FALSE;
    return m_pos;
}

void CSpinButtonCtrl::Step(int delta) {
    // The arrow toward the upper bound of the range counts up.
    int dir = m_hi >= m_lo ? delta : -delta;
    // Reading the buddy first keeps a value the user typed. With range 10..0 the up arrow's +1
    // becomes -1, so 5 goes to 4. deltaPos is emitted even when clamping left the value unchanged.
    SetPos32(GetPos32() + dir);
    emit deltaPos();
}

// ---------------------------------------------------------------------------
// CListCtrl

CListCtrl::CListCtrl(QWidget* parent) : QTreeWidget(parent) {
    // One selectable row at a time and no expand decoration turn the tree into a report-style
    // list.
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setItemsExpandable(false);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setColumnCount(0);
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
}

int CListCtrl::HeightForRows(int rows) const {
    QTreeWidgetItem* first = topLevelItem(0);
    // Uses the first row's real height, or the font height when there are no rows. Example: frame
    // 1 and 5 rows of 20 pixels give 102, plus the header and scroll bar.
    const int row = first ? rowHeight(indexFromItem(first)) : 0;
    int h = 2 * frameWidth() + std::max(rows, 0) * (row > 0 ? row : fontMetrics().height());
    if (!isHeaderHidden()) h += header()->sizeHint().height();
    // The scroll bar's height is added whether or not it is showing.
    return h + horizontalScrollBar()->sizeHint().height();
}

int CListCtrl::InsertColumn(int nCol, const QString& heading, int nFormat, int nWidth) {
    const int n = columnCount();
    // An index outside 0..count appends.
    if (nCol < 0 || nCol > n) nCol = n;
    QTreeWidgetItem* h = headerItem();
    QStringList heads;
    for (int i = 0; i < n; ++i) heads << h->text(i);
    heads.insert(nCol, heading);
    setColumnCount(n + 1);
    // Shift the texts of the existing rows right of the new column.
    for (int r = 0; r < topLevelItemCount(); ++r) {
        QTreeWidgetItem* it = topLevelItem(r);
        // Copying from the end keeps each text from being overwritten before it moves: texts A, B,
        // C with a column inserted at 1 become A, "", B, C.
        for (int c = n; c > nCol; --c) it->setText(c, it->text(c - 1));
        it->setText(nCol, QString());
    }
    // Headings are rebuilt from the list taken before setColumnCount grew the header.
    setHeaderLabels(heads);
    Qt::Alignment a = nFormat == LVCFMT_RIGHT ? Qt::AlignRight : nFormat == LVCFMT_CENTER ? Qt::AlignHCenter : Qt::AlignLeft;
    headerItem()->setTextAlignment(nCol, a | Qt::AlignVCenter);
    // m_align keeps one entry per column in column order, so InsertItem can align new rows.
    m_align.insert(m_align.begin() + std::min<size_t>(size_t(nCol), m_align.size()), a);
    if (nWidth >= 0) setColumnWidth(nCol, nWidth);
    return nCol;
}

BOOL CListCtrl::DeleteColumn(int nCol) {
    const int n = columnCount();
    if (nCol < 0 || nCol >= n) return FALSE;
    QStringList heads;
    for (int i = 0; i < n; ++i)
        if (i != nCol) heads << headerItem()->text(i);
    for (int r = 0; r < topLevelItemCount(); ++r) {
        QTreeWidgetItem* it = topLevelItem(r);
        // Texts move left before setColumnCount drops the last column; in the other order that
        // column's text would be lost.
        for (int c = nCol; c < n - 1; ++c) it->setText(c, it->text(c + 1));
    }
    if (size_t(nCol) < m_align.size()) m_align.erase(m_align.begin() + nCol);
    setColumnCount(n - 1);
    setHeaderLabels(heads);
    return TRUE;
}

QString CListCtrl::GetColumnText(int nCol) const {
    return nCol >= 0 && nCol < columnCount() ? headerItem()->text(nCol) : QString();
}

BOOL CListCtrl::SetColumnText(int nCol, const QString& heading) {
    if (nCol < 0 || nCol >= columnCount()) return FALSE;
    headerItem()->setText(nCol, heading);
    return TRUE;
}

int CListCtrl::InsertItem(int nItem, const QString& text, int nImage) {
    const int n = topLevelItemCount();
    if (nItem < 0 || nItem > n) nItem = n;
    auto* it = new QTreeWidgetItem();
    it->setText(0, text);
    // Rows get the non-left alignments from m_align and, when check boxes are on, an unchecked
    // box; rows added before SetCheckBoxes(true) have none until SetCheck.
    for (size_t c = 0; c < m_align.size(); ++c)
        if (m_align[c] != Qt::AlignLeft) it->setTextAlignment(int(c), m_align[c] | Qt::AlignVCenter);
    if (m_checkBoxes) it->setCheckState(0, Qt::Unchecked);
    insertTopLevelItem(nItem, it);
    // Set after insertion because SetItemImage finds the row by index; -1 gives no icon.
    SetItemImage(nItem, nImage);
    return nItem;
}

BOOL CListCtrl::DeleteItem(int nItem) {
    if (nItem < 0 || nItem >= topLevelItemCount()) return FALSE;
    delete takeTopLevelItem(nItem);
    return TRUE;
}

BOOL CListCtrl::DeleteAllItems() {
    // Removes the rows; the columns and headings stay.
    clear();
    return TRUE;
}

BOOL CListCtrl::SetItemText(int nItem, int nSubItem, const QString& text) {
    QTreeWidgetItem* it = topLevelItem(nItem);
    // Column 0 may be set even before any column was inserted.
    if (!it || nSubItem < 0 || nSubItem >= std::max(1, columnCount())) return FALSE;
    it->setText(nSubItem, text);
    return TRUE;
}

QString CListCtrl::GetItemText(int nItem, int nSubItem) const {
    QTreeWidgetItem* it = topLevelItem(nItem);
    return it ? it->text(nSubItem) : QString();
}

BOOL CListCtrl::SetItemData(int nItem, std::uintptr_t data) {
    QTreeWidgetItem* it = topLevelItem(nItem);
    if (!it) return FALSE;
    // Row data sits in column 0 under Qt::UserRole, the image index under UserRole + 1.
    // GetItemData returns 0 for a missing row, the same as a stored 0.
    it->setData(0, Qt::UserRole, QVariant::fromValue<qulonglong>(data));
    return TRUE;
}

std::uintptr_t CListCtrl::GetItemData(int nItem) const {
    QTreeWidgetItem* it = topLevelItem(nItem);
    return it ? std::uintptr_t(it->data(0, Qt::UserRole).toULongLong()) : 0;
}

BOOL CListCtrl::SetItemImage(int nItem, int nImage) {
    QTreeWidgetItem* it = topLevelItem(nItem);
    if (!it) return FALSE;
    it->setData(0, Qt::UserRole + 1, nImage);
    it->setIcon(0, nImage >= 0 && size_t(nImage) < m_images.size() ? m_images[size_t(nImage)] : QIcon());
    return TRUE;
}

int CListCtrl::GetItemImage(int nItem) const {
    QTreeWidgetItem* it = topLevelItem(nItem);
    if (!it) return -1;
    QVariant v = it->data(0, Qt::UserRole + 1);
    // -1 for a missing row or one with no stored index.
    return v.isValid() ? v.toInt() : -1;
}

BOOL CListCtrl::SetCheck(int nItem, BOOL bCheck) {
    QTreeWidgetItem* it = topLevelItem(nItem);
    if (!it) return FALSE;
    it->setCheckState(0, bCheck ? Qt::Checked : Qt::Unchecked);
    return TRUE;
}

BOOL CListCtrl::GetCheck(int nItem) const {
    QTreeWidgetItem* it = topLevelItem(nItem);
    return it && it->checkState(0) == Qt::Checked;
}

int CListCtrl::GetSelectionMark() const {
    QTreeWidgetItem* it = currentItem();
    // The view's current row, -1 when there is none.
    return it ? indexOfTopLevelItem(it) : -1;
}

BOOL CListCtrl::SetSelectionMark(int nItem) {
    QTreeWidgetItem* it = topLevelItem(nItem);
    if (!it) return FALSE;
    setCurrentItem(it);
    return TRUE;
}

BOOL CListCtrl::EnsureVisible(int nItem) {
    QTreeWidgetItem* it = topLevelItem(nItem);
    if (!it) return FALSE;
    scrollToItem(it);
    return TRUE;
}

void CListCtrl::mousePressEvent(QMouseEvent* e) {
    // The base handler runs first, so receivers of rightClicked see the view as it is after the
    // press.
    QTreeWidget::mousePressEvent(e);
    if (e->button() == Qt::RightButton) emit rightClicked();
}

/*
 * Shows analog input rows in one list (real-time page) or two (history minima and maxima), fed by
 * WM_USER_UPDATEDATA messages that point at a text row. Each table keeps its own capped buffer of
 * rows, numbered by a running count of rows ever appended. The list views follow the buffers
 * lazily: a refresh runs at once if the last one is at least kRefreshMs old, otherwise when a
 * one-shot timer fires, and while the page is hidden only when it is shown again.
 * MakeListPageTemplate lays out the controls that DoDataExchange binds, and OnInitDialog collects
 * them.
 */
#include "AnalogListPage.h"

#include <controls.h>
#include <dialog.h>
#include <thread.h>
#include <usermsg.h>

#include <QHeaderView>
#include <QPainter>
#include <QShowEvent>
#include <QStyle>
#include <QStyledItemDelegate>

#include <algorithm>

using analog::ListPageTraits;
using platform::C;
using platform::Ctl;
using Self = CAnalogListPage;

namespace {

const QString kNote = QStringLiteral("若平均使能的所有通道量程不一致，则不显示平均值");
constexpr int kNumberWidth = 60;
constexpr int kCellWidth = 80;

// The cells of the tables: the text centred on one line and clipped, the
// selection's colours on a selected row, grid lines at each cell's right and
// bottom edges, and one row height from the font, so that a layout never
// measures texts.
class CellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The one-pixel grid lines lie on the cell's own last column and row, so neighbouring cells
    // never draw over each other.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QRect r = option.rect;
        const bool selected = option.state & QStyle::State_Selected;
        if (selected)
            painter->fillRect(r, option.palette.highlight());
        painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        painter->drawText(r.adjusted(kPadding, 0, -kPadding, 0), Qt::AlignCenter | Qt::TextSingleLine,
                          index.data(Qt::DisplayRole).toString());
        const QColor grid = option.palette.color(QPalette::Midlight);
        painter->fillRect(QRect(r.right(), r.top(), 1, r.height()), grid);
        painter->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), grid);
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        // Every cell asks for eight average characters by the font height plus 4, whatever its
        // text.
        return QSize(option.fontMetrics.averageCharWidth() * 8, option.fontMetrics.height() + 2 * kPadding);
    }

private:
    static constexpr int kPadding = 2;
};

// The columns are the read number (or, in the maxima table, the traits' own first header), one per
// channel, and the average last. With 8 channels that makes 10 columns, with the average at index
// 9.
void InsertColumns(CListCtrl* list, const ListPageTraits& traits, bool maxima) {
    list->setItemDelegate(new CellDelegate(list));
    if (maxima)
        list->InsertColumn(0, QString::fromUtf8(traits.maxFirstHeader), LVCFMT_CENTER, traits.maxFirstWidth);
    else
        list->InsertColumn(0, QStringLiteral("读取次数"), LVCFMT_CENTER, kNumberWidth);
    for (int ch = 0; ch < traits.channels; ++ch)
        list->InsertColumn(ch + 1, QString::asprintf("通道%d", ch), LVCFMT_CENTER, kCellWidth);
    list->InsertColumn(traits.channels + 1, QStringLiteral("平均值"), LVCFMT_CENTER, kCellWidth);
}

}  // namespace

// A history page stacks two groups, minima in row 0 and maxima in row 1, each with the note, a
// clear button and a list below them. A real-time page has a single group.
platform::DlgTemplate MakeListPageTemplate(const ListPageTraits& traits) {
    std::vector<C> controls;
    auto table = [&](int row, int group, const char* caption, int clear, int list) {
        controls.push_back(C(group, Ctl::Group, QString::fromUtf8(caption)).at(row, 0));
        controls.push_back(C(IDC_STATIC, Ctl::Static, kNote).at(0, 0).in(group));
        controls.push_back(C(clear, Ctl::Button, QStringLiteral("清除")).at(0, 1).in(group));
        controls.push_back(C(list, Ctl::ListCtrl).at(1, 0, 1, 2).in(group));
    };
    if (traits.history) {
        table(0, Self::IDC_GROUP, "历史最小值", Self::IDC_CLEAR, Self::IDC_LIST_MIN);
        table(1, Self::IDC_GROUP_MAX, "历史最大值", Self::IDC_CLEAR_MAX, Self::IDC_LIST_MAX);
    } else {
        table(0, Self::IDC_GROUP, "实时数据", Self::IDC_CLEAR, Self::IDC_LIST);
    }
    return platform::DlgTemplate{traits.dialogId, QString(), std::move(controls)}.fill();
}

CAnalogListPage::CAnalogListPage(const ListPageTraits& traits, _DEVICE_INFO info, CWnd* pParent)
    : CKVLP7000S_BaseClass(traits.dialogId, info, QString::fromUtf8(traits.name), FALSE, pParent, nullptr),
      m_traits(traits) {
    // IDC_CLEAR_MAX is bound only where the maxima group exists.
    OnMessage(WM_USER_UPDATEDATA, &Self::OnUpdateData);
    OnBnClicked(IDC_CLEAR, &Self::OnBnClickedClear);
    if (m_traits.history)
        OnBnClicked(IDC_CLEAR_MAX, &Self::OnBnClickedClearMax);
}

CAnalogListPage::~CAnalogListPage() = default;

void CAnalogListPage::DoDataExchange(CDataExchange* pDX) {
    CKVLP7000S_BaseClass::DoDataExchange(pDX);
    if (m_traits.history) {
        DDX_Control(pDX, IDC_LIST_MIN, m_listMin);
        DDX_Control(pDX, IDC_LIST_MAX, m_listMax);
    } else {
        // Only the lists of this page's kind are bound here, and OnInitDialog takes the non-null
        // ones in the order data, minima, maxima.
        DDX_Control(pDX, IDC_LIST, m_listData);
    }
}

BOOL CAnalogListPage::OnInitDialog() {
    CKVLP7000S_BaseClass::OnInitDialog();
    // The count is reset so that a second initialisation does not enter the lists again.
    m_nTables = 0;
    for (CListCtrl* list : {m_listData, m_listMin, m_listMax})
        if (list)
            m_tables[m_nTables++].list = list;
    for (const Table& t : Tables()) {
        InsertColumns(t.list, m_traits, t.list == m_listMax);
        // Never narrower than its columns and the scroll bar its rows bring:
        // the page, and the panel, keep the room to show every column whole.
        const int scrollBar = t.list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, t.list);
        t.list->setMinimumWidth(t.list->header()->length() + 2 * t.list->frameWidth() + scrollBar);
    }
    // "清除" keeps its own size at the right; the note takes the rest.
    for (int id : {IDC_CLEAR, IDC_CLEAR_MAX})
        if (QWidget* button = GetDlgItem(id))
            button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return TRUE;
}

LRESULT CAnalogListPage::OnUpdateData(WPARAM, LPARAM lParam) {
    const auto* row = reinterpret_cast<const _AI_TEXT_ROW*>(lParam);
    // A row that arrives before any table exists, or a null pointer, is dropped and not counted.
    if (!row || m_nTables == 0)
        return 1;
    // One count per message: on a history page the minima row and the maxima row share the same
    // read number.
    ++m_nReadCount;
    if (m_traits.history) {
        const auto [minima, maxima] = analog::HistoryRowHalves(*row, m_traits.channels + 1);
        AppendRow(m_tables[0], minima);
        AppendRow(m_tables[1], maxima);
    } else {
        AppendRow(m_tables[0], *row);
    }
    ScheduleRefresh();
    return 1;
}

void CAnalogListPage::ScheduleRefresh() {
    // A refresh that is already due (timer armed, or deferred until shown) covers this row too.
    if (m_bRefreshPending)
        return;
    if (!isVisible()) {
        // Nobody sees the list views: the show event brings them up to date.
        m_bRefreshPending = true;
        return;
    }
    const uint64_t since = platform::GetTickCount64() - m_nRefreshTick;
    // The first row ever is shown at once. After that, a row 30 ms into the interval arms the
    // timer for the remaining kRefreshMs − 30.
    if (!m_bRefreshed || since >= kRefreshMs) {
        RefreshTables();
        return;
    }
    SetTimer(IDT_REFRESH, static_cast<UINT>(kRefreshMs - since));
    m_bRefreshPending = true;
}

void CAnalogListPage::AppendRow(Table& table, const QStringList& texts) {
    const auto count = static_cast<int>(table.rows.size());
    if (count >= m_traits.rowCap) {
        // At the cap the oldest dropOnCap rows go; with a non-positive or too large dropOnCap the
        // whole buffer is cleared. For example, cap 1000 and drop 100 leave 900 rows, then 901
        // after this append.
        if (m_traits.dropOnCap <= 0 || m_traits.dropOnCap >= count)
            table.rows.clear();
        else
            table.rows.erase(table.rows.begin(), table.rows.begin() + m_traits.dropOnCap);
    }
    QStringList cells;
    cells.reserve(m_traits.channels + 2);
    cells.append(QString::asprintf("%d", m_nReadCount));
    cells.append(texts.mid(0, m_traits.channels + 1));
    table.rows.push_back(std::move(cells));
    // end numbers the rows ever appended and never goes back, so Show can tell which rows left the
    // buffer.
    ++table.end;
}

void CAnalogListPage::Show(Table& table) {
    // Rows leave a table at its start only, so the view drops the rows the
    // table no longer holds from its top and appends the newer ones.
    const uint64_t first = table.end - table.rows.size();
    const uint64_t shownEnd = table.shownFirst + table.shownCount;
    const uint64_t gone = first > table.shownFirst ? std::min(first - table.shownFirst, table.shownCount) : 0;
    if (gone == table.shownCount)
        table.list->DeleteAllItems();
    else if (gone > 0)
        table.list->model()->removeRows(0, static_cast<int>(gone));
    for (uint64_t seq = std::max(shownEnd, first); seq < table.end; ++seq)
        table.list->addTopLevelItem(new QTreeWidgetItem(table.rows[static_cast<size_t>(seq - first)]));
    table.shownFirst = first;
    table.shownCount = table.rows.size();
}

void CAnalogListPage::OnTimer(UINT_PTR nIDEvent) {
    if (nIDEvent == IDT_REFRESH && !isVisible())
        KillTimer(IDT_REFRESH);   // still pending: the show event refreshes
    else if (nIDEvent == IDT_REFRESH)
        RefreshTables();
    else
        CKVLP7000S_BaseClass::OnTimer(nIDEvent);
}

void CAnalogListPage::showEvent(QShowEvent* event) {
    CKVLP7000S_BaseClass::showEvent(event);
    if (m_bRefreshPending)
        RefreshTables();
}

void CAnalogListPage::RefreshTables() {
    KillTimer(IDT_REFRESH);
    m_bRefreshPending = false;
    m_bRefreshed = true;
    // The tick stamps this refresh, and ScheduleRefresh measures the next interval from it.
    m_nRefreshTick = platform::GetTickCount64();
    for (Table& t : Tables()) {
        Show(t);
        t.list->scrollToBottom();
    }
}

void CAnalogListPage::SetColumnHeaders(std::span<const QString> names, std::span<const QString> units) {
    // Only as many headers change as there are channels, names and units all present. Channel i
    // gets "name(unit)" in column i+1 of every table, and the read and average columns are left as
    // they are.
    const size_t n = std::min({static_cast<size_t>(std::max(m_traits.channels, 0)), names.size(), units.size()});
    for (const Table& t : Tables())
        for (size_t i = 0; i < n; ++i)
            t.list->SetColumnText(static_cast<int>(i + 1), names[i] + u'(' + units[i] + u')');
}

void CAnalogListPage::OnBnClickedClear() {
    if (m_nTables > 0) {
        // With the buffer empty, first equals end, so Show removes every shown row. The read count
        // is not reset, and numbering carries on.
        m_tables[0].rows.clear();
        Show(m_tables[0]);
    }
}

void CAnalogListPage::OnBnClickedClearMax() {
    // Only a history page has a second table.
    if (m_nTables > 1) {
        m_tables[1].rows.clear();
        Show(m_tables[1]);
    }
}

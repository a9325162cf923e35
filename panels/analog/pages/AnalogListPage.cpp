#include "AnalogListPage.h"

#include <controls.h>
#include <dialog.h>
#include <usermsg.h>

#include <QPainter>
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

// Grid lines of a report view: each cell's right and bottom edges.
class GridLineDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyledItemDelegate::paint(painter, option, index);
        painter->save();
        painter->setPen(option.palette.color(QPalette::Midlight));
        const QRect r = option.rect;
        painter->drawLine(r.topRight(), r.bottomRight());
        painter->drawLine(r.bottomLeft(), r.bottomRight());
        painter->restore();
    }
};

void InsertColumns(CListCtrl* list, const ListPageTraits& traits, bool maxima) {
    list->setItemDelegate(new GridLineDelegate(list));
    if (maxima)
        list->InsertColumn(0, QString::fromUtf8(traits.maxFirstHeader), LVCFMT_CENTER, traits.maxFirstWidth);
    else
        list->InsertColumn(0, QStringLiteral("读取次数"), LVCFMT_CENTER, kNumberWidth);
    for (int ch = 0; ch < traits.channels; ++ch)
        list->InsertColumn(ch + 1, QString::asprintf("通道%d", ch), LVCFMT_CENTER, kCellWidth);
    list->InsertColumn(traits.channels + 1, QStringLiteral("平均值"), LVCFMT_CENTER, kCellWidth);
}

}  // namespace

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
        DDX_Control(pDX, IDC_LIST, m_listData);
    }
}

BOOL CAnalogListPage::OnInitDialog() {
    CKVLP7000S_BaseClass::OnInitDialog();
    m_nTables = 0;
    for (CListCtrl* list : {m_listData, m_listMin, m_listMax})
        if (list)
            m_tables[m_nTables++] = list;
    for (CListCtrl* list : Tables())
        InsertColumns(list, m_traits, list == m_listMax);
    // "清除" keeps its own size at the right; the note takes the rest.
    for (int id : {IDC_CLEAR, IDC_CLEAR_MAX})
        if (QWidget* button = GetDlgItem(id))
            button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return TRUE;
}

LRESULT CAnalogListPage::OnUpdateData(WPARAM, LPARAM lParam) {
    const auto* row = reinterpret_cast<const _AI_TEXT_ROW*>(lParam);
    if (!row || m_nTables == 0)
        return 1;
    ++m_nReadCount;
    if (m_traits.history) {
        const auto [minima, maxima] = analog::HistoryRowHalves(*row, m_traits.channels + 1);
        AppendRow(m_listMin, minima);
        AppendRow(m_listMax, maxima);
    } else {
        AppendRow(m_listData, *row);
    }
    return 1;
}

void CAnalogListPage::AppendRow(CListCtrl* list, const QStringList& texts) {
    if (!list)
        return;
    if (list->GetItemCount() >= m_traits.rowCap) {
        if (m_traits.dropOnCap <= 0) {
            list->DeleteAllItems();
        } else {
            for (int i = 0; i < m_traits.dropOnCap; ++i)
                list->DeleteItem(0);
        }
    }
    const int item = list->InsertItem(list->GetItemCount(), QString::asprintf("%d", m_nReadCount));
    const qsizetype cells = std::min<qsizetype>(texts.size(), list->GetColumnCount() - 1);
    for (qsizetype k = 0; k < cells; ++k)
        list->SetItemText(item, static_cast<int>(k + 1), texts[k]);
    list->scrollToBottom();
}

void CAnalogListPage::SetColumnHeaders(std::span<const QString> names, std::span<const QString> units) {
    const size_t n = std::min({static_cast<size_t>(std::max(m_traits.channels, 0)), names.size(), units.size()});
    for (CListCtrl* list : Tables())
        for (size_t i = 0; i < n; ++i)
            list->SetColumnText(static_cast<int>(i + 1), names[i] + u'(' + units[i] + u')');
}

void CAnalogListPage::OnBnClickedClear() {
    if (m_nTables > 0)
        m_tables[0]->DeleteAllItems();
}

void CAnalogListPage::OnBnClickedClearMax() {
    if (m_listMax)
        m_listMax->DeleteAllItems();
}

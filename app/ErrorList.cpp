/*
 * Shows the document's operation log (COperationLog) as a read-only table and offers clearing and
 * saving through a right-click menu. The view and the document point at each other:
 * OnInitialUpdate enters the view as the document's m_pErrorList, and the destructor takes it out
 * again, but only while that entry is still this view. Rows come in through AddItem, which calls
 * the document's FlushLog before inserting a timestamped row. Saving writes the model to a text
 * file and reports an open or write failure as a new row of this same list.
 */
#include "ErrorList.h"

#include "OperationLog.h"
#include "ZavixDoc.h"
#include "resource.h"

#include <appdir.h>
#include <images.h>
#include <uiservices.h>

#include <QFileInfo>

#include <QAction>
#include <QDateTime>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>

#include <algorithm>

// The log is the model, so rows inserted into or cleared from COperationLog show at once; only one
// cell is selectable and nothing is editable. Every row has a fixed height of the font height plus
// 4 pixels, which HeightForRows relies on.
CErrorList::CErrorList(CZavixDoc* doc, QWidget* parent) : QTableView(parent), m_pDoc(doc), m_pLog(doc->Log()) {
    setObjectName(QStringLiteral("CErrorList"));
    setModel(m_pLog);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    horizontalHeader()->setHighlightSections(false);
    setIconSize(QSize(16, 16));
}

CErrorList::~CErrorList() {
    // Another view may have taken the document's slot since, so only our own entry is cleared.
    if (m_pDoc && m_pDoc->m_pErrorList == this)
        m_pDoc->m_pErrorList = nullptr;
}

void CErrorList::OnInitialUpdate() {
    if (m_pDoc)
        m_pDoc->m_pErrorList = this;
    const std::vector<QPixmap> images = platform::LoadImageList(platform::IDB_LOGICONS, 16);
    // Images 0 and 1 of the strip go to the log; with fewer than two images SetImages is not
    // called.
    if (images.size() >= 2)
        m_pLog->SetImages(QIcon(images[0]), QIcon(images[1]));
}

void CErrorList::SetupColumns() {
    setShowGrid(true);
    int widths[] = {150, 100, 150, 950};
    // The time column shows the whole time with its icon, whatever the font.
    const int timeText = fontMetrics().horizontalAdvance(QStringLiteral("2000/00/00 : 00:00:00"));
    // Example: a 140-pixel time text with 16-pixel icons needs 140 + 16 + 24 = 180, so column 0
    // grows from 150 to 180; a narrower text keeps 150.
    widths[0] = std::max(widths[0], timeText + iconSize().width() + 24);
    for (int c = 0; c < 4; ++c)
        setColumnWidth(c, widths[c]);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setStretchLastSection(false);
}

int CErrorList::HeightForRows(int rows) const {
    // Every row has the default section size, so with 20-pixel rows a count of 5 adds 100 pixels
    // to the frame, header and scroll-bar heights.
    return 2 * frameWidth() + horizontalHeader()->sizeHint().height() + rows * verticalHeader()->defaultSectionSize() +
           horizontalScrollBar()->sizeHint().height();
}

void CErrorList::AddItem(const QString& moduleType, const QString& ip, const QString& text) {
    if (m_pDoc)
        m_pDoc->FlushLog();
    m_pLog->InsertRow(QDateTime::currentDateTime(), moduleType, ip, text);
}

void CErrorList::OnClearList() {
    m_pLog->Clear();
}

bool CErrorList::OnUpdateClearList() const {
    return m_pLog->Count() > 0;
}

bool CErrorList::OnUpdateSaveList() const {
    return m_pLog->Count() > 0;
}

void CErrorList::OnSaveList() {
    // The open form of the file dialog, in which a new file name may be
    // typed; "ListData" and the extension "txt" are proposed, in the
    // program's directory.  An existing file is truncated without a question.
    QString path = platform::Ui().getFileNameToWrite(nullptr, QString(),
                                                     platform::FileDialogFolder() + QStringLiteral("/ListData.txt"),
                                                     QStringLiteral("文本文件(*.txt)"));
    if (path.isEmpty())
        return;
    // Example: ".../log" becomes ".../log.txt", while "log.csv" or an existing file named "log" is
    // written as typed.
    if (QFileInfo(path).suffix().isEmpty() && !QFileInfo(path).exists())
        path += QStringLiteral(".txt");
    switch (m_pLog->SaveToFile(path)) {
    case COperationLog::SaveResult::Ok:
        break;
    case COperationLog::SaveResult::OpenFailed:
        AddItem(QString(), QStringLiteral("0"), QStringLiteral("打开文件失败"));
        break;
    case COperationLog::SaveResult::WriteFailed:
        // The file is incomplete: say so instead of keeping silent.
        AddItem(QString(), QStringLiteral("0"), QStringLiteral("写入文件失败"));
        break;
    }
}

QMenu* CErrorList::BuildContextMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    QAction* clear = menu->addAction(QStringLiteral("清空列表"));
    clear->setData(ID_LOG_CLEAR);
    clear->setObjectName(QString::number(ID_LOG_CLEAR));
    // Each item carries its command id both as data and as object name; its enabled state is fixed
    // when the menu is built, from whether the log holds any row.
    clear->setEnabled(OnUpdateClearList());
    connect(clear, &QAction::triggered, this, &CErrorList::OnClearList);
    QAction* save = menu->addAction(QStringLiteral("保存列表"));
    save->setData(ID_LOG_SAVE);
    save->setObjectName(QString::number(ID_LOG_SAVE));
    save->setEnabled(OnUpdateSaveList());
    connect(save, &QAction::triggered, this, &CErrorList::OnSaveList);
    return menu;
}

void CErrorList::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        QMenu* menu = BuildContextMenu(this);
        // exec blocks until the menu closes, so the menu can be deleted right after; the base
        // handler still runs, so a right click also selects the cell under it.
        menu->exec(viewport()->mapToGlobal(event->position().toPoint()));
        delete menu;
    }
    QTableView::mousePressEvent(event);
}

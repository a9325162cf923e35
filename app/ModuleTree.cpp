#include "ModuleTree.h"

#include "ZavixDoc.h"
#include "ZavixStrings.h"

#include <ansi.h>

#include <images.h>

#include <QHeaderView>

CModuleTree::CModuleTree(CZavixDoc* doc, QWidget* parent) : QTreeWidget(parent), m_pDoc(doc) {
    setObjectName(QStringLiteral("CModuleTree"));
    setHeaderHidden(true);
    setColumnCount(1);
    setRootIsDecorated(true);
    setIconSize(QSize(16, 16));
}

CModuleTree::~CModuleTree() {
    if (m_pDoc && m_pDoc->m_pModuleTree == this)
        m_pDoc->m_pModuleTree = nullptr;
}

void CModuleTree::OnInitialUpdate() {
    if (m_pDoc)
        m_pDoc->m_pModuleTree = this;
    if (m_hRoot)
        return;
    m_hRoot = new QTreeWidgetItem(this, QStringList{QString::fromUtf8(zavix::str::TreeRoot)});
    const std::vector<QPixmap> images = platform::LoadImageList(platform::IDB_TREE, 16);
    if (images.size() > 1)
        m_hRoot->setIcon(0, QIcon(images[1]));
    QFont f = m_hRoot->font(0);
    f.setBold(true);
    m_hRoot->setFont(0, f);
}

BOOL CModuleTree::AddDevice(int) {
    return FALSE;
}

void CModuleTree::DeleteSelectedDevice() {}

void CModuleTree::DeleteDeviceByIP(const char*) {}

BOOL CModuleTree::ReconnectSelectedDevice() {
    return FALSE;
}

BOOL CModuleTree::IsDeviceNodeSelected() const {
    const QTreeWidgetItem* item = currentItem();
    if (!item)
        return FALSE;
    const QString text = item->text(0);
    return text.size() > 3 && text.startsWith(QStringLiteral("KVL-")) ? TRUE : FALSE;
}

BOOL CModuleTree::GetSelectedDeviceIP(char* ip) const {
    if (!IsDeviceNodeSelected())
        return FALSE;
    return GetItemIP(currentItem(), ip);
}

BOOL CModuleTree::GetItemIP(QTreeWidgetItem* item, char* ip) const {
    if (!item || !ip)
        return FALSE;
    const QString text = item->text(0);
    QString part;
    const int open = text.indexOf(QLatin1Char('('));
    if (open >= 0) {
        const int close = text.indexOf(QLatin1Char(')'), open + 1);
        part = close >= 0 ? text.mid(open + 1, close - open - 1) : text.mid(open + 1);
    }
    platform::toAnsiField(part, ip, 16);
    return TRUE;
}

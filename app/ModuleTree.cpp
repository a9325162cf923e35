/*
 * Keeps the tree of found modules in step with the application's device list and decides which
 * module panel the main view shows. AddDevice turns the newest list entry into a node under the
 * root and, for model nodes, creates its main panel. Selecting a node hides the shown panel and
 * shows that node's panel; the first time a connected module is chosen, it asks for a login and
 * then builds the module's panels from the model table. Removal takes an entry out of the list,
 * hides and destroys its panels, releases its handle and deletes its node. m_nQuiet counts tree
 * changes made by this code, so OnSelChanged does not run for selections those changes cause.
 */
#include "ModuleTree.h"

#include "DeviceHandles.h"
#include "KVLP7000SBaseInfo.h"
#include "KVLP7000S_BaseClass.h"
#include "Login.h"
#include "MainView.h"
#include "ModifyIP.h"
#include "ModelTable.h"
#include "NetWorkSetting.h"
#include "Zavix.h"
#include "ZavixDoc.h"
#include "ZavixStrings.h"


#include <ansi.h>
#include <images.h>
#include <uiservices.h>

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMouseEvent>
#include <QStyle>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

// Indexes into the image list loaded in OnInitialUpdate. Each use first checks that the list is
// long enough, so a short list just leaves nodes without icons.
constexpr int kImageRoot = 1;
constexpr int kImageDevice = 2;
constexpr int kImageSelected = 3;

// ---- Network dialogs -------------------------------------------------------

// Main panel of a module that was found but could not be connected.
CKVLP7000S_BaseClass* MakeNetworkSettingPanel(const _DEVICE_INFO& info) {
    _DEVICE_INFO copy = info;
    return new CNetWorkSetting(&copy, nullptr);
}
constexpr UINT kNetworkSettingDialog = CNetWorkSetting::IDD;

// The network dialog of a connected, logged-in module (double click).
void RunNetworkDialog(const _DEVICE_INFO& info) {
    _DEVICE_INFO copy = info;
    // Modal: the tree waits until the dialog closes, and the local copy outlives the dialog.
    CModifyIP dlg(&copy, nullptr);
    dlg.DoModal();
}

bool IsConnected(const _DIALOG_ITEM* entry) {
    // A module counts as connected while its handle is not KVL_NO_DEVICE.
    return LoadDeviceHandle(entry->info) != KVL_NO_DEVICE;
}

bool IsPrintable(unsigned char c) {
    return c >= 0x20 && c <= 0x7E;
}

// The module name shown in the tree: a name starting with a control byte is
// replaced by the number of modules the last search added; the name ends at
// its first byte outside the printable range.
void RepairModuleName(_DEVICE_INFO& info) {
    char* name = info.szName;
    // Example: a name whose first byte is 0x01 becomes "3" when the last search added three
    // modules. A name such as "AB", 0x05, "CD" is cut to "AB", and the rest of the field is
    // zeroed.
    if (!IsPrintable(static_cast<unsigned char>(name[0]))) {
        std::memset(name, 0, sizeof info.szName);
        std::snprintf(name, sizeof info.szName, "%d", theApp.m_nSearchAdded);
    }
    for (size_t i = 0; i < sizeof info.szName; ++i) {
        if (!IsPrintable(static_cast<unsigned char>(name[i]))) {
            std::memset(name + i, 0, sizeof info.szName - i);
            break;
        }
    }
}

// The IP text between the first "(" and the next ")" (or the end).
QString IpOfText(const QString& text) {
    const qsizetype open = text.indexOf(QLatin1Char('('));
    if (open < 0)
        return QString();
    const qsizetype close = text.indexOf(QLatin1Char(')'), open + 1);
    return close >= 0 ? text.mid(open + 1, close - open - 1) : text.mid(open + 1);
}

}  // namespace

_DEVICE_INFO CopyDeviceInfo(const _DEVICE_INFO& info) {
    // Every record this file hands to a panel or dialog is made here, by the handle registry
    // rather than by plain assignment.
    return zavix::DeviceHandles::Instance().Copy(info);
}

CModuleTree::CModuleTree(CZavixDoc* doc, QWidget* parent) : QTreeWidget(parent), m_pDoc(doc) {
    setObjectName(QStringLiteral("CModuleTree"));
    setHeaderHidden(true);
    setColumnCount(1);
    setRootIsDecorated(true);
    setIconSize(QSize(16, 16));
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Node texts are shown whole (model, IP and name); the pane scrolls
    // sideways when they are wider than it.
    setTextElideMode(Qt::ElideNone);
    // The only column sizes to its contents instead of stretching, so a long node text widens the
    // column and brings up the horizontal scroll bar.
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The selection is handled from the selected node, however it was made
    // (mouse or keyboard).
    connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem*, QTreeWidgetItem*) {
        // A nonzero m_nQuiet means the change came from this class's own code, which deals with
        // the panels itself.
        if (m_nQuiet == 0)
            OnSelChanged();
    });
}

CModuleTree::~CModuleTree() {
    // Clears the document's pointer only if it still names this tree, so another tree registered
    // since is left alone.
    if (m_pDoc && m_pDoc->m_pModuleTree == this)
        m_pDoc->m_pModuleTree = nullptr;
}

void CModuleTree::OnInitialUpdate() {
    // The tree registers with the document on every call, but the root and the image list are
    // built only once.
    if (m_pDoc)
        m_pDoc->m_pModuleTree = this;
    if (m_hRoot)
        return;
    m_images = platform::LoadImageList(platform::IDB_TREE, 16);
    // Quiet, so any current-item change caused by adding the root is not handled.
    ++m_nQuiet;
    m_hRoot = new QTreeWidgetItem(this, QStringList{QString::fromUtf8(zavix::str::TreeRoot)});
    if (m_images.size() > kImageRoot)
        m_hRoot->setIcon(0, QIcon(m_images[kImageRoot]));
    QFont f = m_hRoot->font(0);
    f.setBold(true);
    m_hRoot->setFont(0, f);
    --m_nQuiet;
}

int CModuleTree::ContentWidth() const {
    // The width needed to show every node text unclipped: the column, the frame on both sides, and
    // room for a vertical scroll bar even when none is showing.
    return header()->sectionSize(0) + 2 * frameWidth() + style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
}

bool CModuleTree::IsDeviceItem(const QTreeWidgetItem* item) const {
    // Device nodes are exactly the root's direct children. Neither the root nor a model child node
    // counts.
    return item && m_hRoot && item->parent() == m_hRoot;
}

QTreeWidgetItem* CModuleTree::FindDeviceItem(const char* ip) const {
    if (!m_hRoot || !ip)
        return nullptr;
    // Compared as at most 16 bytes, the size of the buffer that GetItemIP fills.
    char itemIP[16];
    for (int i = 0; i < m_hRoot->childCount(); ++i) {
        QTreeWidgetItem* child = m_hRoot->child(i);
        if (GetItemIP(child, itemIP) && std::strncmp(itemIP, ip, sizeof itemIP) == 0)
            return child;
    }
    return nullptr;
}

// ---- Adding ----------------------------------------------------------------

BOOL CModuleTree::AddDevice(int index) {
    // The index is only range-checked, from 0 to m_nDeviceCount inclusive. The node is built from
    // whichever entry was appended to the device list last.
    if (index > theApp.m_nDeviceCount || index < 0) {
        AfxMessageBox(QString::fromUtf8("错误的添加设备"));
        return FALSE;
    }
    _DIALOG_ITEM* entry = nullptr;
    {
        zavix::DeviceStateLock lock;
        // Only the read of the list's last element is done under the lock.
        if (!theApp.m_DeviceList.empty())
            entry = theApp.m_DeviceList.back();
    }
    if (!entry || !m_hRoot) {
        AfxMessageBox(QString::fromUtf8("错误的添加设备"));
        return FALSE;
    }

    const bool connected = IsConnected(entry);
    QString text;
    const QString ip = platform::fromAnsiField(entry->info.szIP, sizeof entry->info.szIP);
    if (!connected) {
        text = platform::fromAnsiField(entry->info.szName, sizeof entry->info.szName) + QLatin1Char('(') + ip +
               QLatin1Char(')');
    } else {
        {
            zavix::DeviceStateLock lock;
            // The repair writes to the shared record, hence the lock.
            RepairModuleName(entry->info);
        }
        text = ModelNameText(entry->info) + QLatin1Char('(') + ip + QStringLiteral(")-") +
               platform::fromAnsiField(entry->info.szName, sizeof entry->info.szName);
    }

    // Quiet, so adding the node and expanding the root do not trigger selection handling.
    ++m_nQuiet;
    auto* node = new QTreeWidgetItem(m_hRoot, QStringList{text});
    // Uses a different image for a selected node; both indexes must exist, hence the check against
    // kImageSelected.
    if (m_images.size() > kImageSelected) {
        QIcon icon(m_images[kImageDevice]);
        icon.addPixmap(m_images[kImageSelected], QIcon::Selected);
        node->setIcon(0, icon);
    }
    m_hRoot->setExpanded(true);
    --m_nQuiet;

    // Only texts starting with "KVL-P", in any case, get a panel. For an unconnected module the
    // text begins with its name, so that name must start that way.
    if (text.left(5).toUpper() == QLatin1String("KVL-P")) {
        const _DEVICE_INFO copy = CopyDeviceInfo(entry->info);
        CKVLP7000S_BaseClass* panel = nullptr;
        UINT dialog = 0;
        if (!connected) {
            // A module that was found but not connected gets the network settings panel; a
            // connected one gets the base information panel.
            panel = MakeNetworkSettingPanel(copy);
            dialog = kNetworkSettingDialog;
        } else {
            panel = new CKVLP7000SBaseInfo(copy, nullptr);
            dialog = CKVLP7000SBaseInfo::IDD;
        }
        // The panel's window is a child of the main view. If Create fails, the object is deleted
        // and the node stays without a panel.
        if (panel && !panel->Create(dialog, m_pDoc ? static_cast<QWidget*>(m_pDoc->m_pMainView) : nullptr)) {
            delete panel;
            panel = nullptr;
        }
        if (panel) {
            {
                zavix::DeviceStateLock lock;
                entry->pMainDlg = panel;
            }
            // The previous panel is hidden and the new one becomes current, so at most one panel
            // is in view.
            HideCurrentPanel();
            m_pCurrentPanel = panel;
        }
    }
    return TRUE;
}

// ---- Selection -------------------------------------------------------------

void CModuleTree::HideCurrentPanel() {
    if (m_pCurrentPanel)
        m_pCurrentPanel->ShowWindow(SW_HIDE);
}

void CModuleTree::ShowPanel(CKVLP7000S_BaseClass* panel) {
    // The panel is recorded as current even when it is null. raise puts it above the other panels
    // that share the main view.
    m_pCurrentPanel = panel;
    if (panel) {
        panel->ShowWindow(SW_SHOW);
        panel->raise();
    }
}

bool CModuleTree::IsListed(const _DIALOG_ITEM* entry) const {
    zavix::DeviceStateLock lock;
    // Compares pointers only, so it can be asked about an entry that may already have been deleted
    // without reading it.
    return std::find(theApp.m_DeviceList.begin(), theApp.m_DeviceList.end(), entry) != theApp.m_DeviceList.end();
}

void CModuleTree::SelectQuietly(QTreeWidgetItem* node) {
    ++m_nQuiet;
    setCurrentItem(node);
    --m_nQuiet;
}

void CModuleTree::OnSelChanged() {
    QTreeWidgetItem* item = currentItem();
    // A login dialog is open: the selection it may cause is not handled again.
    if (!item || m_bInSelChange)
        return;
    // The flag blocks re-entry while the login dialog is modal. Reset clears it on every return
    // below.
    m_bInSelChange = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{m_bInSelChange};

    char ip[16];
    if (item == m_hRoot)
        return;  // the root has no module and no panel
    if (IsDeviceItem(item)) {
        if (!GetItemIP(item, ip))
            return;
        // The entry is looked up by the node's IP every time; nothing on the node points to it.
        _DIALOG_ITEM* entry = theApp.FindDeviceByIP(ip);
        if (!entry)
            return;
        // Hidden before the checks below, so a connected module without a main panel leaves the
        // view empty.
        HideCurrentPanel();
        if (!IsConnected(entry)) {
            if (entry->pMainDlg)
                ShowPanel(entry->pMainDlg);
            return;
        }
        if (!entry->pMainDlg)
            return;
        if (!entry->info.bLogin) {
            // Remembers the node across the modal dialog. DeleteNodeQuietly clears it if that
            // node, or a node above it, is deleted meanwhile.
            m_hLoginItem = item;
            int result = IDCANCEL;
            {
                CLogin dlg(CopyDeviceInfo(entry->info), nullptr);
                result = static_cast<int>(dlg.DoModal());
            }
            // The module may have been removed while the dialog was open.
            if (!IsListed(entry) || !m_hLoginItem) {
                m_hLoginItem = nullptr;
                return;
            }
            // On cancel, the device node is selected again quietly, so the selection stays on the
            // module that asked for the login.
            if (result != IDOK) {
                setFocus();
                SelectQuietly(m_hLoginItem);
                m_hLoginItem = nullptr;
                return;
            }
            {
                zavix::DeviceStateLock lock;
                // bLogin is set before the panels are built, so a failure to build them does not
                // bring the login back.
                entry->info.bLogin = 1;
            }
            // Child panels are built only on this first login. Later selections of the node show
            // the main panel only.
            CreateModulePanels(entry, m_hLoginItem);
            m_hLoginItem = nullptr;
        }
        if (entry->pMainDlg)
            ShowPanel(entry->pMainDlg);
        return;
    }

    // A child node: the panel whose title is the node's text with the IP.
    QTreeWidgetItem* device = item->parent();
    if (!IsDeviceItem(device))
        return;
    const QString ipText = IpOfText(device->text(0));
    const QString label = item->text(0) + QLatin1Char('(') + ipText + QLatin1Char(')');
    platform::toAnsiField(ipText, ip, sizeof ip);
    _DIALOG_ITEM* entry = nullptr;
    {
        zavix::DeviceStateLock lock;
        for (_DIALOG_ITEM* e : theApp.m_DeviceList)
            if (e->pMainDlg && e->pMainDlg->m_strIP == ipText) {
                entry = e;
                break;
            }
    }
    if (!entry)
        return;
    // No more than five function panels are searched, whatever nFuncDlgCount says.
    for (int i = 0; i < entry->nFuncDlgCount && i < 5; ++i) {
        CKVLP7000S_BaseClass* panel = entry->pFuncDlg[i];
        if (!panel || panel->m_strTitle != label)
            continue;
        if (panel != m_pCurrentPanel) {
            HideCurrentPanel();
            ShowPanel(panel);
        } else if (!panel->isVisible()) {
            ShowPanel(panel);
        }
        return;
    }
}

void CModuleTree::CreateModulePanels(_DIALOG_ITEM* entry, QTreeWidgetItem* deviceItem) {
    const ModelRow* row = FindModelRow(entry->info);
    if (!row || !row->makePanel || !deviceItem)
        return;  // no panels for this model (yet): the main panel only
    QWidget* area = m_pDoc ? static_cast<QWidget*>(m_pDoc->m_pMainView) : nullptr;
    const _DEVICE_INFO copy = CopyDeviceInfo(entry->info);
    // Drops the first five characters of the model name. For "KVL-P7176S" the prefix is "7176S",
    // giving nodes such as "7176S_" followed by the panel name.
    const QString prefix = ModelNameText(copy).mid(5);
    const bool withAlarm = row->hasAlarmDisplay && row->makeAlarm;

    // The nodes are added before the panels are made. Each node is deleted again below if its
    // panel cannot be made.
    ++m_nQuiet;
    auto addChild = [&](const QString& name) {
        auto* child = new QTreeWidgetItem(deviceItem, QStringList{prefix + QLatin1Char('_') + name});
        if (m_images.size() > kImageSelected)
            child->setIcon(0, QIcon(m_images[kImageSelected]));
        return child;
    };
    const QString panelName = QString::fromUtf8(row->panelName);
    QTreeWidgetItem* panelNode = addChild(panelName);
    QTreeWidgetItem* alarmNode = withAlarm ? addChild(QString::fromUtf8(kAlarmDisplayName)) : nullptr;
    deviceItem->setExpanded(true);
    --m_nQuiet;

    // The factory receives the row's panel name and a copy of the record. Create then builds the
    // window inside the main view from the row's dialog resource.
    CKVLP7000S_BaseClass* panel = row->makePanel(copy, panelName);
    if (panel && !panel->Create(row->panelDialog, area)) {
        delete panel;
        panel = nullptr;
    }
    if (!panel) {
        // Without the data panel, neither child node stays, because the alarm display is owned by
        // that panel.
        DeleteNodeQuietly(alarmNode);
        DeleteNodeQuietly(panelNode);
        return;
    }
    {
        zavix::DeviceStateLock lock;
        // Slot 0 holds the data panel and slot 1 the alarm display. nFuncDlgCount grows only as
        // each one is made, so a failed alarm display leaves a count of 1.
        entry->pFuncDlg[0] = panel;
        entry->nFuncDlgCount = 1;
    }
    if (!withAlarm)
        return;
    CKVLP7000S_BaseClass* alarm = row->makeAlarm(copy, QString::fromUtf8(kAlarmDisplayName), panel);
    if (alarm && !alarm->Create(row->alarmDialog, area)) {
        delete alarm;
        alarm = nullptr;
    }
    if (!alarm) {
        DeleteNodeQuietly(alarmNode);
        return;
    }
    {
        zavix::DeviceStateLock lock;
        entry->pFuncDlg[1] = alarm;
        entry->nFuncDlgCount = 2;
    }
    // Runs only after both windows exist, and only for rows whose panel keeps its alarm display.
    if (row->linkAlarm)
        row->linkAlarm(panel, alarm);
}

// ---- Double click, right click ---------------------------------------------

void CModuleTree::mouseDoubleClickEvent(QMouseEvent* event) {
    // The base handler runs first, then OnDblClk reads whatever node is current.
    QTreeWidget::mouseDoubleClickEvent(event);
    OnDblClk();
}

void CModuleTree::contextMenuEvent(QContextMenuEvent* event) {
    // Accepted so the event does not reach the parent. OnRClick is empty, so a right click does
    // nothing.
    event->accept();
    OnRClick();
}

void CModuleTree::OnDblClk() {
    char ip[16];
    // Both checks must pass: the node must be a device node, and its text must start with "KVL-",
    // which an unconnected module's text need not.
    if (!IsDeviceItem(currentItem()) || !GetSelectedDeviceIP(ip))
        return;
    _DIALOG_ITEM* target = nullptr;
    {
        zavix::DeviceStateLock lock;
        for (_DIALOG_ITEM* e : theApp.m_DeviceList)
            if (IsConnected(e) && e->info.bLogin == 1 && std::strncmp(e->info.szIP, ip, sizeof ip) == 0) {
                target = e;
                break;
            }
    }
    if (target)
        RunNetworkDialog(CopyDeviceInfo(target->info));
}

void CModuleTree::OnRClick() {}

// ---- Removing --------------------------------------------------------------

void CModuleTree::DeleteNodeQuietly(QTreeWidgetItem* node) {
    if (!node)
        return;
    ++m_nQuiet;
    // True when the current item is the node or lies below it, since deleting a device node also
    // deletes its child nodes.
    const bool holdsCurrent = [&] {
        for (QTreeWidgetItem* i = currentItem(); i; i = i->parent())
            if (i == node)
                return true;
        return false;
    }();
    // A pending login on the node, or on any node below it, is dropped, so OnSelChanged finds
    // m_hLoginItem null when the dialog returns.
    for (QTreeWidgetItem* i = m_hLoginItem; i; i = i->parent())
        if (i == node) {
            m_hLoginItem = nullptr;
            break;
        }
    delete node;
    // The selection does not wander to another module's node.
    if (holdsCurrent) {
        setCurrentItem(nullptr);
        clearSelection();
    }
    --m_nQuiet;
}

bool CModuleTree::PanelBelongsTo(const CKVLP7000S_BaseClass* panel, const _DIALOG_ITEM* entry) const {
    if (!panel || !entry)
        return false;
    if (entry->pMainDlg == panel)
        return true;
    // Checks every function panel slot, not just the first nFuncDlgCount.
    for (const CKVLP7000S_BaseClass* p : entry->pFuncDlg)
        if (p == panel)
            return true;
    return false;
}

void CModuleTree::RemoveEntry(_DIALOG_ITEM* entry, QTreeWidgetItem* node) {
    // Out of the list first: nobody hands this entry a handle any more.
    theApp.RemoveDevice(entry);
    // The shown panel is hidden before it is forgotten.
    if (PanelBelongsTo(m_pCurrentPanel, entry)) {
        m_pCurrentPanel->ShowWindow(SW_HIDE);
        m_pCurrentPanel = nullptr;
    }
    // Panels first (their threads end), then the handle, once no call uses it.
    zavix::DestroyEntryPanels(entry);
    zavix::ReleaseDeviceEntry(entry);
    delete entry;
    // The node goes last, deleted quietly, so OnSelChanged does not run for the selection change.
    DeleteNodeQuietly(node);
}

void CModuleTree::DeleteSelectedDevice() {
    QTreeWidgetItem* node = currentItem();
    char ip[16];
    // Only a device node whose text starts with "KVL-" can be deleted this way. Nodes of modules
    // shown as "name(ip)" under any other name are passed over.
    if (!IsDeviceItem(node) || !GetSelectedDeviceIP(ip))
        return;
    _DIALOG_ITEM* entry = theApp.FindDeviceByIP(ip);
    if (!entry)
        return;
    RemoveEntry(entry, node);
}

void CModuleTree::DeleteDeviceByIP(const char* ip) {
    if (!ip)
        return;
    char key[16] = {};
    // The caller's IP is cut to 15 bytes and always NUL-terminated before any comparison.
    std::strncpy(key, ip, sizeof key - 1);
    QTreeWidgetItem* node = FindDeviceItem(key);
    if (!node)
        return;
    _DIALOG_ITEM* entry = theApp.FindDeviceByIP(key);
    // A node with no list entry is simply deleted.
    if (!entry) {
        DeleteNodeQuietly(node);
        return;
    }
    RemoveEntry(entry, node);
}

// ---- Reconnection by menu --------------------------------------------------

BOOL CModuleTree::ReconnectSelectedDevice() {
    char ip[16];
    if (!IsDeviceItem(currentItem()) || !GetSelectedDeviceIP(ip))
        return FALSE;
    _DIALOG_ITEM* entry = theApp.FindDeviceByIP(ip);
    if (!entry)
        return FALSE;

    // The old handle is taken from the entry, its panels and pages and
    // released first; then one connection attempt.
    if (zavix::ReconnectDeviceEntry(entry) != KVL_NO_DEVICE) {
        // The entry is checked against the list again before its panel is touched. A successful
        // reconnect enables the main panel and a failed one disables it.
        if (IsListed(entry) && entry->pMainDlg)
            entry->pMainDlg->EnableWindow(TRUE);
        return TRUE;
    }
    AfxMessageBox(QString::fromUtf8("重新连接模块失败，设备不在线!"));
    if (IsListed(entry) && entry->pMainDlg)
        entry->pMainDlg->EnableWindow(FALSE);
    return FALSE;
}

// ---- Panel list --------------------------------------------------------------

void CModuleTree::AddPanel(CKVLP7000S_BaseClass* page, const CKVLP7000S_BaseClass* from) {
    zavix::AddPanelPage(page, from);
}

void CModuleTree::RemovePanel(CKVLP7000S_BaseClass* page) {
    zavix::RemovePanelPage(page);
}

bool CModuleTree::HasPanel(const CKVLP7000S_BaseClass* page) const {
    zavix::DeviceStateLock lock;
    // The panel list is guarded by the same device state lock as the device list.
    return std::find(m_PanelList.begin(), m_PanelList.end(), page) != m_PanelList.end();
}

// ---- Node texts --------------------------------------------------------------

BOOL CModuleTree::IsDeviceNodeSelected() const {
    const QTreeWidgetItem* item = currentItem();
    if (!item)
        return FALSE;
    const QString text = item->text(0);
    // TRUE only when the current node's text starts with "KVL-". The root, and any node whose text
    // starts otherwise, gives FALSE.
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
    // Writes the text between the brackets into a 16-byte buffer. The result is TRUE for any node,
    // even one whose text has no brackets.
    platform::toAnsiField(IpOfText(item->text(0)), ip, 16);
    return TRUE;
}

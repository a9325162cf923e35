// The device tree: the left pane of the main window.  One root node, one node
// per module, one child node per module panel.  It creates each module's main
// panel when the module is added, asks for the module's password on the
// first selection of a connected module, then builds the module's panels by
// its model code (ModelTable.h) and shows the panel of the selected node.
#pragma once

#include "ZavixDefs.h"

#include <QPixmap>
#include <QTreeWidget>

#include <list>
#include <vector>

class CZavixDoc;

class CModuleTree : public QTreeWidget {
    Q_OBJECT
public:
    explicit CModuleTree(CZavixDoc* doc, QWidget* parent = nullptr);
    ~CModuleTree() override;

    // Links the tree into the document and inserts the root node.
    void OnInitialUpdate();

    // Adds the node and the main panel of the newest entry of the device
    // list.  FALSE (with a message) when index is above the device count.
    BOOL AddDevice(int index);
    // Removes the selected module (a device node; anything else does nothing).
    void DeleteSelectedDevice();
    // Removes the module with that IP text.
    void DeleteDeviceByIP(const char* ip);
    // Menu reconnection of the selected module: the old handle is taken from
    // everyone and released, then one new connection is tried.
    BOOL ReconnectSelectedDevice();
    // TRUE when the selected node's text is longer than 3 characters and
    // starts with "KVL-" (the root node passes).
    BOOL IsDeviceNodeSelected() const;
    BOOL GetSelectedDeviceIP(char* ip) const;
    BOOL GetItemIP(QTreeWidgetItem* item, char* ip) const;

    // Notification handlers (selection change, double click, right click).
    void OnSelChanged();
    void OnDblClk();
    void OnRClick();

    QTreeWidgetItem* RootItem() const { return m_hRoot; }
    // The node of a module, or null.
    QTreeWidgetItem* FindDeviceItem(const char* ip) const;
    // A node directly under the root.
    bool IsDeviceItem(const QTreeWidgetItem* item) const;
    // The width that shows every node whole: the column (as wide as its
    // widest node), the frame and a vertical scroll bar.
    int ContentWidth() const;

    // The list of open pages.  Panels enter each page they build and take it
    // out before they destroy it; both take the device-list lock.  `from`:
    // the panel whose handle the page takes in the same step.
    void AddPanel(CKVLP7000S_BaseClass* page, const CKVLP7000S_BaseClass* from = nullptr);
    void RemovePanel(CKVLP7000S_BaseClass* page);
    bool HasPanel(const CKVLP7000S_BaseClass* page) const;

    // Every open page of the modules (entered by the panels that build them).
    std::list<CKVLP7000S_BaseClass*> m_PanelList;
    unsigned m_uHitFlags = 0;
    CKVLP7000S_BaseClass* m_pCurrentPanel = nullptr;

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // Hides the shown panel (it stays the current one).
    void HideCurrentPanel();
    void ShowPanel(CKVLP7000S_BaseClass* panel);
    // Builds the child nodes and panels of a module whose login succeeded.
    void CreateModulePanels(_DIALOG_ITEM* entry, QTreeWidgetItem* deviceItem);
    // Takes an entry out of the list, destroys its panels (the shown one is
    // hidden first), releases its handle and deletes its node.
    void RemoveEntry(_DIALOG_ITEM* entry, QTreeWidgetItem* node);
    // Deletes a node without running the selection handling.
    void DeleteNodeQuietly(QTreeWidgetItem* node);
    // Selects a node without running the selection handling.
    void SelectQuietly(QTreeWidgetItem* node);
    bool PanelBelongsTo(const CKVLP7000S_BaseClass* panel, const _DIALOG_ITEM* entry) const;
    // The entry that is still listed at that address (it may have gone while
    // a modal dialog ran).
    bool IsListed(const _DIALOG_ITEM* entry) const;

    CZavixDoc* m_pDoc;
    QTreeWidgetItem* m_hRoot = nullptr;
    QTreeWidgetItem* m_hLoginItem = nullptr;
    std::vector<QPixmap> m_images;
    int m_nQuiet = 0;           // > 0 while the program changes the tree itself
    bool m_bInSelChange = false;
};

// A copy of a record whose handle is read whole, even while it is being
// handed out.
_DEVICE_INFO CopyDeviceInfo(const _DEVICE_INFO& info);

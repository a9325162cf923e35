// The device tree: the left pane of the main window.  One root node, one node
// per module, one child node per module panel.
#pragma once

#include "ZavixDefs.h"

#include <QTreeWidget>

#include <list>

class CZavixDoc;

class CModuleTree : public QTreeWidget {
    Q_OBJECT
public:
    explicit CModuleTree(CZavixDoc* doc, QWidget* parent = nullptr);
    ~CModuleTree() override;

    // Links the tree into the document and inserts the root node.
    void OnInitialUpdate();

    BOOL AddDevice(int index);
    void DeleteSelectedDevice();
    void DeleteDeviceByIP(const char* ip);
    BOOL ReconnectSelectedDevice();
    // TRUE when the selected node's text is longer than 3 characters and
    // starts with "KVL-" (the root node passes).
    BOOL IsDeviceNodeSelected() const;
    BOOL GetSelectedDeviceIP(char* ip) const;
    BOOL GetItemIP(QTreeWidgetItem* item, char* ip) const;

    QTreeWidgetItem* RootItem() const { return m_hRoot; }

    // Every open page of the modules (entered by the panels that build them).
    std::list<CKVLP7000S_BaseClass*> m_PanelList;
    unsigned m_uHitFlags = 0;
    CKVLP7000S_BaseClass* m_pCurrentPanel = nullptr;

private:
    CZavixDoc* m_pDoc;
    QTreeWidgetItem* m_hRoot = nullptr;
    QTreeWidgetItem* m_hLoginItem = nullptr;
};

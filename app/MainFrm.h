// The main window: menus, toolbar, status bar and the three panes (device
// tree, panel area, operation log) separated by splitters.
#pragma once

#include <QHash>
#include <QMainWindow>

class CZavixDoc;
class CModuleTree;
class CMainView;
class CErrorList;
class QAction;
class QSplitter;
class QToolBar;

class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    explicit CMainFrame(CZavixDoc* doc, QWidget* parent = nullptr);
    ~CMainFrame() override;

    // Builds toolbar, status bar and panes; false when any of them fails.
    bool Create();
    // Every view links itself into the document.
    void OnInitialUpdate();
    // Hides the window, then closes the document (releases every module).
    void CloseFrame();

    // The menu or toolbar action of a command id (the toolbar's own actions
    // under the same id when the menu has none).
    QAction* Action(int id) const { return m_actions.value(id); }
    QAction* ToolbarAction(int id) const;
    QToolBar* ToolBar() const { return m_pToolBar; }
    QSplitter* OuterSplitter() const { return m_pOuter; }
    QSplitter* InnerSplitter() const { return m_pInner; }
    CModuleTree* ModuleTree() const { return m_pTree; }
    CMainView* MainView() const { return m_pView; }
    CErrorList* ErrorList() const { return m_pLog; }

    // Enables and disables the commands for the current state.
    void UpdateCommandUI();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    bool CreateMenus();
    bool CreateToolBar();
    bool CreateStatusBar();
    bool OnCreateClient();
    QAction* MakeAction(int id, const QString& text, const char* prompt = nullptr);
    void OnCommand(int id);
    void UpdateTitle();
    // The tree's pane widens to show its nodes whole, as far as the panels
    // and a third of the window allow; beyond that the tree scrolls
    // sideways.  Once the user moved the splitter, it stays where he put it.
    void FitTreePane();

    CZavixDoc* m_pDoc;
    QHash<int, QAction*> m_actions;
    QHash<int, QAction*> m_toolbarOnly;
    QToolBar* m_pToolBar = nullptr;
    QSplitter* m_pOuter = nullptr;
    QSplitter* m_pInner = nullptr;
    CModuleTree* m_pTree = nullptr;
    CMainView* m_pView = nullptr;
    CErrorList* m_pLog = nullptr;
    bool m_bClosed = false;
    bool m_bShown = false;
    bool m_bTreePaneMoved = false;
    static constexpr int kTreePaneWidth = 210;
};

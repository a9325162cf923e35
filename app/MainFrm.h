// The main window: menus, toolbar, status bar and the three panes (device
// tree, panel area, operation log) separated by splitters.
#pragma once

#include <QHash>
#include <QMainWindow>
#include <QMargins>
#include <QRect>

class CZavixDoc;
class CModuleTree;
class CMainView;
class CErrorList;
class QAction;
class QSplitter;
class QToolBar;

namespace zavix {
// Where a window that wants the outer size `wanted` (frame included) goes
// on a screen whose available area is `area`, its frame (title bar,
// borders) being `frame` and its frame's top left corner now at
// `frameTopLeft`: the client geometry.  When the area holds the wanted
// size, the frame at that size, moved (as little as it takes) into the
// area; else the whole area, frame included.
QRect FitWindowToArea(const QRect& area, const QMargins& frame, const QSize& wanted, const QPoint& frameTopLeft);
}  // namespace zavix

class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    explicit CMainFrame(CZavixDoc* doc, QWidget* parent = nullptr);
    ~CMainFrame() override;

    // Builds toolbar, status bar and panes; false when any of them fails.
    bool Create();
    // Every view links itself into the document.
    void OnInitialUpdate();
    // Places the window, before it is first shown, centred in the available
    // area of its screen at its initial size, frame included, or over the
    // whole area where that does not hold it.  Until the window system has
    // told the frame's size (after the window is shown) the frame is
    // estimated; once told, the place is made again with it.
    void PlaceOnScreen();
    // The window's outer size, frame included, where the screen has room.
    static constexpr QSize kInitialSize{1150, 850};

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
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool CreateMenus();
    bool CreateToolBar();
    bool CreateStatusBar();
    bool OnCreateClient();
    QAction* MakeAction(int id, const QString& text, const char* prompt = nullptr);
    void OnCommand(int id);
    void UpdateTitle();
    // The tree's pane widens to show its nodes whole, as far as the panels
    // (their lists' columns whole) and a third of the window allow; beyond
    // that the tree scrolls sideways.  Fitted again when the panes' width
    // changes.  Once the user moved the splitter, it stays where he put it.
    void FitTreePane();
    // The frame's margins as the window system tells them (`told`), or an
    // estimate while it has told none (before the window is first shown).
    QMargins FrameMargins(bool* told = nullptr) const;
    // The client geometry the window opens at in that available area with
    // that frame: the frame centred at the initial size, or over the whole
    // area.
    QRect OpeningGeometry(const QRect& area, const QMargins& frame) const;
    // Places the shown window again with the frame the window system now
    // tells, when that differs from the frame it was placed with (while the
    // window opens).
    void FitToScreen();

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
    // While the window opens it is placed again whenever the window system
    // tells of another frame than the one it was placed with (an estimate
    // until m_bPlacedWithFrame).
    bool m_bPlacing = true;
    bool m_bPlacedWithFrame = false;
    QMargins m_placedMargins;
    static constexpr int kTreePaneWidth = 210;
};

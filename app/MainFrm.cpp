#include "MainFrm.h"

#include "ErrorList.h"
#include "MainView.h"
#include "ModuleTree.h"
#include "Zavix.h"
#include "ZavixDoc.h"
#include "ZavixStrings.h"
#include "resource.h"

#include <images.h>
#include <uiservices.h>

#include <QAction>
#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QWindow>

#include <algorithm>

namespace {
// Commands that have a handler; the others are shown disabled.
bool HasHandler(int id) {
    switch (id) {
    case ID_DEVICE_CONNECT:
    case ID_DEVICE_RECONNECT:
    case ID_DEVICE_DELETE:
    case ID_TEST_MODULE:
    case ID_TEST_MODULE_TB:
    case ID_SET_TIMEOUT:
    case ID_SET_BKCOLOR:
    case ID_SET_PROMPT:
    case ID_APP_ABOUT:
    case ID_APP_EXIT:
        return true;
    default:
        return false;
    }
}

// How long after the window first shows a frame told anew places it again.
constexpr int kPlacingMs = 3000;
}  // namespace

QRect zavix::FitWindowToArea(const QRect& area, const QMargins& frame, const QSize& wanted, const QPoint& frameTopLeft) {
    QRect outer = area;
    if (wanted.width() <= area.width() && wanted.height() <= area.height()) {
        outer = QRect(frameTopLeft, wanted);
        outer.moveLeft(std::clamp(outer.left(), area.left(), area.left() + area.width() - outer.width()));
        outer.moveTop(std::clamp(outer.top(), area.top(), area.top() + area.height() - outer.height()));
    }
    QRect client = outer.marginsRemoved(frame);
    client.setSize(client.size().expandedTo(QSize(1, 1)));
    return client;
}

CMainFrame::CMainFrame(CZavixDoc* doc, QWidget* parent) : QMainWindow(parent), m_pDoc(doc) {
    setObjectName(QStringLiteral("CMainFrame"));
    setWindowIcon(platform::AppIcon());
    // Initial window size (PlaceOnScreen fits it, frame included, to the
    // screen).
    resize(kInitialSize);
    setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowTabbedDocks);
    connect(m_pDoc, &CZavixDoc::TitleChanged, this, &CMainFrame::UpdateTitle);
    // Dialogs and message boxes without a parent open over this window.
    platform::SetMainWindow(this);
}

CMainFrame::~CMainFrame() = default;

QAction* CMainFrame::MakeAction(int id, const QString& text, const char* prompt) {
    auto* a = new QAction(text, this);
    a->setObjectName(QString::number(id));
    a->setData(id);
    if (prompt)
        a->setStatusTip(QString::fromUtf8(prompt));
    a->setEnabled(HasHandler(id));
    connect(a, &QAction::triggered, this, [this, id] { OnCommand(id); });
    return a;
}

bool CMainFrame::CreateMenus() {
    QMenuBar* bar = menuBar();
    struct Item {
        int id;
        const char* text;
        const char* prompt;
    };
    auto addMenu = [&](const char* title, std::initializer_list<Item> items) {
        QMenu* m = bar->addMenu(QString::fromUtf8(title));
        m->setObjectName(QString::fromUtf8(title));
        for (const Item& it : items) {
            if (it.id == 0) {
                m->addSeparator();
                continue;
            }
            QAction* a = MakeAction(it.id, QString::fromUtf8(it.text), it.prompt);
            m_actions.insert(it.id, a);
            m->addAction(a);
        }
        connect(m, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandUI);
    };
    using namespace zavix::str;
    addMenu("文件", {{ID_FILE_SAVE_BASE, "保存基本配置", PromptSaveBase},
                     {ID_FILE_LOAD_BASE, "加载基本参数", PromptLoadBase},
                     {0, nullptr, nullptr},
                     {ID_FILE_SAVE_FUNC, "保存功能参数", nullptr},
                     {ID_FILE_LOAD_FUNC, "加载功能参数", nullptr},
                     {0, nullptr, nullptr},
                     {ID_APP_EXIT, "退出", nullptr}});
    addMenu("设备操作", {{ID_DEVICE_CONNECT, "连接模块", PromptConnect},
                         {ID_DEVICE_RECONNECT, "重新连接", PromptReconnect},
                         {ID_DEVICE_DELETE, "删除设备", PromptDelete},
                         {0, nullptr, nullptr},
                         {ID_TEST_MODULE, "测试模块", nullptr}});
    addMenu("基本设置", {{ID_SET_TIMEOUT, "超时设置", nullptr},
                         {ID_SET_BKCOLOR, "背景颜色", nullptr},
                         {ID_SET_PROMPT, "提示信息", nullptr}});
    addMenu("窗口", {{ID_WINDOW_NEW, "新建窗口(&N)", nullptr},
                     {ID_WINDOW_CASCADE, "层叠(&C)", nullptr},
                     {ID_WINDOW_TILE_HORZ, "平铺(&T)", nullptr},
                     {ID_WINDOW_ARRANGE, "排列图标(&A)", nullptr}});
    addMenu("支持", {{ID_SUPPORT_DOWNLOAD, "程序下载", nullptr}, {ID_APP_ABOUT, "关于 Zavix", nullptr}});
    return true;
}

bool CMainFrame::CreateToolBar() {
    m_pToolBar = new QToolBar(QStringLiteral("KVL-P7000S"), this);
    m_pToolBar->setObjectName(QString::number(platform::IDR_MAINFRAME));
    m_pToolBar->setIconSize(QSize(16, 16));
    m_pToolBar->setMovable(true);
    m_pToolBar->setFloatable(true);
    m_pToolBar->setAllowedAreas(Qt::AllToolBarAreas);
    const int buttons[] = {ID_DEVICE_CONNECT, ID_DEVICE_RECONNECT, ID_DEVICE_DELETE, 0,
                           ID_FILE_SAVE_BASE, ID_FILE_LOAD_BASE,   0,
                           ID_FILE_SAVE_FUNC, ID_FILE_LOAD_FUNC,   0,
                           ID_TEST_MODULE_TB, ID_APP_ABOUT};
    for (int id : buttons) {
        if (id == 0) {
            m_pToolBar->addSeparator();
            continue;
        }
        QAction* a = m_actions.value(id);
        if (!a) {
            a = MakeAction(id, QString::fromUtf8(zavix::str::PromptTestModule), zavix::str::PromptTestModule);
            m_toolbarOnly.insert(id, a);
        }
        a->setIcon(QIcon(platform::ToolbarImage(id)));
        if (a->toolTip().isEmpty() || a->toolTip() == a->text())
            a->setToolTip(a->text());
        m_pToolBar->addAction(a);
    }
    addToolBar(Qt::TopToolBarArea, m_pToolBar);
    return true;
}

bool CMainFrame::CreateStatusBar() {
    QStatusBar* sb = statusBar();
    sb->setObjectName(QStringLiteral("StatusBar"));
    for (const char* ind : {"CAP", "NUM", "SCRL"}) {
        auto* l = new QLabel(QString::fromLatin1(ind), sb);
        l->setObjectName(QString::fromLatin1(ind));
        l->setEnabled(false);
        sb->addPermanentWidget(l);
    }
    return true;
}

bool CMainFrame::OnCreateClient() {
    m_pOuter = new QSplitter(Qt::Vertical, this);
    m_pOuter->setObjectName(QStringLiteral("OuterSplitter"));
    m_pInner = new QSplitter(Qt::Horizontal, m_pOuter);
    m_pInner->setObjectName(QStringLiteral("InnerSplitter"));
    m_pTree = new CModuleTree(m_pDoc, m_pInner);
    // The panel area scrolls when a panel is larger than the pane.
    auto* scroll = new QScrollArea(m_pInner);
    scroll->setObjectName(QStringLiteral("PanelAreaScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_pView = new CMainView(m_pDoc);
    scroll->setWidget(m_pView);
    m_pInner->addWidget(m_pTree);
    m_pInner->addWidget(scroll);
    m_pInner->setSizes({kTreePaneWidth, 550});
    m_pInner->setStretchFactor(0, 0);
    m_pInner->setStretchFactor(1, 1);
    // A window made wider or narrower fits the tree's pane again.
    m_pInner->installEventFilter(this);
    m_pLog = new CErrorList(m_pDoc, m_pOuter);
    m_pOuter->addWidget(m_pInner);
    m_pOuter->addWidget(m_pLog);
    m_pOuter->setSizes({620, 80});
    m_pOuter->setStretchFactor(0, 1);
    m_pOuter->setStretchFactor(1, 0);
    setCentralWidget(m_pOuter);
    // Queued: the header tells of a new width before it holds it, a panel of
    // new room before its layout has it.
    connect(m_pTree->header(), &QHeaderView::sectionResized, this, &CMainFrame::FitTreePane, Qt::QueuedConnection);
    connect(m_pView, &CMainView::PanelsWidthChanged, this, &CMainFrame::FitTreePane, Qt::QueuedConnection);
    connect(m_pInner, &QSplitter::splitterMoved, this, [this] { m_bTreePaneMoved = true; });
    connect(m_pTree, &QTreeWidget::currentItemChanged, this, &CMainFrame::UpdateCommandUI);
    connect(m_pTree->model(), &QAbstractItemModel::rowsRemoved, this, &CMainFrame::UpdateCommandUI);
    return true;
}

bool CMainFrame::Create() {
    if (!CreateMenus() || !CreateToolBar() || !CreateStatusBar() || !OnCreateClient())
        return false;
    UpdateTitle();
    UpdateCommandUI();
    return true;
}

void CMainFrame::OnInitialUpdate() {
    m_pTree->OnInitialUpdate();
    m_pView->OnInitialUpdate();
    m_pLog->OnInitialUpdate();
    UpdateCommandUI();
}

QAction* CMainFrame::ToolbarAction(int id) const {
    if (QAction* a = m_toolbarOnly.value(id))
        return a;
    QAction* a = m_actions.value(id);
    return a && m_pToolBar && m_pToolBar->actions().contains(a) ? a : nullptr;
}

void CMainFrame::UpdateCommandUI() {
    const bool deviceSelected = m_pDoc && m_pDoc->OnUpdateReconnectDevice();
    if (QAction* a = m_actions.value(ID_DEVICE_RECONNECT))
        a->setEnabled(deviceSelected);
    if (QAction* a = m_actions.value(ID_DEVICE_DELETE))
        a->setEnabled(m_pDoc && m_pDoc->OnUpdateDeleteDevice());
}

void CMainFrame::OnCommand(int id) {
    if (!m_pDoc)
        return;
    switch (id) {
    case ID_DEVICE_CONNECT: m_pDoc->OnConnectModule(); break;
    case ID_DEVICE_RECONNECT:
        if (m_pDoc->OnUpdateReconnectDevice())
            m_pDoc->OnReconnectDevice();
        break;
    case ID_DEVICE_DELETE:
        if (m_pDoc->OnUpdateDeleteDevice())
            m_pDoc->OnDeleteDevice();
        break;
    case ID_TEST_MODULE:
    case ID_TEST_MODULE_TB: m_pDoc->OnTestModule(); break;
    case ID_SET_TIMEOUT: m_pDoc->OnTimeOutSettings(); break;
    case ID_SET_BKCOLOR: m_pDoc->OnBackgroundColor(); break;
    case ID_SET_PROMPT: m_pDoc->OnPromptSettings(); break;
    case ID_APP_ABOUT: theApp.OnAppAbout(); break;
    case ID_APP_EXIT: close(); break;
    default: break;
    }
    UpdateCommandUI();
}

void CMainFrame::UpdateTitle() {
    const QString doc = m_pDoc ? m_pDoc->GetTitle() : QString();
    const QString frame = QString::fromUtf8(zavix::str::FrameTitle);
    setWindowTitle(doc.isEmpty() ? frame : doc + QStringLiteral(" - ") + frame);
}

void CMainFrame::CloseFrame() {
    if (m_bClosed)
        return;
    m_bClosed = true;
    // The window goes at once; the modules are released after it.
    hide();
    if (m_pDoc)
        m_pDoc->OnCloseDocument();
}

void CMainFrame::FitTreePane() {
    const QList<int> sizes = m_pInner->sizes();
    if (!m_bShown || m_bTreePaneMoved || sizes.size() != 2)
        return;
    // As wide as the nodes need, but never taking the room a panel made so
    // far needs (every panel fits the window; a panel's lists show their
    // columns whole), nor more than a third of it, nor less than it started
    // with.  A panel taller than the pane makes it scroll up and down: its
    // scroll bar takes room too.
    const int total = sizes[0] + sizes[1];
    const QSize needed = m_pView->PanelsSize();
    int panels = needed.width();
    if (auto* area = qobject_cast<QScrollArea*>(m_pInner->widget(1)); area && needed.height() > area->contentsRect().height())
        panels += area->verticalScrollBar()->sizeHint().width();
    const int room = std::min(total / 3, total - panels);
    const int tree = std::max(kTreePaneWidth, std::min(m_pTree->ContentWidth(), room));
    if (tree != sizes[0])
        m_pInner->setSizes({tree, total - tree});
}

QMargins CMainFrame::FrameMargins(bool* told) const {
    const QWindow* w = windowHandle();
    const QMargins margins = w ? w->frameMargins() : QMargins();
    // A window system that decorates windows tells the frame once the window
    // shows, some (or one without decorations) before.
    const bool known = !margins.isNull() || (w && w->isExposed());
    if (told)
        *told = known;
    if (known)
        return margins;
    // Until then an estimate: a title bar a little higher than a line of
    // text, thin borders.
    return QMargins(1, fontMetrics().height() + 10, 1, 1);
}

QRect CMainFrame::OpeningGeometry(const QRect& area, const QMargins& frame) const {
    QRect centred(QPoint(), kInitialSize);
    centred.moveCenter(area.center());
    return zavix::FitWindowToArea(area, frame, kInitialSize, centred.topLeft());
}

void CMainFrame::PlaceOnScreen() {
    QScreen* s = screen();
    if (!s)
        return;
    winId();   // the window, which may know its frame already
    bool told = false;
    const QMargins frame = FrameMargins(&told);
    const QRect client = OpeningGeometry(s->availableGeometry(), frame);
    resize(client.size());
    move(client.topLeft() - QPoint(frame.left(), frame.top()));   // the frame's corner
    m_bPlacedWithFrame = told;
    m_placedMargins = frame;
}

void CMainFrame::FitToScreen() {
    if (!m_bPlacing || !isVisible() || (windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)))
        return;
    const QWindow* w = windowHandle();
    QScreen* s = screen();
    if (!w || !w->isExposed() || !s)
        return;
    bool told = false;
    const QMargins frame = FrameMargins(&told);
    if (!told || (m_bPlacedWithFrame && frame == m_placedMargins))
        return;
    m_bPlacedWithFrame = true;
    m_placedMargins = frame;
    const QRect client = OpeningGeometry(s->availableGeometry(), frame);
    if (client != geometry())
        setGeometry(client);
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_pInner && event->type() == QEvent::Resize) {
        QMetaObject::invokeMethod(this, &CMainFrame::FitTreePane, Qt::QueuedConnection);
    } else if (m_bPlacing && watched == windowHandle() &&
               (event->type() == QEvent::Expose || event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
        // The window system may tell the frame only now: with a window
        // manager, once it has put its decorations around the window.
        QMetaObject::invokeMethod(this, &CMainFrame::FitToScreen, Qt::QueuedConnection);
    }
    return QMainWindow::eventFilter(watched, event);
}

void CMainFrame::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (m_bShown)
        return;
    m_bShown = true;
    if (QWindow* w = windowHandle())
        w->installEventFilter(this);
    QTimer::singleShot(kPlacingMs, this, [this] {
        // A last look, should the window system's news wait behind this.
        FitToScreen();
        m_bPlacing = false;
        if (QWindow* w = windowHandle())
            w->removeEventFilter(this);
    });
    // The log shows its header and three whole rows (its rows are taller
    // than 80 pixels allow on this platform); the tree its nodes.
    const QList<int> sizes = m_pOuter->sizes();
    if (sizes.size() == 2) {
        const int log = m_pLog->HeightForRows(3);
        m_pOuter->setSizes({sizes[0] + sizes[1] - log, log});
    }
    FitTreePane();
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    CloseFrame();
    event->accept();
}

// The main window: start-up, menus, toolbar, status bar, panes, commands and
// their enabled states; the device list's panel operations; registration
// mode.
#include "AboutDlg.h"
#include "DisplayListInfo.h"
#include "DeviceHandles.h"
#include "ErrorList.h"
#include "KVLP7000S_BaseClass.h"
#include "MainFrm.h"
#include "MainView.h"
#include "ModuleTree.h"
#include "OperationLog.h"
#include "SetColor.h"
#include "SetTimeOut.h"
#include "Zavix.h"
#include "ZavixDoc.h"
#include "resource.h"

#include <usermsg.h>

#include <QAction>
#include <QColorDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLibraryInfo>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QProcess>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QWindow>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <string>
#include <vector>

#include "app_test_util.h"

namespace {

class MainWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // Settings changed in an earlier run do not survive a start.
        theApp.m_nLogMask = 0;
        theApp.m_nPort = 1;
        theApp.m_nSendTimeout = theApp.m_nRecvTimeout = 7;
        theApp.m_nReconnectInterval = 9;
        theApp.m_nReconnectCount = 3;
        ASSERT_TRUE(theApp.InitInstance());
        frame = theApp.MainFrame();
        ASSERT_NE(frame, nullptr);
    }
    void TearDown() override { theApp.ExitInstance(); }

    QTemporaryDir dir;
    apptest::ScopedEnv env{"ZAVIX_PROGRAM_DIR", QFile::encodeName(dir.path())};
    apptest::ScriptedUi ui;
    CMainFrame* frame = nullptr;
};

// Menu structure as "title: id text, -, ..." lines.
std::vector<std::string> MenuLines(QMenuBar* bar) {
    std::vector<std::string> lines;
    for (QAction* m : bar->actions()) {
        std::string line = m->text().toStdString() + ":";
        for (QAction* a : m->menu()->actions())
            line += a->isSeparator() ? std::string(" -") : " " + a->objectName().toStdString() + " " + a->text().toStdString();
        lines.push_back(line);
    }
    return lines;
}

TEST_F(MainWindow, StartsWithItsWindowAndDefaults) {
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("Varnik设备测试系统 - KVL-P7000S"));
    EXPECT_EQ(theApp.m_nPort, 502);
    EXPECT_EQ(theApp.m_nSendTimeout, 100);
    EXPECT_EQ(theApp.m_nRecvTimeout, 100);
    EXPECT_EQ(theApp.m_nReconnectInterval, 5);
    EXPECT_EQ(theApp.m_nReconnectCount, -1);
    EXPECT_EQ(theApp.m_nLogMask, 0x1110);
    EXPECT_EQ(theApp.m_nDeviceCount, 0);
    EXPECT_EQ(theApp.m_crBackground, RGB(165, 216, 183));
    EXPECT_EQ(theApp.m_crFrame, RGB(192, 192, 192));
    EXPECT_FALSE(theApp.m_hIconOn.isNull());
    EXPECT_FALSE(theApp.m_hIconOff.isNull());

    // Panes: tree and panel area side by side above the operation log.
    QSplitter* outer = frame->OuterSplitter();
    ASSERT_EQ(outer->count(), 2);
    EXPECT_EQ(outer->orientation(), Qt::Vertical);
    EXPECT_EQ(outer->widget(0), frame->InnerSplitter());
    EXPECT_EQ(outer->widget(1), frame->ErrorList());
    EXPECT_EQ(frame->InnerSplitter()->orientation(), Qt::Horizontal);
    EXPECT_EQ(frame->InnerSplitter()->widget(0), frame->ModuleTree());
    EXPECT_TRUE(frame->InnerSplitter()->widget(1)->isAncestorOf(frame->MainView()));
    CZavixDoc* doc = theApp.m_pDoc;
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->m_pModuleTree, frame->ModuleTree());
    EXPECT_EQ(doc->m_pMainView, frame->MainView());
    EXPECT_EQ(doc->m_pErrorList, frame->ErrorList());

    // The tree's root node.
    QTreeWidgetItem* root = frame->ModuleTree()->RootItem();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->text(0), QStringLiteral("KVL-P7000S Node"));
    EXPECT_TRUE(root->font(0).bold());

    // The log's columns.
    CErrorList* log = frame->ErrorList();
    const char* headings[] = {"时间", "模块类型", "模块IP", "操作信息"};
    const int widths[] = {150, 100, 150, 950};
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(log->model()->headerData(c, Qt::Horizontal).toString(), QString::fromUtf8(headings[c]));
        if (c == 0)  // at least as wide as the time text needs
            EXPECT_GE(log->columnWidth(c), std::max(widths[c], log->fontMetrics().horizontalAdvance(QStringLiteral("2000/00/00 : 00:00:00"))));
        else
            EXPECT_EQ(log->columnWidth(c), widths[c]);
    }
    EXPECT_TRUE(log->showGrid());

    // Status bar: message pane and the three lock indicators.
    for (const char* ind : {"CAP", "NUM", "SCRL"})
        EXPECT_NE(frame->statusBar()->findChild<QLabel*>(QString::fromLatin1(ind)), nullptr) << ind;
}

// The log pane shows its header and three whole rows.
void ExpectThreeWholeLogRows(CErrorList* log) {
    for (int i = log->model()->rowCount(); i < 5; ++i)
        log->AddItem(QStringLiteral("KVL-P7178S"), QStringLiteral("127.0.0.25"), QStringLiteral("设置(写入)成功"));
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    ASSERT_GE(log->model()->rowCount(), 5);
    const int room = log->viewport()->height();
    for (int r = 0; r < 3; ++r) {
        const QRect row = log->visualRect(log->model()->index(r, 0));
        EXPECT_GE(row.top(), 0) << r;
        EXPECT_LE(row.bottom(), room - 1) << "row " << r << " whole";
    }
    EXPECT_TRUE(log->horizontalHeader()->isVisible());
}

// At the default window size the log pane shows its header and three whole
// rows (the rows of this platform are taller than the 80 pixels of the
// original's pane allow), and no more than that.
TEST_F(MainWindow, TheLogPaneShowsThreeWholeRowsAtTheDefaultSize) {
    ASSERT_TRUE(apptest::WaitFor([&] { return frame->frameGeometry().size() == QSize(1150, 850); }));
    CErrorList* log = frame->ErrorList();
    ExpectThreeWholeLogRows(log);
    EXPECT_GT(log->visualRect(log->model()->index(3, 0)).bottom(), log->viewport()->height() - 1)
        << "a fourth whole row: more than its share";
}

// Where the window opens: at its initial size, frame included, where the
// screen's available area holds it, else over the whole area, frame
// included; always wholly inside the area.
TEST(MainWindowPlace, FitsTheScreensAvailableArea) {
    const QMargins openbox(1, 20, 1, 5);   // borders and title bar of a window manager
    const QMargins titleOnly(0, 37, 0, 0);
    const QSize wanted(1150, 850);
    struct Case {
        const char* what;
        QRect area;
        QMargins frame;
        QPoint frameAt;   // where the frame's corner is before
        QRect client;     // expected
    } cases[] = {
        {"1366 x 768: the whole area", {0, 0, 1366, 768}, openbox, {107, -53}, {1, 20, 1364, 743}},
        {"1280 x 720", {0, 0, 1280, 720}, openbox, {64, -77}, {1, 20, 1278, 695}},
        {"1366 x 768 under a top panel", {0, 27, 1366, 741}, titleOnly, {108, -36}, {0, 64, 1366, 704}},
        {"1920 x 1080: kept where it is, the frame 1150 x 850", {0, 0, 1920, 1080}, openbox, {384, 102}, {385, 122, 1148, 825}},
        {"1920 x 1080 under a top panel: moved below it", {0, 27, 1920, 1053}, openbox, {384, 10}, {385, 47, 1148, 825}},
        {"beyond the right and bottom edges: moved in", {0, 0, 1920, 1080}, openbox, {1000, 500}, {771, 250, 1148, 825}},
        {"just room for it", {0, 0, 1150, 850}, openbox, {-1, -1}, {1, 20, 1148, 825}},
        {"one pixel too short", {0, 0, 1920, 849}, openbox, {384, 12}, {1, 20, 1918, 824}},
        {"one pixel too narrow", {0, 0, 1149, 1080}, openbox, {0, 102}, {1, 20, 1147, 1055}},
        {"a second screen right of the first", {1920, 0, 1366, 768}, openbox, {2027, -53}, {1921, 20, 1364, 743}},
        {"no frame", {0, 0, 1366, 768}, QMargins(), {108, -41}, {0, 0, 1366, 768}},
        {"no frame, room for it", {0, 0, 1920, 1080}, QMargins(), {385, 115}, {385, 115, 1150, 850}},
    };
    for (const Case& c : cases) {
        const QRect client = zavix::FitWindowToArea(c.area, c.frame, wanted, c.frameAt);
        EXPECT_EQ(client, c.client) << c.what << ": " << client.x() << "," << client.y() << " " << client.width() << "x"
                                    << client.height();
        EXPECT_TRUE(c.area.contains(client.marginsAdded(c.frame))) << c.what;
    }
}

// As the window opens on the tests' screen (1920 x 1080, and 1366 x 768 in a
// second run): wholly on it, title bar, menus, status bar and the log's rows
// in its available area.
TEST_F(MainWindow, OpensWhollyOnItsScreen) {
    QScreen* screen = frame->screen();
    ASSERT_NE(screen, nullptr);
    const QRect area = screen->availableGeometry();
    ASSERT_NE(frame->windowHandle(), nullptr);
    // Placed again once the window system has told the frame.
    const bool room = CMainFrame::kInitialSize.width() <= area.width() && CMainFrame::kInitialSize.height() <= area.height();
    EXPECT_TRUE(apptest::WaitFor([&] {
        return room ? frame->frameGeometry().size() == QSize(1150, 850) : frame->frameGeometry() == area;
    })) << testing::PrintToString(frame->frameGeometry());
    EXPECT_TRUE(area.contains(frame->frameGeometry()));
    auto global = [](QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); };
    for (QWidget* w : std::initializer_list<QWidget*>{frame->menuBar(), frame->ToolBar(), frame->statusBar(), frame->ErrorList()}) {
        EXPECT_TRUE(w->isVisible()) << w->metaObject()->className();
        EXPECT_TRUE(area.contains(global(w))) << w->metaObject()->className();
    }
    ExpectThreeWholeLogRows(frame->ErrorList());
}

TEST_F(MainWindow, MenusToolbarAndEnabledStates) {
    const std::vector<std::string> expected = {
        "文件: 32800 保存基本配置 32801 加载基本参数 - 32806 保存功能参数 32807 加载功能参数 - 57665 退出",
        "设备操作: 32781 连接模块 32780 重新连接 32774 删除设备 - 32783 测试模块",
        "基本设置: 32778 超时设置 32788 背景颜色 32809 提示信息",
        "窗口: 57648 新建窗口(&N) 57650 层叠(&C) 57651 平铺(&T) 57649 排列图标(&A)",
        "支持: 32785 程序下载 57664 关于 Zavix",
    };
    EXPECT_EQ(MenuLines(frame->menuBar()), expected);

    std::vector<std::string> buttons;
    for (QAction* a : frame->ToolBar()->actions())
        buttons.push_back(a->isSeparator() ? "-" : a->objectName().toStdString());
    EXPECT_EQ(buttons, (std::vector<std::string>{"32781", "32780", "32774", "-", "32800", "32801", "-", "32806",
                                                 "32807", "-", "32784", "57664"}));

    struct Prompt {
        int id;
        const char* text;
    } prompts[] = {{32781, "连接模块"}, {32780, "重新连接"}, {32774, "删除设备"},
                   {32784, "测试模块"}, {32800, "保存模块基本参数"}, {32801, "加载模块基本配置参数"}};
    for (const Prompt& p : prompts) {
        QAction* a = frame->Action(p.id) ? frame->Action(p.id) : frame->ToolbarAction(p.id);
        ASSERT_NE(a, nullptr) << p.id;
        EXPECT_EQ(a->statusTip(), QString::fromUtf8(p.text)) << p.id;
    }

    CModuleTree* tree = frame->ModuleTree();
    auto enabledStates = [&] {
        frame->UpdateCommandUI();
        std::vector<int> on;
        for (int id : {32800, 32801, 32806, 32807, 57665, 32781, 32780, 32774, 32783, 32778, 32788, 32809, 57648,
                       57650, 57651, 57649, 32785, 57664})
            if (frame->Action(id)->isEnabled())
                on.push_back(id);
        if (frame->ToolbarAction(32784)->isEnabled())
            on.push_back(32784);
        return on;
    };
    tree->setCurrentItem(nullptr);
    EXPECT_EQ(enabledStates(), (std::vector<int>{57665, 32781, 32783, 32778, 32788, 32809, 57664, 32784}));
    // The root node passes the device-node test: reconnect and delete are
    // enabled (and then find no module).
    tree->setCurrentItem(tree->RootItem());
    EXPECT_EQ(enabledStates(),
              (std::vector<int>{57665, 32781, 32780, 32774, 32783, 32778, 32788, 32809, 57664, 32784}));
    frame->Action(ID_DEVICE_DELETE)->trigger();
    frame->Action(ID_DEVICE_RECONNECT)->trigger();
    EXPECT_EQ(theApp.m_nDeviceCount, 0);
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(MainWindow, SettingsCommandsRunTheirDialogs) {
    for (int id : {ID_SET_TIMEOUT, ID_SET_PROMPT, ID_APP_ABOUT, ID_SET_BKCOLOR})
        frame->Action(id)->trigger();
    EXPECT_EQ(ui.modalRuns, (std::vector<UINT>{CSetTimeOut::IDD, CDisplayListInfo::IDD, CAboutDlg::IDD, CSetColor::IDD}));
    // Without Config.ini the colour command creates none.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("Config.ini"))));
}

// A modal dialog or message box given no parent belongs to the main window
// and opens centred over it; a box asked for while a modal dialog is in
// front goes over that dialog.
TEST_F(MainWindow, DialogsOpenCentredOverTheMainWindow) {
    const QRect area = frame->screen()->availableGeometry();
    frame->setGeometry(QRect(area.topLeft() + QPoint(30, 20), QSize(area.width() - 60, area.height() - 40)));
    const QRect main = frame->frameGeometry();
    QRect seen;
    QWidget* owner = nullptr;
    ui.modalScripts[CSetTimeOut::IDD] = [&](CDialog& dlg) {
        seen = dlg.frameGeometry();
        owner = dlg.parentWidget();
        dlg.EndDialog(IDCANCEL);
    };
    frame->Action(ID_SET_TIMEOUT)->trigger();
    EXPECT_EQ(owner, frame);
    ASSERT_TRUE(seen.width() <= main.width() && seen.height() <= main.height()) << "a window too small for the test";
    EXPECT_LE((seen.center() - main.center()).manhattanLength(), 1)
        << seen.x() << "," << seen.y() << " " << seen.width() << "x" << seen.height();

    AfxMessageBox(QStringLiteral("a"));
    frame->MainView()->MessageBox(QStringLiteral("b"));
    ASSERT_EQ(ui.boxes.size(), 2u);
    EXPECT_EQ(ui.boxes[0].parent, frame);
    EXPECT_EQ(ui.boxes[1].parent, frame);

    // A dialog run for real, from which a box is asked for without a parent.
    struct BoxesOnly : platform::UiServices {
        std::vector<QWidget*> parents;
        int messageBox(QWidget* parent, const QString&, const QString&, UINT) override {
            parents.push_back(parent);
            return IDOK;
        }
    } boxesOnly;
    CDialog front(CSetTimeOut::IDD);
    {
        platform::ScopedUiServices scope(&boxesOnly);
        QTimer::singleShot(0, &front, [&] {
            AfxMessageBox(QStringLiteral("c"));
            front.EndDialog(IDOK);
        });
        QTimer::singleShot(10000, &front, [&] { front.EndDialog(IDABORT); });  // never hangs
        EXPECT_EQ(front.DoModal(), IDOK);
    }
    EXPECT_EQ(boxesOnly.parents, std::vector<QWidget*>{&front});
}

// A start removes what a save of Config.ini killed mid-write left (nothing
// else), and Qt's own dialogs speak the interface's language.
TEST_F(MainWindow, StartRemovesKilledSavesAndTranslatesQtsDialogs) {
    theApp.ExitInstance();
    QDir d(dir.path());
    const QStringList keep = {".Config.ini.tmp", "Config.ini.12345678.tmp", ".Other.ini.12345678.tmp"};
    for (const QString& name : keep + QStringList{".Config.ini.12345678.tmp"}) {
        QFile f(d.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Color]\r\nback");
    }
    ASSERT_TRUE(theApp.InitInstance());
    frame = theApp.MainFrame();
    QStringList expected = keep;
    expected.sort();
    EXPECT_EQ(d.entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);

    if (!QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_zh_CN.qm")))
        GTEST_SKIP() << "Qt's translations (qt6-translations-l10n) are not installed";
    QMessageBox box(frame);
    box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_EQ(box.button(QMessageBox::Ok)->text(), QStringLiteral("确定"));
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), QStringLiteral("取消"));
    QFileDialog files(frame);
    files.setOption(QFileDialog::DontUseNativeDialog);
    EXPECT_EQ(files.labelText(QFileDialog::LookIn), QStringLiteral("查找范围："));
    QColorDialog colours(frame);
    colours.setOption(QColorDialog::DontUseNativeDialog);
    QStringList labels;
    for (const QLabel* l : colours.findChildren<QLabel*>())
        labels << l->text();
    EXPECT_TRUE(labels.contains(QStringLiteral("基本颜色(&B)"))) << labels.join(u'|').toStdString();
}

// A panel that notes when it goes.
class NotingPanel : public CKVLP7000S_BaseClass {
public:
    NotingPanel(const _DEVICE_INFO& info, const char* name, std::vector<std::string>* gone)
        : CKVLP7000S_BaseClass(0, info, QString::fromUtf8(name), FALSE), m_name(name), m_gone(gone) {}
    ~NotingPanel() override { m_gone->push_back(m_name); }
    std::string m_name;
    std::vector<std::string>* m_gone;
};

_DIALOG_ITEM* NewEntry(const char* ip) {
    auto* item = new _DIALOG_ITEM{};
    item->info.hDevice = KVL_NO_DEVICE;
    std::strncpy(item->info.szIP, ip, sizeof item->info.szIP - 1);
    std::strncpy(item->info.szVersion, "KVL-P7157S V1.00", sizeof item->info.szVersion - 1);
    zavix::ClearEntryPanels(item);
    return item;
}

TEST_F(MainWindow, DevicePanelsHandlesAndClosing) {
    std::vector<std::string> gone;
    _DIALOG_ITEM* a = NewEntry("127.0.0.1");
    a->pMainDlg = new NotingPanel(a->info, "main", &gone);
    a->pFuncDlg[0] = new NotingPanel(a->info, "data", &gone);
    a->pFuncDlg[1] = new NotingPanel(a->info, "alarm", &gone);
    a->nFuncDlgCount = 2;
    _DIALOG_ITEM* b = NewEntry("127.0.0.2");
    b->pMainDlg = new NotingPanel(b->info, "mainB", &gone);
    theApp.AppendDevice(a);
    theApp.AppendDevice(b);
    EXPECT_EQ(theApp.m_nDeviceCount, 2);
    EXPECT_EQ(theApp.FindDeviceByIP("127.0.0.2"), b);
    EXPECT_EQ(theApp.FindDeviceByIP("127.0.0.3"), nullptr);

    // The handle goes to the entry, its main panel and its module panels.
    const hDevice h = reinterpret_cast<hDevice>(static_cast<intptr_t>(0x1234));
    zavix::StoreEntryHandle(a, h);
    EXPECT_EQ(a->info.hDevice, h);
    EXPECT_EQ(a->pMainDlg->m_DeviceInfo.hDevice, h);
    EXPECT_EQ(a->pFuncDlg[0]->m_DeviceInfo.hDevice, h);
    EXPECT_EQ(a->pFuncDlg[1]->m_DeviceInfo.hDevice, h);
    zavix::StoreEntryHandle(b, h);  // no module panels
    EXPECT_EQ(b->pMainDlg->m_DeviceInfo.hDevice, h);
    zavix::StoreEntryHandle(a, KVL_NO_DEVICE);
    zavix::StoreEntryHandle(b, KVL_NO_DEVICE);

    // WM_USER_RELEASEDEVICE: one panel forgets its handle, the others keep it.
    zavix::StoreEntryHandle(a, h);
    EXPECT_EQ(a->pFuncDlg[0]->OnReleaseDevice(0, 0), 1);
    EXPECT_EQ(a->pFuncDlg[0]->m_DeviceInfo.hDevice, KVL_NO_DEVICE);
    EXPECT_EQ(a->pFuncDlg[1]->m_DeviceInfo.hDevice, h);
    zavix::StoreEntryHandle(a, KVL_NO_DEVICE);

    // Alarm display before the data panel, the main panel last.
    zavix::DestroyEntryPanels(a);
    EXPECT_EQ(gone, (std::vector<std::string>{"alarm", "data", "main"}));
    EXPECT_EQ(a->nFuncDlgCount, 0);
    EXPECT_EQ(a->pMainDlg, nullptr);
    EXPECT_EQ(a->pFuncDlg[0], nullptr);
    EXPECT_EQ(a->pFuncDlg[1], nullptr);

    // Closing the document frees every entry and its panels.
    theApp.m_pDoc->OnCloseDocument();
    EXPECT_EQ(gone.back(), "mainB");
    EXPECT_EQ(theApp.m_nDeviceCount, 0);
    EXPECT_TRUE(theApp.m_DeviceList.empty());
}

TEST(PanelBase, TitleAndModelFromTheRecord) {
    struct Case {
        const char* version;
        const char* model;
        const char* title;
    } cases[] = {
        {"KVL-P7132S V1.00", "KVL-P7132S", "7132S_功能设置(127.0.0.5)"},
        {"KVL-P7132S", "KVL-P7132S", "7132S_功能设置(127.0.0.5)"},  // no blank: the first 10 characters
        {"KVL-P7132SX V1.00", "KVL-P7132S", "7132S_功能设置(127.0.0.5)"},
        {"KVL-P V2", "KVL-P", "_功能设置(127.0.0.5)"},
        {"", "", "_功能设置(127.0.0.5)"},
    };
    for (const Case& c : cases) {
        _DEVICE_INFO info{};
        info.hDevice = KVL_NO_DEVICE;
        std::strcpy(info.szIP, "127.0.0.5");
        std::strncpy(info.szVersion, c.version, sizeof info.szVersion - 1);
        std::vector<std::string> gone;
        CKVLP7000S_BaseClass* p = new NotingPanel(info, "功能设置", &gone);
        EXPECT_EQ(p->m_strModel, QString::fromUtf8(c.model)) << c.version;
        EXPECT_EQ(p->m_strTitle, QString::fromUtf8(c.title)) << c.version;
        EXPECT_EQ(p->m_strIP, QStringLiteral("127.0.0.5"));
        EXPECT_EQ(p->m_strModuleName, QString::fromUtf8(c.version));
        p->OnInitDialog();
        EXPECT_EQ(p->m_strChannelName[0], QStringLiteral("通道0"));
        EXPECT_EQ(p->m_strChannelName[9], QStringLiteral("通道9"));
        EXPECT_FALSE(p->m_hBmpOn.isNull());
        delete p;
    }
}

TEST(Registration, CommandLineSwitches) {
    struct Case {
        std::vector<const char*> args;
        bool reg;
    } cases[] = {
        {{"Zavix", "/RegServer"}, true},  {{"Zavix", "/REGSERVER"}, true}, {{"Zavix", "-register"}, true},
        {{"Zavix", "/Register"}, true},   {{"Zavix", "-RegServer"}, true}, {{"Zavix"}, false},
        {{"Zavix", "Register"}, false},   {{"Zavix", "/Registerx"}, false}, {{"Zavix", "/Unregister"}, false},
        {{"Zavix", "/p", "-Regserver"}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CZavixApp::IsRegisterCommandLine(static_cast<int>(c.args.size()), c.args.data()), c.reg)
            << c.args.back();
}

TEST(Registration, CallsDllRegisterServerOfTheControlFile) {
    QTemporaryDir tmp;
    const QString marker = tmp.filePath(QStringLiteral("marker"));
    apptest::ScopedEnv m("LUMO_TEST_MARKER", QFile::encodeName(marker));
    const QByteArray lumo = QByteArray(LUMO_TEST_DIR) + "/Lumo.OCX";
    {
        apptest::ScopedEnv r("LUMO_TEST_RESULT", "0");
        EXPECT_EQ(theApp.Register(lumo.constData()), TRUE);
    }
    EXPECT_TRUE(QFile::exists(marker));
    {
        apptest::ScopedEnv r("LUMO_TEST_RESULT", "-2147467259");  // a failure code
        EXPECT_EQ(theApp.Register(lumo.constData()), FALSE);
    }
    EXPECT_EQ(theApp.Register("/nonexistent/Lumo.OCX"), FALSE);
    EXPECT_EQ(theApp.Register(LUMO_NO_EXPORT_LIB), FALSE);  // no DllRegisterServer
}

#ifdef ZAVIX_EXE
// The program started for registration ends without a window: it must not
// even need a display (a platform plugin that does not exist would make a
// window-creating start fail).
TEST(Registration, ProgramRegistersAndEndsWithoutAWindow) {
    QTemporaryDir tmp;
    QTemporaryDir empty;
    const QString marker = tmp.filePath(QStringLiteral("marker"));
    struct Run {
        const char* arg;
        bool withFile;
    } runs[] = {{"/REGSERVER", true}, {"-register", true}, {"/Register", false}};
    for (const Run& r : runs) {
        QFile::remove(marker);
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LD_LIBRARY_PATH"),
                   r.withFile ? QString::fromUtf8(LUMO_TEST_DIR) : empty.path());
        env.insert(QStringLiteral("LUMO_TEST_MARKER"), marker);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("no-such-platform"));
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        p.setProcessEnvironment(env);
        p.start(QString::fromUtf8(ZAVIX_EXE), {QString::fromLatin1(r.arg)});
        ASSERT_TRUE(p.waitForFinished(30000)) << r.arg;
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << r.arg;
        EXPECT_EQ(p.exitCode(), 0) << r.arg << " " << p.readAllStandardError().toStdString();
        EXPECT_EQ(QFile::exists(marker), r.withFile) << r.arg;
    }
}
#endif

}  // namespace

namespace {

// A worker thread never shows a message box itself: the call returns at once
// with the box's negative answer, and the user-interface thread shows the box
// later.
TEST(MessageBoxes, FromAWorkerThreadShownByTheUserInterfaceThread) {
    apptest::ScriptedUi ui;
    std::atomic<int> answer{-100};
    std::thread worker([&] { answer = AfxMessageBox(QStringLiteral("重新连接模块失败，设备不在线!"), MB_OKCANCEL); });
    worker.join();
    EXPECT_EQ(answer.load(), IDCANCEL);
    EXPECT_TRUE(ui.boxes.empty());
    ASSERT_TRUE(apptest::WaitFor([&] { return !ui.boxes.empty(); }, 5000));
    EXPECT_EQ(ui.boxes[0].text, QStringLiteral("重新连接模块失败，设备不在线!"));
    EXPECT_EQ(ui.boxes[0].caption, QStringLiteral("VarnikKVL-P7000S设备测试系统"));
}

}  // namespace

namespace {

// Destroying a panel whose reconnect thread is busy logging rows and sending
// messages to a window: the destructor's wait goes on handling what the
// thread sends, log rows never wait, and the thread's wait is cut short.
TEST(PanelBase, DestroyedWhileItsReconnectThreadLogsAndSends) {
    CZavixDoc doc;
    theApp.m_pDoc = &doc;
    CWnd target;
    std::atomic<int> handled{0};
    target.OnMessage(WM_USER_UPDATEDATA, [&](WPARAM, LPARAM) -> LRESULT {
        ++handled;
        return 1;
    });
    const HWND hTarget = target.GetSafeHwnd();

    _DEVICE_INFO info{};
    info.hDevice = KVL_NO_DEVICE;
    std::strcpy(info.szIP, "127.0.0.7");
    std::strcpy(info.szVersion, "KVL-P7142S V1");
    std::vector<std::string> gone;
    auto* panel = new NotingPanel(info, "功能设置", &gone);
    panel->m_hReconnectEvent = std::make_unique<platform::StopEvent>();
    panel->m_pReconnectThread = std::make_unique<platform::CWorkerThread>();
    panel->m_bAutoReconnect = TRUE;
    std::atomic<int> rounds{0};
    platform::StopEvent* stop = panel->m_hReconnectEvent.get();
    CKVLP7000S_BaseClass* base = panel;
    panel->m_pReconnectThread->Start([&, stop, base](platform::CWorkerThread&) {
        while (base->m_bAutoReconnect) {
            theApp.m_pDoc->AddLog(base->m_strModel, base->m_strIP, QStringLiteral("通信异常，重连失败，请确认模块状态......"));
            SendMessage(hTarget, WM_USER_UPDATEDATA, 0, 0);
            ++rounds;
            stop->Wait(60000);  // the interval between attempts
        }
    });
    ASSERT_TRUE(apptest::WaitFor([&] { return rounds.load() >= 1; }, 10000));
    const auto t0 = std::chrono::steady_clock::now();
    delete panel;  // must neither hang nor wait out the interval
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
    EXPECT_EQ(gone, std::vector<std::string>{"功能设置"});
    doc.FlushLog();
    EXPECT_GE(doc.Log()->Count(), 1);
    EXPECT_GE(handled.load(), 1);
    theApp.m_pDoc = nullptr;
}

}  // namespace

namespace {

TEST_F(MainWindow, ExitClosesTheWindowAndReleasesEveryModule) {
    std::vector<std::string> gone;
    _DIALOG_ITEM* a = NewEntry("127.0.0.1");
    a->pMainDlg = new NotingPanel(a->info, "main", &gone);
    theApp.AppendDevice(a);
    _DIALOG_ITEM* b = NewEntry("127.0.0.2");  // a found module without panels
    theApp.AppendDevice(b);
    frame->Action(ID_APP_EXIT)->trigger();
    EXPECT_FALSE(frame->isVisible());
    EXPECT_EQ(gone, std::vector<std::string>{"main"});
    EXPECT_EQ(theApp.m_nDeviceCount, 0);
    EXPECT_TRUE(theApp.m_DeviceList.empty());
    EXPECT_TRUE(ui.boxes.empty());  // the document never asks to save
}

}  // namespace

// The device tree against simulated modules: node texts, main panels, login
// on the first selection, panels and child nodes by model code, selection by
// keyboard, delete, delete by IP, menu reconnection, double click.
#include "tree_test_util.h"

#include "MainFrm.h"
#include "ModifyIP.h"
#include "NetWorkSetting.h"

#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <algorithm>

namespace treetest {

void RegisterFakeTemplates() {
    static const bool once = [] {
        for (UINT id : {kFakePanelDialog, kFakeAlarmDialog, kFakePageDialog}) {
            platform::RegisterDialogTemplate(platform::DlgTemplate(
                id, QString(), {platform::DlgControl(IDC_STATIC, platform::Ctl::Static, QStringLiteral("stand-in"))}));
        }
        return true;
    }();
    (void)once;
}

namespace {

const QString kRight = QString::fromLatin1(sim::kDefaultPassword);

TEST_F(TreeTest, NodeTextsAndMainPanels) {
    auto& a = StartModule("KVL-P7178S", 2);
    _DIALOG_ITEM* connected = AddConnected(a);
    QTreeWidgetItem* node = Node(connected);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->parent(), tree->RootItem());
    EXPECT_EQ(tree->RootItem()->text(0), QStringLiteral("KVL-P7000S Node"));
    EXPECT_TRUE(tree->RootItem()->font(0).bold());
    EXPECT_EQ(node->text(0), QStringLiteral("KVL-P7178S(127.0.0.2)-KVL-P7178S"));
    auto* info = qobject_cast<CKVLP7000SBaseInfo*>(connected->pMainDlg);
    ASSERT_NE(info, nullptr);
    EXPECT_FALSE(info->isVisible());  // hidden until its node is selected
    EXPECT_EQ(info->m_strModel, QStringLiteral("KVL-P7178S"));
    EXPECT_EQ(info->m_strIP, QStringLiteral("127.0.0.2"));
    EXPECT_EQ(info->parentWidget(), static_cast<QWidget*>(theApp.m_pDoc->m_pMainView));
    EXPECT_EQ(tree->m_pCurrentPanel, info);

    // Names: a control byte first gives the search count; the name ends at
    // the first byte outside the printable range; a version text without a
    // blank gives its first 10 characters as the model.
    auto& b = StartModule("KVL-P7141S", 3);
    theApp.m_nSearchAdded = 7;
    const char control[32] = {'\x01', 'a', 'b'};
    EXPECT_EQ(Node(AddConnected(b, nullptr, control, sizeof control))->text(0),
              QStringLiteral("KVL-P7141S(127.0.0.3)-7"));
    auto& c = StartModule("KVL-P7141S", 4);
    const char mixed[32] = "Pump\xe6\xb3\xb5 2";
    EXPECT_EQ(Node(AddConnected(c, nullptr, mixed, sizeof mixed))->text(0), QStringLiteral("KVL-P7141S(127.0.0.4)-Pump"));
    auto& d = StartModule("KVL-P7141S", 5);
    char full[32];
    std::memset(full, 'N', sizeof full);  // 32 characters, no NUL
    EXPECT_EQ(Node(AddConnected(d, "KVL-P7141SXV2.06", full, sizeof full))->text(0),
              QStringLiteral("KVL-P7141S(127.0.0.5)-") + QString(32, QLatin1Char('N')));

    // A found module whose connection failed: name and IP.
    _DIALOG_ITEM* found = AddFound("127.0.0.9", "KVL-P7132S");
    EXPECT_EQ(Node(found)->text(0), QStringLiteral("KVL-P7132S(127.0.0.9)"));

    // An index above the device count is refused.
    ui.boxes.clear();
    const int children = tree->RootItem()->childCount();
    EXPECT_FALSE(tree->AddDevice(theApp.m_nDeviceCount + 1));
    EXPECT_EQ(BoxTexts(), std::vector<QString>{QStringLiteral("错误的添加设备")});
    EXPECT_EQ(tree->RootItem()->childCount(), children);
}

TEST_F(TreeTest, LoginWrongThenRightOnFirstSelectionOnly) {
    ScopedFakePanels fakes;
    auto& m = StartModule("KVL-P7178S", 2);
    _DIALOG_ITEM* e = AddConnected(m);
    ScriptLogin({QStringLiteral("12345"), QStringLiteral("123456"), kRight});
    tree->setCurrentItem(Node(e));
    EXPECT_EQ(loginRuns, 1);
    EXPECT_EQ(BoxTexts(), (std::vector<QString>{QStringLiteral("密码错误,应为6位数字,请重新输入!"),
                                                QStringLiteral("密码输入错误!")}));
    EXPECT_EQ(e->info.bLogin, 1);
    EXPECT_EQ(ChildTexts(e), (std::vector<QString>{QStringLiteral("7178S_数据采集"), QStringLiteral("7178S_报警显示")}));
    EXPECT_EQ(tree->m_pCurrentPanel, e->pMainDlg);
    EXPECT_TRUE(e->pMainDlg->isVisible());

    // Later selections show the main panel without asking again.
    tree->setCurrentItem(tree->RootItem());
    tree->setCurrentItem(Node(e));
    EXPECT_EQ(loginRuns, 1);
    EXPECT_TRUE(e->pMainDlg->isVisible());
}

TEST_F(TreeTest, CancelledLoginShowsNothingAndAsksAgain) {
    ScopedFakePanels fakes;
    auto& m = StartModule("KVL-P7141S", 2);
    _DIALOG_ITEM* e = AddConnected(m);
    ScriptLogin({});
    tree->setCurrentItem(Node(e));
    EXPECT_EQ(loginRuns, 1);
    EXPECT_EQ(e->info.bLogin, 0);
    EXPECT_FALSE(e->pMainDlg->isVisible());
    EXPECT_EQ(Node(e)->childCount(), 0);
    EXPECT_EQ(tree->currentItem(), Node(e));  // the login node stays selected

    tree->setCurrentItem(tree->RootItem());
    ScriptLogin({kRight});
    tree->setCurrentItem(Node(e));
    EXPECT_EQ(loginRuns, 2);
    EXPECT_EQ(e->info.bLogin, 1);
    EXPECT_TRUE(e->pMainDlg->isVisible());
}

TEST_F(TreeTest, ModuleRemovedWhileItsLoginIsOpen) {
    ScopedFakePanels fakes;
    auto& a = StartModule("KVL-P7157S", 2);
    auto& b = StartModule("KVL-P7132S", 3);
    _DIALOG_ITEM* ea = AddConnected(a);
    _DIALOG_ITEM* eb = AddConnected(b);
    // The module goes (a search found it stale) while its password is asked;
    // the accepted login then builds nothing for it.
    ui.modalScripts[CLogin::IDD] = [this](CDialog& d) {
        ++loginRuns;
        tree->DeleteDeviceByIP("127.0.0.2");
        d.GetDlgItemAs<QLineEdit>(CLogin::IDC_EDIT_PASSWORD)->setText(QString::fromLatin1(sim::kDefaultPassword));
        qobject_cast<QPushButton*>(d.GetDlgItem(CLogin::IDC_BUTTON_LOGIN))->click();
    };
    tree->setCurrentItem(Node(ea));
    EXPECT_EQ(loginRuns, 1);
    EXPECT_EQ(theApp.m_nDeviceCount, 1);
    EXPECT_EQ(FakePanel::alive, 0);
    EXPECT_FALSE(eb->pMainDlg->isVisible());
    EXPECT_EQ(tree->RootItem()->childCount(), 1);
    // The other module still logs in normally.
    ScriptLogin({QString::fromLatin1(sim::kDefaultPassword)});
    tree->setCurrentItem(Node(eb));
    EXPECT_EQ(eb->info.bLogin, 1);
    EXPECT_EQ(FakePanel::alive, 1);
}

TEST_F(TreeTest, ChildNodesAndPanelsByModelCode) {
    ScopedFakePanels fakes;
    struct Case {
        const char* model;       // simulated model
        const char* version;     // version text given to the tree, null: the module's
        std::vector<QString> children;
    } cases[] = {
        {"KVL-P7132S", nullptr, {"7132S_功能设置"}},
        {"KVL-P7146S", nullptr, {"7146S_功能设置"}},
        {"KVL-P7157S", nullptr, {"7157S_数据采集", "7157S_报警显示"}},
        {"KVL-P7176S", nullptr, {"7176S_数据采集", "7176S_报警显示"}},
        {"KVL-P7199S", nullptr, {"7199S_数据采集"}},
        {"KVL-P7174R", nullptr, {"7174R_数据采集", "7174R_报警显示"}},
        {"KVL-P7174S", nullptr, {"7174S_数据采集", "7174S_报警显示"}},
        {"KVL-P7174S", "KVL-P7174X V2.06 20240815", {}},
        {"KVL-P7178S", "KVL-P7100S V2.06 20240815", {}},
    };
    ScriptLogin({kRight});
    int host = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version ? c.version : c.model);
        auto& m = StartModule(c.model, host++);
        _DIALOG_ITEM* e = AddConnected(m, c.version);
        tree->setCurrentItem(Node(e));
        ASSERT_EQ(e->info.bLogin, 1);
        EXPECT_EQ(ChildTexts(e), c.children);
        ASSERT_EQ(e->nFuncDlgCount, static_cast<int>(c.children.size()));
        EXPECT_TRUE(e->pMainDlg->isVisible());
        const QString ip = QString::fromLatin1(e->info.szIP);
        for (size_t i = 0; i < c.children.size(); ++i) {
            CKVLP7000S_BaseClass* p = e->pFuncDlg[i];
            ASSERT_NE(p, nullptr);
            // A child node's text with the IP is its panel's title.
            EXPECT_EQ(p->m_strTitle, c.children[i] + "(" + ip + ")");
            EXPECT_EQ(p->m_strIP, ip);
            EXPECT_FALSE(p->isVisible());
        }
        if (c.children.size() == 2) {
            EXPECT_EQ(e->pFuncDlg[1]->m_pOwnerPanel, e->pFuncDlg[0]);
            auto* panel = static_cast<FakePanel*>(e->pFuncDlg[0]);
            EXPECT_EQ(panel->m_pLimitValueDlg, std::strcmp(c.model, "KVL-P7176S") == 0 ? e->pFuncDlg[1] : nullptr);
        }
    }
}

TEST_F(TreeTest, ModelWithoutPanelsGetsMainPanelOnly) {
    // A row without a panel factory, as the table stood before the model
    // families existed.
    const char version[] = "KVL-P7166S";
    ModelRow row = *FindModelRow(version, sizeof version);
    ModelRow saved{};
    row.makePanel = nullptr;
    row.makeAlarm = nullptr;
    ASSERT_TRUE(ReplaceModelRow(row, &saved));
    struct Restore {
        ModelRow row;
        ~Restore() { ReplaceModelRow(row); }
    } restore{saved};
    auto& m = StartModule("KVL-P7166S", 2);
    _DIALOG_ITEM* e = AddConnected(m);
    ScriptLogin({kRight});
    tree->setCurrentItem(Node(e));
    EXPECT_EQ(e->info.bLogin, 1);
    EXPECT_EQ(Node(e)->childCount(), 0);
    EXPECT_EQ(e->nFuncDlgCount, 0);
    EXPECT_TRUE(e->pMainDlg->isVisible());
}

TEST_F(TreeTest, KeyboardSelectionShowsThePanelOfTheSelectedNode) {
    ScopedFakePanels fakes;
    auto& a = StartModule("KVL-P7157S", 2);
    auto& b = StartModule("KVL-P7132S", 3);
    _DIALOG_ITEM* ea = AddConnected(a);
    _DIALOG_ITEM* eb = AddConnected(b);
    ScriptLogin({kRight});
    tree->show();
    tree->setFocus();
    tree->setCurrentItem(Node(ea));
    ASSERT_EQ(ea->info.bLogin, 1);

    // Down: the data node, down: the alarm node, down: the next module (its
    // login), up: back to the alarm node.  The cursor is nowhere near.
    QTest::keyClick(tree, Qt::Key_Down);
    EXPECT_EQ(tree->m_pCurrentPanel, ea->pFuncDlg[0]);
    EXPECT_TRUE(ea->pFuncDlg[0]->isVisible());
    EXPECT_FALSE(ea->pMainDlg->isVisible());
    QTest::keyClick(tree, Qt::Key_Down);
    EXPECT_EQ(tree->m_pCurrentPanel, ea->pFuncDlg[1]);
    EXPECT_FALSE(ea->pFuncDlg[0]->isVisible());
    QTest::keyClick(tree, Qt::Key_Down);
    EXPECT_EQ(tree->currentItem(), Node(eb));
    EXPECT_EQ(loginRuns, 2);
    EXPECT_EQ(tree->m_pCurrentPanel, eb->pMainDlg);
    EXPECT_FALSE(ea->pFuncDlg[1]->isVisible());
    QTest::keyClick(tree, Qt::Key_Up);
    EXPECT_EQ(tree->m_pCurrentPanel, ea->pFuncDlg[1]);
    EXPECT_TRUE(ea->pFuncDlg[1]->isVisible());
    EXPECT_FALSE(eb->pMainDlg->isVisible());
    // Only one panel is ever shown.
    int shown = 0;
    for (QObject* o : theApp.m_pDoc->m_pMainView->children())
        if (auto* w = qobject_cast<QWidget*>(o); w && w->isVisible())
            ++shown;
    EXPECT_EQ(shown, 1);
}

TEST_F(TreeTest, DeleteRemovesOnlyDeviceNodesPanelsBeforeHandle) {
    ScopedFakePanels fakes;
    auto& a = StartModule("KVL-P7157S", 2);
    auto& b = StartModule("KVL-P7132S", 3);
    _DIALOG_ITEM* ea = AddConnected(a);
    AddConnected(b);
    ScriptLogin({kRight});
    tree->setCurrentItem(Node(ea));
    ASSERT_EQ(FakePanel::alive, 2);
    ASSERT_TRUE(a.waitForOpenConnections(1, 5000));

    // Root and child nodes: nothing happens.
    tree->setCurrentItem(tree->RootItem());
    tree->DeleteSelectedDevice();
    EXPECT_EQ(theApp.m_nDeviceCount, 2);
    tree->setCurrentItem(Node(ea)->child(0));
    tree->DeleteSelectedDevice();
    EXPECT_EQ(theApp.m_nDeviceCount, 2);

    tree->setCurrentItem(Node(ea));
    const int runsBefore = loginRuns;
    FakePanel::handleOpenAtDestruction.clear();
    tree->DeleteSelectedDevice();
    EXPECT_EQ(theApp.m_nDeviceCount, 1);
    EXPECT_EQ(theApp.FindDeviceByIP("127.0.0.2"), nullptr);
    EXPECT_EQ(tree->FindDeviceItem("127.0.0.2"), nullptr);
    EXPECT_EQ(tree->RootItem()->childCount(), 1);
    EXPECT_EQ(FakePanel::alive, 0);
    EXPECT_EQ(FakePanel::handleOpenAtDestruction, (std::vector<bool>{true, true}));
    EXPECT_EQ(tree->m_pCurrentPanel, nullptr);
    EXPECT_TRUE(a.waitForOpenConnections(0, 5000));
    // The deletion did not select and log in to the other module.
    EXPECT_EQ(loginRuns, runsBefore);
    EXPECT_EQ(tree->currentItem(), nullptr);
}

TEST_F(TreeTest, DeleteByIPKeepsAnotherModulesShownPanel) {
    ScopedFakePanels fakes;
    auto& a = StartModule("KVL-P7132S", 2);
    auto& b = StartModule("KVL-P7132S", 3);
    _DIALOG_ITEM* ea = AddConnected(a);
    _DIALOG_ITEM* eb = AddConnected(b);
    ScriptLogin({kRight});
    tree->setCurrentItem(Node(eb));
    CKVLP7000S_BaseClass* shown = eb->pMainDlg;
    ASSERT_TRUE(shown->isVisible());

    tree->DeleteDeviceByIP("127.0.0.2");  // not the shown module
    EXPECT_EQ(theApp.m_nDeviceCount, 1);
    EXPECT_EQ(tree->m_pCurrentPanel, shown);
    EXPECT_TRUE(shown->isVisible());
    EXPECT_EQ(tree->currentItem(), Node(eb));
    (void)ea;

    tree->DeleteDeviceByIP("127.0.0.3");  // the shown one
    EXPECT_EQ(theApp.m_nDeviceCount, 0);
    EXPECT_EQ(tree->m_pCurrentPanel, nullptr);
    EXPECT_EQ(tree->RootItem()->childCount(), 0);
    EXPECT_EQ(loginRuns, 1);

    tree->DeleteDeviceByIP("127.0.0.77");  // unknown: nothing
    tree->DeleteDeviceByIP(nullptr);
}

TEST_F(TreeTest, MenuReconnectionHandsOutTheNewHandleOrDisablesThePanel) {
    ScopedFakePanels fakes;
    // A page of the device-information panel, so that the page list has one.
    CKVLP7000SBaseInfo::PageSlot saved{};
    CKVLP7000SBaseInfo::SetPageFactory(CKVLP7000SBaseInfo::TabBoard, MakeBaseInfoPage<FakePage>, kFakePageDialog,
                                       &saved);
    auto& m = StartModule("KVL-P7157S", 2);
    _DIALOG_ITEM* e = AddConnected(m);
    CKVLP7000SBaseInfo::SetPageFactory(CKVLP7000SBaseInfo::TabBoard, saved.make, saved.dialog);
    ScriptLogin({kRight});
    tree->setCurrentItem(Node(e));
    auto* info = static_cast<CKVLP7000SBaseInfo*>(e->pMainDlg);
    CKVLP7000S_BaseClass* page = info->GetPage(CKVLP7000SBaseInfo::TabBoard);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(tree->HasPanel(page));
    const hDevice old = LoadDeviceHandle(e->info);

    // Root: nothing.
    tree->setCurrentItem(tree->RootItem());
    EXPECT_FALSE(tree->ReconnectSelectedDevice());
    EXPECT_EQ(LoadDeviceHandle(e->info), old);

    tree->setCurrentItem(Node(e));
    ASSERT_TRUE(tree->ReconnectSelectedDevice());
    const hDevice h = LoadDeviceHandle(e->info);
    EXPECT_NE(h, KVL_NO_DEVICE);
    EXPECT_NE(h, old);
    EXPECT_EQ(KVLP7000S_GetLastErrorCode(old), 0);  // released
    for (CKVLP7000S_BaseClass* p : {e->pMainDlg, e->pFuncDlg[0], e->pFuncDlg[1], page})
        EXPECT_EQ(p->DeviceHandle(), h);
    EXPECT_TRUE(m.waitForOpenConnections(1, 5000));

    // The module is gone: the message, the handle -1 everywhere, the main
    // panel disabled; node, login and panels stay.
    m.stop();
    ui.boxes.clear();
    EXPECT_FALSE(tree->ReconnectSelectedDevice());
    EXPECT_EQ(BoxTexts(), std::vector<QString>{QStringLiteral("重新连接模块失败，设备不在线!")});
    for (CKVLP7000S_BaseClass* p : {e->pMainDlg, e->pFuncDlg[0], e->pFuncDlg[1], page})
        EXPECT_EQ(p->DeviceHandle(), KVL_NO_DEVICE);
    EXPECT_EQ(LoadDeviceHandle(e->info), KVL_NO_DEVICE);
    EXPECT_FALSE(e->pMainDlg->isEnabled());
    EXPECT_EQ(e->info.bLogin, 1);
    EXPECT_EQ(Node(e)->childCount(), 2);
    EXPECT_EQ(KVLP7000S_GetLastErrorCode(h), 0);

    // Selecting it shows the disabled main panel without a login.
    tree->setCurrentItem(tree->RootItem());
    tree->setCurrentItem(Node(e));
    EXPECT_EQ(tree->m_pCurrentPanel, e->pMainDlg);
    EXPECT_EQ(loginRuns, 1);

    // Back on line: a later reconnection enables it again.
    ASSERT_TRUE(m.start());
    EXPECT_TRUE(tree->ReconnectSelectedDevice());
    EXPECT_TRUE(e->pMainDlg->isEnabled());
    EXPECT_EQ(page->DeviceHandle(), LoadDeviceHandle(e->info));
}

TEST_F(TreeTest, FoundModuleShowsNetworkPanelWithoutLogin) {
    _DIALOG_ITEM* found = AddFound("127.0.0.9", "KVL-P7132S");
    ASSERT_NE(found->pMainDlg, nullptr);
    EXPECT_NE(qobject_cast<CNetWorkSetting*>(found->pMainDlg), nullptr);
    EXPECT_FALSE(found->pMainDlg->isVisible());
    tree->setCurrentItem(Node(found));
    EXPECT_EQ(loginRuns, 0);
    EXPECT_TRUE(ui.modalRuns.empty());
    EXPECT_EQ(tree->m_pCurrentPanel, found->pMainDlg);
    EXPECT_TRUE(found->pMainDlg->isVisible());
    // Double click on a module that is not connected: nothing.
    tree->OnDblClk();
    EXPECT_TRUE(ui.modalRuns.empty());
}

TEST_F(TreeTest, DoubleClickOpensNetworkDialogOfLoggedInModuleOnly) {
    auto& m = StartModule("KVL-P7132S", 2);
    _DIALOG_ITEM* e = AddConnected(m);
    ScriptLogin({});
    tree->setCurrentItem(Node(e));  // cancelled: not logged in
    ui.modalRuns.clear();
    tree->OnDblClk();
    tree->OnRClick();
    EXPECT_TRUE(ui.modalRuns.empty());

    ScriptLogin({QString::fromLatin1(sim::kDefaultPassword)});
    tree->setCurrentItem(tree->RootItem());
    tree->OnDblClk();  // the root: nothing
    tree->setCurrentItem(Node(e));
    ASSERT_EQ(e->info.bLogin, 1);
    ui.modalRuns.clear();
    tree->OnDblClk();
    EXPECT_EQ(ui.modalRuns, std::vector<UINT>{CModifyIP::IDD});
}


// What the user reads: a node text is never cut short, and the panel area
// scrolls for the panel it shows, from that panel's top, not for a hidden
// one or from where another panel was scrolled to.
TEST_F(TreeTest, NodeTextsShownWholeAndThePanelAreaScrollsForTheShownPanel) {
    ScopedFakePanels fakes;
    auto& m = StartModule("KVL-P7132S", 2);
    char name[32];
    std::memset(name, 'W', sizeof name);
    _DIALOG_ITEM* e = AddConnected(m, nullptr, name, sizeof name);
    QTreeWidgetItem* node = Node(e);
    ASSERT_NE(node, nullptr);
    QCoreApplication::processEvents();
    EXPECT_GE(tree->visualItemRect(node).right() - tree->visualItemRect(node).left(),
              tree->fontMetrics().horizontalAdvance(node->text(0)));
    EXPECT_GT(tree->horizontalScrollBar()->maximum(), 0) << "the narrow pane scrolls sideways";

    ScriptLogin({kRight});
    tree->setCurrentItem(node);
    ASSERT_EQ(e->nFuncDlgCount, 1);
    CKVLP7000S_BaseClass* big = e->pFuncDlg[0];
    big->setMinimumSize(3000, 3000);
    auto* area = theApp.MainFrame()->findChild<QScrollArea*>(QStringLiteral("PanelAreaScroll"));
    ASSERT_NE(area, nullptr);
    auto settled = [&](bool scrolls) {
        return apptest::WaitFor([&] { return (area->verticalScrollBar()->maximum() > 0) == scrolls; }, 3000);
    };

    tree->setCurrentItem(node->child(0));
    ASSERT_TRUE(big->isVisible());
    ASSERT_TRUE(settled(true));
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());

    tree->setCurrentItem(node);
    ASSERT_TRUE(e->pMainDlg->isVisible());
    EXPECT_TRUE(settled(false)) << "a hidden panel takes no room";
    EXPECT_EQ(area->verticalScrollBar()->value(), 0);

    tree->setCurrentItem(node->child(0));
    ASSERT_TRUE(settled(true));
    EXPECT_EQ(area->verticalScrollBar()->value(), 0) << "a panel is shown from its top";

}


// At the default window size the tree's pane shows the nodes of all 16
// simulated models whole, logged in with their child nodes (so many that the
// tree may scroll up and down), without scrolling sideways.
TEST_F(TreeTest, NodesOfSixteenModulesShowWholeAtTheDefaultWindowSize) {
    ScopedFakePanels fakes;
    ASSERT_TRUE(apptest::WaitFor([] { return theApp.MainFrame()->frameGeometry().size() == QSize(1150, 850); }));
    const char* models[] = {"KVL-P7132S", "KVL-P7134S", "KVL-P7136S", "KVL-P7137S", "KVL-P7138S", "KVL-P7141S",
                            "KVL-P7142S", "KVL-P7145S", "KVL-P7146S", "KVL-P7157S", "KVL-P7166S", "KVL-P7174S",
                            "KVL-P7174R", "KVL-P7176S", "KVL-P7178S", "KVL-P7199S"};
    int host = 11;
    ScriptLogin({kRight});
    for (const char* model : models) {
        _DIALOG_ITEM* e = AddConnected(StartModule(model, host++));
        tree->setCurrentItem(Node(e));
        ASSERT_EQ(e->info.bLogin, 1) << model;
    }
    int nodes = 0;
    for (int i = 0; i < tree->RootItem()->childCount(); ++i)
        nodes += 1 + tree->RootItem()->child(i)->childCount();
    ASSERT_GT(nodes, 32);
    for (const std::string& cut : WaitForWholeNodes(tree))
        ADD_FAILURE() << "cut: " << cut << "; pane " << tree->width() << ", column " << tree->header()->sectionSize(0);
    EXPECT_LE(tree->width(), theApp.MainFrame()->width() / 3) << "the panel area keeps the rest";
}

// A panel is shown at the size its controls need, never squeezed (with cut
// texts) into the pane, also when its contents grew while it was hidden.
TEST_F(TreeTest, APanelIsNeverSqueezedIntoThePane) {
    ScopedFakePanels fakes;
    auto& m = StartModule("KVL-P7132S", 2);
    _DIALOG_ITEM* e = AddConnected(m);
    ScriptLogin({kRight});
    tree->setCurrentItem(Node(e));
    ASSERT_EQ(e->nFuncDlgCount, 1);
    CKVLP7000S_BaseClass* panel = e->pFuncDlg[0];
    ASSERT_FALSE(panel->isVisible());
    QCoreApplication::processEvents();
    panel->layout()->addWidget(new QLabel(QString(300, QLatin1Char('W')), panel));
    QCoreApplication::processEvents();
    tree->setCurrentItem(Node(e)->child(0));
    ASSERT_TRUE(panel->isVisible());
    EXPECT_TRUE(apptest::WaitFor([&] { return panel->width() >= panel->minimumSizeHint().width(); }, 3000))
        << panel->width() << " < " << panel->minimumSizeHint().width();
}

}  // namespace
}  // namespace treetest

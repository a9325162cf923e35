// The digital panels through the device tree: a login builds the model's
// panel under "<code>S_功能设置", its pages enter the tree's page list,
// deleting the module takes them out, and a reconnection reaches the pages.
#include "digital/DigitalCommon.h"
#include "digital/DigitalPanels.h"
#include "digital/KVLP7000S_DI.h"
#include "digital/KVLP7000S_DO.h"
#include "digital/KVLP7141S.h"

#include "tree_test_util.h"

#include <digital.h>


#include <algorithm>
#include <vector>

namespace {

class PulseTreeTest : public treetest::TreeTest {};

TEST_F(PulseTreeTest, LoginBuildsThePanelAndDeleteTakesItsPagesOut) {
    struct Period {
        Period() { digital::SetPollPeriodMs(20); }
        ~Period() { digital::SetPollPeriodMs(0); }
    } period;
    struct Case { const char* model; const char* node; int ndi, ndo; };
    const Case cases[] = {
        {"KVL-P7141S", "7141S_功能设置", 8, 8},
        {"KVL-P7134S", "7134S_功能设置", 0, 16},
        {"KVL-P7138S", "7138S_功能设置", 0, 8},
    };
    int host = 90;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        _DIALOG_ITEM* e = LogIn(c.model, host++);
        ASSERT_EQ(e->info.bLogin, 1);
        ASSERT_EQ(ChildTexts(e), std::vector<QString>{QString::fromUtf8(c.node)});
        ASSERT_EQ(e->nFuncDlgCount, 1);
        auto* panel = dynamic_cast<CDigitalPanel*>(e->pFuncDlg[0]);
        ASSERT_NE(panel, nullptr);
        EXPECT_STREQ(panel->Traits().model, c.model);
        EXPECT_EQ(panel->DICount(), c.ndi);
        EXPECT_EQ(panel->DOCount(), c.ndo);
        EXPECT_EQ(panel->m_strTitle, QString::fromUtf8(c.node) + "(" + QString::fromLatin1(e->info.szIP) + ")");
        std::vector<CKVLP7000S_BaseClass*> pages;
        for (int n = 0; n < c.ndi; ++n)
            pages.push_back(panel->DIPageWnd(n));
        for (int n = 0; n < c.ndo; ++n)
            pages.push_back(panel->DOPageWnd(n));
        auto listed = [&](CKVLP7000S_BaseClass* p) {
            return std::find(tree->m_PanelList.begin(), tree->m_PanelList.end(), p) != tree->m_PanelList.end();
        };
        for (CKVLP7000S_BaseClass* p : pages) {
            ASSERT_NE(p, nullptr);
            EXPECT_TRUE(listed(p));
        }
        EXPECT_TRUE(apptest::WaitFor([&] { return panel->PollCycles() >= 2; }, 5000));

        tree->setCurrentItem(Node(e));
        tree->DeleteSelectedDevice();
        for (CKVLP7000S_BaseClass* p : pages)
            EXPECT_FALSE(listed(p));
    }
}

// Through the device tree: the login builds the model's panel; its pages are
// in the tree's page list until the module is deleted.
class DigitalTreeTest : public treetest::TreeTest {};

TEST_F(DigitalTreeTest, LoginBuildsThePanelAndDeleteTakesItsPagesOut) {
    digital::SetPollPeriodMs(20);
    struct Case { const char* model; const char* node; int pages; };
    const Case cases[] = {
        {"KVL-P7136S", "7136S_功能设置", 18}, {"KVL-P7137S", "7137S_功能设置", 10},
        {"KVL-P7132S", "7132S_功能设置", 16}, {"KVL-P7142S", "7142S_功能设置", 16},
        {"KVL-P7145S", "7145S_功能设置", 12}, {"KVL-P7146S", "7146S_功能设置", 12},
    };
    int host = 80;
    std::vector<_DIALOG_ITEM*> entries;
    for (const Case& c : cases) {
        _DIALOG_ITEM* e = LogIn(c.model, host++);
        ASSERT_EQ(e->info.bLogin, 1) << c.model;
        ASSERT_EQ(ChildTexts(e), std::vector<QString>{QString::fromUtf8(c.node)}) << c.model;
        ASSERT_EQ(e->nFuncDlgCount, 1);
        auto* panel = dynamic_cast<CDigitalPanel*>(e->pFuncDlg[0]);
        ASSERT_NE(panel, nullptr) << c.model;
        EXPECT_STREQ(panel->Traits().model, c.model);
        EXPECT_EQ(panel->m_strTitle, QString::fromUtf8(c.node) + "(" + QString::fromLatin1(e->info.szIP) + ")");
        EXPECT_EQ(panel->DICount() + panel->DOCount(), c.pages);
        size_t listed = 0;
        for (int n = 0; n < panel->DICount(); ++n)
            listed += tree->HasPanel(panel->DIPage(n)) ? 1 : 0;
        for (int n = 0; n < panel->DOCount(); ++n)
            listed += tree->HasPanel(panel->DOPage(n)) ? 1 : 0;
        EXPECT_EQ(listed, static_cast<size_t>(c.pages)) << c.model;
        entries.push_back(e);
    }
    // Delete each module: its pages leave the list with its panel (and so
    // do the pages of its device-information panel).
    for (size_t i = 0; i < entries.size(); ++i) {
        const QString ip = QString::fromLatin1(entries[i]->info.szIP);
        tree->setCurrentItem(Node(entries[i]));
        tree->DeleteSelectedDevice();
        for (CKVLP7000S_BaseClass* page : tree->m_PanelList)
            EXPECT_NE(page->m_strIP, ip) << cases[i].model;
    }
}


// The poll thread's failures count on the panel (its module's main panel):
// a module that went away and came back is reconnected, and the new handle
// reaches the panel and every one of its pages.
TEST_F(DigitalTreeTest, PollFailuresReconnectAndTheNewHandleReachesThePages) {
    digital::SetPollPeriodMs(20);
    const treetest::FastReconnect fast;
    sim::Module& m = StartModule("KVL-P7145S", 90);
    _DIALOG_ITEM* e = AddConnected(m);
    ScriptLogin({QStringLiteral("000000")});
    tree->setCurrentItem(Node(e));
    tree->OnSelChanged();
    auto* panel = dynamic_cast<CDigitalPanel*>(e->pFuncDlg[0]);
    ASSERT_NE(panel, nullptr);
    const hDevice old = panel->DeviceHandle();
    ASSERT_NE(old, KVL_NO_DEVICE);

    m.stop();
    ASSERT_TRUE(apptest::WaitFor([&] { return panel->m_bReconnecting.load(); }));
    sim::Module back(m.sharedDevice(), m.address(), m.port());
    ASSERT_TRUE(back.start()) << back.error();
    ASSERT_TRUE(apptest::WaitFor([&] {
        const hDevice h = panel->DeviceHandle();
        if (h == old || h == KVL_NO_DEVICE || panel->m_bReconnecting.load())
            return false;
        for (int n = 0; n < panel->DICount(); ++n)
            if (panel->DIPage(n)->DeviceHandle() != h)
                return false;
        for (int n = 0; n < panel->DOCount(); ++n)
            if (panel->DOPage(n)->DeviceHandle() != h)
                return false;
        return true;
    }, 15000));
    // And the poll goes on with it.
    sim::digital::setInput(back.device(), 2, true);
    ASSERT_TRUE(apptest::WaitFor([&] {
        panel->ShowWindow(SW_SHOW);
        return digital::GetLed(panel->GetDlgItem(panel->Traits().firstLed + 2)) == digital::Led::On;
    }));
    tree->setCurrentItem(Node(e));
    tree->DeleteSelectedDevice();
}

// Closing the program with ten panels open, of every member of the family:
// every poll thread is asked to stop, its pause ends at once, and all are
// waited for together.  With a poll period of 120 s, a close that sat out
// even one pause would take most of it; the close must take less than a
// quarter of it (30 s).
TEST_F(DigitalTreeTest, ClosingTenPanelsEndsEveryPollPauseAtOnce) {
    constexpr int kPeriodMs = 120000;
    struct Period {
        Period() { digital::SetPollPeriodMs(kPeriodMs); }
        ~Period() { digital::SetPollPeriodMs(0); }
    } period;
    const char* models[] = {"KVL-P7137S", "KVL-P7132S", "KVL-P7134S", "KVL-P7136S", "KVL-P7138S",
                            "KVL-P7141S", "KVL-P7142S", "KVL-P7145S", "KVL-P7146S", "KVL-P7137S"};
    QElapsedTimer setup;
    setup.start();
    std::vector<CDigitalPanel*> open;
    int host = 100;
    for (const char* model : models) {
        sim::Module& m = StartModule(model, host++);
        _DIALOG_ITEM* e = AddConnected(m);
        ScriptLogin({QStringLiteral("000000")});
        tree->setCurrentItem(Node(e));
        tree->OnSelChanged();
        auto* panel = dynamic_cast<CDigitalPanel*>(e->pFuncDlg[0]);
        ASSERT_NE(panel, nullptr) << model;
        open.push_back(panel);
    }
    // Every poll thread has begun its pause, each after `setup` started: one
    // waited out would hold the close for at least kPeriodMs less this.
    ASSERT_TRUE(apptest::WaitFor([&] {
        return std::all_of(open.begin(), open.end(), [](CDigitalPanel* p) { return p->PollCycles() >= 1; });
    }));
    const qint64 setupMs = setup.elapsed();
    RecordProperty("setup_ms", static_cast<int>(setupMs));
    ASSERT_LT(setupMs, kPeriodMs / 2) << "the machine is too slow for this test to tell";
    EXPECT_LT(CloseDocumentTimed(), kPeriodMs / 4) << "setup took " << setupMs << " ms";
}

}  // namespace

// Through the device tree: a login on a KVL-P7141S, KVL-P7134S or
// KVL-P7138S builds the model's panel under "<code>S_功能设置", its pages
// enter the tree's page list, and deleting the module takes them out.
#include "digital/DigitalCommon.h"
#include "digital/KVLP7141S.h"

#include "tree_test_util.h"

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
        sim::Module& m = StartModule(c.model, host++);
        _DIALOG_ITEM* e = AddConnected(m);
        ScriptLogin({QStringLiteral("000000")});
        Node(e)->setSelected(true);
        tree->setCurrentItem(Node(e));
        tree->OnSelChanged();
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

}  // namespace

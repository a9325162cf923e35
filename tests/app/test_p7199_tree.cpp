// The KVL-P7199S panel through the device tree: the login builds it under
// "7199S_数据采集" (no alarm display), its three pages enter the tree's page
// list, deleting the module takes them out, and a reconnection started by the
// AI page reaches the panel and its pages.
#include "analog/KVLP7199S.h"
#include "analog/KVLP7199S_AI.h"
#include "analog/KVLP7199S_AO.h"
#include "analog/KVLP7199S_DIO.h"

#include "tree_test_util.h"

#include <algorithm>
#include <vector>

namespace {

class P7199TreeTest : public treetest::TreeTest {
protected:
    bool Listed(const CKVLP7000S_BaseClass* page) const {
        return std::find(tree->m_PanelList.begin(), tree->m_PanelList.end(), page) != tree->m_PanelList.end();
    }
};

TEST_F(P7199TreeTest, LoginBuildsThePanelAndDeleteTakesItsPagesOut) {
    _DIALOG_ITEM* e = LogIn("KVL-P7199S", 60);
    ASSERT_EQ(e->info.bLogin, 1);
    EXPECT_EQ(ChildTexts(e), std::vector<QString>{QStringLiteral("7199S_数据采集")});
    ASSERT_EQ(e->nFuncDlgCount, 1);
    auto* panel = dynamic_cast<CKVLP7199S*>(e->pFuncDlg[0]);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->GetTemplateId(), CKVLP7199S::IDD);
    EXPECT_EQ(panel->m_strTitle, "7199S_数据采集(" + QString::fromLatin1(e->info.szIP) + ")");
    const std::vector<CKVLP7000S_BaseClass*> pages{panel->AIPage(), panel->AOPage(), panel->DIOPage()};
    for (CKVLP7000S_BaseClass* page : pages) {
        ASSERT_NE(page, nullptr);
        EXPECT_TRUE(Listed(page));
        EXPECT_EQ(page->DeviceHandle(), e->info.hDevice);
    }
    // The node shows the panel with its AI page; the AI page reads at once.
    tree->setCurrentItem(Node(e)->child(0));
    tree->OnSelChanged();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(panel->AIPage()->isVisible());
    panel->AIPage()->OnTimer(CKVLP7199S_AI::TIMER_READ);
    EXPECT_EQ(panel->AIPage()->GetDlgItemText(CKVLP7199S_AI::IDC_VALUE_FIRST), "-10.000");  // code 0 of -10~10V

    tree->setCurrentItem(Node(e));
    tree->DeleteSelectedDevice();
    for (CKVLP7000S_BaseClass* page : pages)
        EXPECT_FALSE(Listed(page));
}

// The AI page's failures start the reconnection of the module; the new
// handle reaches the entry, the panel and its three pages.
TEST_F(P7199TreeTest, AiFailuresReconnectAndTheNewHandleReachesThePages) {
    const treetest::FastReconnect fast;
    _DIALOG_ITEM* e = LogIn("KVL-P7199S", 61);
    auto* panel = dynamic_cast<CKVLP7199S*>(e->pFuncDlg[0]);
    ASSERT_NE(panel, nullptr);
    CKVLP7199S_AI* ai = panel->AIPage();
    const hDevice old = ai->DeviceHandle();
    ASSERT_NE(old, KVL_NO_DEVICE);

    sim::Module& m = *modules.back();
    m.stop();
    // The AI page's timer (one read a second) fails six times.
    ASSERT_TRUE(apptest::WaitFor([&] { return ai->m_bReconnecting.load(); }, 15000));
    sim::Module back(m.sharedDevice(), m.address(), m.port());
    ASSERT_TRUE(back.start()) << back.error();
    ASSERT_TRUE(apptest::WaitFor([&] {
        const hDevice h = ai->DeviceHandle();
        return h != old && h != KVL_NO_DEVICE && !ai->m_bReconnecting.load() && e->info.hDevice == h &&
               panel->DeviceHandle() == h && panel->AOPage()->DeviceHandle() == h &&
               panel->DIOPage()->DeviceHandle() == h;
    }, 15000));
    tree->setCurrentItem(Node(e));
    tree->DeleteSelectedDevice();
}

}  // namespace

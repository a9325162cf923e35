// The KVL-P7176S panel through the device tree: the login builds it under
// "7176S_数据采集" with the alarm display beside it, linked to it; the
// display follows the panel's ground mode and average range; a menu
// reconnection hands the new handle to the panel's pages; deleting the
// module takes the pages out of the page list.
#include "analog/KVLP7176S.h"
#include "analog/KVLP7176S_AI8DO6.h"
#include "analog/KVLP7176S_AverageData.h"
#include "analog/KVLP7176S_HistoryData.h"
#include "analog/pages/KVLP7000S_SetLimitValue.h"

#include "DeviceHandles.h"
#include "tree_test_util.h"

#include <analog_p7176.h>

#include <QAbstractButton>
#include <QComboBox>

#include <algorithm>
#include <vector>

namespace {

class P7176TreeTest : public treetest::TreeTest {
protected:
    bool Listed(const CKVLP7000S_BaseClass* page) const {
        zavix::DeviceStateLock lock;
        return std::find(tree->m_PanelList.begin(), tree->m_PanelList.end(), page) != tree->m_PanelList.end();
    }
    static void Choose(CWnd* w, int comboId, int entry) {
        auto* combo = w->GetDlgItemAs<QComboBox>(comboId);
        ASSERT_NE(combo, nullptr);
        combo->setCurrentIndex(entry);
        emit combo->activated(entry);
    }
    static void Click(CWnd* w, int id) {
        auto* b = qobject_cast<QAbstractButton*>(w->GetDlgItem(id));
        ASSERT_NE(b, nullptr);
        b->click();
    }
};

TEST_F(P7176TreeTest, LoginBuildsThePanelBesideItsAlarmDisplay) {
    _DIALOG_ITEM* e = LogIn("KVL-P7176S", 76);
    ASSERT_EQ(e->info.bLogin, 1);
    EXPECT_EQ(ChildTexts(e), (std::vector<QString>{"7176S_数据采集", "7176S_报警显示"}));
    ASSERT_EQ(e->nFuncDlgCount, 2);
    auto* panel = dynamic_cast<CKVLP7176S*>(e->pFuncDlg[0]);
    auto* display = qobject_cast<CKVLP7000S_SetLimitValue*>(e->pFuncDlg[1]);
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(display, nullptr);
    panel->KillTimer(CKVLP7176S::TIMER_REFRESH);
    EXPECT_EQ(panel->GetTemplateId(), CKVLP7176S::IDD);
    EXPECT_EQ(panel->m_strTitle, "7176S_数据采集(" + QString::fromLatin1(e->info.szIP) + ")");
    EXPECT_FALSE(panel->m_bMainPanel);
    EXPECT_EQ(panel->m_pLimitValueDlg, display);
    EXPECT_EQ(display->m_pOwnerPanel, panel);
    const std::vector<CKVLP7000S_BaseClass*> pages{panel->AIDOPage(), panel->AveragePage(), panel->HistoryPage()};
    for (CKVLP7000S_BaseClass* page : pages) {
        ASSERT_NE(page, nullptr);
        EXPECT_TRUE(Listed(page));
        EXPECT_EQ(page->DeviceHandle(), e->info.hDevice);
    }
    EXPECT_TRUE(panel->AIDOPage()->m_bMainPanel);

    // The node shows the panel with its AI/DO page.
    tree->setCurrentItem(Node(e)->child(0));
    tree->OnSelChanged();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(panel->AIDOPage()->isVisible());

    // The display hears of the ground mode and the average's range.
    Choose(panel, CKVLP7176S::IDC_COMBO_GROUND, 1);
    Choose(panel, CKVLP7176S::IDC_COMBO_RANGE, 6);  // "-20~20mA"
    Click(panel, CKVLP7176S::IDC_APPLY);
    EXPECT_TRUE(sim::analog::differential(modules.back()->device()));
    EXPECT_EQ(display->m_nChannelCount, 4);
    EXPECT_EQ(display->GetDlgItemAs<QComboBox>(CKVLP7000S_SetLimitValue::IDC_COMBO_CHANNEL)->count(), 5);
    EXPECT_EQ(display->m_nAvgRange, 10);
    for (int ch = 0; ch < 4; ++ch)
        Click(panel->AveragePage(), CKVLP7176S_AverageData::IDC_CHECK_FIRST + ch);
    EXPECT_EQ(display->m_nAvgRange, -1);

    tree->setCurrentItem(Node(e));
    tree->DeleteSelectedDevice();
    for (CKVLP7000S_BaseClass* page : pages)
        EXPECT_FALSE(Listed(page));
}

// The menu reconnection hands the new handle to the panel and its pages,
// which read through it.
TEST_F(P7176TreeTest, ReconnectionHandsThePagesTheNewHandle) {
    _DIALOG_ITEM* e = LogIn("KVL-P7176S", 77);
    auto* panel = dynamic_cast<CKVLP7176S*>(e->pFuncDlg[0]);
    ASSERT_NE(panel, nullptr);
    panel->KillTimer(CKVLP7176S::TIMER_REFRESH);
    const hDevice h0 = panel->DeviceHandle();
    const hDevice h1 = zavix::ReconnectDeviceEntry(e);
    ASSERT_NE(h1, KVL_NO_DEVICE);
    EXPECT_NE(h1, h0);
    EXPECT_EQ(panel->DeviceHandle(), h1);
    EXPECT_EQ(panel->AIDOPage()->DeviceHandle(), h1);
    EXPECT_EQ(panel->AveragePage()->DeviceHandle(), h1);
    EXPECT_EQ(panel->HistoryPage()->DeviceHandle(), h1);
    modules.back()->clearFrames();
    panel->SetDlgItemText(CKVLP7176S::IDC_EDIT_FREQUENCY, QStringLiteral("1"));
    Click(panel, CKVLP7176S::IDC_START);
    Click(panel, CKVLP7176S::IDC_STOP);
    EXPECT_EQ(modules.back()->frameCount(), 1u);
    tree->setCurrentItem(Node(e));
    tree->DeleteSelectedDevice();
}

}  // namespace

// The four pages inside the device-information panel that the tree builds for
// a connected module: tabs, reads on show, the restart's marks and the handle
// owner, the menu reconnection reaching the pages.
#include "BoardSettingPage.h"
#include "DeviceHandles.h"
#include "IpMacFilterPage.h"
#include "TimedSendPage.h"
#include "WatchdogPage.h"

#include <TitleTab.h>
#include <controls.h>

#include <QTabBar>

#include <algorithm>

#include "tree_test_util.h"

namespace treetest {
namespace {

class PagesInPanel : public TreeTest {
protected:
    static int FileReads(sim::Module& m, int record) {
        int n = 0;
        for (const auto& f : m.frames())
            if (f.size() >= 14 && f[7] == 20 && (f[12] << 8 | f[13]) == record)
                ++n;
        return n;
    }
};

TEST_F(PagesInPanel, TabsReadTheirPagesAndARestartLeavesNoConnectionBehind) {
    auto& m = StartModule("KVL-P7141S", 3);
    _DIALOG_ITEM* item = AddConnected(m);
    auto* panel = dynamic_cast<CKVLP7000SBaseInfo*>(item->pMainDlg);
    ASSERT_NE(panel, nullptr);
    auto* board = dynamic_cast<CBaseInfo*>(panel->m_pBoardPage);
    auto* filter = dynamic_cast<CIPMACFilter*>(panel->m_pFilterPage);
    auto* send = dynamic_cast<CTcpSendData*>(panel->m_pSendPage);
    auto* watchdog = dynamic_cast<CWatchDogDlg*>(panel->m_pWatchDogPage);
    ASSERT_TRUE(board && filter && send && watchdog);
    for (CKVLP7000S_BaseClass* p : {(CKVLP7000S_BaseClass*)board, (CKVLP7000S_BaseClass*)filter,
                                    (CKVLP7000S_BaseClass*)send, (CKVLP7000S_BaseClass*)watchdog})
        EXPECT_NE(std::find(tree->m_PanelList.begin(), tree->m_PanelList.end(), p), tree->m_PanelList.end());
    EXPECT_EQ(board->GetDlgItemText(CBaseInfo::IDC_EDIT_UDPPORT), QString::number(sim::kDefaultUdpSearchPort));
    EXPECT_EQ(watchdog->GetDlgItemText(CWatchDogDlg::IDC_EDIT_TIMEOUT), QString::number(sim::kDefaultWatchdogTimeout));

    // The filter and the timed-sending page read the module when their tab
    // is selected; the timed-sending page is read-only.
    m.clearFrames();
    QTabBar* bar = panel->TabCtrl()->TabBar();
    bar->setCurrentIndex(CKVLP7000SBaseInfo::TabFilter);
    EXPECT_EQ(FileReads(m, 96), 1);
    EXPECT_TRUE(filter->GetDlgItem(CIPMACFilter::IDC_BUTTON_SET)->isEnabled());
    bar->setCurrentIndex(CKVLP7000SBaseInfo::TabSend);
    EXPECT_EQ(FileReads(m, 182), 1);
    EXPECT_FALSE(send->isEnabled());
    bar->setCurrentIndex(CKVLP7000SBaseInfo::TabBoard);
    EXPECT_TRUE(BoxTexts().empty());

    // The heartbeat runs; a restart marks the entry and its panel, the pages
    // keep the old handle, which the owner has released.
    watchdog->SetDlgItemText(CWatchDogDlg::IDC_EDIT_INTERVAL, "1");
    qobject_cast<QAbstractButton*>(watchdog->GetDlgItem(CWatchDogDlg::IDC_CHECK_HEARTBEAT))->click();
    ASSERT_TRUE(apptest::WaitFor([&] { return sim::settings::acceptedHeartbeats(m.device()) >= 1; }, 5000));
    const hDevice old = item->info.hDevice;
    qobject_cast<QAbstractButton*>(board->GetDlgItem(CBaseInfo::IDC_BUTTON_RESTART))->click();
    EXPECT_EQ(BoxTexts(), std::vector<QString>{"重启设备成功，请重新连接模块!"});
    EXPECT_EQ(item->info.hDevice, KVL_NO_DEVICE);
    EXPECT_EQ(panel->DeviceHandle(), KVL_NO_DEVICE);
    EXPECT_EQ(board->DeviceHandle(), old);
    EXPECT_EQ(watchdog->DeviceHandle(), old);
    EXPECT_TRUE(zavix::DeviceHandles::Instance().IsReleased(old));
    EXPECT_EQ(KVLP7000S_ReleaseDevice(old), 0) << "released already";
    EXPECT_TRUE(m.waitForOpenConnections(0, 3000));

    // The menu reconnection hands the new handle to the pages as well.
    const hDevice fresh = zavix::ReconnectDeviceEntry(item);
    ASSERT_NE(fresh, KVL_NO_DEVICE);
    EXPECT_EQ(board->DeviceHandle(), fresh);
    EXPECT_EQ(filter->DeviceHandle(), fresh);
    EXPECT_EQ(watchdog->DeviceHandle(), fresh);
    const int beats = sim::settings::acceptedHeartbeats(m.device());
    EXPECT_TRUE(apptest::WaitFor([&] { return sim::settings::acceptedHeartbeats(m.device()) > beats; }, 5000))
        << "the heartbeat goes on over the new connection";
    m.clearFrames();
    bar->setCurrentIndex(CKVLP7000SBaseInfo::TabFilter);
    EXPECT_EQ(FileReads(m, 96), 1);
    EXPECT_EQ(BoxTexts().size(), 1u);
}

}  // namespace
}  // namespace treetest

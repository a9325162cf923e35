// The KVL-P7199S panel: its tabs and pages, the page list, timers that keep
// polling on hidden tabs, destruction while they run and while logging, and
// a reconnection started by the AI page's failures that hands the new handle
// to the three pages.
#include "p7199_test_util.h"

#include "WaveView.h"

#include <QTabBar>

#include <algorithm>

namespace {

using namespace p7199test;

class P7199PanelTest : public P7199Test {
protected:
    bool Listed(const CKVLP7000S_BaseClass* page) const {
        zavix::DeviceStateLock lock;
        return std::find(host.pages.begin(), host.pages.end(), page) != host.pages.end();
    }
    void SelectTab(int index) {
        auto* tab = panel->GetDlgItemAs<CTabCtrl>(CKVLP7199S::IDC_TAB);
        ASSERT_NE(tab, nullptr);
        tab->TabBar()->setCurrentIndex(index);
    }
};

TEST_F(P7199PanelTest, TabsPagesAndThePageList) {
    OpenPanel();
    auto* tab = panel->GetDlgItemAs<CTabCtrl>(CKVLP7199S::IDC_TAB);
    ASSERT_NE(tab, nullptr);
    ASSERT_EQ(tab->GetItemCount(), 3);
    EXPECT_EQ(tab->GetItemText(0), "AI");
    EXPECT_EQ(tab->GetItemText(1), "AO");
    EXPECT_EQ(tab->GetItemText(2), "DIO");
    EXPECT_EQ(panel->GetDlgItemText(CKVLP7199S::IDC_GROUP),
              "KVL-P7199S (6路模拟量输入、2路模拟量输出、2路数字量输出、2路数字量输入)");
    EXPECT_FALSE(panel->GetDlgItem(CKVLP7199S::IDC_TITLE)->isVisible());

    // The pages in the page list in this order; only the AI page is marked.
    {
        zavix::DeviceStateLock lock;
        const std::vector<CKVLP7000S_BaseClass*> listed(host.pages.begin(), host.pages.end());
        EXPECT_EQ(listed, (std::vector<CKVLP7000S_BaseClass*>{AI(), AO(), DIO()}));
    }
    EXPECT_FALSE(panel->m_bMainPanel);
    EXPECT_TRUE(AI()->m_bMainPanel);
    EXPECT_FALSE(AO()->m_bMainPanel);
    EXPECT_FALSE(DIO()->m_bMainPanel);
    for (CKVLP7000S_BaseClass* page : {static_cast<CKVLP7000S_BaseClass*>(AI()),
                                       static_cast<CKVLP7000S_BaseClass*>(AO()),
                                       static_cast<CKVLP7000S_BaseClass*>(DIO())}) {
        EXPECT_EQ(page->m_pOwnerPanel, nullptr);
        EXPECT_EQ(page->DeviceHandle(), handle);
    }
    EXPECT_EQ(AI()->m_pAOPage, AO());
    EXPECT_EQ(AI()->m_pDIOPage, DIO());

    EXPECT_TRUE(AI()->isVisible());
    EXPECT_FALSE(AO()->isVisible());
    EXPECT_FALSE(DIO()->isVisible());
    SelectTab(CKVLP7199S::TAB_DIO);
    EXPECT_EQ(panel->m_nCurTab, CKVLP7199S::TAB_DIO);
    EXPECT_TRUE(DIO()->isVisible());
    EXPECT_FALSE(AI()->isVisible());
    SelectTab(CKVLP7199S::TAB_AO);
    EXPECT_TRUE(AO()->isVisible());
    EXPECT_FALSE(DIO()->isVisible());

    CKVLP7000S_BaseClass* pages[] = {AI(), AO(), DIO()};
    ClosePanel();
    for (CKVLP7000S_BaseClass* page : pages)
        EXPECT_FALSE(Listed(page));
}

// The three window timers run from the start, whichever tab is shown; the
// panel goes while they run and while both logs are open, and the logs keep
// their whole lines.
TEST_F(P7199PanelTest, HiddenPagesPollAndThePanelGoesWhileTimersRun) {
    const QString aiPath = dir.filePath("ai.txt"), diPath = dir.filePath("di.txt");
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        OpenPanel(false);
        SelectTab(CKVLP7199S::TAB_DIO);
        ui.fileNames.push_back(aiPath);
        Button(AI(), CKVLP7199S_AI::IDC_BROWSE)->click();
        Button(AI(), CKVLP7199S_AI::IDC_SAVE)->click();
        DIO()->SetDlgItemText(CKVLP7199S_DIO::IDC_PATH, diPath);
        Button(DIO(), CKVLP7199S_DIO::IDC_SAVE)->click();
        ASSERT_TRUE(AI()->m_bSaving && DIO()->m_bSaving);
        module->clearFrames();
        // A second or so: every page's timer has read once.
        EXPECT_TRUE(apptest::WaitFor([&] {
            return !Frames(4, kInAi).empty() && !Frames(3, kHoldAoValue).empty() && !Frames(2).empty();
        }, 10000));
        ClosePanel();
        for (const QString& path : {aiPath, diPath}) {
            const QByteArray bytes = ReadFile(path);
            EXPECT_FALSE(bytes.isEmpty()) << path.toStdString();
            EXPECT_TRUE(bytes.endsWith("\r\n")) << path.toStdString();
        }
        EXPECT_TRUE(host.pages.empty());
    }
    EXPECT_TRUE(ui.boxes.empty());
}

// "波形显示" runs the module's waveform dialog modally over the AI page, with
// the page's record; the pages' timers go on while it is open.
TEST_F(P7199PanelTest, WaveformButtonOpensTheDialogWhileThePagesPoll) {
    OpenPanel(false);
    int runs = 0;
    ui.modalScripts[CWaveView::IDD] = [&](CDialog& d) {
        ++runs;
        auto& wave = static_cast<CWaveView&>(d);
        EXPECT_EQ(wave.m_strModel, "KVL-P7199S");
        EXPECT_EQ(wave.CurrentHandle(), handle);
        // The page's handle, whatever it holds now.
        StoreDeviceHandle(AI()->m_DeviceInfo, KVL_NO_DEVICE);
        EXPECT_EQ(wave.CurrentHandle(), KVL_NO_DEVICE);
        StoreDeviceHandle(AI()->m_DeviceInfo, handle);
        module->clearFrames();
        // Reads the waveform dialog does not make: the AO and DIO pages' ticks.
        EXPECT_TRUE(apptest::WaitFor([&] { return !Frames(3, kHoldAoValue).empty() && !Frames(2).empty(); },
                                     10000));
        d.EndDialog(IDCANCEL);
    };
    Button(AI(), CKVLP7199S_AI::IDC_WAVE)->click();
    EXPECT_EQ(runs, 1);
}

// Failed calls of the AO and DIO pages are logged, not counted; six failed
// reads of the AI page within a minute start its reconnection, which hands
// the new connection to the panel and its three pages, whose ticks then read
// through it.
TEST_F(P7199PanelTest, ReconnectionHandsTheNewHandleToTheThreePages) {
    host.reconnectIntervalS = 1;
    CKVLP7000S_BaseClass::SetReconnectSecondMs(20);
    OpenPanel();
    _DIALOG_ITEM* entry = AddEntry(info, nullptr, panel);
    const std::string address = module->address();
    const uint16_t port = module->port();
    std::shared_ptr<sim::Device> device = module->sharedDevice();
    module->stop();

    for (int k = 0; k < 8; ++k) {
        AO()->OnTimer(CKVLP7199S_AO::TIMER_READBACK);
        DIO()->OnTimer(CKVLP7199S_DIO::TIMER_POLL);
    }
    EXPECT_FALSE(AI()->IsReconnectThreadRunning());
    EXPECT_GE(CountRows("获取AO值失败"), 8);
    for (int k = 0; k < 6; ++k)
        AI()->OnTimer(CKVLP7199S_AI::TIMER_READ);
    EXPECT_TRUE(apptest::WaitFor([&] { return AI()->IsReconnectThreadRunning(); }, 5000));

    modules.back() = std::make_unique<sim::Module>(device, address, port);
    module = modules.back().get();
    ASSERT_TRUE(module->start()) << module->error();
    hDevice fresh = KVL_NO_DEVICE;
    EXPECT_TRUE(apptest::WaitFor([&] {
        fresh = AI()->DeviceHandle();
        return fresh != handle && fresh != KVL_NO_DEVICE && !AI()->m_bReconnecting &&
               AO()->DeviceHandle() == fresh && DIO()->DeviceHandle() == fresh && panel->DeviceHandle() == fresh;
    }, 15000));
    EXPECT_TRUE(WaitRows(devtest::kReconnectDone, 1));
    // The attempt releases the old handle after it cleared the state.
    EXPECT_TRUE(apptest::WaitFor([&] { return zavix::DeviceHandles::Instance().IsReleased(handle); }));

    // The reconnection state reaches the other pages at the next tick, and
    // every page reads through the new connection.
    sim::analog::setInputCode(Dev(), 0, 0);
    module->clearFrames();
    AI()->OnTimer(CKVLP7199S_AI::TIMER_READ);
    EXPECT_FALSE(AO()->m_bAutoReconnect);
    AO()->OnTimer(CKVLP7199S_AO::TIMER_READBACK);
    DIO()->OnTimer(CKVLP7199S_DIO::TIMER_POLL);
    EXPECT_EQ(Text(AI(), CKVLP7199S_AI::IDC_VALUE_FIRST), "-10.000");
    EXPECT_EQ(Frames(3, kHoldAoValue).size(), 1u);
    EXPECT_EQ(Frames(2).size(), 1u);

    ClosePanel();
    RemoveEntry(entry);
    delete entry;
    zavix::DeviceHandles::Instance().Retire(fresh);
}

}  // namespace

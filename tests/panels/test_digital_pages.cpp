// DI and DO channel pages and the two-channel DO status page: mode writes,
// settings, counters, pulse output, the output switch, and the writes the
// module refused.
#include "digital/KVLP7000S_DO2.h"
#include "digital/KVLP7141S.h"
#include "digital/KVLP7141S_DI.h"
#include "digital_test_util.h"

#include <images.h>

#include <QLabel>

using namespace digitaltest;
using digital::Led;

namespace {

// A page alone, on a mode table of its own (as its panel would hold it).
class DigitalPages : public DigitalTest {
protected:
    // Builds a page directly with its constructor arguments and creates its window without a
    // panel, so each test can drive one page and look at the mode table and flags it was given.
    template <class P, class... Args>
    P* OpenPage(Args&&... args) {
        auto* page = new P(std::forward<Args>(args)...);
        EXPECT_TRUE(page->Create(P::IDD, nullptr));
        pages.emplace_back(page);
        return page;
    }
    // Each page's window is destroyed before its object is released, and all of this happens
    // before the base tear-down destroys the panels, resets the poll period and ends the simulated
    // modules.
    void TearDown() override {
        for (auto& p : pages) {
            p->DestroyWindow();
            p.reset();
        }
        DigitalTest::TearDown();
    }
    // The mode table shared by the pages under test, with one atomic entry per channel. DO pages
    // are given an offset pointer into it (modes + 16 or modes + 1), so their channel n reads and
    // writes modes[offset + n].
    std::atomic<int> modes[32] = {};
    // Counter-run flags for up to 16 DI channels, all set to running. A test clears one entry to
    // begin with a stopped counter.
    BYTE run[16] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    std::vector<std::unique_ptr<CKVLP7000S_BaseClass>> pages;
};

TEST_F(DigitalPages, DIPageCopiesOnlyItsPanelsCounterFlags) {
    const _DEVICE_INFO info = StartModule("KVL-P7137S");
    // The KVL-P7137S has two inputs: the panel's table has two entries.
    auto twoFlags = std::make_unique<BYTE[]>(2);
    twoFlags[0] = 1;
    twoFlags[1] = 0;
    // The fifth and sixth arguments are the page's channel (1) and the panel's channel count (2).
    // Only two flags are read from the two-entry buffer, and the rest of the page's 16-entry copy
    // stays 0.
    CKVLP7000S_DI page(info, QStringLiteral("DI"), modes, twoFlags.get(), 1, 2, nullptr);
    EXPECT_EQ(page.m_byCounterRunBuf[0], 1);
    EXPECT_EQ(page.m_byCounterRunBuf[1], 0);
    for (int n = 2; n < 16; ++n)
        EXPECT_EQ(page.m_byCounterRunBuf[n], 0) << n;
}

TEST_F(DigitalPages, DIModeIsTakenOnlyWhenTheModuleAcceptsIt) {
    const _DEVICE_INFO info = StartModule("KVL-P7136S");
    modes[2] = digital::DI_MODE_INPUT;
    // This page is channel 2 of a 12-channel panel. Its mode writes go to register kRegDiMode + 2,
    // and "apply all" covers channels 0 to 11.
    auto* page = OpenPage<CKVLP7000S_DI>(info, QStringLiteral("DI"), modes, run, 2, 12, nullptr);
    page->ShowWindow(SW_SHOW);
    // Accepted: written to the module and into the table.
    ChooseMode(page, CKVLP7000S_DI::IDC_MODE, 1);
    Button(page, CKVLP7000S_DI::IDC_APPLY_CURRENT)->click();
    // Combo entry 1 stands for DI_MODE_LATCH_RISE. That mode shows the latch LED.
    EXPECT_EQ(Dev().holding(kRegDiMode + 2), digital::DI_MODE_LATCH_RISE);
    EXPECT_EQ(modes[2].load(), digital::DI_MODE_LATCH_RISE);
    EXPECT_TRUE(page->GetDlgItem(CKVLP7000S_DI::IDC_LATCH_LED)->isVisibleTo(page));

    // Refused: the table keeps the mode the module runs.
    Module().inject(sim::Fault::exception(4, 1));
    ChooseMode(page, CKVLP7000S_DI::IDC_MODE, 4);
    Button(page, CKVLP7000S_DI::IDC_APPLY_CURRENT)->click();
    EXPECT_EQ(modes[2].load(), digital::DI_MODE_LATCH_RISE);
    EXPECT_TRUE(WaitRows("设置DI模式失败", 1));

    // "应用所有通道" writes every channel of the panel and reads nothing back.
    ChooseMode(page, CKVLP7000S_DI::IDC_MODE, 3);
    Module().clearFrames();
    // Entry 3 is the counter mode. Twelve frames are expected, one write per channel, which shows
    // that nothing is read back.
    Button(page, CKVLP7000S_DI::IDC_APPLY_ALL)->click();
    for (int ch = 0; ch < 12; ++ch) {
        EXPECT_EQ(Dev().holding(kRegDiMode + ch), digital::DI_MODE_COUNTER) << ch;
        EXPECT_EQ(modes[ch].load(), digital::DI_MODE_COUNTER) << ch;
    }
    EXPECT_EQ(Module().frameCount(), 12u);
}

// Both DI page designs answer the counter and latch buttons that their page
// base registers: each button makes its one write and its one log row.
TEST_F(DigitalPages, DIPagesOfBothDesignsAnswerTheSharedCounterButtons) {
    struct Action {
        int id7000, id7141;
        const char* row;
    };
    const Action actions[] = {
        {CKVLP7000S_DI::IDC_CLEAR_COUNT, CKVLP7141S_DI::IDC_CLEAR_COUNT, "设置清除DI计数器值成功"},
        {CKVLP7000S_DI::IDC_CLEAR_LATCH, CKVLP7141S_DI::IDC_CLEAR_LATCH, "设置清除DI锁存器状态成功"},
        {CKVLP7000S_DI::IDC_CLEAR_OVERFLOW, CKVLP7141S_DI::IDC_CLEAR_OVERFLOW, "设置DI计数器标志清空成功"},
        {CKVLP7000S_DI::IDC_SET_INIT, CKVLP7141S_DI::IDC_SET_INIT, "设置DI计数器初值成功"},
    };
    // The rows compared below come from the host log under this mask.
    host.logMask = 0x1111;
    const _DEVICE_INFO info = StartModule("KVL-P7141S");
    // Working state handed to the KVL-P7141S page's constructor. The family page is built without
    // it.
    KVLP7141SWorkingSet work;
    CDigitalInputPage* family = OpenPage<CKVLP7000S_DI>(info, QStringLiteral("DI"), modes, run, 3, 8, nullptr);
    auto* own = OpenPage<CKVLP7141S_DI>(info, QStringLiteral("DI"), modes, run, &work, nullptr);
    // The KVL-P7141S page gets its channel through this call, while the family page gets channel 3
    // through its constructor. Both pages therefore act on the same channel.
    own->SetChannel(3);
    for (bool ownDesign : {false, true}) {
        SCOPED_TRACE(ownDesign ? "KVL-P7141S page" : "family page");
        CDigitalInputPage* page = ownDesign ? own : family;
        const int overflow = ownDesign ? int(CKVLP7141S_DI::IDC_OVERFLOW) : int(CKVLP7000S_DI::IDC_OVERFLOW);
        for (const Action& a : actions) {
            SCOPED_TRACE(a.row);
            host.ClearRows();
            Module().clearFrames();
            // The overflow field is set to 1 before every button press. After the clear-overflow
            // press, the final check can then tell a real reset to 0 from a field that never held
            // anything.
            page->SetDlgItemText(overflow, QStringLiteral("1"));
            Button(page, ownDesign ? a.id7141 : a.id7000)->click();
            EXPECT_EQ(Rows(), QStringList{QString::fromUtf8(a.row)});
            // Each button must produce exactly one request frame, and a single success row.
            EXPECT_EQ(Module().frameCount(), 1u);
        }
        // The overflow flag cleared: the page shows 0.
        Button(page, ownDesign ? int(CKVLP7141S_DI::IDC_CLEAR_OVERFLOW) : int(CKVLP7000S_DI::IDC_CLEAR_OVERFLOW))
            ->click();
        EXPECT_EQ(page->GetDlgItemText(overflow), QStringLiteral("0"));
    }
}

TEST_F(DigitalPages, UnknownModeFromTheModuleLeavesTheApplyButtonsInert) {
    const _DEVICE_INFO info = StartModule("KVL-P7136S");
    // 9 matches no entry in the mode list, so the combo box selects nothing (index -1). Without a
    // selected mode, neither apply button sends anything, and the table keeps 9.
    modes[0] = 9;   // a code no list entry stands for
    auto* page = OpenPage<CKVLP7000S_DI>(info, QStringLiteral("DI"), modes, run, 0, 12, nullptr);
    page->ShowWindow(SW_SHOW);
    EXPECT_EQ(page->GetDlgItemAs<QComboBox>(CKVLP7000S_DI::IDC_MODE)->currentIndex(), -1);
    // Only the mode row remains.
    EXPECT_FALSE(page->GetDlgItem(CKVLP7000S_DI::IDC_SET_CURRENT)->isVisibleTo(page));
    EXPECT_TRUE(page->GetDlgItem(CKVLP7000S_DI::IDC_MODE)->isVisibleTo(page));
    Module().clearFrames();
    Button(page, CKVLP7000S_DI::IDC_APPLY_CURRENT)->click();
    Button(page, CKVLP7000S_DI::IDC_APPLY_ALL)->click();
    EXPECT_EQ(Module().frameCount(), 0u);
    EXPECT_EQ(modes[0].load(), 9);

    modes[1] = 9;
    // The DO page is given modes + 1, so its channel 0 reads the 9 stored in modes[1].
    auto* doPage = OpenPage<CKVLP7000S_DO>(info, QStringLiteral("DO"), modes + 1, 0, 6, nullptr);
    doPage->ShowWindow(SW_SHOW);
    EXPECT_EQ(doPage->GetDlgItemAs<QComboBox>(CKVLP7000S_DO::IDC_MODE)->currentIndex(), -1);
    Module().clearFrames();
    Button(doPage, CKVLP7000S_DO::IDC_APPLY_CURRENT)->click();
    Button(doPage, CKVLP7000S_DO::IDC_APPLY_ALL)->click();
    EXPECT_EQ(Module().frameCount(), 0u);
}

TEST_F(DigitalPages, DISettingsFollowTheListSelectionAndParseTypedWidths) {
    const _DEVICE_INFO info = StartModule("KVL-P7136S");
    modes[0] = digital::DI_MODE_INPUT;
    auto* page = OpenPage<CKVLP7000S_DI>(info, QStringLiteral("DI"), modes, run, 0, 12, nullptr);
    page->ShowWindow(SW_SHOW);
    // Counter chosen but not applied: the counter's settings are written.
    ChooseMode(page, CKVLP7000S_DI::IDC_MODE, 3);
    page->CheckDlgButton(CKVLP7000S_DI::IDC_POWEROFF_SAVE, BST_CHECKED);
    page->CheckDlgButton(CKVLP7000S_DI::IDC_FILTER, BST_CHECKED);
    page->CheckDlgButton(CKVLP7000S_DI::IDC_INVERT, BST_CHECKED);
    // Typed widths are parsed leniently. "abc" is read as 0, and " 25x" as 25, as the low[0] and
    // high[0] checks below show.
    page->SetDlgItemText(CKVLP7000S_DI::IDC_LOW_WIDTH, QStringLiteral("abc"));
    page->SetDlgItemText(CKVLP7000S_DI::IDC_HIGH_WIDTH, QStringLiteral(" 25x"));
    // "Set" writes the settings of the mode chosen in the list (the counter), while the module's
    // mode register stays at the input mode it had before.
    Button(page, CKVLP7000S_DI::IDC_SET_CURRENT)->click();
    int keep = 0, filter = 0, low[16] = {}, high[16] = {};
    unsigned char inv[16] = {};
    ASSERT_EQ(KVLP7000S_DIGetEnablePoweroffSaveforCNT(info.hDevice, &keep, 0), 1);
    ASSERT_EQ(KVLP7000S_DIGetEnableFilter(info.hDevice, &filter, 0), 1);
    ASSERT_EQ(KVLP7000S_DIGetPulseWidth(info.hDevice, low, high, 0, 0), 1);
    ASSERT_EQ(KVLP7000S_DIGetInvert(info.hDevice, inv, 0, 0), 1);
    EXPECT_EQ(keep, 1);
    EXPECT_EQ(filter, 1);
    EXPECT_EQ(low[0], 0);
    EXPECT_EQ(high[0], 25);
    EXPECT_EQ(inv[0], 1);
    EXPECT_EQ(Dev().holding(kRegDiMode), digital::DI_MODE_INPUT);   // the mode itself unchanged
}

TEST_F(DigitalPages, FailedCounterStartOrStopRestoresButtonAndFlag) {
    const _DEVICE_INFO info = StartModule("KVL-P7136S");
    modes[3] = digital::DI_MODE_COUNTER;
    // With the counter stopped, the start/stop button starts out showing "开始".
    run[3] = 0;
    auto* page = OpenPage<CKVLP7000S_DI>(info, QStringLiteral("DI"), modes, run, 3, 12, nullptr);
    page->ShowWindow(SW_SHOW);
    ASSERT_EQ(page->GetDlgItemText(CKVLP7000S_DI::IDC_START_STOP), QStringLiteral("开始"));
    // A refused write leaves both the button text and the run flag unchanged. Only an accepted
    // write toggles them and sets coil kCoilCntRun + 3.
    Module().inject(sim::Fault::exception(4, 1));
    Button(page, CKVLP7000S_DI::IDC_START_STOP)->click();
    EXPECT_EQ(page->GetDlgItemText(CKVLP7000S_DI::IDC_START_STOP), QStringLiteral("开始"));
    EXPECT_EQ(page->m_byCounterRunBuf[3], 0);
    // Accepted: it switches, and the module runs the counter.
    Button(page, CKVLP7000S_DI::IDC_START_STOP)->click();
    EXPECT_EQ(page->GetDlgItemText(CKVLP7000S_DI::IDC_START_STOP), QStringLiteral("停止"));
    EXPECT_EQ(page->m_byCounterRunBuf[3], 1);
    EXPECT_TRUE(Dev().coil(kCoilCntRun + 3));
    // No device: nothing switches.
    page->SendMessage(WM_USER_RELEASEDEVICE, 0, 0);
    Button(page, CKVLP7000S_DI::IDC_START_STOP)->click();
    EXPECT_EQ(page->GetDlgItemText(CKVLP7000S_DI::IDC_START_STOP), QStringLiteral("停止"));
}

TEST_F(DigitalPages, DOModeWidthsAndPulseTrain) {
    const _DEVICE_INFO info = StartModule("KVL-P7136S");
    // The simulated module's clock now moves only when the test advances it, so the pulse train's
    // progress is set by the test.
    sim::digital::useManualClock(Dev());
    // This is channel 1 of the DO table that starts at modes + 16.
    modes[16 + 1] = digital::DO_MODE_IMMEDIATE;
    auto* page = OpenPage<CKVLP7000S_DO>(info, QStringLiteral("DO"), modes + 16, 1, 6, nullptr);
    page->ShowWindow(SW_SHOW);
    EXPECT_TRUE(page->GetDlgItem(CKVLP7000S_DO::IDC_OUTPUT)->isVisibleTo(page));
    ChooseMode(page, CKVLP7000S_DO::IDC_MODE, 3);
    Button(page, CKVLP7000S_DO::IDC_APPLY_CURRENT)->click();
    // DO combo entry 3 is the pulse mode, written to register kRegDoMode + 1.
    EXPECT_EQ(Dev().holding(kRegDoMode + 1), digital::DO_MODE_PULSE);
    EXPECT_EQ(modes[16 + 1].load(), digital::DO_MODE_PULSE);
    page->SetDlgItemText(CKVLP7000S_DO::IDC_LOW_WIDTH, QStringLiteral("30"));
    page->SetDlgItemText(CKVLP7000S_DO::IDC_HIGH_WIDTH, QStringLiteral("70"));
    // Widths of 30 and 70 give a period of 100. The page shows 100.000 for the frequency, and
    // 70.000 for the duty (70 of 100).
    EXPECT_EQ(page->GetDlgItemText(CKVLP7000S_DO::IDC_FREQUENCY), QStringLiteral("100.000"));
    EXPECT_EQ(page->GetDlgItemText(CKVLP7000S_DO::IDC_DUTY), QStringLiteral("70.000"));
    Button(page, CKVLP7000S_DO::IDC_SET_CURRENT)->click();
    int low[16] = {}, high[16] = {};
    ASSERT_EQ(KVLP7000S_DOGetPulseWidth(info.hDevice, low, high, 1, 1), 1);
    EXPECT_EQ(low[1], 30);
    EXPECT_EQ(high[1], 70);
    page->SetDlgItemText(CKVLP7000S_DO::IDC_LOW_WIDTH, QStringLiteral("0"));
    page->SetDlgItemText(CKVLP7000S_DO::IDC_HIGH_WIDTH, QStringLiteral("0"));
    // With both widths at zero there is no period, so the frequency field is left empty.
    EXPECT_TRUE(page->GetDlgItemText(CKVLP7000S_DO::IDC_FREQUENCY).isEmpty());
    page->SetDlgItemText(CKVLP7000S_DO::IDC_LOW_WIDTH, QStringLiteral("30"));
    page->SetDlgItemText(CKVLP7000S_DO::IDC_HIGH_WIDTH, QStringLiteral("70"));

    // A finite train: "开始" waits for the count to run out.
    page->SetDlgItemText(CKVLP7000S_DO::IDC_PULSE_COUNT, QStringLiteral("3"));
    Button(page, CKVLP7000S_DO::IDC_PULSE_START)->click();
    // A finite train disables "开始" until the module reports that the count has run out.
    EXPECT_FALSE(page->GetDlgItem(CKVLP7000S_DO::IDC_PULSE_START)->isEnabled());
    // Ten periods of 100 on the manual clock, more than the three pulses need.
    sim::digital::advance(Dev(), 100 * 10);
    ASSERT_TRUE(apptest::WaitFor([&] { return page->GetDlgItem(CKVLP7000S_DO::IDC_PULSE_START)->isEnabled(); }, 5000));
    EXPECT_EQ(page->GetDlgItemText(CKVLP7000S_DO::IDC_PULSE_COUNT), QStringLiteral("0"));
    EXPECT_EQ(sim::digital::pulsesOutput(Dev(), 1), 3u);
    // Continuous output: "开始" stays enabled.
    page->SetDlgItemText(CKVLP7000S_DO::IDC_PULSE_COUNT, QStringLiteral("0"));
    // A count of 0 means continuous output, so "开始" stays enabled.
    Button(page, CKVLP7000S_DO::IDC_PULSE_START)->click();
    EXPECT_TRUE(page->GetDlgItem(CKVLP7000S_DO::IDC_PULSE_START)->isEnabled());
    // "停止" writes a count of 1.
    Button(page, CKVLP7000S_DO::IDC_PULSE_STOP)->click();
    EXPECT_EQ(page->GetDlgItemText(CKVLP7000S_DO::IDC_PULSE_COUNT), QStringLiteral("1"));
    // The count of 1 written by "停止" is also kept in the page's per-channel pulses-left entry.
    EXPECT_EQ(page->m_nPulsesLeft[1], 1);
}

TEST_F(DigitalPages, DOOutputSwitchReturnsWhenTheWriteFails) {
    const _DEVICE_INFO info = StartModule("KVL-P7136S");
    modes[16] = digital::DO_MODE_IMMEDIATE;
    std::atomic<uint32_t> writes{0};
    auto* page = OpenPage<CKVLP7000S_DO>(info, QStringLiteral("DO"), modes + 16, 0, 6, nullptr);
    // Counts the page's output writes. One switch press is expected to make two of them.
    page->SetOutputWriteCounter(&writes);
    page->ShowWindow(SW_SHOW);
    Button(page, CKVLP7000S_DO::IDC_OUTPUT)->click();
    EXPECT_EQ(page->IsDlgButtonChecked(CKVLP7000S_DO::IDC_OUTPUT), BST_CHECKED);
    EXPECT_EQ(page->GetDlgItemText(CKVLP7000S_DO::IDC_OUTPUT), QStringLiteral("DO状态高"));
    EXPECT_TRUE(Dev().coil(kCoilDo));
    EXPECT_EQ(writes.load(), 2u);
    Module().inject(sim::Fault::exception(4, 1));
    Button(page, CKVLP7000S_DO::IDC_OUTPUT)->click();
    // After the refused write, the switch returns to its checked state and the coil stays high.
    EXPECT_EQ(page->IsDlgButtonChecked(CKVLP7000S_DO::IDC_OUTPUT), BST_CHECKED);
    EXPECT_TRUE(Dev().coil(kCoilDo));
    // The poll shows the level without touching the switch's state.
    page->SendMessage(WM_USER_UPDATEDATA, 0, 0x100);
    EXPECT_EQ(page->GetDlgItemText(CKVLP7000S_DO::IDC_OUTPUT), QStringLiteral("DO输出低"));
    EXPECT_EQ(page->IsDlgButtonChecked(CKVLP7000S_DO::IDC_OUTPUT), BST_CHECKED);
    page->SendMessage(WM_USER_RELEASEDEVICE, 0, 0);
    // With no device, a press leaves the switch as it was.
    Button(page, CKVLP7000S_DO::IDC_OUTPUT)->click();
    EXPECT_EQ(page->IsDlgButtonChecked(CKVLP7000S_DO::IDC_OUTPUT), BST_CHECKED);
}

TEST_F(DigitalPages, DO2ShowsTwoOutputStates) {
    // No simulated module is started here, because this page only displays states that are sent to
    // it in messages.
    const _DEVICE_INFO info = devtest::MakeInfo("127.0.0.62", "KVL-P7157S");
    auto* page = OpenPage<CKVLP7000S_DO2>(info, nullptr);
    // The title is built from the model's digits and the device address.
    EXPECT_EQ(page->m_strTitle, QStringLiteral("7157S_DO2Status(127.0.0.62)"));
    auto image = [&](int id) { return page->GetDlgItemAs<QLabel>(id)->pixmap().toImage(); };
    const QImage off = platform::LoadIcon(platform::IDI_STATE_OFF).pixmap(32, 32).toImage();
    const QImage on = platform::LoadIcon(platform::IDI_STATE_ON).pixmap(32, 32).toImage();
    EXPECT_EQ(image(CKVLP7000S_DO2::IDC_DO0), off);
    EXPECT_EQ(image(CKVLP7000S_DO2::IDC_DO1), off);
    // State 1 shows the on LED and state 2 the off LED. Because of that, the second image still
    // equals the off icon.
    const BYTE states[2] = {1, 2};
    EXPECT_EQ(page->SendMessage(WM_USER_UPDATEDATA, 0, reinterpret_cast<LPARAM>(states)), 1);
    EXPECT_EQ(digital::GetLed(page->GetDlgItem(CKVLP7000S_DO2::IDC_DO0)), Led::On);
    EXPECT_EQ(digital::GetLed(page->GetDlgItem(CKVLP7000S_DO2::IDC_DO1)), Led::Off);
    EXPECT_EQ(image(CKVLP7000S_DO2::IDC_DO1), off);
}

}  // namespace

// Digital module panels against simulated modules: the poll cycle per page
// mode and per model, LEDs and page values, outputs and safe values, the DI
// state log, hidden panels, and writes the module refused.
#include "digital_test_util.h"

#include "digital/KVLP7141S.h"

#include <appdir.h>

#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QTemporaryDir>

using namespace digitaltest;
using digital::Led;

namespace {

// Modbus function codes that `CountFrames` filters on: 1 reads coils (outputs, and the source
// status per the test below), 2 reads discrete inputs.
constexpr int kFcReadCoils = 1, kFcReadDiscrete = 2;

// Empty fixture: every test here uses `DigitalTest`'s helpers, such as `StartModule`, `OpenPanel`,
// `Dev`, `Module` and the recording `ui`.
class DigitalPanels : public DigitalTest {};

TEST_F(DigitalPanels, InputsFollowTheModuleOnLedsAndTheSelectedPage) {
    const _DEVICE_INFO info = StartModule("KVL-P7136S");
    // Inputs are set before the panel opens, so the very first poll cycle should already see
    // channels 0 and 11 high.
    sim::digital::setInput(Dev(), 0, true);
    sim::digital::setInput(Dev(), 11, true);
    auto* p = OpenPanel<CKVLP7136S>(info);
    const DigitalPanelTraits& s = p->Traits();
    // Panel LEDs are numbered from `s.firstLed`, so channel n is `firstLed + n`. The poll thread
    // updates them asynchronously, hence `WaitFor` rather than an immediate check.
    ASSERT_TRUE(apptest::WaitFor([&] { return Led(p, s.firstLed) == Led::On && Led(p, s.firstLed + 11) == Led::On; }));
    // Channel 5 was never set, which checks that only the channels set high light up.
    EXPECT_EQ(Led(p, s.firstLed + 5), Led::Off);
    // The DI modes were read at start: input mode, so page 0 shows the level.
    EXPECT_EQ(p->m_nMode[0].load(), digital::DI_MODE_INPUT);
    // No tab has been selected yet, so page 0 is the one shown and fed by the poll.
    CKVLP7000S_DI* page0 = p->DIPage(0);
    ASSERT_TRUE(apptest::WaitFor([&] { return Led(page0, CKVLP7000S_DI::IDC_LEVEL_LED) == Led::On; }));

    sim::digital::setInput(Dev(), 0, false);
    // The panel LED and the page LED are waited for separately because each may change on a
    // different update.
    ASSERT_TRUE(apptest::WaitFor([&] { return Led(p, s.firstLed) == Led::Off; }));
    ASSERT_TRUE(apptest::WaitFor([&] { return Led(page0, CKVLP7000S_DI::IDC_LEVEL_LED) == Led::Off; }));

    // Selecting another tab item shows exactly that page; the poll follows it.
    SelectTab(p, s.tabDI, 11);
    // `m_nCurDIPage` is atomic because the poll thread reads it to pick which page to feed.
    EXPECT_EQ(p->m_nCurDIPage.load(), 11);
    // The KVL-P7136S has twelve DI pages, and only the selected one may be visible.
    for (int n = 0; n < 12; ++n)
        EXPECT_EQ(p->DIPage(n)->isVisibleTo(p), n == 11) << n;
    // Channel 11 is still high from before the panel opened, so the newly selected page lights
    // without any input change; only the poll can have sent it.
    ASSERT_TRUE(apptest::WaitFor([&] { return Led(p->DIPage(11), CKVLP7000S_DI::IDC_LEVEL_LED) == Led::On; }));
    // Six output channels are handled on the KVL-P7136S.
    EXPECT_EQ(p->DOCount(), 6);
    // The DO tab count must match `DOCount()`.
    EXPECT_EQ(p->GetDlgItemAs<CTabCtrl>(s.tabDO)->GetItemCount(), 6);
}

TEST_F(DigitalPanels, CounterModeAppliedOnThePageIsPolledAndShown) {
    const _DEVICE_INFO info = StartModule("KVL-P7136S");
    auto* p = OpenPanel<CKVLP7136S>(info);
    CKVLP7000S_DI* page = p->DIPage(0);
    // One finished cycle ensures the start-up reads (modes, flags) are done before the mode is
    // changed.
    ASSERT_TRUE(WaitCycles(p, 1));
    // Switching to the counter mode swaps the level LED for the count field, as the next two
    // checks show.
    ChooseMode(page, CKVLP7000S_DI::IDC_MODE, 3);   // 计数器
    EXPECT_TRUE(page->GetDlgItem(CKVLP7000S_DI::IDC_COUNT)->isVisibleTo(page));
    EXPECT_FALSE(page->GetDlgItem(CKVLP7000S_DI::IDC_LEVEL_LED)->isVisibleTo(page));
    Button(page, CKVLP7000S_DI::IDC_APPLY_CURRENT)->click();
    // Apply writes both the module's mode register and the panel's cached mode, which the poll
    // uses to decide what to read.
    EXPECT_EQ(Dev().holding(kRegDiMode), digital::DI_MODE_COUNTER);
    EXPECT_EQ(p->m_nMode[0].load(), digital::DI_MODE_COUNTER);
    // Counters run from the start (flags read from the module).
    EXPECT_EQ(page->GetDlgItemText(CKVLP7000S_DI::IDC_START_STOP), QStringLiteral("停止"));
    // Each true/false pair is one pulse, so three pairs should leave the count at exactly 3.
    for (int i = 0; i < 3; ++i) {
        sim::digital::setInput(Dev(), 0, true);
        sim::digital::setInput(Dev(), 0, false);
    }
    ASSERT_TRUE(apptest::WaitFor([&] { return page->GetDlgItemText(CKVLP7000S_DI::IDC_COUNT) == QStringLiteral("3"); }))
        << page->GetDlgItemText(CKVLP7000S_DI::IDC_COUNT).toStdString();
    // Three pulses cannot overflow the counter, so the overflow field reads 0.
    ASSERT_TRUE(apptest::WaitFor([&] { return page->GetDlgItemText(CKVLP7000S_DI::IDC_OVERFLOW) == QStringLiteral("0"); }));
    // Stop: the module's counter-run flag follows the button.
    Button(page, CKVLP7000S_DI::IDC_START_STOP)->click();
    EXPECT_EQ(page->GetDlgItemText(CKVLP7000S_DI::IDC_START_STOP), QStringLiteral("开始"));
    // The stop click must clear the counter-run coil on the module, not just change the button
    // text.
    EXPECT_FALSE(Dev().coil(kCoilCntRun));
}

TEST_F(DigitalPanels, PageShowsPolledValuesInTheirFormats) {
    const _DEVICE_INFO info = StartModule("KVL-P7136S");
    // Opened hidden, so the poll sends nothing to the page and the messages below are its only
    // input.
    auto* p = OpenPanel<CKVLP7136S>(info, false);
    CKVLP7000S_DI* page = p->DIPage(0);
    struct Case { WPARAM kind; LPARAM value; int id; const char* text; };
    const Case cases[] = {
        {digital::PAGE_DATA_FREQUENCY, 123, CKVLP7000S_DI::IDC_FREQUENCY, " 12.30"},
        {digital::PAGE_DATA_FREQUENCY, 50, CKVLP7000S_DI::IDC_FREQUENCY, "  5.00"},
        {digital::PAGE_DATA_COUNT, static_cast<LPARAM>(3000000000u), CKVLP7000S_DI::IDC_COUNT, "3000000000"},
        {digital::PAGE_DATA_OVERFLOW, 1, CKVLP7000S_DI::IDC_OVERFLOW, "1"},
    };
    for (const Case& c : cases) {
        // A return of 1 means the page handled this data kind.
        EXPECT_EQ(page->SendMessage(WM_USER_UPDATEDATA, c.kind, c.value), 1);
        EXPECT_EQ(page->GetDlgItemText(c.id), QString::fromUtf8(c.text));
    }
    // Latch value 1 lights the LED and 2 turns it off; no other values are tried here.
    page->SendMessage(WM_USER_UPDATEDATA, digital::PAGE_DATA_LATCH, 1);
    EXPECT_EQ(Led(page, CKVLP7000S_DI::IDC_LATCH_LED), Led::On);
    page->SendMessage(WM_USER_UPDATEDATA, digital::PAGE_DATA_LATCH, 2);
    EXPECT_EQ(Led(page, CKVLP7000S_DI::IDC_LATCH_LED), Led::Off);
}

TEST_F(DigitalPanels, HiddenPanelReadsOnlyInputsAndLogsEveryCycle) {
    // The temporary directory and the log in it are removed when the test ends.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("di.txt"));
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        // Existing content proves that starting the log truncates the file (checked below).
        old.write("old content that the start of the log empties\r\n");
    }
    const _DEVICE_INFO info = StartModule("KVL-P7136S");
    sim::digital::setInput(Dev(), 1, true);
    sim::digital::setInput(Dev(), 10, true);
    auto* p = OpenPanel<CKVLP7136S>(info, false);
    const DigitalPanelTraits& s = p->Traits();
    // The recording UI hands this name to the next file dialog the panel opens.
    ui.fileNames.push_back(path);
    EXPECT_EQ(p->GetDlgItemText(s.browse), QStringLiteral("浏览.."));
    Button(p, s.browse)->click();
    EXPECT_EQ(p->GetDlgItemText(s.pathEdit), path);
    // The open form of the file dialog: no question about the existing file,
    // which the start of the log empties.
    using Form = platform::RecordingUiServices::FileDialog;
    EXPECT_EQ(ui.fileDialogs, std::vector<Form>{Form::ToWrite});
    // The dialog opens in the program directory.
    EXPECT_EQ(ui.fileDialogDirs, std::vector<QString>{platform::programDirectory()});
    Button(p, s.saveCheck)->click();
    ASSERT_TRUE(p->m_bSaving.load());
    // No message box appeared, so starting the log succeeded.
    EXPECT_TRUE(ui.boxes.empty());
    ASSERT_TRUE(WaitCycles(p, 3));
    // The first three cycles let logging settle. After clearing, the frame log holds only the next
    // three cycles' traffic of the hidden panel.
    Module().clearFrames();
    ASSERT_TRUE(WaitCycles(p, 3));
    // Hidden: the LEDs are never refreshed, outputs never read.
    EXPECT_EQ(Led(p, s.firstLed + 1), Led::Unknown);
    EXPECT_EQ(CountFrames(kFcReadCoils), 0u);
    // Three cycles are awaited but only two reads are required, allowing for a cycle already in
    // progress when the frames were cleared.
    EXPECT_GE(CountFrames(kFcReadDiscrete, 0), 2u);
    // Unticking stops the log; the file is read only after this.
    Button(p, s.saveCheck)->click();
    EXPECT_FALSE(p->m_bSaving.load());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray all = f.readAll();
    // Splitting on '\n' leaves a trailing empty element after the last "\r\n", and each real line
    // keeps its '\r'.
    const QList<QByteArray> lines = all.split('\n');
    ASSERT_GE(lines.size(), 4);
    // Each of the twelve channels is one tab-terminated field; channels 1 and 10 were set high.
    EXPECT_EQ(lines.front(), QByteArray("0\t1\t0\t0\t0\t0\t0\t0\t0\t0\t1\t0\t\r"));
    EXPECT_TRUE(all.endsWith("\r\n"));
    EXPECT_FALSE(all.contains("old"));
    // The inputs never change, so every logged row must equal the first; the bound skips the
    // trailing empty element.
    for (int i = 0; i + 1 < lines.size(); ++i)
        EXPECT_EQ(lines[i], lines.front()) << i;
}

TEST_F(DigitalPanels, LogStartNeedsAPathAndAWritableFile) {
    const _DEVICE_INFO info = StartModule("KVL-P7137S");
    auto* p = OpenPanel<CKVLP7137S>(info, false);
    const DigitalPanelTraits& s = p->Traits();
    // With no path chosen, ticking the box shows a message and leaves the box unticked.
    Button(p, s.saveCheck)->click();
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, QStringLiteral("未选择保存文件,请点击浏览进行选择!"));
    EXPECT_EQ(p->IsDlgButtonChecked(s.saveCheck), BST_UNCHECKED);
    ui.fileNames.push_back(QStringLiteral("/nonexistent-dir/x/di.txt"));
    Button(p, s.browse)->click();
    // A path in a missing directory gets past browse but fails when the file is created.
    Button(p, s.saveCheck)->click();
    ASSERT_EQ(ui.boxes.size(), 2u);
    EXPECT_EQ(ui.boxes[1].text, QStringLiteral("创建文件对象失败!"));
    EXPECT_EQ(p->IsDlgButtonChecked(s.saveCheck), BST_UNCHECKED);
    EXPECT_FALSE(p->m_bSaving.load());
}

TEST_F(DigitalPanels, LogWriteErrorEndsLoggingAndUnticksTheBox) {
    if (!QFile::exists(QStringLiteral("/dev/full")))
        GTEST_SKIP() << "no /dev/full";
    const _DEVICE_INFO info = StartModule("KVL-P7137S");
    auto* p = OpenPanel<CKVLP7137S>(info, false);
    const DigitalPanelTraits& s = p->Traits();
    // A log file on a device that is always full.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("full.txt"));
    // Through the symlink, every write from the log fails with "no space left".
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), path));
    ui.fileNames.push_back(path);
    Button(p, s.browse)->click();
    Button(p, s.saveCheck)->click();
    ASSERT_TRUE(p->m_bSaving.load());
// The failure shows up only at a poll cycle's write, so logging ends some time after it started.
ASSERT_TRUE(apptest::WaitFor([&] { return !p->m_bSaving.load(); }));
    EXPECT_EQ(p->IsDlgButtonChecked(s.saveCheck), BST_UNCHECKED);
    // The failure is also written once to the log rows.
    EXPECT_TRUE(WaitRows("保存DI状态失败", 1));
}

TEST_F(DigitalPanels, SixteenInputPanelLocksItsPathWhileLogging) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("di16.txt"));
    const _DEVICE_INFO info = StartModule("KVL-P7132S");
    // Channel 15 is the last of the sixteen inputs.
    sim::digital::setInput(Dev(), 15, true);
    auto* p = OpenPanel<CKVLP7132S>(info);
    const DigitalPanelTraits& s = p->Traits();
    ASSERT_TRUE(apptest::WaitFor([&] { return Led(p, s.firstLed + 15) == Led::On; }));
    // No output side: wParam 0 changes nothing.
    EXPECT_EQ(p->SendMessage(WM_USER_UPDATEDATA, 0, 0), 1);
    EXPECT_EQ(p->DOCount(), 0);
    ui.fileNames.push_back(path);
    Button(p, s.browse)->click();
    Button(p, s.saveCheck)->click();
    ASSERT_TRUE(p->m_bSaving.load());
    // The path edit and browse button stay disabled while logging, so the file cannot change
    // mid-log.
    EXPECT_FALSE(p->GetDlgItem(s.pathEdit)->isEnabled());
    EXPECT_FALSE(p->GetDlgItem(s.browse)->isEnabled());
    ASSERT_TRUE(WaitCycles(p, 2));
    Button(p, s.saveCheck)->click();
    EXPECT_TRUE(p->GetDlgItem(s.pathEdit)->isEnabled());
    EXPECT_TRUE(p->GetDlgItem(s.browse)->isEnabled());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray first = f.readLine();
    // Sixteen fields, with only the last channel high.
    EXPECT_EQ(first, QByteArray("0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t1\t\r\n"));
    // Closing the panel while logging closes the file as well.
    ClosePanel(p);
}

TEST_F(DigitalPanels, OutputAndSafeButtonsWriteTheModuleAndFollowThePoll) {
    const _DEVICE_INFO info = StartModule("KVL-P7146S");
    auto* p = OpenPanel<CKVLP7146S>(info);
    const DigitalPanelTraits& s = p->Traits();
    // Safe values read at start: all low.
    EXPECT_EQ(p->GetDlgItemText(s.firstSafe + 2), QStringLiteral("DO2 低"));
    EXPECT_EQ(p->IsDlgButtonChecked(s.firstSafe + 2), BST_CHECKED);

    // Pressed means low: a click on a pressed button releases it (high).
    ASSERT_TRUE(WaitCycles(p, 2));
    // Outputs start low, which shows as a pressed (checked) button.
    ASSERT_EQ(p->IsDlgButtonChecked(s.firstOutput + 3), BST_CHECKED);
    Button(p, s.firstOutput + 3)->click();
    // The click must reach the module's coil at once, before any poll.
    EXPECT_TRUE(Dev().coil(kCoilDo + 3));
    EXPECT_EQ(p->GetDlgItemText(s.firstOutput + 3), QStringLiteral("DO3 开"));
    EXPECT_EQ(Led(p, s.firstOutput + 3), Led::On);
    Button(p, s.firstSafe + 5)->click();
    EXPECT_TRUE(Dev().coil(kCoilSafe + 5));
    EXPECT_EQ(p->GetDlgItemText(s.firstSafe + 5), QStringLiteral("DO5 高"));

    // A level changed elsewhere reaches the button and the selected DO page.
    {
        const unsigned char high[8] = {1, 0, 0, 0, 0, 0, 0, 0};
        // Writes DO0 high through the library, bypassing the panel; first = last = 0 touches
        // channel 0 only.
        ASSERT_EQ(KVLP7000S_DOSetValue(info.hDevice, high, 0, 0), 1);
    }
    ASSERT_TRUE(apptest::WaitFor([&] { return p->IsDlgButtonChecked(s.firstOutput) == BST_UNCHECKED; }));
    ASSERT_TRUE(apptest::WaitFor(
        [&] { return p->DOPage(0)->GetDlgItemText(CKVLP7000S_DO::IDC_OUTPUT) == QStringLiteral("DO输出高"); }));
    // DO3 stays high from the click above, so the poll shows the module's level and not a stale
    // one.
    EXPECT_EQ(p->IsDlgButtonChecked(s.firstOutput + 3), BST_UNCHECKED);
}

TEST_F(DigitalPanels, StalePollNeverUndoesAClick) {
    const _DEVICE_INFO info = StartModule("KVL-P7145S");
    auto* p = OpenPanel<CKVLP7145S>(info);
    const DigitalPanelTraits& s = p->Traits();
    ASSERT_TRUE(WaitCycles(p, 2));
    // The outputs as a poll read them before a write; then a write happens:
    // that poll's levels must not reach the buttons.
    Button(p, s.firstOutput + 1)->click();
    ASSERT_EQ(p->IsDlgButtonChecked(s.firstOutput + 1), BST_UNCHECKED);
    // Raising the write counter makes the next update look older than the latest write, so the
    // panel must drop it.
    p->m_nOutputWrites.fetch_add(2);   // a write since the last read began
    // This stale update must leave the clicked state alone.
    p->SendMessage(WM_USER_UPDATEDATA, 0, 0);
    EXPECT_EQ(p->IsDlgButtonChecked(s.firstOutput + 1), BST_UNCHECKED);
    // The next read shows the module's levels again: still high.
    ASSERT_TRUE(WaitCycles(p, 2));
    // Fresh reads agree with the module: DO1 stays high.
    EXPECT_EQ(p->IsDlgButtonChecked(s.firstOutput + 1), BST_UNCHECKED);
}

TEST_F(DigitalPanels, RefusedOrImpossibleWritesLeaveTheButtonsAsTheModuleIs) {
    const _DEVICE_INFO info = StartModule("KVL-P7136S");
    auto* p = OpenPanel<CKVLP7136S>(info);
    const DigitalPanelTraits& s = p->Traits();
    ASSERT_TRUE(WaitCycles(p, 2));
    zavix::DeviceApi refusing = zavix::DeviceApi::Current();
    // A copy of the current API table with both write functions returning 0. `Install` takes a
    // pointer, so `refusing` must stay alive until `Reset`.
    refusing.DOSetValue = [](hDevice, const unsigned char*, int, int) { return 0; };
    refusing.DOSetSafeValue = [](hDevice, const unsigned char*, int, int) { return 0; };
    zavix::DeviceApi::Install(&refusing);
    const UINT outBefore = p->IsDlgButtonChecked(s.firstOutput + 2);
    Button(p, s.firstOutput + 2)->click();
    // A refused write restores the button to its state before the click.
    EXPECT_EQ(p->IsDlgButtonChecked(s.firstOutput + 2), outBefore);
    const UINT safeBefore = p->IsDlgButtonChecked(s.firstSafe);
    Button(p, s.firstSafe)->click();
    EXPECT_EQ(p->IsDlgButtonChecked(s.firstSafe), safeBefore);
    // The text also keeps the module's level.
    EXPECT_EQ(p->GetDlgItemText(s.firstSafe), QStringLiteral("DO0 低"));
    zavix::DeviceApi::Reset();
    // The refused write never reached the coil.
    EXPECT_FALSE(Dev().coil(kCoilDo + 2));
    EXPECT_TRUE(WaitRows("设置DO值失败", 1));

    // No device: the click is undone at once.
    p->SendMessage(WM_USER_RELEASEDEVICE, 0, 0);
    Button(p, s.firstOutput + 4)->click();
    // DO4 was low (checked) and stays checked.
    EXPECT_EQ(p->IsDlgButtonChecked(s.firstOutput + 4), BST_CHECKED);
}

TEST_F(DigitalPanels, SourceTypePanelShowsGroupStatusAndPollsWhileHidden) {
    const _DEVICE_INFO info = StartModule("KVL-P7142S");
    // Group 0 is normal and group 1 failed; the edits should show "Normal" and "Failed".
    sim::digital::setSourceStatus(Dev(), 0, true);
    sim::digital::setSourceStatus(Dev(), 1, false);
    sim::digital::setInput(Dev(), 7, true);
    auto* p = OpenPanel<CKVLP7142S>(info, false);
    const DigitalPanelTraits& s = p->Traits();
    // Hidden, it still refreshes its LEDs, outputs and the two source edits.
    ASSERT_TRUE(apptest::WaitFor([&] {
        return p->GetDlgItemText(s.sourceEdit[0]) == QStringLiteral("Normal") &&
               p->GetDlgItemText(s.sourceEdit[1]) == QStringLiteral("Failed");
    }));
    ASSERT_TRUE(apptest::WaitFor([&] { return Led(p, s.firstLed + 7) == Led::On; }));
    // ...but its DI page receives nothing while hidden.
    EXPECT_EQ(Led(p->DIPage(0), CKVLP7000S_DI::IDC_LEVEL_LED), Led::Unknown);
    // The source status is read on the poll thread only, twice a cycle.
    Module().clearFrames();
    ASSERT_TRUE(WaitCycles(p, 3));
    // Three cycles are awaited but only two are counted, for the same boundary reason as above;
    // each cycle needs at least two coil reads.
    const size_t cycles = 2;
    EXPECT_GE(CountFrames(kFcReadCoils), cycles * 2);
    // Every DO channel, DO0 to DO7.
    EXPECT_EQ(p->GetDlgItemAs<CTabCtrl>(s.tabDO)->GetItemCount(), 8);
}

TEST_F(DigitalPanels, UnansweredSourceStatusEmptiesTheEdits) {
    const _DEVICE_INFO info = StartModule("KVL-P7142S");
    sim::digital::setSourceStatus(Dev(), 0, true);
    auto* p = OpenPanel<CKVLP7142S>(info);
    const DigitalPanelTraits& s = p->Traits();
    ASSERT_TRUE(apptest::WaitFor([&] { return p->GetDlgItemText(s.sourceEdit[0]) == QStringLiteral("Normal"); }));
    zavix::DeviceApi refusing = zavix::DeviceApi::Current();
    // A source-status call that fails (returns 0) must empty both edits rather than keep the last
    // text.
    refusing.DOGetSourceStatus = [](hDevice, int, int*) { return 0; };
    zavix::DeviceApi::Install(&refusing);
    ASSERT_TRUE(apptest::WaitFor([&] {
        return p->GetDlgItemText(s.sourceEdit[0]).isEmpty() && p->GetDlgItemText(s.sourceEdit[1]).isEmpty();
    }));
    // Restores the real API so later tests reach the module.
    zavix::DeviceApi::Reset();
}

TEST_F(DigitalPanels, SelectedPageWithoutAModeReceivesNothingAndStopsTheOutputReads) {
    const _DEVICE_INFO info = StartModule("KVL-P7146S");
    auto* p = OpenPanel<CKVLP7146S>(info);
    ASSERT_TRUE(WaitCycles(p, 1));
    // As after a failed mode read at start.
    p->m_nMode[0].store(0);
    p->m_nMode[6].store(0);
    sim::digital::setInput(Dev(), 0, true);
    ASSERT_TRUE(WaitCycles(p, 2));
    // The page LED is forced off. Input 0 is high, so any level sent by the poll would turn it
    // back on.
    p->DIPage(0)->SendMessage(WM_USER_UPDATEDATA, digital::PAGE_DATA_LEVEL, 0);
    Module().clearFrames();
    ASSERT_TRUE(WaitCycles(p, 3));
    // With no valid mode selected, the poll stops its coil reads entirely.
    EXPECT_EQ(CountFrames(kFcReadCoils, 0), 0u);
    EXPECT_EQ(Led(p->DIPage(0), CKVLP7000S_DI::IDC_LEVEL_LED), Led::Off);
    // The panel's own LED still follows input 0.
    EXPECT_EQ(Led(p, p->Traits().firstLed), Led::On);
}

// What a user reads on the panels at their natural size: the state buttons
// show their LED image only (the state text stays the window text), the
// row labels are not cut, and each legend text stands beside its image.
TEST_F(DigitalPanels, PanelsAreReadableAtTheirNaturalSize) {
    // Incremented per module, so each of the five modules gets a different value.
    int host = 70;
    auto check = [&](CDigitalPanel* p) {
        const DigitalPanelTraits& s = p->Traits();
        SCOPED_TRACE(s.model);
        // Resizing to the size hint, activating the layout and processing events gives final
        // geometry before anything is measured.
        p->resize(p->sizeHint());
        p->layout()->activate();
        QCoreApplication::processEvents();
        for (int n = 0; n < s.ndo; ++n) {
            for (int id : {s.firstOutput + n, s.firstSafe + n}) {
                QAbstractButton* b = Button(p, id);
                ASSERT_NE(b, nullptr);
                // State buttons show only the LED icon; their width must fit that icon.
                EXPECT_TRUE(b->text().isEmpty()) << id;
                EXPECT_GE(b->width(), b->iconSize().width()) << id;
            }
            // The window text still carries the state, with a "DO<n> " prefix.
            EXPECT_TRUE(p->GetDlgItemText(s.firstSafe + n).startsWith(QStringLiteral("DO%1 ").arg(n)));
        }
        for (QLabel* l : p->findChildren<QLabel*>()) {
            const QString t = l->text();
            if (t == QStringLiteral("输出状态") || t == QStringLiteral("安全状态") || t == QStringLiteral("输入状态")) {
                // A label narrower than its size hint would be cut.
                EXPECT_GE(l->width(), l->sizeHint().width()) << t.toStdString();
            }
        }
        const int legendIds[3] = {s.legendUnknown, s.legendLow, s.legendHigh};
        for (int k = 0; k < 3; ++k) {
            QWidget* image = p->GetDlgItem(legendIds[k]);
            ASSERT_NE(image, nullptr);
            const QRect ir(image->mapTo(p, QPoint(0, 0)), image->size());
            QLabel* text = nullptr;
            for (QLabel* l : p->findChildren<QLabel*>())
                if (l->text() == QString::fromUtf8(s.legendTexts[k]))
                    text = l;
            ASSERT_NE(text, nullptr) << k;
            const QRect tr(text->mapTo(p, QPoint(0, 0)), text->size());
            // Each legend text starts to the right of its image, within 30 pixels, and its
            // vertical centre lies within the image.
            EXPECT_LE(tr.left() - ir.right(), 30) << k;
            EXPECT_GE(tr.left(), ir.right()) << k;
            EXPECT_TRUE(tr.center().y() >= ir.top() && tr.center().y() <= ir.bottom()) << k;
        }
    };
    // The lambda runs for each of five models, and each needs its own simulated module.
    check(OpenPanel<CKVLP7136S>(StartModule("KVL-P7136S", host++)));
    check(OpenPanel<CKVLP7132S>(StartModule("KVL-P7132S", host++)));
    check(OpenPanel<CKVLP7142S>(StartModule("KVL-P7142S", host++)));
    check(OpenPanel<CKVLP7141S>(StartModule("KVL-P7141S", host++)));
    check(OpenPanel<CKVLP7134S>(StartModule("KVL-P7134S", host++)));
}

}  // namespace

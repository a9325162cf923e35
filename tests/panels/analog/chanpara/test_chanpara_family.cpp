// What every member of the channel-parameter dialog family does, run over
// the table of members against simulated modules: the start, the keys, the
// ranges with their refusals, the display formats, the names, the history
// resets and a reconnection.
#include <QSignalSpy>
#include <QTest>

#include "chanpara_test_util.h"

namespace chanpara {
namespace {

using D = CChanParaSetDialog;

// Empty fixture: every test uses ChanParaTest's helpers. Most tests loop over Models() with
// SCOPED_TRACE(m.name), so a failure names the member of the table it came from.
class Family : public ChanParaTest {};

// The lambda sets the simulated module up before the dialog opens, so the dialog's start reads
// these values. Channels 1 to 3 each get a state of their own, so the checks for each row can tell
// them apart.
TEST_F(Family, StartReadsTheModuleAndSendsOneRecordBeforeCreateReturns) {
    for (const Model& m : Models()) {
        SCOPED_TRACE(m.name);
        host.logMask = 0x1111;
        // n is the dialog's row count. It bounds the loop over rows and is also the index of the
        // first record entry past the last row.
        const int n = m.traits->channels;
        // Channel 1 on another range of the table, channel 2 on a code the
        // table does not hold, channel 3 neither sampled nor averaged.
        auto [info, owner, d] = StartAndOpen(m, [&](sim::Device& dev) {
            // kHoldRange + ch is channel ch's range register, and kCoilSampleEnable + ch and
            // kCoilAvgEnable + ch are its enable coils, as the checks on nRangeCode[ch] and
            // bAvgEnable[ch] below show.
            dev.setHolding(kHoldRange + 1, uint16_t(m.altRange));
            dev.setHolding(kHoldRange + 2, 99);
            dev.setCoil(kCoilSampleEnable + 3, false);
            dev.setCoil(kCoilAvgEnable + 3, false);
        });

        // Exactly one record before Create returns. A second record here would mean the start
        // notified the owner more than once.
        ASSERT_EQ(owner->records.size(), 1u) << "one record while the dialog initialises";
        const _CHANNEL_PARA& r = owner->Last();
        // Created but not shown; later tests call ShowWindow(SW_SHOW) themselves.
        EXPECT_FALSE(d->isVisible());
        EXPECT_EQ(d->GetWindowText(), QString::fromUtf8(m.traits->caption));
        EXPECT_TRUE(d->isWindow()) << "a window of its own, owned by the panel";
        EXPECT_EQ(d->GetParent(), owner);

        // Built from the same traits the dialog gets, so IndexOfCode maps a range code to the
        // combo index the dialog must select, including the code 99 that the table does not hold.
        const analog::CRangeItemTable table(m.traits->ranges, m.traits->rangeCount);
        // Read after the start. Channel 0's register was left alone, so it holds the simulator's
        // default code, which every other untouched input row also has.
        const int defaultCode = Dev().holding(kHoldRange);
        const int inputs = sim::analog::aiCount(m.simModel);  // the four-input models show eight rows
        for (int ch = 0; ch < n; ++ch) {
            SCOPED_TRACE(ch);
            // Expected code of each row. With eight rows and four inputs: row 1 is altRange, row 2
            // is 99, rows 0 and 3 are defaultCode (row 3 only had its coils changed), and rows 4
            // to 7 are 0.
            const int code = ch == 1 ? m.altRange : ch == 2 ? 99 : ch < inputs ? defaultCode : 0;
            EXPECT_EQ(r.nRangeCode[ch], code);
            EXPECT_EQ(Combo(d, D::IDC_COMBO_RANGE_FIRST + ch)->count(), m.traits->rangeCount);
            EXPECT_EQ(Combo(d, D::IDC_COMBO_RANGE_FIRST + ch)->currentIndex(), table.IndexOfCode(code));
            EXPECT_EQ(r.strName[ch], QStringLiteral("通道%1").arg(ch));
            EXPECT_EQ(Text(d, D::IDC_STATIC_NAME_FIRST + ch), r.strName[ch]);
            EXPECT_EQ(r.nDisplayMode[ch], DISPLAY_ENGINEERING);
            EXPECT_EQ(Combo(d, D::IDC_COMBO_MODE_FIRST + ch)->currentText(), QStringLiteral("工程单位"));
            double upper = 0, lower = 0;
            // RangeCodeToUnit returns the unit and fills upper and lower. The record must hold
            // exactly these for every row, also for 99 and 0.
            EXPECT_EQ(r.strUnit[ch], RangeCodeToUnit(code, &upper, &lower));
            // dLower and dUpper are indexed ch + 1. Entry 0 belongs to no channel and stays 0.0,
            // as checked after the loop.
            EXPECT_EQ(r.dLower[ch + 1], lower);
            EXPECT_EQ(r.dUpper[ch + 1], upper);
            // Engineering limits are shown with three decimals, for example -10 as "-10.000".
            EXPECT_EQ(Text(d, D::IDC_EDIT_LOWER_FIRST + ch), QString::asprintf("%.3f", lower));
            EXPECT_FALSE(Enabled(d, D::IDC_EDIT_UPPER_FIRST + ch)) << "engineering units are not edited";
            // Without sample boxes every row counts as sampled. With them, row 3 and every row at
            // or past the module's inputs are unsampled. For four inputs on eight rows, rows 0 to
            // 2 are sampled.
            const bool sampled = !m.traits->sampleBoxes || (ch != 3 && ch < inputs);
            const bool averaged = ch != 3 && ch < inputs;
            EXPECT_EQ(r.bSampleEnable[ch], sampled ? 1 : 0);
            EXPECT_EQ(r.bAvgEnable[ch], averaged ? 1 : 0);
            EXPECT_EQ(Checked(d, D::IDC_CHECK_AVG_FIRST + ch), averaged);
            // An average box is enabled only for a sampled row; its tick follows the averaged coil
            // on its own.
            EXPECT_EQ(Enabled(d, D::IDC_CHECK_AVG_FIRST + ch), sampled);
            if (m.traits->sampleBoxes) {
                EXPECT_EQ(Checked(d, D::IDC_CHECK_SAMPLE_FIRST + ch), sampled);
            }
        }
        EXPECT_EQ(d->GetDlgItem(D::IDC_CHECK_SAMPLE_FIRST) != nullptr, m.traits->sampleBoxes);
        // Controls of a row are FIRST + ch, so FIRST + n would be a row past the last channel.
        EXPECT_EQ(d->GetDlgItem(D::IDC_EDIT_NAME_FIRST + n), nullptr) << "no row beyond the channels";
        EXPECT_EQ(d->GetDlgItem(D::IDC_GROUP_DO) != nullptr, m.traits->doSection != ChanParaDoSection::None);
        // Entries beyond the dialog's channels keep their initial values.
        EXPECT_EQ(r.nRangeCode[n], 0);
        // dUpper[n + 1] is the entry just past channel n - 1's dUpper[n].
        EXPECT_EQ(r.dUpper[n + 1], 0.0);
        EXPECT_TRUE(r.strName[n].isEmpty());
        EXPECT_EQ(r.bSampleEnable[n], 0);
        EXPECT_EQ(r.dLower[0], 0.0);
        // The range read is neither logged nor counted; the enables are.
        EXPECT_EQ(CountRows("获取AI量程成功"), 0);
        // Which enable reads leave a row depends on the variant. Only the dialogs with sample
        // boxes log the sample-enable read.
        EXPECT_EQ(host.Texts().contains(QStringLiteral("获取AI采样使能成功")), m.traits->sampleBoxes);
        // Cleared so CountRows for the next model starts from zero.
        host.ClearRows();
    }
}

// No simulated module answers at this address, so every read of the start fails. The dialog must
// still send one record, built from zeros and the defaults of each variant.
TEST_F(Family, WithoutAnAnswerTheDialogStartsFromZeros) {
    for (const Model& m : Models()) {
        SCOPED_TRACE(m.name);
        const _DEVICE_INFO info = devtest::MakeInfo("127.0.0.79", m.simModel);  // no module, no handle
        OwnerStub* owner = NewOwner(info);
        D* d = Open(m, info, owner);
        ASSERT_EQ(owner->records.size(), 1u);
        const _CHANNEL_PARA& r = owner->Last();
        for (int ch = 0; ch < m.traits->channels; ++ch) {
            EXPECT_EQ(r.nRangeCode[ch], 0);
            EXPECT_EQ(r.bAvgEnable[ch], 0);
            // A dialog without sample boxes reports its rows as sampled (1) even when nothing was
            // read. With boxes, the value stays at the 0 it started with.
            EXPECT_EQ(r.bSampleEnable[ch], m.traits->sampleBoxes ? 0 : 1);
            // Code 0 selects no combo item here, which differs from the lookup the first test does
            // for a known default code.
            EXPECT_EQ(Combo(d, D::IDC_COMBO_RANGE_FIRST + ch)->currentIndex(), -1);
            EXPECT_TRUE(r.strUnit[ch].isEmpty());
            EXPECT_EQ(r.dUpper[ch + 1], 0.0);
        }
        if (m.traits->doSection != ChanParaDoSection::None) {
            // With nothing read, the first DO button shows "低" and the safe-value edit is empty.
            EXPECT_EQ(Text(d, D::IDC_BUTTON_DO_FIRST), QStringLiteral("低"));
            EXPECT_TRUE(Text(d, D::IDC_EDIT_SAFE_FIRST).isEmpty());
        }
        // "量程设置与AI0保持一致" does nothing while channel 0 has no range.
        Button(d, D::IDC_BUTTON_SAME_RANGE)->click();
        EXPECT_EQ(owner->records.size(), 1u);
    }
}

// Key handling: Enter takes an edit's value but never closes the dialog, while Escape and close()
// only hide it. The window, and what was typed, survive for the next ShowWindow.
TEST_F(Family, EnterNeverClosesEscapeAndTheCloseBoxOnlyHide) {
    for (const Model& m : Models()) {
        SCOPED_TRACE(m.name);
        auto [info, owner, d] = StartAndOpen(m);
        d->ShowWindow(SW_SHOW);
        ASSERT_TRUE(d->isVisible());

        // A name typed without Enter is not taken; Enter in its edit takes it.
        const int last = m.traits->channels - 1;
        // Typing alone changes only the edit text, so the owner still has just the start's record.
        Type(d, D::IDC_EDIT_NAME_FIRST + last, QStringLiteral("压力"));
        EXPECT_EQ(owner->records.size(), 1u);
        // Return inside the name edit commits it. One record carries the name, and the static
        // label takes the same text.
        QTest::keyClick(d->GetDlgItem(D::IDC_EDIT_NAME_FIRST + last), Qt::Key_Return);
        ASSERT_EQ(owner->records.size(), 2u);
        EXPECT_EQ(owner->Last().strName[last], QStringLiteral("压力"));
        EXPECT_EQ(Text(d, D::IDC_STATIC_NAME_FIRST + last), QStringLiteral("压力"));
        EXPECT_TRUE(d->isVisible()) << "Enter does not close the dialog";
        // Enter on a button and Return on the dialog itself must not act as a default button that
        // closes the dialog or sends a record.
        QTest::keyClick(Button(d, D::IDC_BUTTON_SAME_FORMAT), Qt::Key_Enter);
        QTest::keyClick(d, Qt::Key_Return);
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(owner->records.size(), 2u) << "Enter on a button or the dialog sends nothing";

        QTest::keyClick(d, Qt::Key_Escape);
        EXPECT_FALSE(d->isVisible());
        d->ShowWindow(SW_SHOW);
        // close() here plays the close box. Like Escape, it only hides the dialog.
        d->close();  // the close box
        EXPECT_FALSE(d->isVisible());
        // The window handle is still valid, and the typed name is still in its edit, so showing
        // the dialog again brings back the same state.
        EXPECT_NE(d->GetSafeHwnd(), nullptr) << "hidden, not destroyed";
        EXPECT_EQ(Text(d, D::IDC_EDIT_NAME_FIRST + last), QStringLiteral("压力"));
        d->ShowWindow(SW_SHOW);
        EXPECT_TRUE(d->isVisible());
    }
}

// A range choice writes the module register and then notifies the owner. When the module refuses
// the write, the combo and the record keep the module's range. "量程设置与AI0保持一致" writes all n
// registers in one frame when accepted and restores every combo when refused.
TEST_F(Family, RangeChangesReachModuleAndOwnerAndRefusalsRestoreTheControls) {
    for (const Model& m : Models()) {
        SCOPED_TRACE(m.name);
        auto [info, owner, d] = StartAndOpen(m);
        const int n = m.traits->channels;
        const analog::CRangeItemTable table(m.traits->ranges, m.traits->rangeCount);
        // oldCode is channel 0's range as read from the module, the code every channel starts
        // with.
        const int oldCode = Dev().holding(kHoldRange);
        // alt is the combo index of the model's alternative range. The asserts stop the test early
        // because the Choose calls below need a valid index.
        const int alt = table.IndexOfCode(m.altRange);
        ASSERT_GE(alt, 0);
        // Channel 1 alone; channel 1 does not count into the average so the
        // same-range rule stays out of the way.
        Dev().setCoil(kCoilAvgEnable + 1, false);
        // Both the coil and the box are cleared, so the dialog agrees with the module without a
        // new read.
        d->CheckDlgButton(D::IDC_CHECK_AVG_FIRST + 1, BST_UNCHECKED);
        // Cleared so that Frames below sees only the writes this choice causes.
        Module().clearFrames();
        Choose(d, D::IDC_COMBO_RANGE_FIRST + 1, alt);
        // Frames(16, addr) picks captured frames by that code and start address. The word at
        // offset 10 is checked as the register count, and the word at 13 as the value.
        auto writes = Frames(16, kHoldRange + 1);
        ASSERT_EQ(writes.size(), 1u);
        EXPECT_EQ(Word(writes[0], 10), 1) << "one register";
        EXPECT_EQ(Word(writes[0], 13), m.altRange);
        EXPECT_EQ(Dev().holding(kHoldRange + 1), m.altRange);
        // One more record: the start's and this change's.
        ASSERT_EQ(owner->records.size(), 2u);
        double upper = 0, lower = 0;
        const QString unit = RangeCodeToUnit(m.altRange, &upper, &lower);
        EXPECT_EQ(owner->Last().nRangeCode[1], m.altRange);
        EXPECT_EQ(owner->Last().strUnit[1], unit);
        // dUpper[2] is channel 1's upper limit, because limits are indexed ch + 1.
        EXPECT_EQ(owner->Last().dUpper[2], upper);
        EXPECT_EQ(Text(d, D::IDC_EDIT_UPPER_FIRST + 1), QString::asprintf("%.3f", upper));

        // Refused: the module keeps its range, and so do the box and the record.
        sim::analog::refuse(Dev(), 16, kHoldRange, 16);
        const int back = table.IndexOfCode(oldCode);
        Choose(d, D::IDC_COMBO_RANGE_FIRST + 1, back);
        // After the refused write, the combo goes back to alt, the range the module still has.
        EXPECT_EQ(Combo(d, D::IDC_COMBO_RANGE_FIRST + 1)->currentIndex(), alt);
        // A refusal still sends a record; it carries the kept range, unit and limits.
        ASSERT_EQ(owner->records.size(), 3u) << "the owner hears the range that stays";
        EXPECT_EQ(owner->Last().nRangeCode[1], m.altRange);
        EXPECT_EQ(owner->Last().strUnit[1], unit);
        EXPECT_EQ(owner->Last().dUpper[2], upper);

        // "量程设置与AI0保持一致" refused: every code and box as before.
        Choose(d, D::IDC_COMBO_RANGE_FIRST, alt);  // refused too: channel 0 stays
        EXPECT_EQ(Combo(d, D::IDC_COMBO_RANGE_FIRST)->currentIndex(), back);
        Combo(d, D::IDC_COMBO_RANGE_FIRST)->setCurrentIndex(alt);  // shown, not applied
        // The button acts on channel 0's displayed selection. When refused, every combo and code
        // stays as the module has it, including channel 0's, which returns to back.
        Button(d, D::IDC_BUTTON_SAME_RANGE)->click();
        EXPECT_EQ(owner->Last().nRangeCode[0], oldCode);
        EXPECT_EQ(owner->Last().nRangeCode[1], m.altRange);
        EXPECT_EQ(Combo(d, D::IDC_COMBO_RANGE_FIRST)->currentIndex(), back);
        // Channel 2's combo stays on back, so the refusal restores the other rows too, not only
        // channel 0.
        EXPECT_EQ(Combo(d, D::IDC_COMBO_RANGE_FIRST + 2)->currentIndex(), back);
        double u0 = 0, l0 = 0;
        EXPECT_EQ(owner->Last().strUnit[0], RangeCodeToUnit(oldCode, &u0, &l0));
        EXPECT_EQ(owner->Last().dUpper[1], u0);

        // Accepted: one write of every channel, every box on item k.
        sim::analog::refuse(Dev(), 16, 0, 0);
        const size_t before = owner->records.size();
        Module().clearFrames();
        Combo(d, D::IDC_COMBO_RANGE_FIRST)->setCurrentIndex(alt);
        // Accepted: a single frame whose register count is n, then one record. Every register,
        // code, unit and combo now equals alt's.
        Button(d, D::IDC_BUTTON_SAME_RANGE)->click();
        writes = Frames(16, kHoldRange);
        ASSERT_EQ(writes.size(), 1u);
        EXPECT_EQ(Word(writes[0], 10), n);
        ASSERT_EQ(owner->records.size(), before + 1);
        for (int ch = 0; ch < n; ++ch) {
            EXPECT_EQ(Dev().holding(kHoldRange + ch), m.altRange) << ch;
            EXPECT_EQ(owner->Last().nRangeCode[ch], m.altRange) << ch;
            EXPECT_EQ(owner->Last().strUnit[ch], unit) << ch;
            EXPECT_EQ(Combo(d, D::IDC_COMBO_RANGE_FIRST + ch)->currentIndex(), alt) << ch;
        }
    }
}

// A channel whose range differs from the channels already counted into the average cannot join the
// average. A range change that breaks the rule takes the channel out of the average on the module.
TEST_F(Family, SameRangeRuleOfTheAverageChannel) {
    for (const Model& m : Models()) {
        SCOPED_TRACE(m.name);
        const analog::CRangeItemTable table(m.traits->ranges, m.traits->rangeCount);
        // Channel 2 on another range, not counted into the average.
        auto [info, owner, d] = StartAndOpen(m, [&](sim::Device& dev) {
            dev.setHolding(kHoldRange + 2, uint16_t(m.altRange));
            dev.setCoil(kCoilAvgEnable + 2, false);
        });
        // What the rule is checked against: the dialog read it from the module.
        ASSERT_EQ(owner->records.size(), 1u);
        // These asserts guard the setup the rule is tested against: channel 2 on altRange and out
        // of the average, channel 1 still counted.
        ASSERT_EQ(owner->Last().nRangeCode[2], m.altRange);
        ASSERT_EQ(owner->Last().bAvgEnable[1], 1);
        ASSERT_EQ(owner->Last().bAvgEnable[2], 0);

        // Checking its average box: both messages, no write, box cleared.
        Module().clearFrames();
        // Ticking channel 2's box shows both messages in this order. It writes no coil (no code-5
        // frames), sends no record and leaves the box unticked.
        Button(d, D::IDC_CHECK_AVG_FIRST + 2)->click();
        EXPECT_EQ(ui.BoxTexts(), (QStringList{QStringLiteral("采样使能通道量程不一致，无法使能平均值计算!"),
                                               QStringLiteral("当前通道量程和已经使能计入平均值通道的量程不一致，使能失败")}));
        EXPECT_FALSE(Checked(d, D::IDC_CHECK_AVG_FIRST + 2));
        EXPECT_TRUE(Frames(5).empty());
        EXPECT_EQ(owner->records.size(), 1u);
        // Cleared so each later check sees only the new messages.
        ui.boxes.clear();

        // Giving average-enabled channel 1 that range: the message, channel 1
        // leaves the average on the module and in the record.
        Choose(d, D::IDC_COMBO_RANGE_FIRST + 1, table.IndexOfCode(m.altRange));
        EXPECT_EQ(ui.BoxTexts(), QStringList{QStringLiteral("采样使能通道量程不一致，无法使能平均值计算!")});
        EXPECT_FALSE(Dev().coil(kCoilAvgEnable + 1));
        EXPECT_FALSE(Checked(d, D::IDC_CHECK_AVG_FIRST + 1));
        ASSERT_EQ(owner->records.size(), 2u);
        EXPECT_EQ(owner->Last().bAvgEnable[1], 0);
        EXPECT_EQ(owner->Last().nRangeCode[1], m.altRange);
        ui.boxes.clear();

        // Clearing that enable refused: the range is on the module, so the
        // owner still hears of it; the box stays as the module has it.
        Dev().setCoil(kCoilAvgEnable + 1, true);
        d->CheckDlgButton(D::IDC_CHECK_AVG_FIRST + 1, BST_CHECKED);
        sim::analog::refuse(Dev(), 5, kCoilAvgEnable, 16);
        // Moving to channel 0's code first keeps the rule quiet. The move to altRange that follows
        // breaks it, so the dialog tries to clear channel 1's enable and is refused.
        Choose(d, D::IDC_COMBO_RANGE_FIRST + 1, table.IndexOfCode(Dev().holding(kHoldRange)));
        Choose(d, D::IDC_COMBO_RANGE_FIRST + 1, table.IndexOfCode(m.altRange));
        // The box stays ticked because the coil is still set on the module, while the range change
        // still reached the record.
        EXPECT_TRUE(Checked(d, D::IDC_CHECK_AVG_FIRST + 1));
        EXPECT_TRUE(Dev().coil(kCoilAvgEnable + 1));
        EXPECT_EQ(owner->Last().nRangeCode[1], m.altRange);
        // Code-5 writes are accepted again and the recorded boxes cleared, so the next model
        // starts clean.
        sim::analog::refuse(Dev(), 5, 0, 0);
        ui.boxes.clear();
    }
}

// Average boxes write their coil, read the enables back and send a record. A refused write puts
// the box back to what the module has, sends no record and shows no message.
TEST_F(Family, AverageBoxesWriteAndRefusalsTickThemAgain) {
    for (const Model& m : Models()) {
        SCOPED_TRACE(m.name);
        auto [info, owner, d] = StartAndOpen(m);

        Module().clearFrames();
        // Channel 1 starts averaged, so this click clears it. CoilWrites lists the values written
        // to that coil: one write of 0.
        Button(d, D::IDC_CHECK_AVG_FIRST + 1)->click();  // clear
        EXPECT_EQ(CoilWrites(kCoilAvgEnable + 1), std::vector<int>{0});
        EXPECT_FALSE(Dev().coil(kCoilAvgEnable + 1));
        // After the write, one code-1 frame from kCoilAvgEnable reads the enables back.
        EXPECT_EQ(Frames(1, kCoilAvgEnable).size(), 1u) << "the enables are read back";
        ASSERT_EQ(owner->records.size(), 2u);
        EXPECT_EQ(owner->Last().bAvgEnable[1], 0);
        Button(d, D::IDC_CHECK_AVG_FIRST + 1)->click();  // check again
        EXPECT_TRUE(Dev().coil(kCoilAvgEnable + 1));
        ASSERT_EQ(owner->records.size(), 3u);
        EXPECT_EQ(owner->Last().bAvgEnable[1], 1);

        // Refused either way: the box shows what the module still has and
        // the owner hears nothing.
        sim::analog::refuse(Dev(), 5, kCoilAvgEnable, 16);
        // The clear is refused, so the box is ticked again.
        Button(d, D::IDC_CHECK_AVG_FIRST + 1)->click();
        EXPECT_TRUE(Checked(d, D::IDC_CHECK_AVG_FIRST + 1));
        Dev().setCoil(kCoilAvgEnable + 2, false);
        d->CheckDlgButton(D::IDC_CHECK_AVG_FIRST + 2, BST_UNCHECKED);
        // Ticking channel 2 is tried (one write of 1), refused, and the box is unticked again.
        Button(d, D::IDC_CHECK_AVG_FIRST + 2)->click();
        EXPECT_FALSE(Checked(d, D::IDC_CHECK_AVG_FIRST + 2));
        EXPECT_TRUE(CoilWrites(kCoilAvgEnable + 2) == std::vector<int>{1}) << "tried, refused";
        EXPECT_EQ(owner->records.size(), 3u);
        EXPECT_TRUE(ui.boxes.empty()) << "a refused write shows no message";
    }
}

// Display modes and their limits live only in the dialog's record: raw mode shows 0 to 65535,
// custom takes typed limits and unit through the apply button, and engineering goes back to the
// range's values. "所有通道设置与AI0保持一致" copies channel 0's mode, limits and unit texts to all rows.
TEST_F(Family, DisplayFormatsAndTheirRecord) {
    for (const Model& m : Models()) {
        SCOPED_TRACE(m.name);
        auto [info, owner, d] = StartAndOpen(m);
        const int n = m.traits->channels;
        // Channel 1's unit from its range at the start, used to check the later returns to it.
        const QString rangeUnit = owner->Last().strUnit[1];

        // Raw codes: 0 and the full scale, an empty unit edit, nothing editable.
        Choose(d, D::IDC_COMBO_MODE_FIRST + 1, DISPLAY_RAWCODE);
        ASSERT_EQ(owner->records.size(), 2u);
        EXPECT_EQ(Text(d, D::IDC_EDIT_LOWER_FIRST + 1), QStringLiteral("0"));
        // Raw limits are shown as plain integers, unlike the three decimals of engineering limits.
        EXPECT_EQ(Text(d, D::IDC_EDIT_UPPER_FIRST + 1), QStringLiteral("65535"));
        EXPECT_TRUE(Text(d, D::IDC_EDIT_UNIT_FIRST + 1).isEmpty());
        EXPECT_FALSE(Enabled(d, D::IDC_BUTTON_APPLY_FIRST + 1));
        EXPECT_EQ(owner->Last().nDisplayMode[1], DISPLAY_RAWCODE);
        EXPECT_EQ(owner->Last().dLower[2], 0.0);
        EXPECT_EQ(owner->Last().dUpper[2], 65535.0);
        // The rawModeClearsUnit trait decides whether a raw row's recorded unit is emptied or
        // keeps the range's unit.
        EXPECT_EQ(owner->Last().strUnit[1], m.traits->rawModeClearsUnit ? QString() : rangeUnit)
            << "the four-channel dialog empties the unit of a raw channel";

        // Custom: the stored unit, editable; "设置" takes the typed values
        // (the leading number of each, C locale).
        Choose(d, D::IDC_COMBO_MODE_FIRST + 1, DISPLAY_CUSTOM);
        EXPECT_TRUE(Enabled(d, D::IDC_EDIT_UNIT_FIRST + 1));
        EXPECT_EQ(Text(d, D::IDC_EDIT_UNIT_FIRST + 1), m.traits->rawModeClearsUnit ? QString() : rangeUnit);
        // Switching from raw to custom keeps the raw upper limit but shows it with three decimals.
        EXPECT_EQ(Text(d, D::IDC_EDIT_UPPER_FIRST + 1), QStringLiteral("65535.000"));
        Type(d, D::IDC_EDIT_LOWER_FIRST + 1, QStringLiteral("-2.5kPa"));
        // The checks below expect "-2.5kPa" to give -2.5 and "nan" to give 0.0.
        Type(d, D::IDC_EDIT_UPPER_FIRST + 1, QStringLiteral("nan"));
        Type(d, D::IDC_EDIT_UNIT_FIRST + 1, QStringLiteral("kPa"));
        // Only the apply click may add a record; choosing the mode and typing are counted before
        // it.
        const size_t before = owner->records.size();
        Button(d, D::IDC_BUTTON_APPLY_FIRST + 1)->click();
        ASSERT_EQ(owner->records.size(), before + 1);
        EXPECT_EQ(owner->Last().dLower[2], -2.5);
        EXPECT_EQ(owner->Last().dUpper[2], 0.0);
        EXPECT_EQ(owner->Last().strUnit[1], QStringLiteral("kPa"));

        // Back to engineering units: the range's unit and limits again.
        Choose(d, D::IDC_COMBO_MODE_FIRST + 1, DISPLAY_ENGINEERING);
        EXPECT_EQ(owner->Last().strUnit[1], rangeUnit);
        EXPECT_FALSE(Enabled(d, D::IDC_EDIT_UNIT_FIRST + 1));

        // "所有通道设置与AI0保持一致": channel 0's mode, unit and texts for all.
        Choose(d, D::IDC_COMBO_MODE_FIRST, DISPLAY_CUSTOM);
        Type(d, D::IDC_EDIT_LOWER_FIRST, QStringLiteral("1.5"));
        Type(d, D::IDC_EDIT_UPPER_FIRST, QStringLiteral("9"));
        Type(d, D::IDC_EDIT_UNIT_FIRST, QStringLiteral("bar"));
        Button(d, D::IDC_BUTTON_SAME_FORMAT)->click();
        for (int ch = 0; ch < n; ++ch) {
            EXPECT_EQ(owner->Last().nDisplayMode[ch], DISPLAY_CUSTOM) << ch;
            EXPECT_EQ(owner->Last().dLower[ch + 1], 1.5) << ch;
            EXPECT_EQ(owner->Last().dUpper[ch + 1], 9.0) << ch;
            EXPECT_EQ(owner->Last().strUnit[ch], QStringLiteral("bar")) << ch;
            EXPECT_EQ(Text(d, D::IDC_EDIT_UPPER_FIRST + ch), QStringLiteral("9")) << ch;
            EXPECT_EQ(Combo(d, D::IDC_COMBO_MODE_FIRST + ch)->currentIndex(), DISPLAY_CUSTOM) << ch;
            // Every apply button is enabled because every row is now custom.
            EXPECT_TRUE(Enabled(d, D::IDC_BUTTON_APPLY_FIRST + ch)) << ch;
        }
        // No code-16 or code-5 frame: display formats never reach the module.
        EXPECT_TRUE(Frames(16).empty() && Frames(5).empty()) << "the display format stays in the program";
    }
}

// Each reset button writes one coil (code-5 frame) in click order and logs one success row,
// without sending a record.
TEST_F(Family, HistoryResetsWriteTheirCoilsAndNotifyNobody) {
    for (const Model& m : Models()) {
        SCOPED_TRACE(m.name);
        auto [info, owner, d] = StartAndOpen(m);
        const int last = m.traits->channels - 1;
        Module().clearFrames();
        Button(d, D::IDC_BUTTON_RESET_MIN_FIRST + last)->click();
        Button(d, D::IDC_BUTTON_RESET_MAX_FIRST + 1)->click();
        Button(d, D::IDC_BUTTON_RESET_AVG_MIN)->click();
        Button(d, D::IDC_BUTTON_RESET_AVG_MAX)->click();
        std::vector<int> coils;
        // The code-5 frames' addresses, collected in the order the frames were sent.
        for (auto& f : Frames(5))
            coils.push_back(Addr(f));
        EXPECT_EQ(coils, (std::vector<int>{kCoilResetMin + last, kCoilResetMax + 1, kCoilResetMinAvg, kCoilResetMaxAvg}));
        EXPECT_EQ(owner->records.size(), 1u);
        EXPECT_EQ(CountRows("设置AI_Ex历史值（复位）成功"), 4);
        // Cleared so the next model's count starts at zero.
        host.ClearRows();
    }
}

// EnableChannelControls(FALSE) disables only the average boxes, range combos and sample boxes;
// modes, names, reset buttons and the same-range button stay usable.
TEST_F(Family, EnableChannelControlsLocksOnlyEnablesAndRanges) {
    for (const Model& m : Models()) {
        SCOPED_TRACE(m.name);
        // Channel 2 starts unsampled, so its average box starts disabled.
        D* d = StartAndOpen(m, [](sim::Device& dev) { dev.setCoil(kCoilSampleEnable + 2, false); }).d;
        d->EnableChannelControls(FALSE);
        for (int ch = 0; ch < m.traits->channels; ++ch) {
            EXPECT_FALSE(Enabled(d, D::IDC_CHECK_AVG_FIRST + ch));
            EXPECT_FALSE(Enabled(d, D::IDC_COMBO_RANGE_FIRST + ch));
            if (m.traits->sampleBoxes) {
                EXPECT_FALSE(Enabled(d, D::IDC_CHECK_SAMPLE_FIRST + ch));
            }
            EXPECT_TRUE(Enabled(d, D::IDC_COMBO_MODE_FIRST + ch));
            EXPECT_TRUE(Enabled(d, D::IDC_EDIT_NAME_FIRST + ch));
            EXPECT_TRUE(Enabled(d, D::IDC_BUTTON_RESET_MIN_FIRST + ch));
        }
        EXPECT_TRUE(Enabled(d, D::IDC_BUTTON_SAME_RANGE));
        // TRUE enables every average box, channel 2's included, even though it is still unsampled.
        d->EnableChannelControls(TRUE);
        // Every average box is usable again, also that of an unsampled channel.
        for (int ch = 0; ch < m.traits->channels; ++ch)
            EXPECT_TRUE(Enabled(d, D::IDC_CHECK_AVG_FIRST + ch)) << ch;
    }
}

// A range table longer than 100 items is cut to its first 100 in m_nRangeCount and in each range
// combo.
TEST_F(Family, TheRangeCountIsClampedToTheHundredItemsOfTheDialog) {
    // 120 identical items with distinct entries at 99 and 100, so the cut is visible in the item
    // texts.
    std::vector<_RANGE_ITEM> many(120, _RANGE_ITEM{u"0~10V", 14});
    many[99] = _RANGE_ITEM{u"last", 12};
    many[100] = _RANGE_ITEM{u"beyond", 9};  // the module's default code: never listed
    for (const Model& m : Models()) {
        SCOPED_TRACE(m.name);
        // The second argument grows with modules.size(), so each model gets a module of its own.
        const _DEVICE_INFO info = StartModule(m.simModel, 71 + int(modules.size()));
        D* d = Open(m, info, NewOwner(info), 500, many.data());
        EXPECT_EQ(d->m_nRangeCount, 100);
        EXPECT_EQ(Combo(d, D::IDC_COMBO_RANGE_FIRST)->count(), 100);
        // Item 99 is the last one listed, and "beyond" at index 100 never appears.
        EXPECT_EQ(Combo(d, D::IDC_COMBO_RANGE_FIRST)->itemText(99), QStringLiteral("last"));
    }
}

// A dialog registers its page when made. When a new handle for the same module is handed out and
// the old one retired, DeviceHandle() returns the new one.
TEST_F(Family, ReconnectionHandsTheDialogTheNewHandleThroughThePageList) {
    const Model& m = Models().front();
    const _DEVICE_INFO info = StartModule(m.simModel);
    OwnerStub* owner = NewOwner(info);
    D* d = Open(m, info, owner);
    ASSERT_TRUE(zavix::HasPanelPage(d)) << "entered when made";
    EXPECT_EQ(d->DeviceHandle(), info.hDevice);

    auto& handles = zavix::DeviceHandles::Instance();
    // A second connection to the same module, kept in the fixture's handles list.
    const hDevice fresh = devtest::ConnectHandle(info.szIP, Module().port(), kRoomMs, kRecvMs);
    ASSERT_NE(fresh, KVL_NO_DEVICE);
    this->handles.push_back(fresh);
    ASSERT_TRUE(handles.HandOut(QString::fromUtf8(info.szIP), fresh));
    // Handing out the new handle and then retiring the old one switches the dialog to the new
    // handle.
    ASSERT_TRUE(handles.Retire(info.hDevice));
    EXPECT_EQ(d->DeviceHandle(), fresh);

    // Both the logged wrappers and the direct range read use it.
    host.logMask = 0x1111;
    Button(d, D::IDC_BUTTON_RESET_AVG_MAX)->click();
    // One success row shows the reset went out on the new handle.
    EXPECT_EQ(CountRows("设置AI_Ex历史值（复位）成功"), 1);
    Module().clearFrames();
    Button(d, D::IDC_BUTTON_RESET_PARAMS)->click();
    // "复位参数" rereads the ranges with one code-3 frame at kHoldRange.
    EXPECT_EQ(Frames(3, kHoldRange).size(), 1u);

    Close(d);
    EXPECT_FALSE(zavix::HasPanelPage(d)) << "gone from the page list with the dialog";
}

// Without an owner, a name entry and a mode change still update m_ChannelPara, and the page is
// still registered.
TEST_F(Family, WithoutOwnerSettingsStillApply) {
    const Model& m = Models()[2];
    const _DEVICE_INFO info = StartModule(m.simModel);
    D* d = Open(m, info, nullptr);
    Type(d, D::IDC_EDIT_NAME_FIRST, QStringLiteral("温度"));
    QTest::keyClick(d->GetDlgItem(D::IDC_EDIT_NAME_FIRST), Qt::Key_Return);
    Choose(d, D::IDC_COMBO_MODE_FIRST, DISPLAY_RAWCODE);
    EXPECT_EQ(d->m_ChannelPara.strName[0], QStringLiteral("温度"));
    EXPECT_EQ(d->m_ChannelPara.nDisplayMode[0], DISPLAY_RAWCODE);
    EXPECT_TRUE(zavix::HasPanelPage(d));
}

}  // namespace
}  // namespace chanpara

// What only some members of the family have: the sampling boxes (all but
// the KVL-P7157S), the DO section (KVL-P7178S, KVL-P7157S with its power-on
// values), the units of the KVL-P7166S and the four-channel dialog's raw
// mode.
#include <QTest>

#include "chanpara_test_util.h"

namespace chanpara {
namespace {

using D = CChanParaSetDialog;

class Models : public ChanParaTest {};

// Linear search of the model table by exact name; it throws std::logic_error when nothing matches,
// so a misspelt name fails the test instead of returning a bad reference.
const Model& ModelNamed(const char* name) {
    for (const Model& m : chanpara::Models())
        if (QByteArray(m.name) == name)
            return m;
    throw std::logic_error("no such model");
}

// Sampling boxes are checked on opening, so the first click clears them and the second sets them
// again.
TEST_F(Models, SamplingBoxesWriteTheModuleAndRefusalsLeaveBoxesAsTheModuleHasThem) {
    for (const Model& m : chanpara::Models()) {
        // Only models whose traits enable sampling boxes are exercised here.
        if (!m.traits->sampleBoxes)
            continue;
        // SCOPED_TRACE tags every failure with the model name, since one test body runs for
        // several models.
        SCOPED_TRACE(m.name);
        auto [info, owner, d] = StartAndOpen(m);
        const int ch = 1;
        // Each row's control ID is the row's first ID plus the channel index.
        const int sample = D::IDC_CHECK_SAMPLE_FIRST + ch, avg = D::IDC_CHECK_AVG_FIRST + ch;

        // Cleared: sampling off, then the average enable, then both read back.
        Module().clearFrames();
        // Clearing sampling also clears the average enable: each coil gets exactly one write of 0,
        // and the average box ends unchecked and disabled.
        Button(d, sample)->click();
        EXPECT_EQ(CoilWrites(kCoilSampleEnable + ch), std::vector<int>{0});
        EXPECT_EQ(CoilWrites(kCoilAvgEnable + ch), std::vector<int>{0});
        EXPECT_FALSE(Dev().coil(kCoilSampleEnable + ch));
        EXPECT_FALSE(Checked(d, avg));
        EXPECT_FALSE(Enabled(d, avg));
        // Opening leaves one record with the owner, and each sampling click adds exactly one, so
        // the counts run 2, 3, 4.
        ASSERT_EQ(owner->records.size(), 2u);
        EXPECT_EQ(owner->Last().bSampleEnable[ch], 0);
        EXPECT_EQ(owner->Last().bAvgEnable[ch], 0);

        // Checked: sampling on, the average box usable (not checked).
        Button(d, sample)->click();
        EXPECT_TRUE(Dev().coil(kCoilSampleEnable + ch));
        EXPECT_TRUE(Enabled(d, avg));
        EXPECT_FALSE(Checked(d, avg));
        ASSERT_EQ(owner->records.size(), 3u);
        EXPECT_EQ(owner->Last().bSampleEnable[ch], 1);

        // Checking refused: the box clears, the owner hears it.
        sim::analog::refuse(Dev(), 5, kCoilSampleEnable, 16);
        Button(d, sample)->click();  // clear: refused, the module still samples
        EXPECT_TRUE(Checked(d, sample));
        // A refused clear still notifies, and the record reports the state the module kept
        // (sampling on), not the click.
        EXPECT_EQ(owner->records.size(), 4u) << "a sampling box always notifies";
        EXPECT_EQ(owner->Last().bSampleEnable[ch], 1);
        // Channel 2 is first switched off on both the device and the dialog, so the next click is
        // a refused check request; the box falls back to unchecked and the average box stays
        // disabled.
        Dev().setCoil(kCoilSampleEnable + 2, false);
        d->CheckDlgButton(D::IDC_CHECK_SAMPLE_FIRST + 2, BST_UNCHECKED);
        Button(d, D::IDC_CHECK_SAMPLE_FIRST + 2)->click();  // check: refused
        EXPECT_FALSE(Checked(d, D::IDC_CHECK_SAMPLE_FIRST + 2));
        EXPECT_FALSE(Enabled(d, D::IDC_CHECK_AVG_FIRST + 2));
        EXPECT_EQ(owner->Last().bSampleEnable[2], 0);
        sim::analog::refuse(Dev(), 5, 0, 0);

        // Sampling off accepted, the average enable refused: both boxes as the
        // module has them now.
        Button(d, avg)->click();  // count channel 1 into the average again
        ASSERT_TRUE(Dev().coil(kCoilAvgEnable + ch));
        sim::analog::refuse(Dev(), 5, kCoilAvgEnable, 16);
        // Sampling off is accepted but the average-off write is refused, so the sample box clears
        // while the average box stays checked, though disabled.
        Button(d, sample)->click();
        EXPECT_FALSE(Dev().coil(kCoilSampleEnable + ch));
        EXPECT_TRUE(Dev().coil(kCoilAvgEnable + ch));
        EXPECT_FALSE(Checked(d, sample));
        EXPECT_TRUE(Checked(d, avg));
        EXPECT_FALSE(Enabled(d, avg));
        EXPECT_EQ(owner->Last().bSampleEnable[ch], 0);
        EXPECT_EQ(owner->Last().bAvgEnable[ch], 1);
        sim::analog::refuse(Dev(), 5, 0, 0);
        // None of the refusals above shows a message box.
        EXPECT_TRUE(ui.boxes.empty());
    }
}

TEST_F(Models, TheKVLP7157SReportsEveryChannelSampledAndNeverAsksForIt) {
    // This model has no sampling boxes.
    const Model& m = ModelNamed("KVL-P7157S");
    const _DEVICE_INFO info = StartModule(m.simModel);
    // Sampling and averaging of channel 4 are off on the device before opening, yet every record
    // still reports each channel as sampled.
    Dev().setCoil(kCoilSampleEnable + 4, false);
    Dev().setCoil(kCoilAvgEnable + 4, false);
    OwnerStub* owner = NewOwner(info);
    D* d = Open(m, info, owner);
    // Opening sends no frame of kind 1 to the sample-enable coils.
    EXPECT_TRUE(Frames(1, kCoilSampleEnable).empty());
    Button(d, D::IDC_CHECK_AVG_FIRST + 4)->click();
    EXPECT_TRUE(Dev().coil(kCoilAvgEnable + 4));
    Choose(d, D::IDC_COMBO_MODE_FIRST + 4, DISPLAY_RAWCODE);
    for (const _CHANNEL_PARA& r : owner->records)
        for (int ch = 0; ch < 8; ++ch)
            EXPECT_EQ(r.bSampleEnable[ch], 1) << ch;
    // One record from opening, one from the average click, one from the mode change.
    EXPECT_EQ(owner->records.size(), 3u);
    EXPECT_EQ(owner->Last().strUnit[0], QStringLiteral("℃")) << "K thermocouple";
}

TEST_F(Models, DoSectionShowsTheModuleAndSwitchesOnlyUnboundOutputs) {
    for (const char* name : {"KVL-P7178S", "KVL-P7157S"}) {
        SCOPED_TRACE(name);
        const Model& m = ModelNamed(name);
        // Only models whose traits say PowerOnAndSafe get power-on edits and their set button; the
        // other model shows safe values alone.
        const bool powerOn = m.traits->doSection == ChanParaDoSection::PowerOnAndSafe;
        // The device is seeded before opening so each edit can be told from its neighbour: safe 1
        // on, power-on 0 on, DO 1 on.
        auto [info, owner, d] = StartAndOpen(m, [](sim::Device& dev) {
            dev.setCoil(kCoilSafe + 1, true);
            dev.setCoil(kCoilPowerOn + 0, true);
            dev.setCoil(kCoilDo + 1, true);
        });

        EXPECT_EQ(Text(d, D::IDC_EDIT_SAFE_FIRST), QStringLiteral("0"));
        EXPECT_EQ(Text(d, D::IDC_EDIT_SAFE_FIRST + 1), QStringLiteral("1"));
        EXPECT_EQ(d->GetDlgItem(D::IDC_EDIT_POWERON_FIRST) != nullptr, powerOn);
        EXPECT_EQ(d->GetDlgItem(D::IDC_BUTTON_SET_POWERON) != nullptr, powerOn);
        if (powerOn) {
            EXPECT_EQ(Text(d, D::IDC_EDIT_POWERON_FIRST), QStringLiteral("1"));
            EXPECT_EQ(Text(d, D::IDC_EDIT_POWERON_FIRST + 1), QStringLiteral("0"));
            // The dialog's member pointers are the same widgets GetDlgItem returns.
            EXPECT_EQ(d->m_editPowerOn[1], d->GetDlgItem(D::IDC_EDIT_POWERON_FIRST + 1));
        }
        EXPECT_EQ(d->m_editSafe[0], d->GetDlgItem(D::IDC_EDIT_SAFE_FIRST));
        EXPECT_EQ(Text(d, D::IDC_BUTTON_DO_FIRST), QStringLiteral("低"));
        EXPECT_EQ(Text(d, D::IDC_BUTTON_DO_FIRST + 1), QStringLiteral("高"));
        EXPECT_EQ(d->GetDlgItem(D::IDC_ICON_DO_FIRST + 1)->property("led").toString(), QStringLiteral("on"));

        // DO 0 switches high and back.
        Module().clearFrames();
        Button(d, D::IDC_BUTTON_DO_FIRST)->click();
        EXPECT_TRUE(Dev().coil(kCoilDo));
        EXPECT_EQ(Text(d, D::IDC_BUTTON_DO_FIRST), QStringLiteral("高"));
        EXPECT_EQ(d->GetDlgItem(D::IDC_ICON_DO_FIRST)->property("led").toString(), QStringLiteral("on"));
        // Before switching, the dialog reads both alarm-binding registers with kind-3 frames, one
        // frame each.
        EXPECT_EQ(Frames(3, kHoldBindUpper - 0).size() + Frames(3, kHoldBindLower).size(), 2u)
            << "both alarm bindings are read first";
        Button(d, D::IDC_BUTTON_DO_FIRST)->click();
        EXPECT_FALSE(Dev().coil(kCoilDo));
        EXPECT_EQ(Text(d, D::IDC_BUTTON_DO_FIRST), QStringLiteral("低"));

        // Bound to the lower alarm of the average channel: refused, no write.
        Dev().setHolding(kHoldBindLower, 1);
        Module().clearFrames();
        Button(d, D::IDC_BUTTON_DO_FIRST)->click();
        EXPECT_EQ(ui.BoxTexts(), QStringList{QStringLiteral("此通道已被绑定，不能进行设置!")});
        EXPECT_TRUE(CoilWrites(kCoilDo).empty());
        EXPECT_EQ(Text(d, D::IDC_BUTTON_DO_FIRST), QStringLiteral("低"));
        // ... while DO 1 bound to nothing still switches.
        Button(d, D::IDC_BUTTON_DO_FIRST + 1)->click();
        EXPECT_FALSE(Dev().coil(kCoilDo + 1));
        Dev().setHolding(kHoldBindLower, 0);
        // Bound to the upper alarm of channel 7: refused too.
        Dev().setHolding(kHoldBindUpper + 8, 2);
        Button(d, D::IDC_BUTTON_DO_FIRST + 1)->click();
        EXPECT_EQ(ui.boxes.size(), 2u);
        EXPECT_FALSE(Dev().coil(kCoilDo + 1));
        Dev().setHolding(kHoldBindUpper + 8, 0);
        // Boxes are cleared so the final empty check covers only the safe and power-on writes.
        ui.boxes.clear();

        // Safe and power-on values: the low byte of each typed number, both
        // DO channels in one write.
        Type(d, D::IDC_EDIT_SAFE_FIRST, QStringLiteral("256"));
        Type(d, D::IDC_EDIT_SAFE_FIRST + 1, QStringLiteral(" 1x"));
        Module().clearFrames();
        Button(d, D::IDC_BUTTON_SET_SAFE)->click();
        EXPECT_EQ(d->m_bySafeValue[0], 0);
        EXPECT_EQ(d->m_bySafeValue[1], 1);
        EXPECT_EQ(Frames(15, kCoilSafe).size(), 1u);
        EXPECT_FALSE(Dev().coil(kCoilSafe));
        EXPECT_TRUE(Dev().coil(kCoilSafe + 1));
        if (powerOn) {
            Type(d, D::IDC_EDIT_POWERON_FIRST, QStringLiteral("0"));
            Type(d, D::IDC_EDIT_POWERON_FIRST + 1, QStringLiteral("1"));
            Button(d, D::IDC_BUTTON_SET_POWERON)->click();
            EXPECT_EQ(Frames(15, kCoilPowerOn).size(), 1u);
            EXPECT_FALSE(Dev().coil(kCoilPowerOn));
            EXPECT_TRUE(Dev().coil(kCoilPowerOn + 1));
        }
        // Still only the record from opening.
        EXPECT_EQ(owner->records.size(), 1u) << "the DO section notifies nobody";
        EXPECT_TRUE(ui.boxes.empty());
    }
}

TEST_F(Models, RangeUnitsOfTheSixChannelDialog) {
    const Model& m = ModelNamed("KVL-P7166S");
    const _DEVICE_INFO info = StartModule(m.simModel);
    // Channel 3 is seeded with a range code different from row 0's, so the copy button's effect
    // shows.
    Dev().setHolding(kHoldRange + 3, 64);
    OwnerStub* owner = NewOwner(info);
    D* d = Open(m, info, owner);
    EXPECT_EQ(Combo(d, D::IDC_COMBO_RANGE_FIRST)->itemText(0), QStringLiteral("Pt100(385)(-200~600℃)"));
    EXPECT_EQ(Combo(d, D::IDC_COMBO_RANGE_FIRST + 5)->itemText(9), QStringLiteral("G53(-50~150℃)"));
    // Row 0 shows the limits and unit of its first range item.
    EXPECT_EQ(Text(d, D::IDC_EDIT_LOWER_FIRST), QStringLiteral("-200.000"));
    EXPECT_EQ(Text(d, D::IDC_EDIT_UPPER_FIRST), QStringLiteral("600.000"));
    EXPECT_EQ(Text(d, D::IDC_EDIT_UNIT_FIRST), QStringLiteral("℃"));
    EXPECT_EQ(Text(d, D::IDC_EDIT_LOWER_FIRST + 3), QStringLiteral("-50.000"));
    EXPECT_EQ(Text(d, D::IDC_EDIT_UPPER_FIRST + 3), QStringLiteral("150.000"));
    EXPECT_EQ(owner->Last().dUpper[7], 0.0) << "limit entries beyond channel 5 stay zero";
    // "量程设置与AI0保持一致" writes six registers.
    Module().clearFrames();
    // One kind-16 write covers all six range registers; channel 3 takes row 0's code, 32, and
    // register 6 is left alone.
    Button(d, D::IDC_BUTTON_SAME_RANGE)->click();
    ASSERT_EQ(Frames(16, kHoldRange).size(), 1u);
    EXPECT_EQ(Word(Frames(16, kHoldRange)[0], 10), 6);
    EXPECT_EQ(Dev().holding(kHoldRange + 3), 32);
    EXPECT_EQ(Dev().holding(kHoldRange + 6), 0) << "nothing beyond the six channels";
}

TEST_F(Models, FourChannelDialogEmptiesTheUnitOfARawChannel) {
    const Model& m = ModelNamed("KVL-P7174S");
    const _DEVICE_INFO info = StartModule(m.simModel);
    // Channels 1 and 2 get different range codes: channel 1 then shows 4.000 to 20.000, and
    // channel 2 shows V.
    Dev().setHolding(kHoldRange + 1, 12);
    Dev().setHolding(kHoldRange + 2, 130);
    OwnerStub* owner = NewOwner(info);
    D* d = Open(m, info, owner);
    EXPECT_EQ(Text(d, D::IDC_EDIT_LOWER_FIRST + 1), QStringLiteral("4.000"));
    EXPECT_EQ(Text(d, D::IDC_EDIT_UPPER_FIRST + 1), QStringLiteral("20.000"));
    EXPECT_EQ(Text(d, D::IDC_EDIT_UNIT_FIRST + 2), QStringLiteral("V"));

    // Raw mode empties the recorded unit, custom mode after raw leaves both the edit and the
    // record empty, and engineering mode restores the range's unit, mA.
    Choose(d, D::IDC_COMBO_MODE_FIRST + 1, DISPLAY_RAWCODE);
    EXPECT_TRUE(owner->Last().strUnit[1].isEmpty());
    Choose(d, D::IDC_COMBO_MODE_FIRST + 1, DISPLAY_CUSTOM);
    EXPECT_TRUE(Text(d, D::IDC_EDIT_UNIT_FIRST + 1).isEmpty());
    EXPECT_TRUE(owner->Last().strUnit[1].isEmpty());
    Choose(d, D::IDC_COMBO_MODE_FIRST + 1, DISPLAY_ENGINEERING);
    EXPECT_EQ(owner->Last().strUnit[1], QStringLiteral("mA"));

    // Rows 4-7 are usable like the others and reach the record.
    Choose(d, D::IDC_COMBO_RANGE_FIRST + 6, 3);  // "0~10V"
    EXPECT_EQ(Dev().holding(kHoldRange + 6), 14);
    EXPECT_EQ(owner->Last().nRangeCode[6], 14);
    EXPECT_EQ(owner->Last().strUnit[6], QStringLiteral("V"));
    // The click turns channel 7's sampling coil on, and the record follows.
    Button(d, D::IDC_CHECK_SAMPLE_FIRST + 7)->click();
    EXPECT_TRUE(Dev().coil(kCoilSampleEnable + 7));
    EXPECT_EQ(owner->Last().bSampleEnable[7], 1);
}

}  // namespace
}  // namespace chanpara

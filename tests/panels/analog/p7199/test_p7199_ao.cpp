// The KVL-P7199S analog output page against the simulated module: what the
// user's keystrokes, trackbar moves and buttons write (the frame log and the
// module's registers), what code does not write, range read-back, slopes,
// power-on and safe values.
#include "p7199_test_util.h"

#include <QTest>

namespace {

using namespace p7199test;
using Self = CKVLP7199S_AO;

class P7199AoTest : public P7199Test {
protected:
    void SetRange(int code, int ch = 0) {
        std::lock_guard<std::recursive_mutex> g(Dev().mutex());
        Dev().tick();  // the module's defaults first
        Dev().setHolding(kHoldAoRange + ch, static_cast<uint16_t>(code));
    }
    QLineEdit* Edit(int id) const { return AO()->GetDlgItemAs<QLineEdit>(id); }
    // The user selects what the edit holds and types over it, key by key.
    void Type(int id, const char* keys) {
        QLineEdit* edit = Edit(id);
        ASSERT_NE(edit, nullptr);
        edit->selectAll();
        QTest::keyClicks(edit, QString::fromLatin1(keys));
    }
    QSlider* Trackbar(int ch = 0) const { return AO()->GetDlgItemAs<QSlider>(Self::IDC_TRACKBAR_FIRST + ch); }
};

// Typed key by key into the value edit: every prefix that is a number inside
// the range writes its 12-bit code; a prefix that is no number or lies
// outside the range writes nothing (and shows no message).
TEST_F(P7199AoTest, TypedValuesWriteEveryInRangePrefixAndNothingElse) {
    struct Case {
        int range;
        const char* keys;
        std::vector<int> codes;
    };
    const Case cases[] = {
        {14, "5.5", {2048, 2048, 2252}},   // "5", "5." (again 5), "5.5"
        {14, "10", {409, 4096}},           // the top of the range gives 4096
        {14, "12", {409}},                 // "12" is outside 0~10V
        {14, "-1", {}},                    // "-" is no number, -1 outside
        {14, "abc", {}},
        {14, "1e1", {409, 409, 4096}},     // "1e" reads as 1
        {14, "1e999", {409, 409}},         // "1e9" outside, "1e999" no number
        {12, "20", {4096}},                // "2" is below 4 mA
        {12, "12", {2048}},
        {11, "0", {0}},
        {11, "20.0001", {409, 4096, 4096, 4096, 4096, 4096}},  // ... "20.000", then outside
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        SetRange(c.range);
        OpenPanel();
        ui.boxes.clear();
        module->clearFrames();
        Type(Self::IDC_VALUE_FIRST, c.keys);
        EXPECT_EQ(AoWrites(), c.codes);
        if (!c.codes.empty()) {
            std::lock_guard<std::recursive_mutex> g(Dev().mutex());
            EXPECT_EQ(Dev().holding(kHoldAoValue), c.codes.back());
        }
        EXPECT_TRUE(ui.boxes.empty());
        ClosePanel();
    }
}

// The page writes the output only for the user: opening it, its timer, a
// range change and setting the trackbar or the edit from code write nothing;
// a trackbar move by the user writes its value in thousandths.
TEST_F(P7199AoTest, OnlyTheUsersMovesWriteTheOutput) {
    {
        std::lock_guard<std::recursive_mutex> g(Dev().mutex());
        Dev().tick();
        Dev().setHolding(kHoldAoValue, 2048);
    }
    OpenPanel();
    EXPECT_EQ(Text(AO(), Self::IDC_VALUE_FIRST), "5.000");
    EXPECT_EQ(Text(AO(), Self::IDC_READBACK_FIRST), "5.000");
    EXPECT_EQ(Text(AO(), Self::IDC_CODE_FIRST), "2048");
    EXPECT_EQ(Trackbar()->value(), 5000);
    EXPECT_TRUE(AoWrites().empty());

    // Code moves the thumb and changes the range: nothing is written.
    Trackbar()->setValue(7000);
    Trackbar()->setRange(0, 100);
    AO()->SetupRange(12, 0);
    AO()->OnTimer(Self::TIMER_READBACK);
    Choose(AO(), Self::IDC_RANGE_FIRST, 1);  // 0~20mA: the module's range changes, its output does not
    EXPECT_TRUE(AoWrites().empty());
    EXPECT_EQ(Trackbar()->minimum(), 0);
    EXPECT_EQ(Trackbar()->maximum(), 20000);

    // The user's moves write, once per trackbar message.
    Choose(AO(), Self::IDC_RANGE_FIRST, 0);  // back to 0~10V
    Trackbar()->setValue(5500);
    module->clearFrames();
    Trackbar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);  // 5.510 V
    Trackbar()->triggerAction(QAbstractSlider::SliderToMaximum);      // 10 V
    EXPECT_EQ(AoWrites(), (std::vector<int>{2256, 4096}));
    EXPECT_EQ(Text(AO(), Self::IDC_VALUE_FIRST), "10.000");

    // The user presses End at the end (the thumb stays); the next range
    // change moves the thumb to the value read back: still no write.
    Trackbar()->triggerAction(QAbstractSlider::SliderToMaximum);
    module->clearFrames();
    Choose(AO(), Self::IDC_RANGE_FIRST, 2);
    EXPECT_EQ(Trackbar()->value(), 20000);
    EXPECT_TRUE(AoWrites().empty());
}

// A range change writes the range, reads back what the module holds and
// shows that: trackbar range and labels, units, slope table (same index),
// the present, safe and power-on values.  A module that refuses the range
// keeps the page on the range it holds.
TEST_F(P7199AoTest, RangeChangeShowsTheRangeTheModuleHolds) {
    {
        std::lock_guard<std::recursive_mutex> g(Dev().mutex());
        Dev().tick();
        Dev().setHolding(kHoldAoSlope, 3);
        Dev().setHolding(kHoldAoValue, 1024);
        Dev().setHolding(kHoldAoSafe, 4096);
    }
    OpenPanel();
    auto* slope = AO()->GetDlgItemAs<QComboBox>(Self::IDC_SLOPE_FIRST);
    EXPECT_EQ(slope->currentText(), "0.25V/S");

    Choose(AO(), Self::IDC_RANGE_FIRST, 2);  // 4~20mA
    {
        std::lock_guard<std::recursive_mutex> g(Dev().mutex());
        EXPECT_EQ(Dev().holding(kHoldAoRange), 12);
    }
    EXPECT_EQ(AO()->GetRangeCode(0), 12);
    EXPECT_EQ(Trackbar()->minimum(), 4000);
    EXPECT_EQ(Trackbar()->maximum(), 20000);
    EXPECT_EQ(Text(AO(), Self::IDC_LABEL_LEFT_FIRST), "4mA");
    EXPECT_EQ(Text(AO(), Self::IDC_LABEL_MIDDLE_FIRST), "12mA");
    EXPECT_EQ(Text(AO(), Self::IDC_LABEL_RIGHT_FIRST), "20mA");
    for (int unit : {Self::IDC_UNIT_VALUE_FIRST, Self::IDC_UNIT_READBACK_FIRST, Self::IDC_UNIT_POWERON_FIRST,
                     Self::IDC_UNIT_POWERON_READ_FIRST, Self::IDC_UNIT_SAFE_FIRST, Self::IDC_UNIT_SAFE_READ_FIRST})
        EXPECT_EQ(Text(AO(), unit), "mA");
    EXPECT_EQ(slope->count(), Self::kSlopes);
    EXPECT_EQ(slope->currentIndex(), 3);
    EXPECT_EQ(slope->currentText(), "0.5mA/S");
    EXPECT_EQ(Text(AO(), Self::IDC_VALUE_FIRST), "8.000");  // code 1024 of 4~20mA
    EXPECT_EQ(Text(AO(), Self::IDC_SAFE_READ_FIRST), "20.000");
    EXPECT_EQ(Text(AO(), Self::IDC_POWERON_READ_FIRST), "4.000");
    EXPECT_TRUE(AoWrites().empty());

    // Refused: the range read back is the one held (4~20mA).
    sim::analog::refuse(Dev(), 16, kHoldAoRange, 1);
    Choose(AO(), Self::IDC_RANGE_FIRST, 0);
    EXPECT_EQ(AO()->GetDlgItemAs<QComboBox>(Self::IDC_RANGE_FIRST)->currentIndex(), 2);
    EXPECT_EQ(Text(AO(), Self::IDC_LABEL_LEFT_FIRST), "4mA");
    EXPECT_TRUE(AoWrites().empty());
}

// Codes read from the module outside what the page knows: an unknown range
// leaves the lists as they were and shows no values; a slope index beyond
// the table selects nothing new.
TEST_F(P7199AoTest, UnknownRangeAndSlopeFromTheModuleAreNotLookedUp) {
    {
        std::lock_guard<std::recursive_mutex> g(Dev().mutex());
        Dev().tick();
        Dev().setHolding(kHoldAoRange, 13);
        Dev().setHolding(kHoldAoSlope, 40);
        Dev().setHolding(kHoldAoValue, 2048);
    }
    OpenPanel();
    EXPECT_EQ(Text(AO(), Self::IDC_VALUE_FIRST), "");
    EXPECT_EQ(Text(AO(), Self::IDC_CODE_FIRST), "");
    // The template's list, still without a selection.
    EXPECT_EQ(AO()->GetDlgItemAs<QComboBox>(Self::IDC_SLOPE_FIRST)->currentIndex(), -1);
    // Writes convert with the range the list shows (0~10V).
    Type(Self::IDC_VALUE_FIRST, "5");
    EXPECT_EQ(AoWrites(), std::vector<int>{2048});
}

// Slope, power-on and safe values: written as chosen or typed, read back;
// a value outside the range or a text that is no number writes nothing.
TEST_F(P7199AoTest, SlopePowerOnAndSafeValues) {
    OpenPanel();
    Choose(AO(), Self::IDC_SLOPE_FIRST, 5);
    {
        std::lock_guard<std::recursive_mutex> g(Dev().mutex());
        EXPECT_EQ(Dev().holding(kHoldAoSlope), 5);
    }
    EXPECT_EQ(AO()->GetDlgItemAs<QComboBox>(Self::IDC_SLOPE_FIRST)->currentText(), "1V/S");

    struct Case {
        int edit, set, readBack, reg;
    } const kinds[] = {
        {Self::IDC_POWERON_FIRST, Self::IDC_SET_POWERON_FIRST, Self::IDC_POWERON_READ_FIRST, kHoldAoPowerOn},
        {Self::IDC_SAFE_FIRST, Self::IDC_SET_SAFE_FIRST, Self::IDC_SAFE_READ_FIRST, kHoldAoSafe},
    };
    for (const Case& k : kinds) {
        SCOPED_TRACE(k.reg);
        AO()->SetDlgItemText(k.edit, "2.5");
        Button(AO(), k.set)->click();
        {
            std::lock_guard<std::recursive_mutex> g(Dev().mutex());
            EXPECT_EQ(Dev().holding(k.reg), 1024);
        }
        EXPECT_EQ(Text(AO(), k.readBack), "2.500");
        EXPECT_EQ(Text(AO(), k.edit), "2.5");
        for (const char* refused : {"10.5", "-1", "V", ""}) {
            module->clearFrames();
            AO()->SetDlgItemText(k.edit, refused);
            Button(AO(), k.set)->click();
            EXPECT_TRUE(Frames(16, k.reg).empty()) << refused;
        }
        std::lock_guard<std::recursive_mutex> g(Dev().mutex());
        EXPECT_EQ(Dev().holding(k.reg), 1024);
    }
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_TRUE(AoWrites().empty());
}

// The timer shows the present value and code read back, never touching
// what the user types; it rests while the module reconnects and without a
// device.  AO1 is never shown.
TEST_F(P7199AoTest, TimerShowsTheReadBackOnly) {
    OpenPanel();
    Type(Self::IDC_VALUE_FIRST, "4");
    {
        std::lock_guard<std::recursive_mutex> g(Dev().mutex());
        Dev().setHolding(kHoldAoValue, 3072);
    }
    AO()->OnTimer(Self::TIMER_READBACK);
    EXPECT_EQ(Text(AO(), Self::IDC_READBACK_FIRST), "7.500");
    EXPECT_EQ(Text(AO(), Self::IDC_CODE_FIRST), "3072");
    EXPECT_EQ(Text(AO(), Self::IDC_VALUE_FIRST), "4");

    module->clearFrames();
    AO()->m_bAutoReconnect = TRUE;
    AO()->OnTimer(Self::TIMER_READBACK);
    EXPECT_EQ(module->frameCount(), 0u);
    AO()->m_bAutoReconnect = FALSE;

    EXPECT_FALSE(AO()->GetDlgItem(Self::IDC_GROUP_AO_FIRST + 1)->isVisibleTo(AO()));
    EXPECT_FALSE(AO()->GetDlgItem(Self::IDC_VALUE_FIRST + 1)->isVisibleTo(AO()));
    EXPECT_TRUE(AO()->GetDlgItem(Self::IDC_VALUE_FIRST)->isVisibleTo(AO()));
}

TEST_F(P7199AoTest, WithoutADeviceNothingIsSent) {
    _DEVICE_INFO none = info;
    none.hDevice = KVL_NO_DEVICE;
    OpenPanel(true, &none);
    module->clearFrames();
    host.ClearRows();
    Type(Self::IDC_VALUE_FIRST, "5");
    Trackbar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    Choose(AO(), Self::IDC_RANGE_FIRST, 1);
    Choose(AO(), Self::IDC_SLOPE_FIRST, 1);
    AO()->SetDlgItemText(Self::IDC_POWERON_FIRST, "1");
    Button(AO(), Self::IDC_SET_POWERON_FIRST)->click();
    Button(AO(), Self::IDC_GET_SAFE_FIRST)->click();
    AO()->OnTimer(Self::TIMER_READBACK);
    EXPECT_EQ(module->frameCount(), 0u);
    EXPECT_TRUE(Rows().isEmpty());
}

}  // namespace

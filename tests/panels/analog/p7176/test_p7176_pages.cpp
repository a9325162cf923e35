// The three pages of the KVL-P7176S panel against the simulated module: the
// output buttons and their refusals, the average page with its range rule
// and the reports of the average's range, the history page with its values
// and per-value resets.
#include "p7176_test_util.h"

namespace {

using namespace p7176test;
using digital::Led;
using Page = CKVLP7176S_AI8DO6;
using AvgPage = CKVLP7176S_AverageData;
using HistPage = CKVLP7176S_HistoryData;

class P7176PagesTest : public P7176Test {
protected:
    void RefreshDO() { AIDO()->SendMessage(WM_USER_REFRESHDO, 0, 0); }
    void RefreshAverage() {
        Avg()->SendMessage(WM_USER_REFRESHDATA, 0, reinterpret_cast<LPARAM>(panel->m_nRangeCode));
    }
    void RefreshHistory() {
        Hist()->SendMessage(WM_USER_REFRESHDATA, 0, reinterpret_cast<LPARAM>(panel->m_nRangeCode));
    }
    // The panel's reports of the average's range, as it passes them on.
    std::vector<int> avgReports;
    void WatchAverageReports() {
        panel->OnMessage(WM_USER_AVGRANGE, [this](WPARAM w, LPARAM l) {
            avgReports.push_back(static_cast<int>(l));
            return panel->OnAvgRange(w, l);
        });
    }
};

// Outputs, power-on and safe values as the module holds them: a pressed
// button is 0 with the green image, a released one 1 with the red.
TEST_F(P7176PagesTest, OutputButtonsShowAndWriteTheModule) {
    SetCoil(kCoilDo + 1, true);
    SetCoil(kCoilPowerOn + 2, true);
    SetCoil(kCoilSafe + 3, true);
    OpenPanel();
    EXPECT_EQ(Led(AIDO(), Page::IDC_LEGEND_ON), Led::On);
    EXPECT_EQ(Led(AIDO(), Page::IDC_LEGEND_OFF), Led::Off);
    EXPECT_EQ(Led(AIDO(), Page::IDC_LEGEND_UNKNOWN), Led::Unknown);
    for (int first : {Page::IDC_OUTPUT_FIRST, Page::IDC_POWERON_FIRST, Page::IDC_SAFE_FIRST})
        for (int k = 0; k < Page::kOutputs; ++k)
            EXPECT_EQ(Led(AIDO(), first + k), Led::Unknown) << first + k;

    RefreshDO();
    const struct {
        int first, on;
    } columns[] = {{Page::IDC_OUTPUT_FIRST, 1}, {Page::IDC_POWERON_FIRST, 2}, {Page::IDC_SAFE_FIRST, 3}};
    for (const auto& col : columns)
        for (int k = 0; k < Page::kOutputs; ++k) {
            SCOPED_TRACE(col.first + k);
            EXPECT_EQ(Checked(AIDO(), col.first + k), k != col.on);
            EXPECT_EQ(Led(AIDO(), col.first + k), k == col.on ? Led::On : Led::Off);
        }

    // Releasing DO 0 switches it on; pressing the power-on value of DO 2
    // makes it 0; releasing the safe value of DO 5 makes it 1.
    module->clearFrames();
    Button(AIDO(), Page::IDC_OUTPUT_FIRST)->click();
    Button(AIDO(), Page::IDC_POWERON_FIRST + 2)->click();
    Button(AIDO(), Page::IDC_SAFE_FIRST + 5)->click();
    EXPECT_EQ(Requests(), (std::vector<Request>{{5, kCoilDo, 1}, {15, kCoilPowerOn + 2, 1}, {15, kCoilSafe + 5, 1}}));
    EXPECT_TRUE(Coil(kCoilDo));
    EXPECT_FALSE(Coil(kCoilPowerOn + 2));
    EXPECT_TRUE(Coil(kCoilSafe + 5));
    EXPECT_TRUE(Coil(kCoilSafe + 3));  // one value only
    EXPECT_EQ(Led(AIDO(), Page::IDC_OUTPUT_FIRST), Led::On);
    EXPECT_EQ(Led(AIDO(), Page::IDC_POWERON_FIRST + 2), Led::Off);
    EXPECT_EQ(Led(AIDO(), Page::IDC_SAFE_FIRST + 5), Led::On);
    // The next refresh shows the same.
    RefreshDO();
    EXPECT_FALSE(Checked(AIDO(), Page::IDC_OUTPUT_FIRST));
    EXPECT_TRUE(Checked(AIDO(), Page::IDC_POWERON_FIRST + 2));
    EXPECT_EQ(Led(AIDO(), Page::IDC_POWERON_FIRST + 2), Led::Off);
}

// A refused write puts the button back with its image; a refused read
// leaves its column as it was; without a device nothing is written.
TEST_F(P7176PagesTest, OutputRefusalsPutTheButtonBack) {
    OpenPanel();
    RefreshDO();
    sim::analog::refuse(Dev(), 5, kCoilDo, 6);
    sim::analog::refuse(Dev(), 15, kCoilPowerOn, 6);
    for (int id : {int(Page::IDC_OUTPUT_FIRST) + 4, Page::IDC_POWERON_FIRST + 1}) {
        SCOPED_TRACE(id);
        Button(AIDO(), id)->click();
        EXPECT_TRUE(Checked(AIDO(), id));
        EXPECT_EQ(Led(AIDO(), id), Led::Off);
    }
    EXPECT_EQ(CountRows("设置DO值(单通道)失败"), 1);
    EXPECT_EQ(CountRows("设置DO上电值失败"), 1);

    sim::analog::refuse(Dev(), 1, kCoilSafe, 6);
    SetCoil(kCoilDo + 2, true);
    SetCoil(kCoilSafe + 2, true);
    RefreshDO();
    EXPECT_EQ(Led(AIDO(), Page::IDC_OUTPUT_FIRST + 2), Led::On);
    EXPECT_EQ(Led(AIDO(), Page::IDC_SAFE_FIRST + 2), Led::Off);  // the safe column as it was
    sim::analog::refuse(Dev(), 0, 0, 0);

    ClosePanel();
    OpenPanelWithoutDevice();
    module->clearFrames();
    for (int id : {int(Page::IDC_OUTPUT_FIRST), Page::IDC_POWERON_FIRST + 3, Page::IDC_SAFE_FIRST + 5}) {
        SCOPED_TRACE(id);
        const bool before = Checked(AIDO(), id);
        Button(AIDO(), id)->click();
        EXPECT_EQ(Checked(AIDO(), id), before);
        EXPECT_EQ(Led(AIDO(), id), Led::Unknown);
    }
    EXPECT_EQ(AIDO()->SendMessage(WM_USER_REFRESHDATA, 1, reinterpret_cast<LPARAM>(panel->m_nRangeCode)), 0);
    EXPECT_EQ(module->frameCount(), 0u);
}

// The average value in the display type, and what the page reports to the
// panel: the range of the counted channels when it changes, -1 when none
// is counted ("*****"), the range of a joining channel once more at the
// next refresh.
TEST_F(P7176PagesTest, AverageValueAndItsRange) {
    for (int ch = 0; ch < 8; ++ch)
        SetInput(ch, ch < 4 ? 16384 : 0xFFFF);
    OpenPanel();
    OpenAlarm();
    WatchAverageReports();
    RefreshAverage();
    EXPECT_EQ(Text(Avg(), AvgPage::IDC_EDIT_AVERAGE), "2.500");  // (4 * 16384 + 4 * 65535) / 8 = 40959
    CKVLP7176S::s_nDisplayType = DISPLAY_RAWCODE;
    SetInput(7, 800);
    RefreshAverage();
    EXPECT_EQ(Text(Avg(), AvgPage::IDC_EDIT_AVERAGE), "32867");  // (4 * 16384 + 3 * 65535 + 800) / 8
    CKVLP7176S::s_nDisplayType = DISPLAY_ENGINEERING;
    EXPECT_TRUE(avgReports.empty());  // the range stayed 9

    // Clearing boxes down to the last one.
    for (int ch = 0; ch < 7; ++ch)
        Button(Avg(), AvgPage::IDC_CHECK_FIRST + ch)->click();
    EXPECT_TRUE(avgReports.empty());
    EXPECT_FALSE(Coil(kCoilAvgEnable + 6));
    Button(Avg(), AvgPage::IDC_CHECK_FIRST + 7)->click();
    EXPECT_EQ(avgReports, std::vector<int>{-1});
    EXPECT_EQ(Text(Avg(), AvgPage::IDC_EDIT_AVERAGE), "*****");
    EXPECT_EQ(Avg()->m_nAvgRange, -1);
    EXPECT_EQ(Hist()->m_nAvgRange, -1);
    EXPECT_EQ(Text(Hist(), HistPage::IDC_RANGE_AVG), "");
    EXPECT_EQ(alarm->m_nAvgRange, -1);
    RefreshAverage();
    EXPECT_EQ(avgReports, std::vector<int>{-1});

    // A 0~10V channel and a -10~10V one: the first joins, the second is
    // refused without a write.
    sim::analog::setInputRange(Dev(), 2, 14);
    panel->RefreshGroundAndRanges();
    avgReports.clear();
    Button(Avg(), AvgPage::IDC_CHECK_FIRST + 2)->click();
    EXPECT_TRUE(Coil(kCoilAvgEnable + 2));
    EXPECT_EQ(avgReports, std::vector<int>{14});
    EXPECT_EQ(Hist()->m_nAvgRange, 14);
    EXPECT_EQ(Text(Hist(), HistPage::IDC_RANGE_AVG), "0~10V");
    EXPECT_EQ(alarm->m_nAvgRange, 14);
    module->clearFrames();
    Button(Avg(), AvgPage::IDC_CHECK_FIRST + 3)->click();
    EXPECT_EQ(BoxTexts(), QStringList{"警告：计算平均值通道量程必须一致！使能无效。"});
    EXPECT_FALSE(Checked(Avg(), AvgPage::IDC_CHECK_FIRST + 3));
    EXPECT_EQ(module->frameCount(), 0u);
    // The joining range is reported once more by the next refresh, then not.
    RefreshAverage();
    RefreshAverage();
    EXPECT_EQ(avgReports, (std::vector<int>{14, 14}));
    EXPECT_EQ(Text(Avg(), AvgPage::IDC_EDIT_AVERAGE), "2.500");  // channel 2 alone, code 16384 of 0~10V
}

TEST_F(P7176PagesTest, AverageBoxesThatCannotBeWrittenGoBack) {
    OpenPanel();
    sim::analog::refuse(Dev(), 5, kCoilAvgEnable, 8);
    Button(Avg(), AvgPage::IDC_CHECK_FIRST + 1)->click();
    EXPECT_TRUE(Checked(Avg(), AvgPage::IDC_CHECK_FIRST + 1));
    SetCoil(kCoilAvgEnable + 4, false);
    RefreshAverage();
    Button(Avg(), AvgPage::IDC_CHECK_FIRST + 4)->click();
    EXPECT_FALSE(Checked(Avg(), AvgPage::IDC_CHECK_FIRST + 4));
    sim::analog::refuse(Dev(), 0, 0, 0);

    ClosePanel();
    OpenPanelWithoutDevice();
    module->clearFrames();
    for (int ch : {0, 6}) {
        const bool before = Checked(Avg(), AvgPage::IDC_CHECK_FIRST + ch);
        Button(Avg(), AvgPage::IDC_CHECK_FIRST + ch)->click();
        EXPECT_EQ(Checked(Avg(), AvgPage::IDC_CHECK_FIRST + ch), before);
    }
    EXPECT_EQ(module->frameCount(), 0u);
    EXPECT_TRUE(ui.boxes.empty());
}

// History maxima and minima in the range's own format or as codes, and the
// reset of each single value.
TEST_F(P7176PagesTest, HistoryValuesAndResets) {
    SetInput(0, 0);
    SetInput(1, 0);
    sim::analog::sample(Dev());
    SetInput(0, 16384);
    SetInput(1, 8192);
    sim::analog::sample(Dev());
    OpenPanel();
    SelectTab(CKVLP7176S::TAB_HISTORY);
    RefreshHistory();
    EXPECT_EQ(Text(Hist(), HistPage::IDC_RANGE_FIRST), "-10~10V");
    EXPECT_EQ(Text(Hist(), HistPage::IDC_MAX_FIRST), "-5.000");   // 16384
    EXPECT_EQ(Text(Hist(), HistPage::IDC_MIN_FIRST), "-10.000");  // 0
    EXPECT_EQ(Text(Hist(), HistPage::IDC_MAX_FIRST + 1), "-7.500");  // 8192
    EXPECT_EQ(Text(Hist(), HistPage::IDC_RANGE_AVG), "-10~10V");
    EXPECT_FALSE(Text(Hist(), HistPage::IDC_MAX_AVG).isEmpty());
    CKVLP7176S::s_nDisplayType = DISPLAY_RAWCODE;
    RefreshHistory();
    EXPECT_EQ(Text(Hist(), HistPage::IDC_MAX_FIRST), "16384");
    EXPECT_EQ(Text(Hist(), HistPage::IDC_MIN_FIRST + 1), "0");
    EXPECT_EQ(Text(Hist(), HistPage::IDC_MAX_AVG),
              QString::number(sim::analog::historyMax(Dev(), 0)));
    CKVLP7176S::s_nDisplayType = DISPLAY_ENGINEERING;

    const struct {
        int button, coil, edit;
    } resets[] = {
        {HistPage::IDC_RESET_MAX_FIRST + 1, kCoilResetMax + 1, HistPage::IDC_MAX_FIRST + 1},
        {HistPage::IDC_RESET_MIN_FIRST, kCoilResetMin, HistPage::IDC_MIN_FIRST},
        {HistPage::IDC_RESET_MAX_AVG, kCoilResetMaxAvg, HistPage::IDC_MAX_AVG},
        {HistPage::IDC_RESET_MIN_AVG, kCoilResetMinAvg, HistPage::IDC_MIN_AVG},
    };
    for (const auto& r : resets) {
        SCOPED_TRACE(r.button);
        RefreshHistory();
        ASSERT_FALSE(Text(Hist(), r.edit).isEmpty());
        const QString other = Text(Hist(), HistPage::IDC_MAX_FIRST + 3);
        // Refused: nothing changes.
        sim::analog::refuse(Dev(), 5, r.coil, 1);
        Button(Hist(), r.button)->click();
        EXPECT_FALSE(Text(Hist(), r.edit).isEmpty());
        sim::analog::refuse(Dev(), 0, 0, 0);
        module->clearFrames();
        Button(Hist(), r.button)->click();
        EXPECT_EQ(Requests(), (std::vector<Request>{{5, r.coil, 1}}));
        EXPECT_EQ(Text(Hist(), r.edit), "");
        EXPECT_EQ(Text(Hist(), HistPage::IDC_MAX_FIRST + 3), other);
    }
    // The module's maximum of channel 1 starts again from its present value.
    EXPECT_EQ(sim::analog::historyMax(Dev(), 2), 8192);

    // No average channel: its row is empty.
    Hist()->SendMessage(WM_USER_AVGRANGE, 0, -1);
    EXPECT_EQ(Text(Hist(), HistPage::IDC_RANGE_AVG), "");
    RefreshHistory();
    EXPECT_EQ(Text(Hist(), HistPage::IDC_MAX_AVG), "");
}

}  // namespace

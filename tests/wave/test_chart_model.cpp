// The charts' arithmetic without any drawing: geometry, scales, value rows,
// what a scroll step plans, and the per-variant rules.
#include "ChartModel.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

using wave::ChartModel;
using wave::ChartVariant;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr float kNaNf = std::numeric_limits<float>::quiet_NaN();
constexpr float kInff = std::numeric_limits<float>::infinity();

struct VariantCase {
    const char* name;
    const ChartVariant* variant;
};
void PrintTo(const VariantCase& c, std::ostream* os) { *os << c.name; }

class BothCharts : public ::testing::TestWithParam<VariantCase> {
protected:
    ChartModel Make() const { return ChartModel(*GetParam().variant); }
};

INSTANTIATE_TEST_SUITE_P(Charts, BothCharts,
                         ::testing::Values(VariantCase{"Wave", &wave::kWaveVariant}, VariantCase{"Avg", &wave::kAvgVariant}),
                         [](const auto& info) { return std::string(info.param.name); });

// 0..65 on every trace: one row per unit on a 200 x 100 client.
void UnitRows(ChartModel& m) {
    std::array<double, wave::kMaxChannels> lower{}, upper{};
    upper.fill(65.0);
    m.SetRange(lower, upper, 3);
}

}  // namespace

TEST_P(BothCharts, GeometryFollowsTheClientAndTheYAxisLimits) {
    ChartModel m = Make();
    m.Resize(200, 100);
    EXPECT_EQ(m.PlotLeft(), GetParam().variant->firstPlotLeft);   // until the next redraw
    EXPECT_EQ(m.PlotTop(), 10);
    EXPECT_EQ(m.PlotRight(), 190);
    EXPECT_EQ(m.PlotBottom(), 75);
    m.UpdateLeftMargin();
    EXPECT_EQ(m.PlotLeft(), 48);   // limits ±10, 3 decimals
    EXPECT_EQ(m.VisibleSamples(), (190 - 48) / 4);
    EXPECT_DOUBLE_EQ(m.Scale(0), 65.0 / 20.0);
}

TEST(ChartModel, LeftMarginCountsIntegerDigitsOfTheLargerLimit) {
    EXPECT_EQ(ChartModel::LeftMarginFor(-10, 10, 3), 48);
    EXPECT_EQ(ChartModel::LeftMarginFor(0, 1000000, 3), 6 * (6 + 3 + 4));
    EXPECT_EQ(ChartModel::LeftMarginFor(0, 0, 1), 6 * (0 + 1 + 4));
    EXPECT_EQ(ChartModel::LeftMarginFor(-0.001, 0.5, 2), 6 * (3 + 2 + 4));   // |trunc(log10 0.001)| = 3
    // Decimals outside 0..15 are clamped, so the margin stays a plain number.
    EXPECT_EQ(ChartModel::LeftMarginFor(0, 1, std::numeric_limits<int>::max()), 6 * (0 + 15 + 4));
    EXPECT_EQ(ChartModel::LeftMarginFor(0, 1, -5), 6 * 4);
    EXPECT_EQ(ChartModel::LeftMarginFor(-1e308, 1e308, 0), 6 * (308 + 4));
}

TEST_P(BothCharts, ValueRowsRunFromTheLowerLimitAtTheBottomToTheUpperAtTheTop) {
    ChartModel m = Make();
    m.Resize(200, 100);
    UnitRows(m);
    EXPECT_EQ(m.ValueToY(0, 0), 75);
    EXPECT_EQ(m.ValueToY(65, 0), 10);
    EXPECT_EQ(m.ValueToY(20.9, 0), 75 - 20);   // truncated
    EXPECT_EQ(m.ValueToY(-3, 0), 78);          // outside: below the plot
}

TEST_P(BothCharts, HostileValuesNeverReachAnIntConversionUnclamped) {
    ChartModel m = Make();
    m.Resize(200, 100);
    UnitRows(m);
    EXPECT_FALSE(m.ValueToY(kNaN, 0));
    EXPECT_FALSE(m.ValueToY(kInf, 0));
    EXPECT_FALSE(m.ValueToY(-kInf, 0));
    EXPECT_EQ(m.ValueToY(1e300, 0), -int(wave::kCoordLimit));
    EXPECT_EQ(m.ValueToY(-1e300, 0), int(wave::kCoordLimit));
    EXPECT_FALSE(m.ValueToY(0, -1));
    EXPECT_FALSE(m.ValueToY(0, m.Channels()));

    // A span so small that the scale overflows: the offset is infinite and
    // clamped; a value on the lower limit gives 0 × inf = NaN and is left out.
    const std::array<double, 1> lower{0.0}, upper{1e-320};
    m.SetRange(lower, upper, 3);
    ASSERT_TRUE(std::isinf(m.Scale(0)));
    EXPECT_EQ(m.ValueToY(1.0, 0), -int(wave::kCoordLimit));
    EXPECT_FALSE(m.ValueToY(0.0, 0));
}

TEST_P(BothCharts, LimitsThatAreNotFiniteOrEqualKeepWhatTheChannelHad) {
    ChartModel m = Make();
    m.Resize(200, 100);
    UnitRows(m);
    const double before1 = m.Scale(1);
    std::array<double, 3> lower{kNaN, 5.0, 0.0}, upper{kInf, 5.0, 13.0};
    m.SetRange(lower, upper, 2);
    EXPECT_EQ(m.Lower(0), 0.0);   // NaN kept the old lower limit
    EXPECT_EQ(m.Upper(0), 65.0);  // inf kept the old upper limit
    EXPECT_DOUBLE_EQ(m.Scale(0), 1.0);
    EXPECT_EQ(m.Lower(1), 5.0);   // equal limits are stored...
    EXPECT_DOUBLE_EQ(m.Scale(1), before1);   // ...but the scale stays
    EXPECT_TRUE(m.ValueToY(5.0, 1));
    EXPECT_DOUBLE_EQ(m.Scale(2), 65.0 / 13.0);   // others are unaffected
    EXPECT_EQ(m.Decimals(), 2);
    // A resize with an equal-limit channel divides by nothing either.
    m.Resize(300, 200);
    EXPECT_DOUBLE_EQ(m.Scale(1), before1);
    EXPECT_DOUBLE_EQ(m.Scale(0), (200 - 25 - 10) / 65.0);
}

TEST_P(BothCharts, IndexesAndCountsOutsideTheChannelsAreIgnored) {
    ChartModel m = Make();
    const int n = m.Channels();
    const int axisNumbers = n - GetParam().variant->yAxisOffset;
    EXPECT_FALSE(m.SetYAxisChannel(-1));
    EXPECT_FALSE(m.SetYAxisChannel(axisNumbers));
    EXPECT_TRUE(m.SetYAxisChannel(axisNumbers - 1));
    EXPECT_EQ(m.YAxisChartChannel(), n - 1);

    std::array<float, 12> values{};
    values.fill(7.0f);
    EXPECT_FALSE(m.SetStartValues(values, n + 1));
    EXPECT_FALSE(m.SetStartValues(values, -1));
    EXPECT_FALSE(m.SetStartValues(std::span(values).first(2), 3));   // more than given
    EXPECT_EQ(m.Previous(0), 0.0f);
    EXPECT_TRUE(m.SetStartValues(values, 2));
    EXPECT_EQ(m.Previous(1), 7.0f);
    EXPECT_EQ(m.Previous(2), 0.0f);

    EXPECT_FALSE(m.StoreFrame(std::span(values).first(size_t(n) + 1)));
    EXPECT_FALSE(m.StoreFrame({}));
    EXPECT_EQ(m.Current(0), 0.0f);
    // Longer arrays than the chart's channels are read up to the channels.
    std::array<int, 12> flags{};
    flags.fill(1);
    m.SetChannelEnable(flags);
    m.StoreSample(values, flags);
    EXPECT_EQ(m.Current(n - 1), 7.0f);
}

TEST_P(BothCharts, AStepPlansSegmentsOfShownTracesAndTheOvershootErase) {
    ChartModel m = Make();
    m.Resize(200, 100);
    m.UpdateLeftMargin();
    UnitRows(m);
    std::array<int, 3> enable{1, 1, 0};
    m.SetChannelEnable(enable);
    std::array<float, 3> start{20, 30, 40}, now{65, 0, 10};
    m.SetStartValues(start, 3);
    m.StoreSample(now, {});
    wave::StepPlan plan = m.PlanStep();
    EXPECT_EQ(plan.strip, (wave::PixelRect{186, 10, 190, 75}));
    ASSERT_EQ(plan.segmentCount, 2);
    EXPECT_EQ(plan.segments[0].channel, 0);
    EXPECT_EQ(plan.segments[0].x0, 184);
    EXPECT_EQ(plan.segments[0].y0, 55);
    EXPECT_EQ(plan.segments[0].x1, 188);
    EXPECT_EQ(plan.segments[0].y1, 10);
    EXPECT_EQ(plan.segments[1].y1, 75);
    // The upper limit lies on the plot top: erased with the margin above.
    // The lower limit lies on the bottom row: only the rows below it go.
    ASSERT_TRUE(plan.eraseAbove);
    EXPECT_EQ(*plan.eraseAbove, (wave::PixelRect{184, 0, 189, 11}));
    ASSERT_TRUE(plan.eraseBelow);
    EXPECT_EQ(*plan.eraseBelow, (wave::PixelRect{184, 76, 189, 101}));

    // A non-finite end leaves its segment out, and the next step's segment
    // that starts there too; values inside the plot erase nothing.
    m.Carry();
    std::array<float, 2> withNaN{30, kNaNf};
    m.StoreSample(withNaN, {});
    EXPECT_EQ(m.PlanStep().segmentCount, 1);
    m.Carry();
    std::array<float, 2> inside{31, 32};
    m.StoreSample(inside, {});
    plan = m.PlanStep();
    EXPECT_EQ(plan.segmentCount, 1);
    EXPECT_FALSE(plan.eraseAbove);
    EXPECT_FALSE(plan.eraseBelow);
    m.Carry();
    std::array<float, 2> again{33, 34};
    m.StoreSample(again, {});
    EXPECT_EQ(m.PlanStep().segmentCount, 2);
    m.Carry();
    std::array<float, 2> infinite{kInff, -kInff};
    m.StoreSample(infinite, {});
    EXPECT_EQ(m.PlanStep().segmentCount, 0);
}

TEST_P(BothCharts, HiddenTracesCarryTheirPreviousValueAsTheVariantSays) {
    ChartModel m = Make();
    m.Resize(200, 100);
    std::array<int, 2> enable{1, 0};
    m.SetChannelEnable(enable);
    std::array<float, 2> first{1, 2}, second{3, 4};
    std::array<int, 2> noFlags{0, 0};
    m.StoreSample(first, noFlags);
    m.Carry();
    m.StoreSample(second, noFlags);
    m.Carry();
    EXPECT_EQ(m.Previous(0), 3.0f);
    // The 8-channel chart moves every trace on; the averaged chart only the
    // shown ones, so a hidden trace resumes from the last value it drew.
    EXPECT_EQ(m.Previous(1), GetParam().variant->carryEnabledOnly ? 0.0f : 4.0f);

    // Shown again: without the first flag it joins that value, with the
    // flag it starts flat at the new one.
    std::array<int, 2> both{1, 1};
    m.SetChannelEnable(both);
    std::array<float, 2> third{5, 6};
    m.StoreSample(third, noFlags);
    EXPECT_EQ(m.PlanStep().segments[1].y0, m.ValueToY(m.Previous(1), 1));
    std::array<int, 2> flag1{0, 1};
    m.StoreSample(third, flag1);
    EXPECT_EQ(m.Previous(1), 6.0f);
}

TEST_P(BothCharts, AWindowTooSmallPlansNothingAndLabelsNothing) {
    ChartModel m = Make();
    for (auto [w, h] : {std::pair{0, 0}, std::pair{40, 300}, std::pair{300, 30}, std::pair{-5, -5}, std::pair{64, 100}}) {
        m.Resize(w, h);
        m.UpdateLeftMargin();
        EXPECT_FALSE(m.CanPlot()) << w << "x" << h;
        EXPECT_EQ(m.StepsToFillPlot(), std::max(0, (m.PlotWidth() + 3) / 4));
    }
    m.Resize(65, 100);   // plot 48..55: room for one segment
    m.UpdateLeftMargin();
    EXPECT_TRUE(m.CanPlot());
}

TEST_P(BothCharts, TheLeftSampleNumberAppearsOnceThePlotIsFull) {
    ChartModel m = Make();
    m.Resize(200, 100);
    m.UpdateLeftMargin();
    const int visible = m.VisibleSamples();
    ASSERT_EQ(visible, 35);
    m.SetSampleCount(visible - 1);
    EXPECT_FALSE(m.LeftTickNumber());
    m.SetSampleCount(visible);
    EXPECT_EQ(m.LeftTickNumber(), 0);
    m.SetSampleCount(std::numeric_limits<int>::max());
    EXPECT_EQ(m.LeftTickNumber(), std::numeric_limits<int>::max() - visible);
}

TEST(ChartModel, TheAveragedChartsYAxisIsAModuleChannel) {
    ChartModel m(wave::kAvgVariant);
    m.Resize(200, 100);
    // The average channel has wide limits, module channel 0 the default.
    std::array<double, 1> lower{-1e6}, upper{1e6};
    m.SetRange(lower, upper, 3);
    ASSERT_TRUE(m.SetYAxisChannel(0));
    EXPECT_EQ(m.YAxisChartChannel(), 1);
    m.UpdateLeftMargin();
    EXPECT_EQ(m.PlotLeft(), 48);
    EXPECT_FALSE(m.SetYAxisChannel(8));   // module channels 0..7 only

    ChartModel eight(wave::kWaveVariant);
    eight.Resize(200, 100);
    eight.SetRange(lower, upper, 3);
    eight.UpdateLeftMargin();
    EXPECT_EQ(eight.PlotLeft(), 6 * (6 + 3 + 4));
}

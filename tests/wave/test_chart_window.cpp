// The chart windows: creation in a parent window, painting of the composed
// picture inside the edge, resizing by the parent, a second creation.
#include "WaveWnd.h"
#include "wave_test_util.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QtTest/QTest>

#include <array>
#include <memory>

using namespace wavetest;

namespace {

// A chart window whose client area is 200 x 100 (geometry of wave_test_util.h).
const QRect kChartRect(10, 10, kW + 2 * wave::kChartEdge, kH + 2 * wave::kChartEdge);

// Gives every channel the range 0 to 65 and enables only channel 0, then adds two samples.
// Brace-initialised std::arrays set element 0 alone and zero the rest, so v holds 20 only in its
// first slot.
template <class Chart>
void Feed(Chart& chart) {
    std::array<double, 9> lower{}, upper{};
    upper.fill(65.0);
    chart.SetRange(lower, upper, 3);
    std::array<int, 9> enable{1};
    chart.SetChannelEnable(enable);
    std::array<float, 9> v{20};
    std::array<int, 9> first{1};
    // Only the first sample passes a nonzero flag array; the second passes all zeros.
    chart.AddSample(v, 1, first);
    chart.AddSample(v, 2, std::array<int, 9>{});
}

}  // namespace

TEST(ChartWindow, CreatePaintsTheComposedChartInsideTheEdge) {
    CWnd parent;
    parent.resize(400, 300);
    CWaveWnd chart;
    // Create needs a parent: with a null one it fails. Once the window is created, a second Create
    // on the same object also fails, and GetDlgItem still finds the first window.
    EXPECT_FALSE(chart.Create(wave::WS_CHILD | wave::WS_VISIBLE, kChartRect, nullptr, 1305));
    ASSERT_TRUE(chart.Create(wave::WS_CHILD | wave::WS_VISIBLE, kChartRect, &parent, 1305));
    EXPECT_FALSE(chart.Create(wave::WS_CHILD | wave::WS_VISIBLE, kChartRect, &parent, 1305));
    EXPECT_EQ(parent.GetDlgItem(1305), &chart);
    EXPECT_EQ(chart.parentWidget(), &parent);
    // The client area is the window rectangle minus kChartEdge on each side: a rectangle kW + 2 *
    // edge wide leaves kW, and the same holds for the height.
    EXPECT_EQ(chart.GetClientRect().size(), QSize(kW, kH));
    EXPECT_EQ(chart.Chart().GridLayer().size(), QSize(kW, kH));
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    EXPECT_TRUE(chart.isVisible());

    Feed(chart);
    // grab covers the whole window, edge included, so each client point is read at its coordinate
    // plus e.
    const QImage shot = chart.grab().toImage();
    const int e = wave::kChartEdge;
    EXPECT_EQ(Px(shot, e + kSegX0, e + 55), 0xFFFFFFu);
    EXPECT_EQ(Px(shot, e + kLeft, e + kTop), 0xFFFF00u);   // frame
    EXPECT_EQ(Px(shot, e + kLeft + 2, e + kTop + 2), 0x000000u);
}

TEST(ChartWindow, AHiddenChartStaysHiddenAndSettingsBeforeCreateAreKept) {
    CWnd parent;
    parent.resize(400, 300);
    CWaveWnd_Avg chart;
    chart.SetBackColor(0x400000);
    chart.SetXAxisName(QStringLiteral("数据点数"));
    chart.RedrawAll();   // no window yet: nothing to draw into
    EXPECT_TRUE(chart.Chart().GridLayer().isNull());
    // Without WS_VISIBLE the window is created hidden, and GetDlgItem(0) then finds nothing.
    ASSERT_TRUE(chart.Create(wave::WS_CHILD, kChartRect, &parent, 0));
    EXPECT_EQ(parent.GetDlgItem(0), nullptr);
    EXPECT_TRUE(chart.isHidden());
    // The layers are first built at Create, using the back colour and axis name that were set
    // before it.
    EXPECT_EQ(Px(chart.Chart().GridLayer(), 1, 1), 0x400000u);
    EXPECT_EQ(chart.Chart().XAxisName(), QStringLiteral("数据点数"));
}

TEST(ChartWindow, AResizeByTheParentRebuildsTheLayersAndTheAveragedChartKeepsTraces) {
    CWnd parent;
    parent.resize(600, 300);
    CWaveWnd_Avg avg;
    CWaveWnd eight;
    ASSERT_TRUE(avg.Create(wave::WS_CHILD | wave::WS_VISIBLE, kChartRect, &parent, 0));
    ASSERT_TRUE(eight.Create(wave::WS_CHILD | wave::WS_VISIBLE, kChartRect.translated(0, 150), &parent, 0));
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    Feed(avg);
    Feed(eight);
    // Widening each window by 100 pixels rebuilds its plot layer 100 pixels wider. The averaged
    // chart's white is then found 100 pixels right of kSegX0, where the other chart shows black.
    avg.resize(avg.width() + 100, avg.height());
    eight.resize(eight.width() + 100, eight.height());
    EXPECT_EQ(avg.Chart().PlotLayer().size(), QSize(kW + 100, kH));
    EXPECT_EQ(eight.Chart().PlotLayer().size(), QSize(kW + 100, kH));
    const int e = wave::kChartEdge;
    EXPECT_EQ(Px(avg.grab().toImage(), e + kSegX0 + 100, e + 55), 0xFFFFFFu);
    EXPECT_EQ(Px(eight.grab().toImage(), e + kSegX0 + 100, e + 55), 0x000000u);
}

TEST(ChartWindow, TheWindowCanBeCreatedAgainAfterItWasDestroyed) {
    // The waveform dialogs run modally more than once with the same member.
    auto parent = std::make_unique<CWnd>();
    CWaveWnd chart;
    ASSERT_TRUE(chart.Create(wave::WS_CHILD | wave::WS_VISIBLE, kChartRect, parent.get(), 0));
    // DestroyWindow clears both the created state and the handle. The same object can then run
    // Create again and draw into fresh layers.
    EXPECT_TRUE(chart.DestroyWindow());
    EXPECT_FALSE(chart.IsCreated());
    EXPECT_EQ(chart.GetSafeHwnd(), nullptr);
    ASSERT_TRUE(chart.Create(wave::WS_CHILD | wave::WS_VISIBLE, kChartRect, parent.get(), 0));
    EXPECT_NE(chart.GetSafeHwnd(), nullptr);
    Feed(chart);
    EXPECT_EQ(Px(chart.Chart().PlotLayer(), kSegX0, 55), 0xFFFFFFu);
    chart.setParent(nullptr);   // the member outlives this parent
}

// A chart whose window nobody sees defers its drawing; showing the window
// draws what it missed.
TEST(ChartWindow, AChartNobodySeesDrawsWhatItMissedWhenShown) {
    CWnd parent;
    parent.resize(400, 300);
    CWaveWnd_Avg chart;
    ASSERT_TRUE(chart.Create(wave::WS_CHILD | wave::WS_VISIBLE, kChartRect, &parent, 0));
    // The chart is created visible but under a hidden parent, so it defers its drawing. Samples
    // fed now are drawn only once the parent is exposed, and hiding the parent makes it defer
    // again.
    EXPECT_TRUE(chart.Chart().Deferred());
    Feed(chart);
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    EXPECT_FALSE(chart.Chart().Deferred());
    const QImage shot = chart.grab().toImage();
    const int e = wave::kChartEdge;
    EXPECT_EQ(Px(shot, e + kSegX0, e + 55), 0xFFFFFFu);
    parent.hide();
    EXPECT_TRUE(chart.Chart().Deferred());
}

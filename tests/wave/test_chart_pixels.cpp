// The charts' pictures: raster helpers on small images, then the layers of
// both charts read pixel by pixel (geometry in wave_test_util.h).
#include "WaveChart.h"
#include "wave_test_util.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QRandomGenerator>

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

using namespace wavetest;
using wave::WaveChart;

namespace {

constexpr COLORREF kBlack = 0x000000;
constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kCyan = 0xFFFF00;   // the default grid colour
constexpr float kNaNf = std::numeric_limits<float>::quiet_NaN();

QImage Row(std::initializer_list<QRgb> pixels) {
    QImage image(int(pixels.size()), 1, QImage::Format_RGB32);
    int x = 0;
    for (QRgb p : pixels) image.setPixel(x++, 0, p);
    return image;
}

}  // namespace

TEST(ChartRaster, ShiftLeftMovesTheBandAndLeavesPixelsWithoutASource) {
    QImage image = Row({1, 2, 3, 4, 5, 6, 7, 8});
    wave::raster::ShiftLeft(image, {1, 0, 5, 1}, 2);
    EXPECT_EQ(image, Row({1, 4, 5, 6, 7, 6, 7, 8}));   // 1..4 from 3..6; the rest stays
    // The band reaches the image's edge: pixels whose source is outside keep.
    image = Row({1, 2, 3, 4, 5});
    wave::raster::ShiftLeft(image, {0, 0, 9, 4}, 3);
    EXPECT_EQ(image, Row({4, 5, 3, 4, 5}));
    wave::raster::ShiftLeft(image, {0, 0, 5, 1}, 99);   // nothing to copy from
    EXPECT_EQ(image, Row({4, 5, 3, 4, 5}));
}

TEST(ChartRaster, LinesLeaveOutTheirEndPointInEveryDirectionAndClip) {
    auto dots = [](int x0, int y0, int x1, int y1) {
        QImage image(7, 7, QImage::Format_RGB32);
        image.fill(0u);
        wave::raster::DrawLine(image, x0, y0, x1, y1, qRgb(255, 255, 255));
        std::vector<std::pair<int, int>> lit;
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 7; ++x)
                if (Px(image, x, y) == kWhite) lit.emplace_back(x, y);
        return lit;
    };
    using P = std::vector<std::pair<int, int>>;
    EXPECT_EQ(dots(1, 1, 4, 1), (P{{1, 1}, {2, 1}, {3, 1}}));
    EXPECT_EQ(dots(4, 1, 1, 1), (P{{2, 1}, {3, 1}, {4, 1}}));
    EXPECT_EQ(dots(2, 5, 2, 2), (P{{2, 3}, {2, 4}, {2, 5}}));
    EXPECT_EQ(dots(1, 5, 3, 1), (P{{3, 2}, {2, 3}, {2, 4}, {1, 5}}));   // starts at (1, 5)
    EXPECT_EQ(dots(3, 3, 3, 3), P{});
    // Far ends: only the rows inside are visited, none is lost.
    EXPECT_EQ(dots(2, 3, 6, -1000000).front(), (std::pair{2, 0}));   // near vertical at x = 2
    EXPECT_EQ(dots(2, 3, 6, -1000000).back(), (std::pair{2, 3}));
    EXPECT_EQ(dots(2, -1000000, 2, 1000000).size(), 7u);
    EXPECT_EQ(dots(-1000000, -1000000, 1000000, 1000000).size(), 7u);
    EXPECT_TRUE(dots(100, 0, 200, 5).empty());
}

TEST(ChartRaster, FillIsClippedAndComposeIsABitwiseOr) {
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(0u);
    wave::raster::Fill(image, {-5, 1, 2, 99}, qRgb(1, 2, 3));
    EXPECT_TRUE(AllOf(image, 0, 1, 2, 3, RGB(1, 2, 3)));
    EXPECT_TRUE(AllOf(image, 2, 0, 4, 3, kBlack));
    EXPECT_TRUE(AllOf(image, 0, 0, 4, 1, kBlack));
    wave::raster::Fill(image, {3, 3, 1, 1}, qRgb(9, 9, 9));   // empty

    const QImage grid = Row({qRgb(0, 255, 255), qRgb(0x40, 0, 0), qRgb(0x12, 0x34, 0x56)});
    const QImage plot = Row({qRgb(255, 0, 0), 0u, qRgb(0x21, 0x43, 0x65)});
    QImage out;
    wave::raster::ComposeOr(grid, plot, out);
    EXPECT_EQ(Px(out, 0, 0), kWhite);
    EXPECT_EQ(Px(out, 1, 0), RGB(0x40, 0, 0));   // 0 is neutral
    EXPECT_EQ(Px(out, 2, 0), RGB(0x33, 0x77, 0x77));
}

TEST(ChartPixels, RedrawDrawsFrameAndDottedGridInTheGridColour) {
    WaveChart chart(wave::kWaveVariant);
    Prepare(chart);
    const QImage& g = chart.GridLayer();
    ASSERT_EQ(g.size(), QSize(kW, kH));
    // Frame one pixel outside the plot on the right and bottom.
    EXPECT_EQ(Px(g, kLeft, kTop), kCyan);
    EXPECT_EQ(Px(g, kRight + 1, kTop), kCyan);
    EXPECT_EQ(Px(g, kRight + 1, kBottom + 1), kCyan);
    EXPECT_EQ(Px(g, kLeft, kBottom + 1), kCyan);
    EXPECT_EQ(Px(g, (kLeft + kRight) / 2 + 1, kTop), kCyan);
    EXPECT_EQ(Px(g, kRight + 2, kTop + 5), kBlack);
    // Middle row (42): a dot every 5 pixels from the plot's left.
    const int mid = (kTop + kBottom) / 2;
    EXPECT_EQ(ColumnsWith(g, mid, kLeft + 1, kLeft + 20, kCyan), (std::vector<int>{53, 58, 63}));
    // The rows a quarter of the height away and the three columns too.
    EXPECT_EQ(Px(g, kLeft + 5, mid - (kBottom - kTop) / 4), kCyan);
    EXPECT_EQ(Px(g, kLeft + 5, mid + (kBottom - kTop) / 4), kCyan);
    EXPECT_EQ(Px(g, (kLeft + kRight) / 2, kTop + 15), kCyan);
    EXPECT_EQ(Px(g, (kLeft + kRight) / 2, kTop + 16), kBlack);
    // Inside the plot, off the grid, is background.
    EXPECT_EQ(Px(g, kLeft + 2, kTop + 2), kBlack);
}

TEST(ChartPixels, SegmentsScrollFourPixelsAndStartWhereTheLastEnded) {
    WaveChart chart(wave::kWaveVariant);
    Prepare(chart);
    Sample(chart, 20, 1, true);   // first flag: flat at its own height
    const QImage& p = chart.PlotLayer();
    EXPECT_EQ(ColumnsWith(p, 55, kLeft, kRight + 4, kWhite), (std::vector<int>{184, 185, 186, 187}));
    Sample(chart, 30, 2);
    EXPECT_EQ(ColumnsWith(p, 55, kLeft, kSegX0, kWhite), (std::vector<int>{180, 181, 182, 183}));
    EXPECT_EQ(Px(p, kSegX0, 55), kWhite);   // the new segment starts at the old end
    // It climbs to row 46; its end point (188, 45) is not drawn.
    EXPECT_TRUE(ColumnsWith(p, 45, kSegX0, kRight + 4, kWhite).empty());
    EXPECT_FALSE(ColumnsWith(p, 46, kSegX0, kSegX1 + 1, kWhite).empty());

    // Without the first flag a first segment starts at the previous value
    // (0 after construction): from the bottom row.
    WaveChart fresh(wave::kWaveVariant);
    Prepare(fresh);
    Sample(fresh, 20, 1);
    EXPECT_EQ(Px(fresh.PlotLayer(), kSegX0, kBottom), kWhite);
}

TEST(ChartPixels, OvershootIsErasedAtTheFrameTheUpperLimitRowWithIt) {
    WaveChart chart(wave::kWaveVariant);
    Prepare(chart);
    Sample(chart, 40, 1, true);
    Sample(chart, 500, 2);   // far above
    const QImage& p = chart.PlotLayer();
    EXPECT_TRUE(AllOf(p, kSegX0, 0, kRight, kTop + 1, kBlack));   // nothing at or above the top
    EXPECT_EQ(Px(p, kSegX0, kTop + 5), kWhite);                    // the trace runs up to it
    Sample(chart, 65, 3);   // on the upper limit: its row is erased
    EXPECT_TRUE(AllOf(p, kSegX0, 0, kRight, kTop + 1, kBlack));
    Sample(chart, -50, 4);  // far below
    EXPECT_TRUE(AllOf(p, kSegX0, kBottom + 1, kRight, kH, kBlack));
    EXPECT_FALSE(ColumnsWith(p, kBottom, kSegX0, kSegX1 + 1, kWhite).empty());
    Sample(chart, 0, 5, true);   // on the lower limit: the bottom row stays
    EXPECT_EQ(ColumnsWith(p, kBottom, kSegX0, kRight, kWhite), (std::vector<int>{184, 185, 186, 187}));
}

TEST(ChartPixels, HostileValuesSkipTheirSegmentAndNeverCrash) {
    WaveChart chart(wave::kWaveVariant);
    Prepare(chart);
    std::array<int, 8> enable{1, 1, 1};
    chart.SetChannelEnable(enable);
    std::array<int, 8> first{1, 1, 1};
    std::array<float, 8> v{10, kNaNf, 3e38f};
    chart.AddSample(v, 1, first);
    std::array<int, 8> none{};
    std::array<float, 8> w{12, 20, -3e38f};
    chart.AddSample(w, 2, none);
    const QImage& p = chart.PlotLayer();
    EXPECT_EQ(Px(p, kSegX0, 65), kWhite);   // trace 0 as usual
    // Trace 1 has no segment from its NaN; trace 2's huge values are
    // clamped, drawn and erased outside the plot.
    EXPECT_TRUE(AllOf(p, kSegX0, 0, kRight, kTop + 1, kBlack));
    EXPECT_TRUE(AllOf(p, kSegX0, kBottom + 1, kRight, kH, kBlack));
    EXPECT_EQ(Px(p, kSegX0, 55), kBlack);
    std::array<float, 8> x{12, 21, 5};
    chart.AddSample(x, 3, none);
    EXPECT_EQ(Px(p, kSegX0, 55), chart.ChannelColor(1));   // trace 1 resumes from 20
}

TEST(ChartPixels, TracesOrOntoTheGrid) {
    WaveChart chart(wave::kWaveVariant);
    Prepare(chart);
    chart.SetChannelColor(0x0000FF, 0);   // red
    const int mid = (kTop + kBottom) / 2;   // dotted row, dots at 48 + 5k
    Sample(chart, float(kBottom - mid), 1, true);
    Sample(chart, float(kBottom - mid), 2);
    const QImage out = chart.Compose();
    EXPECT_EQ(Px(out, 183, mid), kWhite);     // red | cyan dot
    EXPECT_EQ(Px(out, 182, mid), 0x0000FFu);  // red on background
    EXPECT_EQ(Px(out, 178, mid), kCyan);      // a dot without a trace
}

namespace {
struct VariantCase {
    const char* name;
    const wave::ChartVariant* variant;
};
void PrintTo(const VariantCase& c, std::ostream* os) { *os << c.name; }
class BothChartPixels : public ::testing::TestWithParam<VariantCase> {};
INSTANTIATE_TEST_SUITE_P(Charts, BothChartPixels,
                         ::testing::Values(VariantCase{"Wave", &wave::kWaveVariant}, VariantCase{"Avg", &wave::kAvgVariant}),
                         [](const auto& info) { return std::string(info.param.name); });
// Prepared, every trace shown but trace 2.
void PrepareAllButTrace2(WaveChart& chart) {
    Prepare(chart);
    std::array<int, wave::kMaxChannels> enable{};
    enable.fill(1);
    enable[2] = 0;
    chart.SetChannelEnable(enable);
}
}  // namespace

TEST_P(BothChartPixels, SettingChangesClearTracesOnlyOnThe8ChannelChart) {
    WaveChart chart(*GetParam().variant);
    Prepare(chart);
    Sample(chart, 20, 1, true);
    Sample(chart, 20, 2);
    ASSERT_EQ(Px(chart.PlotLayer(), kSegX0, 55), kWhite);
    const bool keeps = !GetParam().variant->settingsClearPlot;
    chart.SetXAxisName(QStringLiteral("t"));
    EXPECT_EQ(Px(chart.PlotLayer(), kSegX0, 55) == kWhite, keeps);
    chart.SetYAxisChannel(0);
    chart.SetChannelColor(0x00FF00, 1);
    chart.SetGridColor(0x00FFFF);
    EXPECT_EQ(Px(chart.PlotLayer(), kSegX0, 55) == kWhite, keeps);
    EXPECT_EQ(Px(chart.GridLayer(), kLeft, kTop), 0x00FFFFu);
    chart.ClearPlot();
    EXPECT_TRUE(AllOf(chart.PlotLayer(), 0, 0, kW, kH, kBlack));
}

TEST_P(BothChartPixels, ARedrawLabelsTheRightEndWithTheCountOnlyOnTheAveragedChart) {
    WaveChart zero(*GetParam().variant), many(*GetParam().variant);
    Prepare(zero);
    Prepare(many);
    many.SetSampleCount(12345);
    zero.RedrawAll();
    many.RedrawAll();
    EXPECT_EQ(zero.GridLayer() == many.GridLayer(), !GetParam().variant->rightLabelIsCount);
    EXPECT_EQ(many.GridLayer().copy(0, 0, kRight - 40, kH), zero.GridLayer().copy(0, 0, kRight - 40, kH));
}

TEST_P(BothChartPixels, TheFirstSampleOfARunDrawsOnlyOnTheAveragedChart) {
    WaveChart chart(*GetParam().variant);
    Prepare(chart);
    Sample(chart, 20, 1, true);
    const bool stores = GetParam().variant->firstSampleOnlyStores;
    EXPECT_EQ(AllOf(chart.PlotLayer(), 0, 0, kW, kH, kBlack), stores);
    EXPECT_EQ(chart.SampleCount(), 1);
    Sample(chart, 30, 2);   // draws from the first sample's value
    EXPECT_EQ(Px(chart.PlotLayer(), kSegX0, 55), kWhite);
}

TEST_P(BothChartPixels, LeftSampleNumberAndBlockLabels) {
    WaveChart chart(*GetParam().variant);
    Prepare(chart);
    const int visible = chart.Model().VisibleSamples();
    std::array<float, 2 * 3> block{};
    chart.AddBlock(block, 3, visible - 1, 2);
    EXPECT_EQ(chart.SampleCount(), visible - 1);
    EXPECT_TRUE(chart.LeftTick().isEmpty());
    chart.AddBlock(block, 3, visible + 4, 2);   // all three steps carry this number
    EXPECT_EQ(chart.SampleCount(), visible + 4);
    EXPECT_EQ(chart.LeftTick(), QStringLiteral("4"));
    chart.RedrawAll();
    EXPECT_TRUE(chart.LeftTick().isEmpty());
}

TEST_P(BothChartPixels, BlocksIgnoreBadWidthsAndReadOnlyTheFramesGiven) {
    WaveChart chart(*GetParam().variant);
    Prepare(chart);
    std::array<float, 5> values{20, 0, 30, 0, 40};
    const QImage before = chart.Compose();
    chart.AddBlock(values, 1, 9, 0);
    chart.AddBlock(values, 1, 9, chart.Channels() + 1);
    chart.AddBlock(values, 1, 9, -3);
    EXPECT_EQ(chart.Compose(), before);
    EXPECT_EQ(chart.SampleCount(), 0);

    // Ten frames asked of five values two wide: two frames are drawn.
    WaveChart asked(*GetParam().variant), exact(*GetParam().variant);
    Prepare(asked);
    Prepare(exact);
    std::array<float, 1> start{20};
    asked.SetStartValues(start, 1);
    exact.SetStartValues(start, 1);
    asked.AddBlock(values, 10, 5, 2);
    exact.AddBlock(values, 2, 5, 2);
    EXPECT_EQ(asked.Compose(), exact.Compose());
    // Frame 1 is flat at 20, frame 2 rises from there towards 30.
    EXPECT_EQ(ColumnsWith(asked.PlotLayer(), 55, 176, 190, kWhite), (std::vector<int>{180, 181, 182, 183, 184}));
    asked.AddBlock(values, -4, 6, 2);                        // no frame, only the number
    EXPECT_EQ(asked.SampleCount(), 6);
}

TEST_P(BothChartPixels, ALongBlockDrawsTheSamePictureAsItsFramesOneByOne) {
    // Frames of a long block that leave the plot before it ends are not
    // drawn; the picture must not show it, overshoot included.
    QRandomGenerator rng(13);
    const int n = GetParam().variant->channels;
    std::vector<float> values;
    for (int f = 0; f < 150; ++f)
        for (int ch = 0; ch < n; ++ch) {
            const int r = int(rng.bounded(100));
            values.push_back(r < 5 ? kNaNf : r < 15 ? float(rng.bounded(400)) - 200 : float(rng.bounded(66)));
        }
    for (int frames : {1, 30, 36, 37, 150}) {
        WaveChart block(*GetParam().variant), single(*GetParam().variant);
        for (WaveChart* c : {&block, &single}) {
            PrepareAllButTrace2(*c);
            c->SetStartValues(values, n);
        }
        block.AddBlock(values, frames, 77, n);
        for (int f = 0; f < frames; ++f)
            single.AddBlock(std::span(values).subspan(size_t(f) * n, size_t(n)), 1, 77, n);
        EXPECT_EQ(block.Compose(), single.Compose()) << frames << " frames";
        EXPECT_EQ(block.PlotLayer(), single.PlotLayer()) << frames << " frames";
        for (int ch = 0; ch < n; ++ch) {
            const float a = block.Model().Previous(ch), b = single.Model().Previous(ch);
            EXPECT_TRUE(a == b || (std::isnan(a) && std::isnan(b))) << ch;
        }
    }
}

TEST_P(BothChartPixels, AWindowTooSmallDrawsNothing) {
    WaveChart chart(*GetParam().variant);
    chart.Resize(60, 30);
    chart.RedrawAll();
    chart.ClearPlot();
    std::array<float, 9> big{1e30f, -1e30f, 5};
    std::array<int, 9> all{1, 1, 1, 1, 1, 1, 1, 1, 1};
    chart.SetChannelEnable(all);
    chart.AddSample(big, 1, all);
    chart.AddSample(big, 2, all);
    chart.AddBlock(big, 1, 3, 3);
    EXPECT_TRUE(AllOf(chart.Compose(), 0, 0, 60, 30, kBlack));
    chart.Resize(0, 0);
    chart.AddSample(big, 4, all);
    chart.RedrawAll();
    EXPECT_TRUE(chart.Compose().isNull());
}

TEST_P(BothChartPixels, AResizeRebuildsTheLayersAndTheAveragedChartKeepsItsTraces) {
    WaveChart chart(*GetParam().variant);
    Prepare(chart);
    Sample(chart, 20, 1, true);
    Sample(chart, 20, 2);
    Sample(chart, 20, 3);
    ASSERT_EQ(Px(chart.PlotLayer(), kSegX0 - 4, 55), kWhite);
    chart.Resize(300, kH);   // wider: the right edge moves to 290
    EXPECT_EQ(chart.GridLayer().size(), QSize(300, kH));
    EXPECT_EQ(chart.PlotLayer().size(), QSize(300, kH));
    EXPECT_EQ(Px(chart.GridLayer(), 291, kTop), kCyan);   // frame at the new edge
    const bool keeps = !GetParam().variant->settingsClearPlot;
    EXPECT_EQ(Px(chart.PlotLayer(), 284, 55) == kWhite, keeps);
    EXPECT_EQ(Px(chart.PlotLayer(), 280, 55) == kWhite, keeps);
    Sample(chart, 20, 4);   // new segments join at the new edge
    EXPECT_EQ(ColumnsWith(chart.PlotLayer(), 55, 284, 290, kWhite), (std::vector<int>{284, 285, 286, 287}));

    chart.Resize(120, 2 * kH + 50);   // narrower and taller: rows stretch with the scale
    EXPECT_EQ(chart.PlotLayer().size(), QSize(120, 250));
    const auto y = chart.Model().ValueToY(20, 0);
    ASSERT_TRUE(y);
    EXPECT_EQ(ColumnsWith(chart.PlotLayer(), *y, 100, 110, kWhite).empty(), !keeps);
}

// A chart fed while its window is hidden draws nothing until its picture is
// read; then the picture is the one a chart drawing every sample shows.
TEST_P(BothChartPixels, AHiddenChartShowsThePictureOfOneDrawnSampleBySample) {
    struct Feed {
        QRandomGenerator rng{29};
        int number = 0;
        void Samples(WaveChart& c, int count, std::array<int, wave::kMaxChannels> first = {}) {
            for (int i = 0; i < count; ++i) {
                std::array<float, wave::kMaxChannels> v{};
                for (float& x : v) {
                    const int r = int(rng.bounded(100));
                    x = r < 5 ? kNaNf : r < 15 ? float(rng.bounded(400)) - 200 : float(rng.bounded(66));
                }
                c.AddSample(v, ++number, i == 0 ? first : std::array<int, wave::kMaxChannels>{});
            }
        }
    };
    using Script = std::function<void(WaveChart&, Feed&)>;
    // The plot of the test chart is full after about 40 samples.
    const struct {
        const char* name;
        Script run;
    } cases[] = {
        {"fewer samples than fill the plot", [](WaveChart& c, Feed& f) { f.Samples(c, 9); }},
        {"more samples than fill the plot", [](WaveChart& c, Feed& f) { f.Samples(c, 130); }},
        {"first flags mid-way, then a new run from 1",
         [](WaveChart& c, Feed& f) {
             f.Samples(c, 20);
             f.Samples(c, 95, {0, 1, 0, 1, 1});
             f.number = 0;
             f.Samples(c, 12, {1, 1, 1, 1, 1, 1, 1, 1, 1});
         }},
        {"traces enabled and disabled mid-way",
         [](WaveChart& c, Feed& f) {
             f.Samples(c, 25);
             std::array<int, wave::kMaxChannels> enable{0, 1, 0, 0, 1, 1};
             c.SetChannelEnable(enable);
             f.Samples(c, 30);
         }},
        {"a clear between",
         [](WaveChart& c, Feed& f) {
             f.Samples(c, 60);
             c.ClearPlot();
             f.Samples(c, 8);
         }},
        {"blocks between samples",
         [](WaveChart& c, Feed& f) {
             f.Samples(c, 5);
             std::vector<float> frames(90 * 3);
             for (size_t i = 0; i < frames.size(); ++i) frames[i] = float((i * 37) % 80) - 5;
             c.AddBlock(frames, 90, 400, 3);
             f.Samples(c, 3);
         }},
        {"the picture read and a colour set mid-way",
         [](WaveChart& c, Feed& f) {
             f.Samples(c, 33);
             (void)c.Compose();
             f.Samples(c, 20);
             c.SetChannelColor(0x12C0A0, 1);
             f.Samples(c, 50);
         }},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        WaveChart shown(*GetParam().variant), hidden(*GetParam().variant);
        Feed shownFeed, hiddenFeed;
        for (WaveChart* c : {&shown, &hidden}) {
            PrepareAllButTrace2(*c);
        }
        hidden.SetDeferred(true);
        k.run(shown, shownFeed);
        k.run(hidden, hiddenFeed);
        EXPECT_EQ(hidden.LeftTick(), shown.LeftTick());
        EXPECT_EQ(hidden.SampleCount(), shown.SampleCount());
        for (int ch = 0; ch < hidden.Channels(); ++ch) {
            const float a = hidden.Model().Previous(ch), b = shown.Model().Previous(ch);
            EXPECT_TRUE(a == b || (std::isnan(a) && std::isnan(b))) << ch;
        }
        EXPECT_EQ(hidden.GridLayer(), shown.GridLayer());
        EXPECT_EQ(hidden.PlotLayer(), shown.PlotLayer());
        EXPECT_EQ(hidden.Compose(), shown.Compose());
    }
}

// The Y labels show whole, the minus sign too: the plot starts far enough
// right for the wider label (in the labels' font), which keeps clear of the
// client's left edge, whatever the limits and decimals.
TEST_P(BothChartPixels, YLabelsAreWholeAndClearOfTheLeftEdge) {
    struct Limits {
        double lower, upper;
        int decimals;
    };
    const Limits cases[] = {{-10, 10, 3}, {-200, 600, 1}, {-10000, 10000, 3}, {-0.001, 0.002, 6}, {0, 65, 3}};
    for (const Limits& c : cases) {
        SCOPED_TRACE(QString::asprintf("%g..%g, %d decimals", c.lower, c.upper, c.decimals).toStdString());
        WaveChart chart(*GetParam().variant);
        chart.Resize(kW, kH);
        std::array<double, wave::kMaxChannels> lower, upper;
        lower.fill(c.lower);
        upper.fill(c.upper);
        chart.SetRange(lower, upper, c.decimals);
        const QFontMetrics fm(chart.CaptionFont());
        const QString labels[] = {QString::asprintf("%.*f", c.decimals, c.lower),
                                  QString::asprintf("%.*f", c.decimals, c.upper)};
        const int left = chart.Model().PlotLeft();
        for (const QString& label : labels)
            EXPECT_GE(left - wave::kYLabelGap - fm.horizontalAdvance(label), wave::kYLabelEdge) << label.toStdString();
        EXPECT_GE(left, wave::ChartModel::LeftMarginFor(c.lower, c.upper, c.decimals)) << "never less than the rule";
        // Nothing drawn in the two columns at the edge; the labels are there.
        const QImage& g = chart.GridLayer();
        EXPECT_TRUE(AllOf(g, 0, 0, wave::kYLabelEdge, kH, kBlack));
        EXPECT_FALSE(AllOf(g, wave::kYLabelEdge, kBottom - fm.ascent(), left - 1, kBottom, kBlack)) << "lower label";
    }
}

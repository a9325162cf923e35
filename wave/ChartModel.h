// The arithmetic of the scrolling charts, without any drawing: channel
// limits and scales, the plot rectangle, the last two values of every trace,
// and what one scroll step draws and erases.
//
// Both charts share this model; a ChartVariant holds what differs between the
// 8-channel chart of the KVL-P7199S dialog and the 9-channel averaged chart.
//
// Arithmetic rules that keep hostile values harmless:
//  - pixel coordinates are computed in double and clamped before they become
//    int; a value that is not finite (or a coordinate that is NaN) leaves its
//    segment out;
//  - a limit that is not finite keeps the limit the channel had; a span of 0
//    keeps the scale the channel had;
//  - channel indexes, counts and frame widths outside the chart's channels
//    are ignored;
//  - a plot too small to hold a segment draws nothing.
#pragma once

#include "wintypes.h"

#include <array>
#include <optional>
#include <span>

namespace wave {

inline constexpr int kMaxChannels = 9;
inline constexpr int kPixelsPerSample = 4;
// A new segment runs from 6 to 2 pixels left of the plot's right edge.
inline constexpr int kSegmentStart = 6;
inline constexpr int kSegmentEnd = 2;
// Plot margins from the client edges (left: see ChartModel::UpdateLeftMargin).
inline constexpr int kPlotTop = 10;
inline constexpr int kPlotRightGap = 10;
inline constexpr int kPlotBottomGap = 25;
// The Y labels end this far left of the plot, and start at least this far
// right of the client's left edge.
inline constexpr int kYLabelGap = 4;
inline constexpr int kYLabelEdge = 2;
// Coordinates are clamped to this distance from 0 before conversion.
inline constexpr double kCoordLimit = 1 << 20;

// What one chart class is.
struct ChartVariant {
    int channels;                 // traces (at most kMaxChannels)
    int firstPlotLeft;            // plot left after a resize, until the next redraw
    int yAxisOffset;              // chart channel of the Y axis = caller's number + offset
    bool settingsClearPlot;       // a redraw (any setting) empties the traces
    bool firstSampleOnlyStores;   // sample number 1 only stores its values
    bool carryEnabledOnly;        // only shown traces move their previous value on
    bool rightLabelIsCount;       // a redraw labels the right end with the sample count (else 0)
    std::array<COLORREF, kMaxChannels> colours;   // default trace colours
};

// The 8-channel chart (CWaveWnd).
inline constexpr ChartVariant kWaveVariant{
    .channels = 8,
    .firstPlotLeft = 30,
    .yAxisOffset = 0,
    .settingsClearPlot = true,
    .firstSampleOnlyStores = false,
    .carryEnabledOnly = false,
    .rightLabelIsCount = false,
    .colours = {0xFFFFFF, 0x8080FF, 0xC080FF, 0xFF0080, 0x00FF80, 0x0080FF, 0x00FFFF, 0xFFFF00, 0x000000},
};

// The averaged chart (CWaveWnd_Avg): trace 0 is the module's average channel,
// trace i + 1 the module's channel i.
inline constexpr ChartVariant kAvgVariant{
    .channels = 9,
    .firstPlotLeft = 20,
    .yAxisOffset = 1,
    .settingsClearPlot = false,
    .firstSampleOnlyStores = true,
    .carryEnabledOnly = true,
    .rightLabelIsCount = true,
    .colours = {0xFFFFFF, 0x8080FF, 0xC080FF, 0xFF0080, 0x00FF80, 0x0080FF, 0x00FFFF, 0xFFFF00, 0x0000FF},
};

// A rectangle; right and bottom are outside it.
struct PixelRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool empty() const { return right <= left || bottom <= top; }
    bool operator==(const PixelRect&) const = default;
};

// One trace segment; the end point is not drawn.
struct Segment {
    int channel = 0;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// What one scroll step does to the plot layer, after the band has moved left.
struct StepPlan {
    PixelRect strip;                        // filled with the background first
    std::array<Segment, kMaxChannels> segments{};
    int segmentCount = 0;
    std::optional<PixelRect> eraseAbove;    // overshoot above the plot, filled afterwards
    std::optional<PixelRect> eraseBelow;    // overshoot below the plot
};

class ChartModel {
public:
    explicit ChartModel(const ChartVariant& variant);

    const ChartVariant& Variant() const { return m_variant; }
    int Channels() const { return m_variant.channels; }

    // Geometry.  Client coordinates start at 0; the plot's right and bottom
    // are the frame's inner edges (the frame is drawn one pixel outside).
    void Resize(int clientWidth, int clientHeight);
    // Left margin from the Y-axis channel's limits and the decimals, and at
    // least `least` (the room the chart's Y labels take in their font).
    void UpdateLeftMargin(int least = 0);
    int ClientWidth() const { return m_clientWidth; }
    int ClientHeight() const { return m_clientHeight; }
    int PlotLeft() const { return m_plotLeft; }
    int PlotTop() const { return m_plotTop; }
    int PlotRight() const { return m_plotRight; }
    int PlotBottom() const { return m_plotBottom; }
    int PlotWidth() const { return m_plotRight - m_plotLeft; }
    int PlotHeight() const { return m_plotBottom - m_plotTop; }
    // A plot that can hold a segment (wider than the segment's start offset,
    // at least one row high).
    bool CanPlot() const { return PlotWidth() > kSegmentStart && PlotHeight() > 0; }
    // Plot left for these limits and decimals: 6 pixels per character of the
    // larger limit's integer digits, the decimals and 4 more.
    static int LeftMarginFor(double lower, double upper, int decimals);

    // Settings.  Arrays shorter than the channels set the first entries only.
    void SetRange(std::span<const double> lower, std::span<const double> upper, int decimals);
    // Y-axis channel as the chart's caller numbers it; FALSE (nothing
    // changed) outside the chart's channels.
    bool SetYAxisChannel(int number);
    int YAxisNumber() const { return m_yAxisNumber; }
    int YAxisChartChannel() const { return m_yAxisNumber + m_variant.yAxisOffset; }
    void SetChannelEnable(std::span<const int> flags);
    // FALSE (nothing changed) when count lies outside 0..channels or the values.
    bool SetStartValues(std::span<const float> values, int count);

    // Samples.  StoreSample sets every channel the values cover and, where
    // the first flag is set, its previous value too; StoreFrame sets the
    // first frame.size() channels (FALSE and nothing set when that is 0 or
    // more than the channels).
    void StoreSample(std::span<const float> values, std::span<const int> first);
    bool StoreFrame(std::span<const float> frame);
    void SetSampleCount(int count) { m_sampleCount = count; }
    int SampleCount() const { return m_sampleCount; }

    // Value to plot row: bottom − trunc((value − lower) × scale), in double,
    // clamped; empty for a value that is not finite.
    std::optional<int> ValueToY(double value, int channel) const;
    // One scroll step: the strip to clear, the segments of the shown traces
    // whose ends are both finite, and the overshoot to erase.
    StepPlan PlanStep() const;
    // After a step: previous = current (all traces, or the shown ones only).
    void Carry();

    // Samples across the plot, and the number under the plot's left end
    // (empty until the plot is full).
    int VisibleSamples() const { return PlotWidth() / kPixelsPerSample; }
    std::optional<int> LeftTickNumber() const;
    // Steps after which nothing drawn before them is left in the plot.
    int StepsToFillPlot() const;

    bool Enabled(int channel) const { return m_enable[channel] != 0; }
    float Current(int channel) const { return m_current[channel]; }
    float Previous(int channel) const { return m_previous[channel]; }
    double Lower(int channel) const { return m_lower[channel]; }
    double Upper(int channel) const { return m_upper[channel]; }
    double Scale(int channel) const { return m_scale[channel]; }
    int Decimals() const { return m_decimals; }

private:
    void Rescale();

    ChartVariant m_variant;
    std::array<int, kMaxChannels> m_enable{};
    std::array<float, kMaxChannels> m_current{};
    std::array<float, kMaxChannels> m_previous{};
    std::array<double, kMaxChannels> m_lower{};
    std::array<double, kMaxChannels> m_upper{};
    std::array<double, kMaxChannels> m_scale{};
    int m_decimals = 3;
    int m_yAxisNumber = 0;
    int m_sampleCount = 0;
    int m_clientWidth = 0, m_clientHeight = 0;
    int m_plotLeft = 0, m_plotTop = 0, m_plotRight = 0, m_plotBottom = 0;
};

}  // namespace wave

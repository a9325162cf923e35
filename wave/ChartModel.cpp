/*
 * Computes the scrolling charts' geometry and the per-step drawing plan from stored limits and
 * samples, without drawing anything. Resize and SetRange both end in Rescale, so each channel's
 * scale (pixels per unit) follows the latest plot height and limits. ValueToY turns values into
 * rows with that scale, and PlanStep calls it for each shown trace's previous and current value. A
 * caller stores a sample, takes PlanStep, then calls Carry so the current values become the next
 * step's starting points.
 */
#include "ChartModel.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace wave {

namespace {

constexpr int kMaxDecimals = 15;

// Keeps LeftMarginFor from counting a negative or huge number of decimal characters.
int ClampDecimals(int decimals) { return std::clamp(decimals, 0, kMaxDecimals); }

// |trunc(log10 |x|)|; a limit of 0 counts as 0.
int IntegerDigits(double x) {
    // Zero is excluded because log10(0) is minus infinity. For 123.4, log10 is about 2.09, giving
    // 2; for 0.05 it is about -1.3, giving 1.
    if (x == 0.0 || !std::isfinite(x)) return 0;
    return int(std::fabs(std::trunc(std::log10(std::fabs(x)))));
}

}  // namespace

// Clamping the channel count keeps every loop up to Channels() inside the 9-entry arrays. The
// scale stays 0 until Resize or SetRange calls Rescale, so ValueToY puts every value on the plot
// bottom until then.
ChartModel::ChartModel(const ChartVariant& variant) : m_variant(variant) {
    m_variant.channels = std::clamp(m_variant.channels, 1, kMaxChannels);
    m_lower.fill(-10.0);
    m_upper.fill(10.0);
    m_plotLeft = m_variant.firstPlotLeft;
}

void ChartModel::Resize(int clientWidth, int clientHeight) {
    m_clientWidth = std::max(clientWidth, 0);
    m_clientHeight = std::max(clientHeight, 0);
    m_plotLeft = m_variant.firstPlotLeft;
    m_plotTop = kPlotTop;
    m_plotRight = m_clientWidth - kPlotRightGap;
    m_plotBottom = m_clientHeight - kPlotBottomGap;
    Rescale();
}

int ChartModel::LeftMarginFor(double lower, double upper, int decimals) {
    const int m = std::max(IntegerDigits(upper), IntegerDigits(lower));
    // With limits -10 and 250 and 3 decimals, the wider limit has 2 digits, so the margin is 6 ×
    // (2 + 3 + 4) = 54.
    return 6 * (m + ClampDecimals(decimals) + 4);
}

void ChartModel::UpdateLeftMargin(int least) {
    const int ch = YAxisChartChannel();
    m_plotLeft = std::max(LeftMarginFor(m_lower[ch], m_upper[ch], m_decimals), least);
}

void ChartModel::Rescale() {
    const double height = PlotHeight();
    for (int ch = 0; ch < Channels(); ++ch) {
        const double span = m_upper[ch] - m_lower[ch];
        // A span of 0 keeps the old scale; a reversed span gives a negative scale. With height 100
        // and limits -10..10, the scale is 5.
        if (span != 0.0) m_scale[ch] = height / span;
    }
}

void ChartModel::SetRange(std::span<const double> lower, std::span<const double> upper, int decimals) {
    for (int ch = 0; ch < Channels(); ++ch) {
        if (size_t(ch) < lower.size() && std::isfinite(lower[ch])) m_lower[ch] = lower[ch];
        if (size_t(ch) < upper.size() && std::isfinite(upper[ch])) m_upper[ch] = upper[ch];
    }
    m_decimals = ClampDecimals(decimals);
    Rescale();
}

bool ChartModel::SetYAxisChannel(int number) {
    // The bound keeps YAxisChartChannel inside the channels: the averaged chart (9 channels,
    // offset 1) accepts numbers 0..7.
    if (number < 0 || number >= Channels() - m_variant.yAxisOffset) return false;
    m_yAxisNumber = number;
    return true;
}

void ChartModel::SetChannelEnable(std::span<const int> flags) {
    for (int ch = 0; ch < Channels() && size_t(ch) < flags.size(); ++ch) m_enable[ch] = flags[ch] != 0;
}

bool ChartModel::SetStartValues(std::span<const float> values, int count) {
    if (count < 0 || count > Channels() || size_t(count) > values.size()) return false;
    for (int ch = 0; ch < count; ++ch) m_previous[ch] = values[ch];
    return true;
}

void ChartModel::StoreSample(std::span<const float> values, std::span<const int> first) {
    for (int ch = 0; ch < Channels() && size_t(ch) < values.size(); ++ch) {
        m_current[ch] = values[ch];
        if (size_t(ch) < first.size() && first[ch] != 0) m_previous[ch] = values[ch];
    }
}

bool ChartModel::StoreFrame(std::span<const float> frame) {
    // A frame wider than the chart is refused as a whole rather than cut.
    if (frame.empty() || frame.size() > size_t(Channels())) return false;
    std::copy(frame.begin(), frame.end(), m_current.begin());
    return true;
}

std::optional<int> ChartModel::ValueToY(double value, int channel) const {
    if (channel < 0 || channel >= Channels() || !std::isfinite(value)) return std::nullopt;
    const double offset = (value - m_lower[channel]) * m_scale[channel];
    if (std::isnan(offset)) return std::nullopt;
    // With lower -10, scale 5 and bottom 110, the value 0 gives an offset of 50 and row 60. The
    // clamp keeps the int conversion in range.
    const double y = double(m_plotBottom) - std::trunc(offset);
    return int(std::clamp(y, -kCoordLimit, kCoordLimit));
}

StepPlan ChartModel::PlanStep() const {
    StepPlan plan;
    plan.strip = {m_plotRight - kPixelsPerSample, m_plotTop, m_plotRight, m_plotBottom};
    bool above = false, below = false;
    for (int ch = 0; ch < Channels(); ++ch) {
        if (!m_enable[ch]) continue;
        const auto y0 = ValueToY(m_previous[ch], ch);
        const auto y1 = ValueToY(m_current[ch], ch);
        if (!y0 || !y1) continue;
        plan.segments[plan.segmentCount++] = {ch, m_plotRight - kSegmentStart, *y0, m_plotRight - kSegmentEnd, *y1};
        // An end on or past the top or bottom edge means the segment overshoots the plot; only the
        // new segment's columns are erased there.
        above = above || *y0 <= m_plotTop || *y1 <= m_plotTop;
        below = below || *y0 >= m_plotBottom || *y1 >= m_plotBottom;
    }
    const int left = m_plotRight - kSegmentStart, right = m_plotRight - 1;
    if (above) plan.eraseAbove = PixelRect{left, 0, right, m_plotTop + 1};
    if (below) plan.eraseBelow = PixelRect{left, m_plotBottom + 1, right, m_clientHeight + 1};
    return plan;
}

void ChartModel::Carry() {
    for (int ch = 0; ch < Channels(); ++ch)
        if (!m_variant.carryEnabledOnly || m_enable[ch]) m_previous[ch] = m_current[ch];
}

std::optional<int> ChartModel::LeftTickNumber() const {
    const int visible = VisibleSamples();
    // With 200 pixels there are 50 visible samples, so sample count 70 puts number 20 under the
    // left end.
    if (visible < 0 || m_sampleCount < visible) return std::nullopt;
    return m_sampleCount - visible;
}

int ChartModel::StepsToFillPlot() const {
    const int width = PlotWidth();
    // Rounds up: a width of 201 needs 51 steps.
    return width > 0 ? (width + kPixelsPerSample - 1) / kPixelsPerSample : 0;
}

}  // namespace wave

// A scrolling chart drawn into two images, as the chart windows show it:
//  - the grid layer: background, frame, dotted grid, limit labels, captions
//    and sample numbers, redrawn when a setting changes;
//  - the plot layer: the traces, moved 4 pixels to the left per sample, with
//    one new segment per shown trace at the right edge.
// The window shows the grid layer with the plot layer OR-ed onto it, so a
// background pixel (or 0) of the plot layer lets the grid show through.
//
// No window is needed: tests read the layers' pixels.  The chart keeps no
// sample history.  Colours are COLORREF (0x00BBGGRR) at the interface.
#pragma once

#include "ChartModel.h"

#include <QFont>
#include <QImage>
#include <QString>

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace wave {

// Raster operations on RGB32 images; rectangles are clipped to the image.
namespace raster {
QRgb ToRgb(COLORREF colour);
void Fill(QImage& image, const PixelRect& rect, QRgb colour);
// A one-pixel line from (x0, y0) towards (x1, y1) whose end point is not
// drawn, in either direction; only its pixels inside the image are visited.
void DrawLine(QImage& image, int x0, int y0, int x1, int y1, QRgb colour);
// Moves the pixels of `band` dx pixels to the left: every pixel of the band
// takes the value of the pixel dx to its right (which may lie outside the
// band but inside the image); pixels whose source is outside the image keep
// their value.
void ShiftLeft(QImage& image, const PixelRect& band, int dx);
// out = base | over, pixel by pixel (the images have the same size).
void ComposeOr(const QImage& base, const QImage& over, QImage& out);
}  // namespace raster

class WaveChart {
public:
    explicit WaveChart(const ChartVariant& variant);

    const ChartModel& Model() const { return m_model; }
    const ChartVariant& Variant() const { return m_model.Variant(); }
    int Channels() const { return m_model.Channels(); }

    // Called whenever the chart's picture changed (the window repaints).
    // Not called for samples while drawing is deferred.
    void SetInvalidate(std::function<void()> invalidate) { m_invalidate = std::move(invalidate); }

    // While deferred (its window is not visible), samples keep the model up
    // to date and their drawing waits: whatever reads or changes the layers
    // (the layer accessors, Compose, Resize, the settings that redraw,
    // ClearPlot, turning the deferral off) first brings the picture to what
    // drawing every sample at once would have made.
    void SetDeferred(bool deferred);
    bool Deferred() const { return m_deferred; }

    // The client area got a new size.  The geometry and scales follow; layers
    // that exist already are rebuilt at the new size and redrawn (the traces
    // either start empty or are carried over, see ChartVariant).
    void Resize(int clientWidth, int clientHeight);

    // Settings.  Each but SetChannelEnable and SetStartValues redraws (so the
    // 8-channel chart loses its traces, the averaged chart keeps them).
    void SetRange(std::span<const double> lower, std::span<const double> upper, int decimals);
    void SetYAxisChannel(int number);   // ignored outside the channels
    void SetXAxisName(const QString& name);
    void SetYAxisName(const QString& name);
    void SetGridColor(COLORREF colour);
    void SetBackColor(COLORREF colour);
    void SetChannelColor(COLORREF colour, int channel);   // ignored outside the channels
    void SetChannelEnable(std::span<const int> flags);
    void SetStartValues(std::span<const float> values, int count);

    // Samples.
    void AddSample(std::span<const float> values, int sampleNumber, std::span<const int> first);
    // `frames` frames of n values each (n: 1..channels, else ignored), all
    // labelled with sampleNumber; frames beyond the values are not read.
    void AddBlock(std::span<const float> values, int frames, int sampleNumber, int n);
    void SetSampleCount(int count) { m_model.SetSampleCount(count); }
    int SampleCount() const { return m_model.SampleCount(); }

    // Rebuilds the grid layer; empties the plot layer where the variant says.
    void RedrawAll();
    // Fills the plot layer with the background.
    void ClearPlot();

    const QImage& GridLayer() const {
        ApplyDeferred();
        return m_grid;
    }
    const QImage& PlotLayer() const {
        ApplyDeferred();
        return m_plot;
    }
    // The picture the window shows (grid | plot); null before the first redraw.
    QImage Compose() const;
    void ComposeInto(QImage& out) const;

    COLORREF BackColor() const { return m_back; }
    COLORREF GridColor() const { return m_gridColour; }
    COLORREF ChannelColor(int channel) const { return m_colours[channel]; }
    const QString& XAxisName() const { return m_xName; }
    const QString& YAxisName() const { return m_yName; }
    const QString& LeftTick() const { return m_leftTick; }
    // The font of the axis captions and the Y labels.
    const QFont& CaptionFont() const { return m_captionFont; }

private:
    // One scroll step of the model; `skipped`: its drawing will have
    // scrolled out of the plot before the block ends, so only its
    // fixed-position effects are made (the strip's top row and the
    // overshoot erase outside the plot).
    void Step(bool skipped);
    void DrawStep(const StepPlan& plan) const;
    void DrawSkipped(const StepPlan& plan) const;
    struct PendingDrawing;
    void DrawDeferredSteps(const PendingDrawing& d) const;
    // Step labels: the left tick (left-aligned at the plot's left end) and
    // the sample count (right-aligned at its right end).
    struct StepLabel {
        QString text;
        int width = 0;   // its advance (0: measured when drawn)
        bool left = false;
        uint64_t order = 0;
    };
    void DrawStepLabels(std::span<const StepLabel> labels) const;
    void DeferStep(const StepPlan& plan, bool skipped);
    void DeferLabel(std::vector<StepLabel>& stack, QString text, bool left);
    int LabelWidth(const QString& number);
    // The Y-axis channel's upper or lower limit as its label shows it, and
    // the room left of the plot that the wider label needs.
    QString YLabel(bool upper) const;
    int YLabelRoom() const;
    // Applies what the deferred steps would have drawn, then forgets them.
    void ApplyDeferred() const;
    void Invalidate();
    void EnsureLayers();

    ChartModel m_model;
    std::array<COLORREF, kMaxChannels> m_colours{};
    COLORREF m_back = 0x000000;
    COLORREF m_gridColour = 0xFFFF00;
    QString m_xName = QStringLiteral("Samples");
    QString m_yName = QStringLiteral("Y units");
    QString m_leftTick;
    QFont m_captionFont;
    QFont m_labelFont;
    // The layers are the picture of the model; while drawing is deferred
    // they lag behind it and the const readers bring them up to date.
    mutable QImage m_grid;
    mutable QImage m_plot;
    bool m_deferred = false;
    // Deferred steps: the newest ones that still show (a ring of at most
    // StepsToFillPlot plans), and the merged fixed-position effects of the
    // older ones.  Per label position, the labels whose pixels may still
    // show: each is wider than every later one at its position.
    struct PendingDrawing {
        std::vector<StepPlan> ring;
        size_t head = 0;
        size_t count = 0;
        std::optional<StepPlan> skipped;
        std::vector<StepLabel> leftLabels;
        std::vector<StepLabel> rightLabels;
        uint64_t labelOrder = 0;
        bool Empty() const { return count == 0 && !skipped && leftLabels.empty() && rightLabels.empty(); }
    };
    mutable PendingDrawing m_pending;
    // Advances of a digit and of the minus sign in the label font when they
    // are fixed and add up (digit advance 0: measure every label).
    bool m_advancesKnown = false;
    qreal m_digitAdvance = 0;
    qreal m_minusAdvance = 0;
    mutable QImage m_stepPixels;   // one deferred step's writes, see DrawDeferredSteps
    bool m_drawn = false;   // a redraw has happened: resizes rebuild the layers
    std::function<void()> m_invalidate;
};

}  // namespace wave

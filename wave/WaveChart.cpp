#include "WaveChart.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace wave {

namespace raster {

QRgb ToRgb(COLORREF colour) { return qRgb(GetRValue(colour), GetGValue(colour), GetBValue(colour)); }

namespace {
PixelRect Clip(const QImage& image, const PixelRect& r) {
    return {std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, image.width()), std::min(r.bottom, image.height())};
}
}  // namespace

void Fill(QImage& image, const PixelRect& rect, QRgb colour) {
    const PixelRect r = Clip(image, rect);
    if (r.empty()) return;
    for (int y = r.top; y < r.bottom; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        std::fill(line + r.left, line + r.right, colour);
    }
}

namespace {
// n / d rounded to the nearest integer (halves upwards), d > 0.
qint64 RoundDiv(qint64 n, qint64 d) {
    const qint64 num = 2 * n + d, den = 2 * d;
    return num >= 0 ? num / den : -((-num + den - 1) / den);
}
}  // namespace

void DrawLine(QImage& image, int x0, int y0, int x1, int y1, QRgb colour) {
    const qint64 dx = qint64(x1) - x0, dy = qint64(y1) - y0;
    const bool xMajor = std::abs(dx) >= std::abs(dy);
    const qint64 steps = xMajor ? std::abs(dx) : std::abs(dy);
    if (steps == 0) return;
    const qint64 major0 = xMajor ? x0 : y0, minor0 = xMajor ? y0 : x0;
    const qint64 minorDelta = xMajor ? dy : dx;
    const int sign = (xMajor ? dx : dy) > 0 ? 1 : -1;
    const qint64 limit = xMajor ? image.width() : image.height();
    // Steps i (0 <= i < steps) whose major coordinate lies inside the image.
    qint64 first = 0, end = steps;
    if (sign > 0) {
        first = std::max<qint64>(0, -major0);
        end = std::min<qint64>(steps, limit - major0);
    } else {
        first = std::max<qint64>(0, major0 - (limit - 1));
        end = std::min<qint64>(steps, major0 + 1);
    }
    for (qint64 i = first; i < end; ++i) {
        const qint64 major = major0 + sign * i;
        const qint64 minor = minor0 + RoundDiv(i * minorDelta, steps);
        const qint64 x = xMajor ? major : minor, y = xMajor ? minor : major;
        if (x < 0 || y < 0 || x >= image.width() || y >= image.height()) continue;
        reinterpret_cast<QRgb*>(image.scanLine(int(y)))[x] = colour;
    }
}

void ShiftLeft(QImage& image, const PixelRect& band, int dx) {
    PixelRect r = Clip(image, band);
    if (r.empty() || dx <= 0) return;
    // Only pixels whose source lies inside the image change.
    r.right = std::min(r.right, image.width() - dx);
    if (r.empty()) return;
    for (int y = r.top; y < r.bottom; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        std::memmove(line + r.left, line + r.left + dx, size_t(r.right - r.left) * sizeof(QRgb));
    }
}

void ComposeOr(const QImage& base, const QImage& over, QImage& out) {
    if (out.size() != base.size() || out.format() != QImage::Format_RGB32) out = QImage(base.size(), QImage::Format_RGB32);
    const bool withOver = over.size() == base.size();
    const int width = base.width();
    const int height = base.height();
    for (int y = 0; y < height; ++y) {
        const auto* b = reinterpret_cast<const QRgb*>(base.constScanLine(y));
        auto* o = reinterpret_cast<QRgb*>(out.scanLine(y));
        if (!withOver) {
            std::copy(b, b + width, o);
            continue;
        }
        const auto* p = reinterpret_cast<const QRgb*>(over.constScanLine(y));
        for (int x = 0; x < width; ++x) o[x] = b[x] | p[x] | 0xFF000000u;
    }
}

}  // namespace raster

namespace {

enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Baseline };

// Text placed as the graphics services align it: by its left, centre or
// right, and by its top or its baseline; drawn on the painter's background.
// `width`: the text's advance when the caller knows it (0: measured here,
// and only where the alignment needs it).
void DrawAligned(QPainter& p, int x, int y, const QString& text, HAlign h, VAlign v, int width = 0) {
    if (text.isEmpty()) return;
    const QFontMetrics fm(p.font());
    int left = x;
    if (h != HAlign::Left) {
        if (width <= 0) width = fm.horizontalAdvance(text);
        left -= h == HAlign::Center ? width / 2 : width;
    }
    const int baseline = v == VAlign::Top ? y + fm.ascent() : y;
    p.drawText(QPoint(left, baseline), text);
}

void PrepareText(QPainter& p, const QFont& font, COLORREF text, COLORREF back) {
    p.setFont(font);
    p.setPen(QColor::fromRgb(raster::ToRgb(text)));
    p.setBackgroundMode(Qt::OpaqueMode);
    p.setBackground(QColor::fromRgb(raster::ToRgb(back)));
}

}  // namespace

WaveChart::WaveChart(const ChartVariant& variant) : m_model(variant) {
    std::copy(variant.colours.begin(), variant.colours.end(), m_colours.begin());
    m_captionFont = QFont(QStringLiteral("Arial"));
    m_captionFont.setStyleHint(QFont::SansSerif);
    m_captionFont.setPixelSize(12);
    m_captionFont.setWeight(QFont::Light);
    m_labelFont = QFont(QStringLiteral("Arial"));
    m_labelFont.setStyleHint(QFont::SansSerif);
    m_labelFont.setPixelSize(12);
}

void WaveChart::Invalidate() {
    if (m_invalidate) m_invalidate();
}

void WaveChart::EnsureLayers() {
    const QSize size(m_model.ClientWidth(), m_model.ClientHeight());
    if (size.isEmpty()) return;
    if (m_grid.size() != size) m_grid = QImage(size, QImage::Format_RGB32);
    if (m_plot.size() != size) {
        // A new plot layer holds nothing: zero is neutral under the OR.
        m_plot = QImage(size, QImage::Format_RGB32);
        m_plot.fill(0u);
    }
}

void WaveChart::Resize(int clientWidth, int clientHeight) {
    ApplyDeferred();
    const QImage oldPlot = m_plot;
    const bool oldCanPlot = m_model.CanPlot();
    const PixelRect oldRect{m_model.PlotLeft(), m_model.PlotTop(), m_model.PlotRight(), m_model.PlotBottom() + 1};

    m_model.Resize(clientWidth, clientHeight);
    if (!m_drawn) return;   // the first redraw makes the layers
    m_model.UpdateLeftMargin(YLabelRoom());
    if (m_grid.size() == QSize(m_model.ClientWidth(), m_model.ClientHeight())) return;

    m_grid = QImage();
    m_plot = QImage();
    EnsureLayers();
    if (!Variant().settingsClearPlot && oldCanPlot && m_model.CanPlot() && !oldPlot.isNull() && !m_plot.isNull()) {
        // Carry the traces over: right ends aligned (new samples join there),
        // rows stretched from the old plot height to the new one.
        const int width = std::min(oldRect.right - oldRect.left, m_model.PlotWidth());
        const QRect source(oldRect.right - width, oldRect.top, width, oldRect.bottom - oldRect.top);
        const QRect target(m_model.PlotRight() - width, m_model.PlotTop(), width, m_model.PlotHeight() + 1);
        QPainter p(&m_plot);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(target, oldPlot, source);
    }
    RedrawAll();
}

QString WaveChart::YLabel(bool upper) const {
    const int yc = m_model.YAxisChartChannel();
    return QString::asprintf("%.*f", m_model.Decimals(), upper ? m_model.Upper(yc) : m_model.Lower(yc));
}

int WaveChart::YLabelRoom() const {
    // Whole, and clear of the client's left edge, minus sign and all.
    const QFontMetrics fm(m_captionFont);
    return std::max(fm.horizontalAdvance(YLabel(true)), fm.horizontalAdvance(YLabel(false))) + kYLabelGap +
           kYLabelEdge;
}

void WaveChart::RedrawAll() {
    ApplyDeferred();
    m_drawn = true;
    if (m_model.ClientWidth() <= 0 || m_model.ClientHeight() <= 0) return;
    EnsureLayers();
    m_model.UpdateLeftMargin(YLabelRoom());
    m_grid.fill(raster::ToRgb(m_back));
    m_leftTick.clear();

    if (m_model.CanPlot()) {
        const int left = m_model.PlotLeft(), top = m_model.PlotTop();
        const int right = m_model.PlotRight(), bottom = m_model.PlotBottom();
        const QRgb grid = raster::ToRgb(m_gridColour);
        raster::DrawLine(m_grid, left, top, right + 1, top, grid);
        raster::DrawLine(m_grid, right + 1, top, right + 1, bottom + 1, grid);
        raster::DrawLine(m_grid, right + 1, bottom + 1, left, bottom + 1, grid);
        raster::DrawLine(m_grid, left, bottom + 1, left, top, grid);

        // Dotted grid: three rows and three columns, a dot every 5 pixels.
        const int midY = (top + bottom) / 2, quarterH = (bottom - top) / 4;
        for (int y : {midY - quarterH, midY, midY + quarterH})
            for (int dx = 0; dx < right - left; dx += 5) m_grid.setPixel(left + dx, y, grid);
        const int midX = (left + right) / 2, quarterW = (right - left) / 4;
        for (int x : {midX - quarterW, midX, midX + quarterW})
            for (int dy = 0; dy < bottom - top; dy += 5) m_grid.setPixel(x, top + dy, grid);

        QPainter p(&m_grid);
        PrepareText(p, m_captionFont, m_gridColour, m_back);
        DrawAligned(p, left - kYLabelGap, top, YLabel(true), HAlign::Right, VAlign::Top);
        DrawAligned(p, left - kYLabelGap, bottom, YLabel(false), HAlign::Right, VAlign::Baseline);
        const int rightNumber = Variant().rightLabelIsCount ? m_model.SampleCount() : 0;
        DrawAligned(p, right, bottom + 4, QString::number(rightNumber), HAlign::Right, VAlign::Top);
        DrawAligned(p, (left + right) / 2, bottom + 4, m_xName, HAlign::Center, VAlign::Top);

        // The Y caption reads upwards, centred beside the plot.
        p.save();
        p.translate(left / 2, (bottom + top) / 2);
        p.rotate(-90);
        DrawAligned(p, 0, 0, m_yName, HAlign::Center, VAlign::Baseline);
        p.restore();
    }

    if (Variant().settingsClearPlot) m_plot.fill(raster::ToRgb(m_back));
    Invalidate();
}

void WaveChart::ClearPlot() {
    ApplyDeferred();
    EnsureLayers();
    if (!m_plot.isNull()) m_plot.fill(raster::ToRgb(m_back));
    Invalidate();
}

void WaveChart::SetRange(std::span<const double> lower, std::span<const double> upper, int decimals) {
    ApplyDeferred();
    m_model.SetRange(lower, upper, decimals);
    RedrawAll();
}

void WaveChart::SetYAxisChannel(int number) {
    ApplyDeferred();
    if (m_model.SetYAxisChannel(number)) RedrawAll();
}

void WaveChart::SetXAxisName(const QString& name) {
    ApplyDeferred();
    m_xName = name;
    RedrawAll();
}

void WaveChart::SetYAxisName(const QString& name) {
    ApplyDeferred();
    m_yName = name;
    RedrawAll();
}

void WaveChart::SetGridColor(COLORREF colour) {
    ApplyDeferred();
    m_gridColour = colour;
    RedrawAll();
}

void WaveChart::SetBackColor(COLORREF colour) {
    ApplyDeferred();
    m_back = colour;
    RedrawAll();
}

void WaveChart::SetChannelColor(COLORREF colour, int channel) {
    ApplyDeferred();
    if (channel < 0 || channel >= Channels()) return;
    m_colours[channel] = colour;
    RedrawAll();
}

// The model only: deferred steps hold what they draw.
void WaveChart::SetChannelEnable(std::span<const int> flags) { m_model.SetChannelEnable(flags); }

void WaveChart::SetStartValues(std::span<const float> values, int count) { m_model.SetStartValues(values, count); }

void WaveChart::SetDeferred(bool deferred) {
    m_deferred = deferred;
    if (!deferred)
        ApplyDeferred();
}

void WaveChart::AddSample(std::span<const float> values, int sampleNumber, std::span<const int> first) {
    m_model.SetSampleCount(sampleNumber);
    m_model.StoreSample(values, first);
    if (Variant().firstSampleOnlyStores && sampleNumber == 1) return;
    Step(false);
    if (!m_deferred) Invalidate();
}

void WaveChart::AddBlock(std::span<const float> values, int frames, int sampleNumber, int n) {
    if (n < 1 || n > Channels()) return;
    const int available = int(std::min(values.size() / size_t(n), size_t(INT_MAX)));
    frames = std::clamp(frames, 0, available);
    m_model.SetSampleCount(sampleNumber);
    // Frames whose segments leave the plot before the block ends are not
    // drawn; the picture is the same as if every frame had been.
    const bool drawing = m_model.CanPlot() && !m_plot.isNull();
    const int skipped = drawing ? std::max(0, frames - m_model.StepsToFillPlot()) : 0;
    for (int f = 0; f < frames; ++f) {
        m_model.StoreFrame(values.subspan(size_t(f) * size_t(n), size_t(n)));
        Step(f < skipped);
    }
    if (!m_deferred) Invalidate();
}

void WaveChart::Step(bool skipped) {
    if (m_model.CanPlot() && !m_plot.isNull()) {
        const StepPlan plan = m_model.PlanStep();
        if (!skipped) {
            const auto left = m_model.LeftTickNumber();
            m_leftTick = left ? QString::number(*left) : QString();
        }
        if (m_deferred) {
            DeferStep(plan, skipped);
        } else if (skipped) {
            DrawSkipped(plan);
        } else {
            QString count = QString::number(m_model.SampleCount());
            const int countWidth = LabelWidth(count);
            const StepLabel labels[] = {{m_leftTick, 0, true, 0}, {std::move(count), countWidth, false, 0}};
            DrawStepLabels(std::span<const StepLabel>(labels).last(m_leftTick.isEmpty() ? 1 : 2));
            DrawStep(plan);
        }
    }
    m_model.Carry();
}

void WaveChart::DrawStepLabels(std::span<const StepLabel> labels) const {
    QPainter p(&m_grid);
    PrepareText(p, m_labelFont, m_gridColour, m_back);
    const int below = m_model.PlotBottom() + 4;
    for (const StepLabel& label : labels) {
        if (label.left)
            DrawAligned(p, m_model.PlotLeft(), below, label.text, HAlign::Left, VAlign::Top);
        else
            DrawAligned(p, m_model.PlotRight(), below, label.text, HAlign::Right, VAlign::Top, label.width);
    }
}

void WaveChart::DrawStep(const StepPlan& plan) const {
    const PixelRect band{m_model.PlotLeft(), m_model.PlotTop() + 1, m_model.PlotRight(), m_model.PlotBottom() + 1};
    raster::ShiftLeft(m_plot, band, kPixelsPerSample);
    const QRgb back = raster::ToRgb(m_back);
    raster::Fill(m_plot, plan.strip, back);
    for (int i = 0; i < plan.segmentCount; ++i) {
        const Segment& s = plan.segments[i];
        raster::DrawLine(m_plot, s.x0, s.y0, s.x1, s.y1, raster::ToRgb(m_colours[s.channel]));
    }
    if (plan.eraseAbove) raster::Fill(m_plot, *plan.eraseAbove, back);
    if (plan.eraseBelow) raster::Fill(m_plot, *plan.eraseBelow, back);
}

void WaveChart::DrawSkipped(const StepPlan& plan) const {
    const QRgb back = raster::ToRgb(m_back);
    raster::Fill(m_plot, plan.strip, back);
    if (plan.eraseAbove) raster::Fill(m_plot, *plan.eraseAbove, back);
    if (plan.eraseBelow) raster::Fill(m_plot, *plan.eraseBelow, back);
}

// The deferred steps in one pass: the band moves once by all the steps'
// pixels, then each step's pixels are put where its later moves would have
// taken them (band pixels moved past the plot's left end are gone, pixels
// outside the band stay where they were drawn).  Band pixels that came in
// from the right of the band on each move repeat its first 4 columns.
void WaveChart::DrawDeferredSteps(const PendingDrawing& d) const {
    const int k = int(d.count);
    const auto plan = [&d](int i) -> const StepPlan& { return d.ring[(d.head + size_t(i)) % d.ring.size()]; };
    const int left = m_model.PlotLeft(), right = m_model.PlotRight();
    const int bandTop = m_model.PlotTop() + 1, bandBottom = m_model.PlotBottom() + 1;
    const int width = m_plot.width(), height = m_plot.height();
    if (k <= 1 || left < 0 || left >= right || right + kPixelsPerSample > width || bandTop < 0 || bandBottom > height) {
        for (int i = 0; i < k; ++i) DrawStep(plan(i));
        return;
    }
    const int shift = kPixelsPerSample * k;
    for (int y = bandTop; y < bandBottom; ++y) {
        auto* line = reinterpret_cast<QRgb*>(m_plot.scanLine(y));
        const int keep = right - shift;
        if (keep > left) std::memmove(line + left, line + left + shift, size_t(keep - left) * sizeof(QRgb));
        for (int x = std::max(left, keep); x < right; ++x)
            line[x] = line[right + ((x - right) % kPixelsPerSample + kPixelsPerSample) % kPixelsPerSample];
    }
    // Each step is drawn into a strip image as wide as the image right of
    // the step's leftmost pixel; its unwritten pixels stay 0 (no alpha).
    const QRgb back = raster::ToRgb(m_back);
    for (int i = 0; i < k; ++i) {
        const StepPlan& p = plan(i);
        int off = p.strip.left;
        for (int n = 0; n < p.segmentCount; ++n) off = std::min({off, p.segments[n].x0, p.segments[n].x1});
        if (p.eraseAbove) off = std::min(off, p.eraseAbove->left);
        if (p.eraseBelow) off = std::min(off, p.eraseBelow->left);
        off = std::clamp(off, 0, width - 1);
        if (m_stepPixels.size() != QSize(width - off, height))
            m_stepPixels = QImage(width - off, height, QImage::Format_ARGB32);
        m_stepPixels.fill(0u);
        const auto moved = [off](PixelRect r) {
            r.left -= off;
            r.right -= off;
            return r;
        };
        raster::Fill(m_stepPixels, moved(p.strip), back);
        for (int n = 0; n < p.segmentCount; ++n) {
            const Segment& s = p.segments[n];
            raster::DrawLine(m_stepPixels, s.x0 - off, s.y0, s.x1 - off, s.y1, raster::ToRgb(m_colours[s.channel]));
        }
        if (p.eraseAbove) raster::Fill(m_stepPixels, moved(*p.eraseAbove), back);
        if (p.eraseBelow) raster::Fill(m_stepPixels, moved(*p.eraseBelow), back);

        const int dx = -kPixelsPerSample * (k - 1 - i);
        for (int y = 0; y < height; ++y) {
            const auto* from = reinterpret_cast<const QRgb*>(m_stepPixels.constScanLine(y));
            auto* to = reinterpret_cast<QRgb*>(m_plot.scanLine(y));
            const bool inBand = y >= bandTop && y < bandBottom;
            for (int sx = 0; sx < width - off; ++sx) {
                if (qAlpha(from[sx]) == 0) continue;
                int x = sx + off;
                if (inBand && x >= left && x < right) {
                    x += dx;
                    if (x < left) continue;
                }
                to[x] = from[sx];
            }
        }
    }
}

void WaveChart::DeferStep(const StepPlan& plan, bool skipped) {
    PendingDrawing& d = m_pending;
    // A step drawn StepsToFillPlot steps before the newest has scrolled out
    // of the plot: of it only the fixed-position fills remain, and those are
    // the same rectangles in every step.
    const auto skip = [&d](const StepPlan& old) {
        if (!d.skipped) {
            d.skipped.emplace();
            d.skipped->strip = old.strip;
        }
        if (old.eraseAbove) d.skipped->eraseAbove = old.eraseAbove;
        if (old.eraseBelow) d.skipped->eraseBelow = old.eraseBelow;
    };
    if (skipped) {
        skip(plan);
        return;
    }
    if (!m_leftTick.isEmpty()) DeferLabel(d.leftLabels, m_leftTick, true);
    DeferLabel(d.rightLabels, QString::number(m_model.SampleCount()), false);

    const size_t capacity = size_t(std::max(m_model.StepsToFillPlot(), 1));
    if (d.count == 0 && d.ring.size() != capacity) {
        d.ring.assign(capacity, StepPlan{});
        d.head = 0;
    }
    if (d.count == d.ring.size()) {
        skip(d.ring[d.head]);
        d.head = (d.head + 1) % d.ring.size();
        --d.count;
    }
    d.ring[(d.head + d.count) % d.ring.size()] = plan;
    ++d.count;
}

void WaveChart::DeferLabel(std::vector<StepLabel>& stack, QString text, bool left) {
    // A label is drawn on an opaque background over its whole advance, so a
    // later label at the same position at least as wide hides it entirely.
    const uint64_t order = m_pending.labelOrder++;
    if (!stack.empty() && stack.back().text == text) {
        stack.back().order = order;
        return;
    }
    const int width = LabelWidth(text);
    while (!stack.empty() && stack.back().width <= width) stack.pop_back();
    stack.push_back({std::move(text), width, left, order});
}

// A label comes with every step, and shaping its text costs about as much as
// drawing it.  In a font with tabular figures (digits of one advance, no
// kerning between them) the width of a number follows from its characters;
// the font is checked once against numbers of every length, and any other
// font has each label measured.
int WaveChart::LabelWidth(const QString& number) {
    // A text's width is its advances added up and rounded to a pixel.
    const auto fromAdvances = [this](int digits, int minus) {
        return qRound(digits * m_digitAdvance + minus * m_minusAdvance);
    };
    if (!m_advancesKnown) {
        m_advancesKnown = true;
        const QFontMetrics fm(m_labelFont);
        const QFontMetricsF fmf(m_labelFont);
        const QString digits = QStringLiteral("1234567890");
        m_digitAdvance = fmf.horizontalAdvance(QStringLiteral("0"));
        m_minusAdvance = fmf.horizontalAdvance(QStringLiteral("-"));
        bool fixed = m_digitAdvance > 0;
        for (QChar c : digits) fixed = fixed && fmf.horizontalAdvance(QString(c)) == m_digitAdvance;
        for (int n = 1; fixed && n <= 11; ++n) {
            const QString text = (digits + digits).right(n);
            fixed = fm.horizontalAdvance(text) == fromAdvances(n, 0) &&
                    fm.horizontalAdvance(u'-' + text) == fromAdvances(n, 1);
        }
        if (!fixed) m_digitAdvance = 0;
    }
    const auto measured = [this, &number] { return QFontMetrics(m_labelFont).horizontalAdvance(number); };
    if (m_digitAdvance == 0) return measured();
    int digits = 0, minus = 0;
    for (QChar c : number) {
        if (c >= u'0' && c <= u'9')
            ++digits;
        else if (c == u'-')
            ++minus;
        else
            return measured();
    }
    return fromAdvances(digits, minus);
}

void WaveChart::ApplyDeferred() const {
    PendingDrawing& d = m_pending;
    if (d.Empty()) return;
    if (!m_plot.isNull()) {
        if (d.skipped) DrawSkipped(*d.skipped);
        DrawDeferredSteps(d);
    }
    if (!m_grid.isNull() && (!d.leftLabels.empty() || !d.rightLabels.empty())) {
        std::vector<StepLabel> labels;
        labels.reserve(d.leftLabels.size() + d.rightLabels.size());
        std::merge(d.leftLabels.begin(), d.leftLabels.end(), d.rightLabels.begin(), d.rightLabels.end(),
                   std::back_inserter(labels), [](const StepLabel& a, const StepLabel& b) { return a.order < b.order; });
        DrawStepLabels(labels);
    }
    d.head = 0;
    d.count = 0;
    d.skipped.reset();
    d.leftLabels.clear();
    d.rightLabels.clear();
}

QImage WaveChart::Compose() const {
    QImage out;
    ComposeInto(out);
    return out;
}

void WaveChart::ComposeInto(QImage& out) const {
    ApplyDeferred();
    if (m_grid.isNull()) {
        out = QImage();
        return;
    }
    raster::ComposeOr(m_grid, m_plot, out);
}

}  // namespace wave

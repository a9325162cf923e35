/*
 * Wraps a chart model in a Qt widget. The widget passes settings and samples to the chart, keeps
 * the chart's size equal to its contents rectangle, and paints by composing the chart's layers
 * into m_frame inside a sunken edge of kChartEdge. The chart is deferred while the widget is
 * hidden, and showing the widget clears that and asks for a repaint. OnDestroy clears m_bCreated
 * so Create can run again. The two subclasses differ only in the chart variant they pass, and the
 * averaged one adds ClearPlot.
 */
#include "WaveWnd.h"

#include <QGridLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QShowEvent>
#include <QHideEvent>
#include <qdrawutil.h>

CWaveChartWnd::CWaveChartWnd(const wave::ChartVariant& variant) : m_chart(variant) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setContentsMargins(wave::kChartEdge, wave::kChartEdge, wave::kChartEdge, wave::kChartEdge);
    // Every change of the picture asks for a repaint, but the window paints
    // at most once per kRepaintMs: a chart fed hundreds of samples a second
    // draws each of them into its layers and shows the latest picture.
    m_repaintTimer.setSingleShot(true);
    m_repaintTimer.setInterval(wave::kRepaintMs);
    QObject::connect(&m_repaintTimer, &QTimer::timeout, this, [this] { update(); });
    m_chart.SetInvalidate([this] {
        // The timer is started only when it is idle, so every change within kRepaintMs folds into
        // the pending update; restarting it on each change would put off painting for as long as
        // samples keep arriving.
        if (!m_repaintTimer.isActive()) m_repaintTimer.start();
    });
}

CWaveChartWnd::~CWaveChartWnd() = default;

BOOL CWaveChartWnd::Create(DWORD dwStyle, const QRect& rect, QWidget* pParentWnd, UINT nID) {
    // A second Create without OnDestroy in between is refused, and so is a missing parent.
    if (!pParentWnd || m_bCreated) return FALSE;
    if (!GetSafeHwnd()) CreateHandle();   // created again after DestroyWindow
    setParent(pParentWnd);
    setGeometry(rect);
    if (auto* parent = qobject_cast<CWnd*>(pParentWnd); parent && nID != 0) parent->SetDlgCtrlID(this, int(nID));
    m_bCreated = true;
    // Resizing comes before RedrawAll so the layers are drawn at the window's contents size.
    ResizeChart();
    m_chart.RedrawAll();
    if (dwStyle & wave::WS_VISIBLE)
        show();
    else
        hide();
    // A chart created hidden stays deferred until showEvent clears the flag.
    m_chart.SetDeferred(!isVisible());
    return TRUE;
}

BOOL CWaveChartWnd::CreateInFrame(QWidget* frame, const QRect& rect) {
    if (!Create(wave::WS_CHILD | wave::WS_VISIBLE, rect, frame, 0)) return FALSE;
    // The frame's grid layout is reused if it has one, so the chart fills cell 0,0 and follows the
    // frame's size.
    auto* grid = qobject_cast<QGridLayout*>(frame->layout());
    if (!grid) {
        grid = new QGridLayout(frame);
        grid->setContentsMargins(0, 0, 0, 0);
    }
    grid->addWidget(this, 0, 0);
    return TRUE;
}

void CWaveChartWnd::OnDestroy() {
    CWnd::OnDestroy();
    // This is cleared after the base handling, so resizeEvent and RedrawAll stop touching the
    // chart until Create runs again.
    m_bCreated = false;
}

QRect CWaveChartWnd::GetClientRect() const { return contentsRect(); }

void CWaveChartWnd::ResizeChart() {
    const QRect client = contentsRect();
    // Only a change of size resizes the chart; a move that keeps 300 by 200 leaves its layers as
    // drawn.
    if (client.width() != m_chart.Model().ClientWidth() || client.height() != m_chart.Model().ClientHeight())
        m_chart.Resize(client.width(), client.height());
}

void CWaveChartWnd::resizeEvent(QResizeEvent* event) {
    CWnd::resizeEvent(event);
    // Before Create the model keeps its size, and Create then sizes it itself.
    if (m_bCreated) ResizeChart();
}

void CWaveChartWnd::showEvent(QShowEvent* event) {
    CWnd::showEvent(event);
    m_chart.SetDeferred(false);
    update();
}

void CWaveChartWnd::hideEvent(QHideEvent* event) {
    CWnd::hideEvent(event);
    m_chart.SetDeferred(true);
}

void CWaveChartWnd::paintEvent(QPaintEvent*) {
    QPainter p(this);
    qDrawShadePanel(&p, rect(), palette(), true, wave::kChartEdge);
    m_chart.ComposeInto(m_frame);
    const QRect client = contentsRect();
    // An empty composed frame is filled with the background colour, because with
    // WA_OpaquePaintEvent Qt does not clear the contents first.
    if (m_frame.isNull())
        p.fillRect(client, QColor::fromRgb(wave::raster::ToRgb(m_chart.BackColor())));
    else
        p.drawImage(client.topLeft(), m_frame);
}

void CWaveChartWnd::SetRange(std::span<const double> lower, std::span<const double> upper, int decimals) {
    m_chart.SetRange(lower, upper, decimals);
}
void CWaveChartWnd::SetYAxisChannel(int channel) { m_chart.SetYAxisChannel(channel); }
void CWaveChartWnd::SetXAxisName(const QString& name) { m_chart.SetXAxisName(name); }
void CWaveChartWnd::SetYAxisName(const QString& name) { m_chart.SetYAxisName(name); }
void CWaveChartWnd::SetGridColor(COLORREF colour) { m_chart.SetGridColor(colour); }
void CWaveChartWnd::SetChannelColor(COLORREF colour, int channel) { m_chart.SetChannelColor(colour, channel); }
void CWaveChartWnd::SetBackColor(COLORREF colour) { m_chart.SetBackColor(colour); }
void CWaveChartWnd::SetChannelEnable(std::span<const int> flags) { m_chart.SetChannelEnable(flags); }
void CWaveChartWnd::SetStartValues(std::span<const float> values, int count) { m_chart.SetStartValues(values, count); }
void CWaveChartWnd::AddSample(std::span<const float> values, int sampleNumber, std::span<const int> first) {
    m_chart.AddSample(values, sampleNumber, first);
}
void CWaveChartWnd::AddBlock(std::span<const float> values, int frames, int sampleNumber, int n) {
    m_chart.AddBlock(values, frames, sampleNumber, n);
}
void CWaveChartWnd::RedrawAll() {
    if (m_bCreated) m_chart.RedrawAll();
}

CWaveWnd::CWaveWnd() : CWaveChartWnd(wave::kWaveVariant) {}

CWaveWnd_Avg::CWaveWnd_Avg() : CWaveChartWnd(wave::kAvgVariant) {}

void CWaveWnd_Avg::ClearPlot() { m_chart.ClearPlot(); }

// The chart windows of the waveform dialogs:
//  - CWaveWnd: 8 traces, one per channel (waveform dialog of the KVL-P7199S);
//  - CWaveWnd_Avg: 9 traces, trace 0 the module's average channel and trace
//    i + 1 the module's channel i (averaged waveform dialog).
// Both are thin windows over one wave::WaveChart; they paint its composed
// picture inside a sunken edge.  Use them on the user-interface thread.
//
//   m_wndWave.Create(wave::WS_CHILD | wave::WS_VISIBLE, rect, this, 0);
//   m_wndWave.SetRange(m_dLower, m_dUpper, 1);
//   m_wndWave.AddSample(m_fValue, m_nSampleCount, m_bFirstSample);
//
// The settings that redraw (range, captions, colours, Y-axis channel) take
// effect on the screen once the window is created; before that they are
// only stored.  The window may be placed in a layout after Create: a resize
// rebuilds the chart's layers at the new size.
#pragma once

#include "WaveChart.h"
#include "wnd.h"

#include <QImage>
#include <QRect>
#include <QTimer>

#include <span>

namespace wave {
// Window styles understood by the charts' Create.
inline constexpr DWORD WS_CHILD = 0x40000000u;
inline constexpr DWORD WS_VISIBLE = 0x10000000u;
// Width of the sunken edge around the client area.
inline constexpr int kChartEdge = 3;
// Shortest time between two repaints that new samples ask for.
inline constexpr int kRepaintMs = 40;
// Colours of the waveform dialogs: the chart's background and grid, and the
// background of their value lists (red 172, green 199, blue 235).
inline constexpr COLORREF kDialogChartBack = 0x400000;
inline constexpr COLORREF kDialogChartGrid = 0xFFFF00;
inline constexpr COLORREF kDialogListBack = 0xEBC7AC;
}  // namespace wave

class CWaveChartWnd : public CWnd {
public:
    ~CWaveChartWnd() override;

    // Makes the chart a child of pParentWnd at rect (parent coordinates,
    // edge included), registers it under nID with a parent CWnd when nID is
    // not 0, and draws the empty chart.  FALSE without a parent or when the
    // window exists already.
    virtual BOOL Create(DWORD dwStyle, const QRect& rect, QWidget* pParentWnd, UINT nID);
    // Creates the chart visible at rect in `frame` and keeps it filling the
    // frame through the frame's grid layout (made when it has none).
    BOOL CreateInFrame(QWidget* frame, const QRect& rect);
    BOOL IsCreated() const { return m_bCreated ? TRUE : FALSE; }

    // Limits per trace (index as the trace), decimals of the two Y labels.
    void SetRange(std::span<const double> lower, std::span<const double> upper, int decimals);
    void SetYAxisChannel(int channel);
    void SetXAxisName(const QString& name);
    void SetYAxisName(const QString& name);
    void SetGridColor(COLORREF colour);
    void SetChannelColor(COLORREF colour, int channel);
    void SetBackColor(COLORREF colour);
    void SetChannelEnable(std::span<const int> flags);
    void SetStartValues(std::span<const float> values, int count);
    void AddSample(std::span<const float> values, int sampleNumber, std::span<const int> first);
    void AddBlock(std::span<const float> values, int frames, int sampleNumber, int n);
    void RedrawAll();

    // The sample number under the right end of the X axis (the averaged
    // waveform dialog sets it to 0 when a run starts).
    int GetSampleCount() const { return m_chart.SampleCount(); }
    void SetSampleCount(int count) { m_chart.SetSampleCount(count); }

    // Client area (inside the edge), in the window's coordinates.
    QRect GetClientRect() const;
    const wave::WaveChart& Chart() const { return m_chart; }

    void OnDestroy() override;

protected:
    explicit CWaveChartWnd(const wave::ChartVariant& variant);
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // A chart nobody sees only keeps its model up to date; it draws what it
    // missed when it is shown (or its picture is read).
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

    wave::WaveChart m_chart;

private:
    void ResizeChart();

    bool m_bCreated = false;
    QImage m_frame;   // the composed picture, reused by every paint
    QTimer m_repaintTimer;
};

class CWaveWnd : public CWaveChartWnd {
public:
    CWaveWnd();
};

class CWaveWnd_Avg : public CWaveChartWnd {
public:
    CWaveWnd_Avg();
    // Empties the traces (the only way this chart loses them).
    void ClearPlot();
};

// Helpers of the chart tests: a chart of a known geometry and pixel reads.
//
// Geometry of a 200 x 100 client with the default limits and decimals:
// plot left 48, top 10, right 190, bottom 75 (width 142, height 65), so a
// new segment runs from x = 184 to x = 188 (not drawn), and with the limits
// 0..65 one unit is one row: value v lands on row 75 - v.
#pragma once

#include "WaveChart.h"

#include <QImage>

#include <array>
#include <vector>

namespace wavetest {

constexpr int kW = 200, kH = 100;
constexpr int kLeft = 48, kTop = 10, kRight = 190, kBottom = 75;
constexpr int kSegX0 = kRight - 6;   // 184
constexpr int kSegX1 = kRight - 2;   // 188, not drawn

// Colour of a pixel as COLORREF (0x00BBGGRR).
inline COLORREF Px(const QImage& image, int x, int y) {
    const QRgb p = image.pixel(x, y);
    return RGB(qRed(p), qGreen(p), qBlue(p));
}

// A chart sized 200 x 100 and drawn once, every trace limited to 0..65
// (one row per unit), trace 0 shown.
inline void Prepare(wave::WaveChart& chart) {
    chart.Resize(kW, kH);
    std::array<double, wave::kMaxChannels> lower{}, upper{};
    upper.fill(65.0);
    chart.SetRange(lower, upper, 3);
    std::array<int, wave::kMaxChannels> enable{1};
    chart.SetChannelEnable(enable);
    chart.RedrawAll();
    chart.ClearPlot();
}

// One sample with value v on trace 0 and the first flag as given.
inline void Sample(wave::WaveChart& chart, float v, int number, bool first = false) {
    std::array<float, wave::kMaxChannels> values{v};
    std::array<int, wave::kMaxChannels> flags{first ? 1 : 0};
    chart.AddSample(values, number, flags);
}

// Columns of row y (in [x0, x1)) that hold colour c.
inline std::vector<int> ColumnsWith(const QImage& image, int y, int x0, int x1, COLORREF c) {
    std::vector<int> xs;
    for (int x = x0; x < x1; ++x)
        if (Px(image, x, y) == c) xs.push_back(x);
    return xs;
}

// True when every pixel of the rectangle [x0, x1) x [y0, y1) is c.
inline bool AllOf(const QImage& image, int x0, int y0, int x1, int y1, COLORREF c) {
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (Px(image, x, y) != c) return false;
    return true;
}

}  // namespace wavetest

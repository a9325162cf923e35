// What the averaged waveform dialog's benchmarks share: the module and
// channel settings they open the dialog with, and a history file written as
// the CSV bar writes it.
#pragma once

#include "AnalogRecords.h"
#include "HistoryCsv.h"
#include "WaveView_Avg.h"

#include <QDateTime>
#include <QFile>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

namespace benchhistory {

inline _DEVICE_INFO Module() {
    _DEVICE_INFO info{};
    info.hDevice = KVL_NO_DEVICE;
    std::strcpy(info.szIP, "127.0.0.1");
    std::strcpy(info.szVersion, "KVL-P7178S V2.06 20240815");
    return info;
}

inline _CHANNEL_PARA Para() {
    _CHANNEL_PARA p;
    p.dUpper[0] = 10;
    p.dLower[0] = -10;
    for (int ch = 0; ch < 8; ++ch) {
        p.strName[ch] = QStringLiteral("通道%1").arg(ch);
        p.strUnit[ch] = QStringLiteral("V");
        p.nRangeCode[ch] = 9;
        p.nDisplayMode[ch] = DISPLAY_ENGINEERING;
        p.bSampleEnable[ch] = 1;
        p.dLower[ch + 1] = -10;
        p.dUpper[ch + 1] = 10;
    }
    return p;
}

// A history file of `lines` data lines as the CSV bar writes them: the
// bar's own header, and lines whose value texts are the bar's own for a
// cycle of samples (the time written for each line).
inline bool WriteHistory(const QString& path, long lines) {
    const _CHANNEL_PARA p = Para();
    const analog::RowShape shape{};
    std::FILE* f = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!f)
        return false;
    for (const QString& line : analog::csv::headerLines(p, shape)) {
        const QByteArray b = analog::csv::encodeLine(line);
        std::fwrite(b.constData(), 1, size_t(b.size()), f);
    }
    // The value part of a line (after the time and its comma), for a cycle
    // of 4096 samples.
    const QDateTime t0(QDate(2024, 1, 1), QTime(0, 0, 0));
    std::vector<QByteArray> tails;
    for (int k = 0; k < 4096; ++k) {
        _AI_RAW_SAMPLE s;
        for (int ch = 0; ch < 9; ++ch)
            s.wCode[ch] = uint16_t(32768 + 20000 * std::sin(0.01 * k + ch));
        const QByteArray b = analog::csv::encodeLine(analog::csv::dataLine(t0, s, p, shape));
        tails.push_back(b.mid(b.indexOf(',')));
    }
    const time_t start = 1704067200;   // 2024-01-01 00:00:00 UTC
    char time[64] = {};
    time_t shown = -1;
    for (long r = 0; r < lines; ++r) {
        const time_t t = start + r / 10;
        if (t != shown) {
            tm parts{};
            gmtime_r(&t, &parts);
            std::snprintf(time, sizeof time, "%04d-%02d-%02d:%02d:%02d:%02d", parts.tm_year + 1900, parts.tm_mon + 1,
                          parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
            shown = t;
        }
        std::fputs(time, f);
        const QByteArray& tail = tails[size_t(r % long(tails.size()))];
        std::fwrite(tail.constData(), 1, size_t(tail.size()), f);
    }
    return std::fclose(f) == 0;
}

// The averaged waveform dialog of a KVL-P7178S panel, shown, with its eight
// channels named and set.
struct AveragedDialog {
    AveragedDialog() {
        for (int i = 0; i < 8; ++i)
            names[i] = QStringLiteral("通道%1").arg(i);
        view = std::make_unique<CWaveView_Avg>(Module(), 8, names, &panel);
        view->Create(CWaveView_Avg::IDD, &panel);
        view->SetChannelPara(Para());
        view->ShowWindow(SW_SHOW);
    }
    CWnd panel;
    QString names[8];
    std::unique_ptr<CWaveView_Avg> view;
};

}  // namespace benchhistory

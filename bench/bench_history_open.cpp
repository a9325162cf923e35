// Opening history files of realistic size in the averaged waveform dialog,
// by hand (offscreen unless a display is set):
//
//   bench_history_open [lines...]            (default: 1000000 2000000 10000000)
//
// For each size, a history CSV file is written as the CSV bar writes it
// (GBK, CR LF, eight channels in engineering mode, ten lines a second as at
// the 100 ms interval) into a temporary folder, then opened as a user opens
// it: "打开历史文件", the file dialog's answer, the opening on its own
// thread, the progress dialog past its moment, the file open.  Printed per
// size: the time from the click to the open file, lines per second, the
// peak resident memory above what the process held before (the kernel's
// high-water mark, reset before each opening), and the longest pause of
// the user-interface thread's event loop meanwhile (a 10 ms timer's longest
// gap).  Then the same file is opened again (its table dropped and built
// anew).  Goal: 2,000,000 lines open within 8 s on a quiet machine of 2-8
// cores, the peak a few hundred MB at most whatever the size.
#include "AnalogRecords.h"
#include "HistoryCsv.h"
#include "WaveView_Avg.h"

#include <ansi.h>
#include <uiservices.h>

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

_DEVICE_INFO Module() {
    _DEVICE_INFO info{};
    info.hDevice = KVL_NO_DEVICE;
    std::strcpy(info.szIP, "127.0.0.1");
    std::strcpy(info.szVersion, "KVL-P7178S V2.06 20240815");
    return info;
}

_CHANNEL_PARA Para() {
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
bool WriteHistory(const QString& path, long lines) {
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

// A field of /proc/self/status in KiB ("VmRSS:", "VmHWM:"), -1 when unknown.
long StatusKiB(const char* key) {
    std::ifstream f("/proc/self/status");
    std::string word;
    while (f >> word) {
        if (word == key) {
            long kib = -1;
            f >> kib;
            return kib;
        }
        std::getline(f, word);
    }
    return -1;
}

// Starts the peak (VmHWM) again from what is resident now.
bool ResetPeak() {
    std::ofstream f("/proc/self/clear_refs");
    f << "5";
    f.flush();
    return bool(f);
}

struct Opened {
    bool open = false;
    double seconds = 0;
    long peakAboveKiB = -1;
    double longestPauseMs = 0;
};

Opened Open(CWaveView_Avg& view, platform::RecordingUiServices& ui, const QString& path) {
    Opened o;
    const long before = StatusKiB("VmRSS:");
    const bool peakReset = ResetPeak();
    // The event loop's pauses: the longest gap between two ticks of a 10 ms
    // timer while the file opens.
    QElapsedTimer gap;
    gap.start();
    qint64 longest = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longest = std::max(longest, gap.nsecsElapsed());
        gap.restart();
    });
    tick.start(10);
    ui.fileNames.push_back(path);
    QElapsedTimer clock;
    clock.start();
    view.OnHistoryFileButton();
    o.seconds = double(clock.nsecsElapsed()) / 1e9;
    longest = std::max(longest, gap.nsecsElapsed());
    tick.stop();
    o.open = view.IsFileOpen();
    const long peak = StatusKiB("VmHWM:");
    if (peakReset && peak >= 0 && before >= 0)
        o.peakAboveKiB = std::max(peak - before, 0L);
    o.longestPauseMs = double(longest) / 1e6;
    return o;
}

void Print(const char* what, long lines, const Opened& o) {
    std::printf("  %-6s %6.2f s  %9.0f lines/s  peak +%ld MB  longest pause %.0f ms%s\n", what, o.seconds,
                double(lines) / o.seconds, o.peakAboveKiB < 0 ? -1 : o.peakAboveKiB / 1024, o.longestPauseMs,
                o.open ? "" : "  NOT OPENED");
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::vector<long> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::atol(argv[i]));
    if (sizes.empty())
        sizes = {1000000, 2000000, 10000000};
    platform::setAnsiCharset("GBK");
    QTemporaryDir dir;
    qputenv("ZAVIX_PROGRAM_DIR", QFile::encodeName(dir.path()));
    platform::RecordingUiServices ui;
    platform::ScopedUiServices uiScope(&ui);

    CWnd panel;
    QString names[8];
    for (int i = 0; i < 8; ++i)
        names[i] = QStringLiteral("通道%1").arg(i);
    CWaveView_Avg view(Module(), 8, names, &panel);
    view.Create(CWaveView_Avg::IDD, &panel);
    view.SetChannelPara(Para());
    view.ShowWindow(SW_SHOW);
    QApplication::processEvents();

    std::printf("opening history files (8 channels, GBK, CR LF), %u hardware threads\n",
                std::thread::hardware_concurrency());
    for (long lines : sizes) {
        const QString csv = dir.filePath(QStringLiteral("history%1.csv").arg(lines));
        if (!WriteHistory(csv, lines)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(csv));
            return 1;
        }
        std::printf("%ld lines, %.0f MB:\n", lines, double(QFile(csv).size()) / (1024 * 1024));
        const Opened first = Open(view, ui, csv);
        Print("open", lines, first);
        if (first.open)
            view.OnHistoryFileButton();   // closed
        const Opened again = Open(view, ui, csv);
        Print("again", lines, again);
        if (again.open) {
            if (view.GetDlgItemText(CWaveView_Avg::IDC_EDIT_ENDPOINT) != QString::number(lines - 1))
                std::printf("  the file's points are not all there\n");
            view.OnHistoryFileButton();
        }
        if (!ui.boxes.empty())
            std::printf("  message: %s\n", qPrintable(ui.boxes.back().text));
        ui.boxes.clear();
        QFile::remove(csv);
        QFile::remove(wave::replay::DatabasePathFor(csv));
    }
    view.DestroyWindow();
    return 0;
}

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
#include "history_bench_util.h"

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

using benchhistory::WriteHistory;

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

    benchhistory::AveragedDialog dialog;
    CWaveView_Avg& view = *dialog.view;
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

// The averaged waveform dialog, by hand (offscreen, GBK history files):
//   1. opening a 100,000-line 8-channel history CSV file: reading it into
//      its SQLite database (goal: under 1.5 s);
//   2. the chart fed nine traces at 250 samples per second from a worker
//      thread through the cancellable send, as a panel feeds it: CPU share of
//      the user-interface thread (goal: below 10 % of one core);
//   3. one replay tick at the largest rows per tick, 7,282 rows (goal: under
//      100 ms).
//
//   build-bench/bench/bench_wave [feed-seconds=60] [lines=100000]
#include "HistoryCsv.h"
#include "HistoryReplay.h"
#include "WaveView_Avg.h"
#include "history_bench_util.h"

#include <ansi.h>
#include <thread.h>
#include <uiservices.h>
#include <usermsg.h>

#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

namespace {


using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// CPU time of the calling thread.
double ThreadCpuSeconds() {
    rusage ru{};
    getrusage(RUSAGE_THREAD, &ru);
    return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

void RunFor(double seconds) {
    QEventLoop loop;
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const double feedSeconds = argc > 1 ? std::atof(argv[1]) : 60.0;
    const int lines = argc > 2 ? std::atoi(argv[2]) : 100000;
    platform::setAnsiCharset("GBK");
    QTemporaryDir dir;
    qputenv("ZAVIX_PROGRAM_DIR", QFile::encodeName(dir.path()));
    platform::RecordingUiServices ui;
    platform::ScopedUiServices uiScope(&ui);

    benchhistory::AveragedDialog dialog;
    CWaveView_Avg& view = *dialog.view;
    RunFor(0.2);

    // 1. Import.
    const QString csv = dir.filePath(QStringLiteral("history.csv"));
    if (!benchhistory::WriteHistory(csv, lines))
        std::fprintf(stderr, "cannot write %s\n", qPrintable(csv));
    {
        // The opening without the dialog, then the dialog's whole opening.
        auto t0 = Clock::now();
        wave::replay::HistoryFile file;
        wave::replay::ImportHistoryFile(csv, dir.filePath(QStringLiteral("pure.db")), file);
        std::printf("opening without the dialog: %.3f s (%d lines)\n", Seconds(Clock::now() - t0), file.dataLines);
    }
    ui.fileNames.push_back(csv);
    auto t0 = Clock::now();
    view.OnHistoryFileButton();
    const double importSeconds = Seconds(Clock::now() - t0);
    std::printf("1. import of %d lines, 8 channels (file dialog to open file): %.3f s%s\n", lines, importSeconds,
                view.IsFileOpen() ? "" : " FAILED");

    // 3. Replay ticks at the largest rows per tick.
    view.GetDlgItemAs<QComboBox>(CWaveView_Avg::IDC_COMBO_SPEED)->setEditText(QStringLiteral("99999"));
    view.OnReplayButton();
    std::vector<double> ticks;
    while (view.IsReplaying() && ticks.size() < 50) {
        const auto a = Clock::now();
        view.OnReplayTick();
        if (view.IsReplaying())
            ticks.push_back(Seconds(Clock::now() - a) * 1000.0);
        app.processEvents();   // paint what the tick drew
    }
    if (!ticks.empty()) {
        std::sort(ticks.begin(), ticks.end());
        std::printf("3. replay tick of %d rows: median %.1f ms, max %.1f ms over %zu ticks\n", view.RowsPerTick(),
                    ticks[ticks.size() / 2], ticks.back(), ticks.size());
    }
    if (view.IsReplaying())
        view.OnReplayButton();
    view.OnHistoryFileButton();   // close the file: live drawing again

    // 2. Live feed, 250 samples per second, nine traces shown.
    view.CheckDlgButton(CWaveView_Avg::IDC_CHECK_AVG, BST_CHECKED);
    view.ResetWave();
    const HWND h = view.GetSafeHwnd();
    platform::CWorkerThread feeder;
    std::atomic<long> sent{0};
    feeder.Start([&](platform::CWorkerThread& t) {
        _AI_RAW_SAMPLE s;
        auto next = Clock::now();
        for (long n = 0; t.IsRunning(); ++n) {
            for (int ch = 0; ch < 9; ++ch)
                s.wCode[ch] = uint16_t(32768 + 30000 * std::sin(0.05 * double(n) + ch));
            ::SendMessage(h, WM_USER_UPDATEDATA, 0, LPARAM(&s));
            ++sent;
            next += std::chrono::milliseconds(4);
            std::this_thread::sleep_until(next);
        }
    });
    const double cpu0 = ThreadCpuSeconds();
    const auto w0 = Clock::now();
    RunFor(feedSeconds);
    const double cpu = ThreadCpuSeconds() - cpu0;
    const double wall = Seconds(Clock::now() - w0);
    feeder.Stop();
    feeder.Join();
    std::printf("2. live feed: %ld samples in %.1f s (%.0f/s), user-interface thread CPU %.2f s = %.1f %% of one core\n",
                sent.load(), wall, double(sent.load()) / wall, cpu, 100.0 * cpu / wall);

    view.DestroyWindow();
    return 0;
}

// Opening history files of realistic size in the averaged waveform dialog,
// by hand (offscreen unless a display is set):
//
//   bench_history_open [lines...]            (default: 2000000 10000000)
//
// For each size, a history CSV file is written as the CSV bar writes it
// (GBK, CR LF, eight channels in engineering mode, ten lines a second as at
// the 100 ms interval) into a temporary folder.  Then, each timed:
//   - the sqlite3 tool's own import of the same file into a table of its
//     columns (".import --csv", the six header lines skipped), when the
//     tool is on the PATH: the yardstick of the first opening;
//   - the first opening, as a user opens it: "打开历史文件", the file
//     dialog's answer, the opening on the worker thread, the progress dialog
//     past its moment, the file open.  Printed: the time, lines per second,
//     the peak resident memory above what the process held before (the
//     kernel's high-water mark, reset before the opening) and the longest
//     pause of the user-interface thread's event loop meanwhile (a 10 ms
//     timer's longest gap);
//   - a replay by time from a minute near the file's end (the search of
//     its start goes through nearly every row): its time, the longest pause,
//     and whether it found its rows (the replay started) or what it said;
//   - the second opening of the same file (its database built anew beside
//     the first and renamed over it);
//   - a third opening cancelled once its progress shows 30 %: the time from
//     取消 to the dialog's answer and the longest pause meanwhile, and that
//     the database of the earlier opening is still there.
// Each timed run starts once what the runs before it wrote is on the disk.
// Goals: 2,000,000 lines within 8 s on a quiet machine of 2 to 8 cores and
// within 1.3 times the sqlite3 import; the second opening within 1.1 times
// the first; pauses below 0.5 s.
#include "AnalogRecords.h"
#include "HistoryCsv.h"
#include "HistoryReplay.h"
#include "WaveView_Avg.h"
#include "history_bench_util.h"

#include <ansi.h>
#include <uiservices.h>

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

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

// The longest gap of a 10 ms timer while it runs.
struct PauseWatch {
    PauseWatch() {
        gap.start();
        QObject::connect(&tick, &QTimer::timeout, [this] {
            longest = std::max(longest, gap.nsecsElapsed());
            gap.restart();
        });
        tick.start(10);
    }
    double LongestMs() {
        longest = std::max(longest, gap.nsecsElapsed());
        return double(longest) / 1e6;
    }
    QElapsedTimer gap;
    qint64 longest = 0;
    QTimer tick;
};

struct Opened {
    bool open = false;
    double seconds = 0;
    long peakAboveKiB = -1;
    double longestPauseMs = 0;
    double fileSyncSeconds = 0;     // the new database put on the disk
    double folderSyncSeconds = 0;   // its rename put on the disk
};

// The opening's syncs, timed (they run on its thread).
struct SyncTimes {
    static inline std::atomic<qint64> fileNs{0}, folderNs{0};
    static int Call(int fd) {
        struct stat st {};
        ::fstat(fd, &st);
        QElapsedTimer clock;
        clock.start();
        const int rc = ::fsync(fd);
        (S_ISDIR(st.st_mode) ? folderNs : fileNs) += clock.nsecsElapsed();
        return rc;
    }
    SyncTimes() {
        fileNs = 0;
        folderNs = 0;
        wave::replay::SetSyncCall(&Call);
    }
    ~SyncTimes() { wave::replay::SetSyncCall(nullptr); }
};

// Before each timed run: what the runs before it wrote is on the disk, so
// that no run pays for the write-back of another (a second opening would
// otherwise share the disk with the first one's 1.5 GB at 20,000,000 lines).
void Settle() { ::sync(); }

Opened Open(CWaveView_Avg& view, platform::RecordingUiServices& ui, const QString& path) {
    Settle();
    Opened o;
    const long before = StatusKiB("VmRSS:");
    const bool peakReset = ResetPeak();
    // The event loop's pauses while the file opens.
    PauseWatch pauses;
    ui.fileNames.push_back(path);
    SyncTimes syncs;
    QElapsedTimer clock;
    clock.start();
    view.OnHistoryFileButton();
    o.seconds = double(clock.nsecsElapsed()) / 1e9;
    o.fileSyncSeconds = double(SyncTimes::fileNs) / 1e9;
    o.folderSyncSeconds = double(SyncTimes::folderNs) / 1e9;
    o.longestPauseMs = pauses.LongestMs();
    o.open = view.IsFileOpen();
    const long peak = StatusKiB("VmHWM:");
    if (peakReset && peak >= 0 && before >= 0)
        o.peakAboveKiB = std::max(peak - before, 0L);
    return o;
}

void Print(const char* what, long lines, const Opened& o) {
    std::printf("  %-6s %6.2f s  %9.0f lines/s  peak +%ld MB  longest pause %.0f ms  synced in %.2f s + %.0f ms%s\n",
                what, o.seconds, double(lines) / o.seconds, o.peakAboveKiB < 0 ? -1 : o.peakAboveKiB / 1024,
                o.longestPauseMs, o.fileSyncSeconds, o.folderSyncSeconds * 1e3, o.open ? "" : "  NOT OPENED");
}

// The sqlite3 tool's import of the file, in seconds; negative when the tool
// is not there or failed.
double SqliteImport(const QString& csv, const QString& db) {
    if (std::system("command -v sqlite3 >/dev/null 2>&1") != 0)
        return -1;
    QFile::remove(db);
    const QByteArray command = "sqlite3 '" + QFile::encodeName(db) +
                               "' 'CREATE TABLE t(a,b,c,d,e,f,g,h,i)' '.import --csv --skip 6 " +
                               QFile::encodeName(csv) + " t' >/dev/null 2>&1";
    Settle();
    QElapsedTimer clock;
    clock.start();
    const int rc = std::system(command.constData());
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    QFile::remove(db);
    return rc == 0 ? seconds : -1;
}

// The time text the bench's file gives line r.
QString LineTime(long r) {
    const time_t t = 1704067200 + r / 10;
    tm parts{};
    gmtime_r(&t, &parts);
    return QString::asprintf("%04d-%02d-%02d:%02d:%02d:%02d", parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
                             parts.tm_hour, parts.tm_min, parts.tm_sec);
}

void SearchByTime(CWaveView_Avg& view, platform::RecordingUiServices& ui, long lines) {
    auto* type = view.GetDlgItemAs<QComboBox>(CWaveView_Avg::IDC_COMBO_REPLAYTYPE);
    type->setCurrentIndex(1);
    view.OnReplayTypeChange();
    const QString near = LineTime(lines - 5);
    view.SetDlgItemText(CWaveView_Avg::IDC_EDIT_STARTTIME, near);
    view.SetDlgItemText(CWaveView_Avg::IDC_EDIT_ENDTIME, near);
    const size_t boxes = ui.boxes.size();
    PauseWatch pauses;
    QElapsedTimer clock;
    clock.start();
    view.OnReplayButton();
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    std::printf("  search by time (%s): %.2f s, longest pause %.0f ms, %s\n", qPrintable(near), seconds,
                pauses.LongestMs(),
                view.IsReplaying() ? "found: the replay started"
                                   : (ui.boxes.size() > boxes ? qPrintable(ui.boxes.back().text) : "nothing found"));
    if (view.IsReplaying())
        view.OnReplayButton();   // stopped
    type->setCurrentIndex(0);
    view.OnReplayTypeChange();
}

// Opens the file and presses 取消 once the progress shows 30 %.
void CancelAnOpening(CWaveView_Avg& view, platform::RecordingUiServices& ui, const QString& path) {
    const QString db = wave::replay::DatabasePathFor(path);
    const qint64 dbSize = QFileInfo(db).size();
    QElapsedTimer sinceCancel;
    qint64 longestAfter = 0;
    QElapsedTimer gap;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (sinceCancel.isValid()) {
            longestAfter = std::max(longestAfter, gap.nsecsElapsed());
            gap.restart();
            return;
        }
        auto* progress = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
        if (progress && progress->isVisible() && progress->value() >= 300) {
            for (auto* b : progress->findChildren<QPushButton*>())
                b->click();
            sinceCancel.start();
            gap.start();
        }
    });
    look.start(10);
    ui.fileNames.push_back(path);
    view.OnHistoryFileButton();
    look.stop();
    if (!sinceCancel.isValid()) {
        std::printf("  cancel: the opening ended before its progress showed 30 %%\n");
        if (view.IsFileOpen())
            view.OnHistoryFileButton();
        return;
    }
    const double answered = double(sinceCancel.nsecsElapsed()) / 1e6;
    longestAfter = std::max(longestAfter, gap.nsecsElapsed());
    std::printf("  cancel at 30 %%: answered in %.0f ms, longest pause after 取消 %.0f ms, %s, earlier database %s\n",
                answered, double(longestAfter) / 1e6, view.IsFileOpen() ? "FILE OPEN" : "no file open",
                QFileInfo(db).size() == dbSize ? "kept" : "CHANGED");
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
        sizes = {2000000, 10000000};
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
        const double tool = SqliteImport(csv, dir.filePath(QStringLiteral("tool.db")));
        if (tool > 0)
            std::printf("  sqlite3 .import %6.2f s  %9.0f lines/s\n", tool, double(lines) / tool);
        else
            std::printf("  sqlite3 .import: no sqlite3 tool, or it failed\n");
        const Opened first = Open(view, ui, csv);
        Print("open", lines, first);
        if (first.open) {
            SearchByTime(view, ui, lines);
            view.OnHistoryFileButton();   // closed
        }
        const Opened again = Open(view, ui, csv);
        Print("again", lines, again);
        if (again.open) {
            if (view.GetDlgItemText(CWaveView_Avg::IDC_EDIT_ENDPOINT) != QString::number(lines - 1))
                std::printf("  the file's points are not all there\n");
            view.OnHistoryFileButton();
        }
        if (tool > 0)
            std::printf("  first opening / sqlite3 import %.2f\n", first.seconds / tool);
        std::printf("  second opening / first %.2f\n", again.seconds / first.seconds);
        CancelAnOpening(view, ui, csv);
        if (!ui.boxes.empty())
            std::printf("  message: %s\n", qPrintable(ui.boxes.back().text));
        ui.boxes.clear();
        QFile::remove(csv);
        QFile::remove(wave::replay::DatabasePathFor(csv));
    }
    view.DestroyWindow();
    return 0;
}

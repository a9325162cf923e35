// The KVL-P7199S waveform dialog: recording at its fastest timer and playing
// the file back at its highest speed.
//
//   bench_wave_view [seconds=60] [capacity-frames=1000000]
//
// 1. Recording: the dialog acquires on its real timer at the shortest
//    interval it accepts (100 ms) for `seconds`, recording to a .dat file:
//    frames written per second and the user-interface thread's CPU share.
// 2. Playback of that file at the highest speed (2048 frames a tick, one
//    tick per 500 ms) on the real timer: frames drawn per second of wall
//    time, and the CPU share.
// 3. Capacity, without timers: live ticks back to back for 5 s (three reads
//    each on loopback) and playback ticks back to back over a file of
//    `capacity-frames` frames: frames per second of the user-interface
//    thread's CPU time.
//
// The simulated module runs in a child process (forked before any thread
// exists), so that the figures are the program's alone.
#include "DeviceHandles.h"
#include "KVLP7000S_BaseClass.h"
#include "WaveFile.h"
#include "WaveView.h"

#include <server.h>
#include <uiservices.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr const char* kIP = "127.0.0.71";

double ThreadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

[[noreturn]] void ServeModule(int fd) {
    sim::Module m("KVL-P7199S", kIP, 0);
    m.setFrameLogLimit(0);
    const uint16_t port = m.start() ? m.port() : 0;
    if (write(fd, &port, sizeof port) != sizeof port) _exit(1);
    close(fd);
    for (;;) pause();
}

// Runs the event loop until done() holds (checked every 10 ms) or ms passed.
void RunUntil(const std::function<bool()>& done, int ms) {
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (done()) loop.quit();
    });
    check.start(10);
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Measure {
    QElapsedTimer wall;
    double cpu0 = 0;
    void Start() {
        wall.start();
        cpu0 = ThreadCpuSeconds();
    }
    double Wall() const { return double(wall.nsecsElapsed()) / 1e9; }
    double Cpu() const { return ThreadCpuSeconds() - cpu0; }
};

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    const int capacityFrames = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1000000;

    int pipefd[2];
    if (pipe(pipefd) != 0) return 1;
    const pid_t child = fork();
    if (child == 0) {
        close(pipefd[0]);
        ServeModule(pipefd[1]);
    }
    close(pipefd[1]);
    uint16_t port = 0;
    if (read(pipefd[0], &port, sizeof port) != sizeof port || port == 0) {
        std::fprintf(stderr, "simulated module did not start\n");
        return 1;
    }
    close(pipefd[0]);

    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    platform::RecordingUiServices ui;
    platform::ScopedUiServices uiScope(&ui);

    const hDevice h = zavix::DeviceHandles::Instance().Create(kIP, port, 1000, 1000);
    if (h == KVL_NO_DEVICE) {
        std::fprintf(stderr, "no connection\n");
        return 1;
    }
    _DEVICE_INFO info{};
    info.hDevice = h;
    std::strncpy(info.szIP, kIP, sizeof info.szIP - 1);
    std::strncpy(info.szVersion, "KVL-P7199S V2.06 20240815", sizeof info.szVersion - 1);
    auto* page = new CKVLP7000S_BaseClass(0, info, QStringLiteral("AI"), TRUE);

    const std::string dir = std::filesystem::temp_directory_path() / ("bench-wave-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string recorded = dir + "/recorded.dat";
    const std::string large = dir + "/large.dat";

    CWaveView dlg(info, page);
    ui.modalScripts[CWaveView::IDD] = [&](CDialog& d) {
        auto& w = static_cast<CWaveView&>(d);
        // 1. Recording on the real timer.
        w.m_strRecordPath = QString::fromStdString(recorded);
        w.CheckDlgButton(CWaveView::IDC_CHECK_SAVE, BST_CHECKED);
        w.SetDlgItemText(CWaveView::IDC_EDIT_INTERVAL, QStringLiteral("100"));
        Measure m;
        m.Start();
        w.OnCommand(CWaveView::IDC_BUTTON_ACQUIRE, BN_CLICKED);
        RunUntil([] { return false; }, seconds * 1000);
        const int ticks = w.m_nSampleCount;
        w.OnCommand(CWaveView::IDC_BUTTON_ACQUIRE, BN_CLICKED);
        const double wall1 = m.Wall(), cpu1 = m.Cpu();
        wave::WaveFileReader rd;
        rd.Open(recorded, 6);
        const int written = rd.TotalFrames();
        rd.Close();
        std::printf("recording, 100 ms timer, %d s: %d ticks, %d frames written, %.2f frames/s; UI thread CPU %.3f s = %.2f %%\n",
                    seconds, ticks, written, written / wall1, cpu1, 100.0 * cpu1 / wall1);

        // 2. Playback of that file at 2048 frames a tick on the real timer.
        ui.fileNames.push_back(QString::fromStdString(recorded));
        w.OnCommand(CWaveView::IDC_BUTTON_OPEN_HISTORY, BN_CLICKED);
        w.m_cbSpeed->setEditText(QStringLiteral("2048"));
        m.Start();
        w.OnCommand(CWaveView::IDC_BUTTON_REPLAY, BN_CLICKED);
        RunUntil([&] { return !w.m_bReplaying; }, 600000);
        const double wall2 = m.Wall(), cpu2 = m.Cpu();
        std::printf("playback, 2048 frames a tick, 500 ms timer: %d frames in %.3f s = %.0f frames/s; UI thread CPU %.4f s = %.2f %%\n",
                    written, wall2, written / wall2, cpu2, 100.0 * cpu2 / wall2);
        w.OnCommand(CWaveView::IDC_BUTTON_CLOSE_HISTORY, BN_CLICKED);

        // 3a. Live ticks back to back (no recording).
        w.CheckDlgButton(CWaveView::IDC_CHECK_SAVE, BST_UNCHECKED);
        w.OnCommand(CWaveView::IDC_BUTTON_ACQUIRE, BN_CLICKED);
        w.KillTimer(CWaveView::kLiveTimer);
        m.Start();
        int live = 0;
        while (m.Wall() < 5.0) {
            w.OnTimer(CWaveView::kLiveTimer);
            ++live;
        }
        const double wall3 = m.Wall(), cpu3 = m.Cpu();
        w.OnCommand(CWaveView::IDC_BUTTON_ACQUIRE, BN_CLICKED);
        std::printf("live ticks back to back: %d in %.2f s = %.0f ticks/s; UI thread CPU %.2f s (%.0f us a tick)\n", live,
                    wall3, live / wall3, cpu3, 1e6 * cpu3 / live);

        // The large file for 2b and 3b.
        {
            wave::WaveFileWriter wr;
            std::array<float, 6> z{};
            wr.Create(large, 6, z, z);
            std::array<float, 6> f{};
            for (int k = 0; k < capacityFrames; ++k) {
                for (int c = 0; c < 6; ++c) f[size_t(c)] = float(((k * (c + 7)) % 200) / 10.0 - 10.0);
                wr.AppendFrame(f);
            }
            wr.Finish(wave::FinalWaveHeader(std::array<int, 6>{9, 9, 9, 9, 9, 9}, uint32_t(capacityFrames)), z, z);
        }
        ui.fileNames.push_back(QString::fromStdString(large));
        w.OnCommand(CWaveView::IDC_BUTTON_OPEN_HISTORY, BN_CLICKED);
        w.m_cbSpeed->setEditText(QStringLiteral("2048"));
        // 2b. The large file on the real timer for `seconds` (or to its end).
        m.Start();
        w.OnCommand(CWaveView::IDC_BUTTON_REPLAY, BN_CLICKED);
        RunUntil([&] { return !w.m_bReplaying; }, seconds * 1000);
        const int sustained = w.m_bReplaying ? w.m_nSampleCount : capacityFrames;
        const double wall2b = m.Wall(), cpu2b = m.Cpu();
        std::printf("playback of a %d-frame file, 2048 frames a tick, 500 ms timer: %d frames in %.2f s = %.0f frames/s; "
                    "UI thread CPU %.3f s = %.2f %%\n",
                    capacityFrames, sustained, wall2b, sustained / wall2b, cpu2b, 100.0 * cpu2b / wall2b);
        w.OnCommand(CWaveView::IDC_BUTTON_CLOSE_HISTORY, BN_CLICKED);

        // 3b. Playback ticks back to back over the large file.
        ui.fileNames.push_back(QString::fromStdString(large));
        w.OnCommand(CWaveView::IDC_BUTTON_OPEN_HISTORY, BN_CLICKED);
        w.OnCommand(CWaveView::IDC_BUTTON_REPLAY, BN_CLICKED);
        w.KillTimer(CWaveView::kReplayTimer);
        m.Start();
        int64_t drawn = 0;
        while (w.m_bReplaying) {
            const int before = w.m_nSampleCount;
            w.OnTimer(CWaveView::kReplayTimer);
            drawn += w.m_bReplaying ? w.m_nSampleCount - before : capacityFrames - before;
        }
        const double wall4 = m.Wall(), cpu4 = m.Cpu();
        std::printf("playback ticks back to back: %lld frames in %.2f s = %.0f frames/s; UI thread CPU %.2f s (%.1f us a frame)\n",
                    static_cast<long long>(drawn), wall4, drawn / wall4, cpu4, 1e6 * cpu4 / double(drawn));
        d.EndDialog(IDCANCEL);
    };
    dlg.DoModal();

    std::filesystem::remove_all(dir);
    zavix::DeviceHandles::Instance().Store(page->m_DeviceInfo, KVL_NO_DEVICE);
    zavix::DeviceHandles::Instance().Retire(h);
    delete page;
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    return 0;
}

// The tabbed analog panels acquiring against simulated modules:
//   pacing  a KVL-P7174S panel at its shortest interval (4 ms): the cycles
//           achieved per second against the 250 requested and the spread
//           of the cycle period (from the start of one analog read to the
//           next), with the process's CPU share; another interval may be
//           given, or "idle": the panel open and not acquiring (the CPU
//           share beside which a long interval's is measured);
//   eight   eight KVL-P7178S panels at 50 ms, each with its real-time list
//           as the shown page and CSV saving on: the process's CPU share and
//           its resident memory.  "shown=all" shows every panel at once
//           (stacked in one panel area), "one" the first only, as the panel
//           area does.
//
// The simulated modules run in a child process (forked before any thread
// exists) with bench inputs (sim/live.h), so that the figures are the
// program's alone.
#include "DeviceCalls.h"
#include "DeviceHandles.h"
#include "OperationLog.h"
#include "analog/TabbedAnalogPanels.h"
#include "analog/pages/SaveDataDlg_csv.h"
#include "bench_process.h"

#include <controls.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// The start of every analog read, from the acquisition thread.
std::vector<std::chrono::steady_clock::time_point> g_reads;
std::atomic<size_t> g_readCount{0};

int TimedRead(hDevice h, short out[], int first, int last) {
    const size_t k = g_readCount.load(std::memory_order_relaxed);
    if (k < g_reads.size()) {
        g_reads[k] = std::chrono::steady_clock::now();
        g_readCount.store(k + 1, std::memory_order_release);
    }
    return KVLP7000S_AIReadData_Ex(h, out, first, last);
}

void Click(CWnd* w, int id) { qobject_cast<QAbstractButton*>(w->GetDlgItem(id))->click(); }

}  // namespace

int main(int argc, char** argv) {
    const bool pacing = !(argc > 1 && std::strcmp(argv[1], "eight") == 0);
    const int seconds = argc > 2 ? std::max(5, std::atoi(argv[2])) : 60;
    const bool showAll = !(argc > 3 && std::strcmp(argv[3], "one") == 0);
    // pacing: the interval, or none (idle).
    const bool idle = pacing && argc > 3 && std::strcmp(argv[3], "idle") == 0;
    const int interval = pacing && argc > 3 && !idle ? std::max(4, std::atoi(argv[3])) : 4;
    const char* model = pacing ? "KVL-P7174S" : "KVL-P7178S";
    const int count = pacing ? 1 : 8;

    benchproc::ChildModules sim(std::vector<std::string>(size_t(count), model), 100, true);
    const std::vector<uint16_t>& ports = sim.Ports();
    if (ports.empty())
        return 1;

    benchproc::DefaultToOffscreen();
    QTemporaryDir dir;
    qputenv("ZAVIX_PROGRAM_DIR", QFile::encodeName(dir.path()));
    QApplication app(argc, argv);
    benchproc::PanelArea host;

    g_reads.resize(size_t(seconds + 30) * 300);
    zavix::DeviceApi api;
    api.AIReadData_Ex = TimedRead;
    zavix::DeviceApi::Install(&api);

    std::vector<CTabbedAnalogPanel*> panels;
    std::vector<hDevice> handles;
    for (int i = 0; i < count; ++i) {
        const _DEVICE_INFO info = benchproc::ConnectModule(100 + i, ports[i], model);
        if (info.hDevice == KVL_NO_DEVICE)
            continue;
        handles.push_back(info.hDevice);
        auto* p = static_cast<CTabbedAnalogPanel*>(pacing ? MakeKVLP7174S(info, QStringLiteral("数据采集"))
                                                           : MakeKVLP7178S(info, QStringLiteral("数据采集")));
        p->Create(p->Traits().dialogId, &host.area);
        if (showAll || panels.empty())
            p->ShowWindow(SW_SHOW);
        p->GetDlgItemAs<QLineEdit>(p->Traits().intervalEdit)
            ->setText(pacing ? QString::number(interval) : QStringLiteral("50"));
        p->OnEnKillfocusInterval();
        if (!pacing)
            Click(p->SaveBar(), CSaveDataDlg_csv::IDC_CHECK_SAVE);
        panels.push_back(p);
    }
    if (panels.empty())
        return 1;
    if (!idle)
        for (auto* p : panels)
            Click(p, p->Traits().start);

    benchproc::RunFor(3000);  // settle: first reads, layouts, list refreshes
    const size_t reads0 = g_readCount.load(std::memory_order_acquire);
    const double cpu0 = benchproc::CpuSeconds();
    QElapsedTimer wall;
    wall.start();
    benchproc::RunFor(seconds * 1000);
    const double cpu = benchproc::CpuSeconds() - cpu0;
    const double wallS = wall.elapsed() / 1000.0;
    const size_t reads1 = g_readCount.load(std::memory_order_acquire);
    const long rss = benchproc::ResidentKiB();
    for (auto* p : panels)
        Click(p, p->Traits().stop);
    for (auto* p : panels) {
        p->DestroyWindow();
        delete p;
    }
    zavix::DeviceApi::Reset();

    const QByteArray mode = idle ? QByteArrayLiteral(" not acquiring")
                            : pacing ? " at " + QByteArray::number(interval) + " ms"
                            : showAll ? QByteArrayLiteral(" (all shown)") : QByteArrayLiteral(" (one shown)");
    std::printf("%s: %d panel(s)%s, measured %.1f s, load average now %.2f\n", model, int(panels.size()),
                mode.constData(), wallS,
                [] {
                    double l[1] = {0};
                    return getloadavg(l, 1) == 1 ? l[0] : -1.0;
                }());
    const size_t reads = reads1 - reads0;
    if (pacing && !idle) {
        std::vector<double> periods;
        for (size_t k = reads0 + 1; k < reads1; ++k)
            periods.push_back(std::chrono::duration<double, std::milli>(g_reads[k] - g_reads[k - 1]).count());
        std::sort(periods.begin(), periods.end());
        auto at = [&](double q) { return periods.empty() ? 0.0 : periods[size_t(q * double(periods.size() - 1))]; };
        const double requested = 1000.0 / interval;
        std::printf("cycles: %zu = %.1f per second (requested %.4g: %.1f%%)\n", reads, reads / wallS, requested,
                    100.0 * reads / wallS / requested);
        std::printf("cycle period: median %.3f ms, p99 %.3f ms, p99.9 %.3f ms, max %.3f ms\n", at(0.5), at(0.99),
                    at(0.999), periods.empty() ? 0.0 : periods.back());
    } else if (!pacing) {
        std::printf("analog reads: %zu = %.1f per panel per second (requested 20)\n", reads,
                    reads / wallS / double(panels.size()));
    }
    std::printf("CPU time: %.2f s = %.2f%% of one core\n", cpu, 100.0 * cpu / wallS);
    std::printf("resident memory: %.1f MB\n", rss / 1024.0);

    for (hDevice h : handles)
        zavix::DeviceHandles::Instance().Retire(h);
    return 0;
}

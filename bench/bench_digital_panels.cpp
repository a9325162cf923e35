// 32 digital modules logged in with their panels open: the program's CPU time
// per minute of polling and its resident memory.
//
// The simulated modules run in a child process (bench_process.h), so that
// the figures are the program's alone.  Every panel polls
// with its real one-second period.  "shown=all" shows every panel (each then
// also polls its pages and outputs); "one" shows the first only, as the
// panel area does.  The panels are pages of one panel area, as in the
// program's main window.
#include "DeviceHandles.h"
#include "OperationLog.h"
#include "ZavixDoc.h"
#include "bench_process.h"
#include "digital/DigitalPanels.h"

#include <controls.h>
#include <models.h>

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kModules = 32;
const char* const kModels[] = {"KVL-P7136S", "KVL-P7137S", "KVL-P7132S", "KVL-P7142S", "KVL-P7145S", "KVL-P7146S"};

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 60;
    const bool showAll = !(argc > 2 && std::strcmp(argv[2], "one") == 0);

    std::vector<std::string> models;
    for (int i = 0; i < kModules; ++i)
        models.push_back(kModels[i % 6]);
    benchproc::ChildModules sim(models, 100, false);
    const std::vector<uint16_t>& ports = sim.Ports();
    if (ports.empty())
        return 1;

    benchproc::DefaultToOffscreen();
    QApplication app(argc, argv);
    benchproc::PanelArea host;
    CZavixDoc& doc = host.doc;

    std::vector<CDigitalPanel*> panels;
    std::vector<hDevice> handles;
    for (int i = 0; i < kModules; ++i) {
        const _DEVICE_INFO info = benchproc::ConnectModule(100 + i, ports[i], kModels[i % 6]);
        if (info.hDevice == KVL_NO_DEVICE)
            continue;
        handles.push_back(info.hDevice);
        CDigitalPanel* p = nullptr;
        const QString name = QStringLiteral("功能设置");
        switch (i % 6) {
        case 0: p = new CKVLP7136S(info, name); break;
        case 1: p = new CKVLP7137S(info, name); break;
        case 2: p = new CKVLP7132S(info, name); break;
        case 3: p = new CKVLP7142S(info, name); break;
        case 4: p = new CKVLP7145S(info, name); break;
        default: p = new CKVLP7146S(info, name); break;
        }
        p->Create(p->Traits().dialogId, &host.area);
        if (showAll || panels.empty())
            p->ShowWindow(SW_SHOW);
        panels.push_back(p);
    }

    benchproc::RunFor(3000);   // settle: first reads, page refreshes, layouts
    unsigned cyclesBefore = 0;
    for (auto* p : panels)
        cyclesBefore += p->PollCycles();
    const double cpu0 = benchproc::CpuSeconds();
    QElapsedTimer wall;
    wall.start();
    benchproc::RunFor(seconds * 1000);
    const double cpu = benchproc::CpuSeconds() - cpu0;
    const double wallS = wall.elapsed() / 1000.0;
    unsigned cycles = 0;
    for (auto* p : panels)
        cycles += p->PollCycles();
    cycles -= cyclesBefore;
    doc.FlushLog();

    std::printf("panels: %zu (%s shown), measured %.1f s\n", panels.size(), showAll ? "all" : "one", wallS);
    std::printf("poll cycles: %u (%.2f per panel per second)\n", cycles, cycles / wallS / panels.size());
    std::printf("CPU time: %.3f s = %.2f s per minute = %.2f%% of one core\n", cpu, cpu * 60.0 / wallS,
                100.0 * cpu / wallS);
    std::printf("resident memory: %.1f MB\n", benchproc::ResidentKiB() / 1024.0);
    std::printf("operation-log rows: %d\n", doc.Log() ? doc.Log()->Count() : -1);

    for (auto* p : panels) {
        p->DestroyWindow();
        delete p;
    }
    for (hDevice h : handles)
        zavix::DeviceHandles::Instance().Retire(h);
    return 0;
}

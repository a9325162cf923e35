// The program with many modules: the time from "连接设备" to the module's
// node in the tree, and the program's resident memory once every module is
// connected and logged in.
//
// The simulated modules run in a child process (forked before anything else
// starts), so that the memory measured is the program's own.  The dialogs
// are driven through the scripted user-interface service, as a user would
// click them; nothing waits for a person.
//
//   build-bench/bench/link_bench [modules=64]
#include "DlgLink.h"
#include "Login.h"
#include "ModuleTree.h"
#include "Zavix.h"
#include "ZavixDoc.h"

#include <server.h>
#include <settings.h>
#include <uiservices.h>

#include <QApplication>
#include <QTemporaryDir>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const char* const kModels[] = {"KVL-P7132S", "KVL-P7141S", "KVL-P7157S", "KVL-P7178S",
                               "KVL-P7145S", "KVL-P7166S", "KVL-P7199S", "KVL-P7174R"};

std::string HostOf(int i) {
    return "127.0.3." + std::to_string(10 + i);
}

// Child: serves n modules until its parent closes the pipe.
[[noreturn]] void ServeModules(int n, int toParent, int fromParent) {
    std::vector<std::unique_ptr<sim::Module>> mods;
    for (int i = 0; i < n; ++i) {
        mods.push_back(std::make_unique<sim::Module>(kModels[i % 8], HostOf(i)));
        mods.back()->setFrameLogLimit(0);
        uint16_t port = mods.back()->start() ? mods.back()->port() : 0;
        if (::write(toParent, &port, sizeof port) != sizeof port)
            std::_Exit(1);
    }
    char c;
    while (::read(fromParent, &c, 1) > 0) {
    }
    for (auto& m : mods)
        m->stop();
    std::_Exit(0);
}

long ResidentKiB() {
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::max(1, std::min(200, std::atoi(argv[1]))) : 64;

    int up[2], down[2];
    if (::pipe(up) != 0 || ::pipe(down) != 0)
        return 1;
    const pid_t child = ::fork();
    if (child < 0)
        return 1;
    if (child == 0) {
        ::close(up[0]);
        ::close(down[1]);
        ServeModules(n, up[1], down[0]);
    }
    ::close(up[1]);
    ::close(down[0]);
    std::vector<uint16_t> ports(size_t(n), 0);
    for (int i = 0; i < n; ++i) {
        if (::read(up[0], &ports[size_t(i)], sizeof(uint16_t)) != sizeof(uint16_t) || ports[size_t(i)] == 0) {
            std::fprintf(stderr, "module %d did not start\n", i);
            return 1;
        }
    }

    QTemporaryDir dir;
    qputenv("ZAVIX_PROGRAM_DIR", QFile::encodeName(dir.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path()));
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    platform::RecordingUiServices ui;
    platform::ScopedUiServices scope(&ui);
    if (!theApp.InitInstance())
        return 1;
    CModuleTree* tree = theApp.m_pDoc->m_pModuleTree;
    app.processEvents();
    const long rssStart = ResidentKiB();

    // Connect every module by IP through the menu command.
    std::vector<double> ms;
    int failed = 0;
    for (int i = 0; i < n; ++i) {
        ui.modalScripts[CDlgLink::IDD] = [&, i](CDialog& d) {
            d.SetDlgItemText(CDlgLink::IDC_EDIT_IP, QString::fromStdString(HostOf(i)));
            d.SetDlgItemText(CDlgLink::IDC_EDIT_TCPPORT, QString::number(ports[size_t(i)]));
            const int nodes = tree->RootItem()->childCount();
            const auto t0 = Clock::now();
            d.OnCommand(CDlgLink::IDC_BUTTON_CONNECT, BN_CLICKED);
            QCoreApplication::processEvents();
            const auto t1 = Clock::now();
            if (tree->RootItem()->childCount() == nodes + 1)
                ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
            else
                ++failed;
        };
        theApp.m_pDoc->OnConnectModule();
    }
    app.processEvents();

    // Log in to each: the first selection of its node asks for the password.
    int loggedIn = 0;
    ui.modalScripts[CLogin::IDD] = [&](CDialog& d) {
        d.SetDlgItemText(CLogin::IDC_EDIT_PASSWORD, QString::fromLatin1(sim::kDefaultPassword));
        d.OnCommand(CLogin::IDC_BUTTON_LOGIN, BN_CLICKED);
        if (d.IsEnded() && d.GetModalResult() == IDOK)
            ++loggedIn;
    };
    for (int i = 0; i < tree->RootItem()->childCount(); ++i) {
        tree->setCurrentItem(tree->RootItem()->child(i));
        app.processEvents();
    }
    app.processEvents();
    const long rssEnd = ResidentKiB();

    std::printf("modules: %d connected (%d failed), %d logged in\n", int(ms.size()), failed, loggedIn);
    if (!ms.empty())
        std::printf("connect click to node: median %.2f ms, min %.2f ms, max %.2f ms\n", Median(ms),
                    *std::min_element(ms.begin(), ms.end()), *std::max_element(ms.begin(), ms.end()));
    std::printf("resident memory: %ld KiB at start, %ld KiB with every module connected and logged in "
                "(%.1f KiB per module)\n",
                rssStart, rssEnd, n ? double(rssEnd - rssStart) / n : 0.0);

    std::fflush(stdout);
    theApp.ExitInstance();
    ::close(down[1]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return failed == 0 && loggedIn == n ? 0 : 2;
}

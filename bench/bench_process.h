// What the program benchmarks share: the process's CPU time and resident
// memory, simulated modules served by a child process (forked before any
// thread exists), so that the figures are the program's alone, the
// connection to one of them, and the panel area the panels live in.
#pragma once

#include "DeviceHandles.h"
#include "Zavix.h"
#include "ZavixDoc.h"

#include <controls.h>

#include <QEventLoop>
#include <QTimer>

#include <live.h>
#include <server.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace benchproc {

// User and system CPU time of this process so far, in seconds.
inline double CpuSeconds() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_utime.tv_sec + ru.ru_utime.tv_usec / 1e6 + ru.ru_stime.tv_sec + ru.ru_stime.tv_usec / 1e6;
}

// Resident memory of this process now, in KiB (-1 when unknown).
inline long ResidentKiB() {
    std::ifstream f("/proc/self/status");
    std::string key;
    while (f >> key) {
        if (key == "VmRSS:") {
            long kib = 0;
            f >> kib;
            return kib;
        }
        std::getline(f, key);
    }
    return -1;
}

// Simulated modules in a child process: module k plays models[k] on
// 127.0.0.<firstHost + k> (its frame log off), with bench inputs (live.h)
// when `live`.  Call before any thread exists.
class ChildModules {
public:
    ChildModules(const std::vector<std::string>& models, int firstHost, bool live) {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        m_child = fork();
        if (m_child < 0) {
            close(fds[0]);
            close(fds[1]);
            return;
        }
        if (m_child == 0) {
            close(fds[0]);
            Serve(fds[1], models, firstHost, live);
        }
        close(fds[1]);
        for (size_t k = 0; k < models.size(); ++k) {
            uint16_t port = 0;
            if (read(fds[0], &port, sizeof port) != sizeof port || port == 0) {
                std::fprintf(stderr, "simulator did not start\n");
                m_ports.clear();
                break;
            }
            m_ports.push_back(port);
        }
        close(fds[0]);
    }
    ~ChildModules() {
        if (m_child > 0) {
            kill(m_child, SIGKILL);
            waitpid(m_child, nullptr, 0);
        }
    }
    ChildModules(const ChildModules&) = delete;
    ChildModules& operator=(const ChildModules&) = delete;

    // The modules' ports, in order; empty when they did not start.
    const std::vector<uint16_t>& Ports() const { return m_ports; }

private:
    [[noreturn]] static void Serve(int fd, const std::vector<std::string>& models, int firstHost, bool live) {
        std::vector<std::unique_ptr<sim::Module>> modules;
        std::vector<std::shared_ptr<sim::Device>> devices;
        for (size_t k = 0; k < models.size(); ++k) {
            auto m = std::make_unique<sim::Module>(models[k], "127.0.0." + std::to_string(firstHost + int(k)), 0);
            m->setFrameLogLimit(0);
            const uint16_t port = m->start() ? m->port() : 0;
            if (write(fd, &port, sizeof port) != sizeof port)
                _exit(1);
            devices.push_back(m->sharedDevice());
            modules.push_back(std::move(m));
        }
        close(fd);
        std::unique_ptr<sim::live::Bench> bench;
        if (live)
            bench = std::make_unique<sim::live::Bench>(devices);
        for (;;)
            pause();
    }

    pid_t m_child = -1;
    std::vector<uint16_t> m_ports;
};

// A connection to the child's module on 127.0.0.<host>, entered with the
// handle owner, and the module's record as the connect dialog fills it for
// the panels; the handle is -1 (and a line printed) when it failed.
inline _DEVICE_INFO ConnectModule(int host, uint16_t port, const char* model) {
    const std::string ip = "127.0.0." + std::to_string(host);
    _DEVICE_INFO info{};
    info.hDevice = zavix::DeviceHandles::Instance().Create(ip.c_str(), port, 100, 100);
    if (info.hDevice == KVL_NO_DEVICE)
        std::fprintf(stderr, "no connection to %s\n", ip.c_str());
    std::strncpy(info.szIP, ip.c_str(), sizeof info.szIP - 1);
    std::snprintf(info.szVersion, sizeof info.szVersion, "%s V2.06 20240815", model);
    return info;
}

// The platform plugin: offscreen unless the caller chose one.  Call before
// the application object exists.
inline void DefaultToOffscreen() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// The program's own event loop for `ms`, as it runs between user actions.
inline void RunFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// As in the program's main window: the document (with the operation log)
// and the panel area, shown; every panel is a child page of the area.
// Make it after the application object.
struct PanelArea {
    PanelArea() {
        theApp.m_pDoc = &doc;
        area.resize(1280, 800);
        area.show();
    }
    ~PanelArea() { theApp.m_pDoc = nullptr; }
    PanelArea(const PanelArea&) = delete;
    PanelArea& operator=(const PanelArea&) = delete;

    CZavixDoc doc;
    CPageHost area;
};

}  // namespace benchproc

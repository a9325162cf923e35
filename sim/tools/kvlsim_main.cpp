// kvlsim: plays simulated modules on loopback until interrupted.
//
//   kvlsim [--live] [--watch-pid PID] [--model M] [--address A] [--port P] [--model M2 ...]
//
// Each --model starts a new module; --address and --port apply to the module
// named last (defaults: KVL-P7142S, 127.0.0.1, port 502 for the first module
// when allowed, else a free port; --port 0 picks a free port).  --live gives
// the modules moving inputs as on a bench (sim/live.h).  --watch-pid ends the
// simulator when that process ends (the script that started it), however it
// ends.
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "live.h"
#include "models.h"
#include "server.h"
#include "settings.h"

namespace {

struct ModuleArgs {
    std::string model = "KVL-P7142S";
    std::string address = "127.0.0.1";
    int port = -1;  // not given
};

void usage() {
    std::fprintf(stderr,
                 "usage: kvlsim [--live] [--watch-pid PID] [--model M] [--address 127.0.0.x] [--port P]\n"
                 "              [--model M2 ...]\n"
                 "  Each --model starts a module; --address and --port apply to the module named last.\n"
                 "  --port 0 picks a free port; without --port, 502 is tried first.\n"
                 "  --live: inputs move as on a bench.  --watch-pid: end when process PID ends.\n"
                 "  Models:");
    for (const auto& m : sim::allModels()) std::fprintf(stderr, " %s", m.name);
    std::fprintf(stderr, "\n");
}

bool parseNumber(const std::string& text, long low, long high, long* out) {
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || !end || *end || errno || v < low || v > high) return false;
    *out = v;
    return true;
}

// Ends the simulator (SIGTERM to itself, which main waits for) once process
// pid has ended.  A pidfd tells at once; without one, the process is looked
// for every 200 ms.
class PidWatch {
public:
    explicit PidWatch(pid_t pid) : pid_(pid) {
#ifdef SYS_pidfd_open
        fd_ = int(syscall(SYS_pidfd_open, pid, 0));
#endif
        thread_ = std::thread([this] { run(); });
    }
    ~PidWatch() {
        stop_ = true;
        thread_.join();
        if (fd_ >= 0) close(fd_);
    }
    PidWatch(const PidWatch&) = delete;
    PidWatch& operator=(const PidWatch&) = delete;

private:
    bool gone() {
        if (fd_ >= 0) {
            pollfd p{fd_, POLLIN, 0};
            return poll(&p, 1, 200) > 0;
        }
        usleep(200000);
        return kill(pid_, 0) != 0 && errno == ESRCH;
    }
    void run() {
        while (!stop_) {
            if (gone()) {
                kill(getpid(), SIGTERM);
                return;
            }
        }
    }

    pid_t pid_;
    int fd_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace

int main(int argc, char** argv) {
    std::vector<ModuleArgs> modulesWanted;
    bool live = false;
    long watchPid = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            usage();
            return 0;
        }
        if (arg == "--live") {
            live = true;
            continue;
        }
        if (i + 1 >= argc || (arg != "--model" && arg != "--address" && arg != "--port" && arg != "--watch-pid")) {
            usage();
            return 2;
        }
        const std::string val = argv[++i];
        if (arg == "--watch-pid") {
            if (!parseNumber(val, 1, INT32_MAX, &watchPid)) {
                std::fprintf(stderr, "kvlsim: bad process id %s\n", val.c_str());
                return 2;
            }
            continue;
        }
        if (arg == "--model" || modulesWanted.empty()) modulesWanted.emplace_back();
        if (arg == "--model") modulesWanted.back().model = val;
        if (arg == "--address") modulesWanted.back().address = val;
        if (arg == "--port") {
            long p = 0;
            if (!parseNumber(val, 0, 65535, &p)) {
                std::fprintf(stderr, "kvlsim: bad port %s\n", val.c_str());
                return 2;
            }
            modulesWanted.back().port = int(p);
        }
    }
    if (modulesWanted.empty()) modulesWanted.emplace_back();
    for (const ModuleArgs& s : modulesWanted) {
        if (!sim::findModel(s.model) || s.model.size() != 10) {
            std::fprintf(stderr, "kvlsim: unknown model %s\n", s.model.c_str());
            usage();
            return 2;
        }
    }

    // Block the stop signals in every thread; the main thread waits for them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    std::unique_ptr<PidWatch> watch;
    if (watchPid > 0) {
        if (kill(pid_t(watchPid), 0) != 0 && errno == ESRCH) {
            std::fprintf(stderr, "kvlsim: process %ld is not running\n", watchPid);
            return 1;
        }
        watch = std::make_unique<PidWatch>(pid_t(watchPid));
    }

    std::vector<std::unique_ptr<sim::Module>> modules;
    for (const ModuleArgs& s : modulesWanted) {
        std::unique_ptr<sim::Module> m;
        if (s.port < 0) {
            m = std::make_unique<sim::Module>(s.model, s.address, 502);
            if (!m->start()) m = std::make_unique<sim::Module>(s.model, s.address, 0);
        } else {
            m = std::make_unique<sim::Module>(s.model, s.address, uint16_t(s.port));
        }
        if (!m->running() && !m->start()) {
            std::fprintf(stderr, "kvlsim: %s: %s\n", s.model.c_str(), m->error().c_str());
            return 1;
        }
        std::printf("kvlsim: %s listening on %s port %u\n", s.model.c_str(), m->address().c_str(), unsigned(m->port()));
        modules.push_back(std::move(m));
    }
    std::unique_ptr<sim::live::Bench> bench;
    if (live) {
        std::vector<std::shared_ptr<sim::Device>> devices;
        for (auto& m : modules) devices.push_back(m->sharedDevice());
        bench = std::make_unique<sim::live::Bench>(std::move(devices));
        std::printf("kvlsim: inputs live\n");
    }
    std::printf("kvlsim: password %s\n", sim::kDefaultPassword);
    std::printf("kvlsim: ready\n");
    std::fflush(stdout);

    int sig = 0;
    sigwait(&stopSignals, &sig);
    std::printf("kvlsim: stopping (signal %d)\n", sig);
    bench.reset();
    for (auto& m : modules) m->stop();
    return 0;
}

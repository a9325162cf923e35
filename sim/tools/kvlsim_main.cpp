// kvlsim: plays simulated modules on loopback until interrupted.
//
//   kvlsim [--model M] [--address A] [--port P] [--model M2 ...]
//
// Each --model starts a new module; --address and --port apply to the module
// named last (defaults: KVL-P7142S, 127.0.0.1, port 502 for the first module
// when allowed, else a free port; --port 0 picks a free port).  The inputs of
// an analog model follow slow sines, so that its panels show values moving.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "analog.h"
#include "analog_signal.h"
#include "models.h"
#include "server.h"

namespace {

struct ModuleArgs {
    std::string model = "KVL-P7142S";
    std::string address = "127.0.0.1";
    int port = -1;  // not given
};

void usage() {
    std::fprintf(stderr,
                 "usage: kvlsim [--model M] [--address 127.0.0.x] [--port P] [--model M2 ...]\n"
                 "  Each --model starts a module; --address and --port apply to the module named last.\n"
                 "  --port 0 picks a free port; without --port, 502 is tried first.\n"
                 "  Models:");
    for (const auto& m : sim::allModels()) std::fprintf(stderr, " %s", m.name);
    std::fprintf(stderr, "\n");
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<ModuleArgs> modulesWanted;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            usage();
            return 0;
        }
        if (i + 1 >= argc || (arg != "--model" && arg != "--address" && arg != "--port")) {
            usage();
            return 2;
        }
        const std::string val = argv[++i];
        if (arg == "--model" || modulesWanted.empty()) modulesWanted.emplace_back();
        if (arg == "--model") modulesWanted.back().model = val;
        if (arg == "--address") modulesWanted.back().address = val;
        if (arg == "--port") {
            char* end = nullptr;
            const long p = std::strtol(val.c_str(), &end, 10);
            if (!end || *end || p < 0 || p > 65535) {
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
        if (sim::analog::aiCount(s.model) > 0) sim::analog::playSine(m->device(), 2000, 30000, 20000);
        std::printf("kvlsim: %s listening on %s port %u\n", s.model.c_str(), m->address().c_str(), unsigned(m->port()));
        modules.push_back(std::move(m));
    }
    std::fflush(stdout);

    int sig = 0;
    sigwait(&stopSignals, &sig);
    std::printf("kvlsim: stopping (signal %d)\n", sig);
    for (auto& m : modules) m->stop();
    return 0;
}

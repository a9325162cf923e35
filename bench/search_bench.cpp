// The duration of a UDP search that 16 simulated modules answer, inside a
// private network namespace (needs root; skipped otherwise).  Exchanges per
// second with several threads: bench_threads.
//
// Usage: search_bench [searches=5]
#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "KVLP7000S.h"
#include "server.h"
#include "udp.h"

// environ is handed to posix_spawnp, so each spawned ip command runs with this process's
// environment.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Spawns args[0], looked up on PATH, with args as its argv, then waits for it. Returns true only
// when the child exits normally with status 0. waitpid is retried on EINTR; a failed spawn or any
// other wait error gives false.
bool run(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    int st = 0;
    while (::waitpid(pid, &st, 0) < 0)
        if (errno != EINTR) return false;
    return WIFEXITED(st) && WEXITSTATUS(st) == 0;
}

// True when ifname reports IFF_RUNNING; false if the socket or the SIOCGIFFLAGS query fails.
// Copying at most IFNAMSIZ - 1 bytes into the zeroed ifreq keeps the name terminated.
bool running(const char* ifname) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq r{};
    std::strncpy(r.ifr_name, ifname, IFNAMSIZ - 1);
    const bool ok = fd >= 0 && ::ioctl(fd, SIOCGIFFLAGS, &r) == 0 && (r.ifr_flags & IFF_RUNNING);
    if (fd >= 0) ::close(fd);
    return ok;
}

// Link text naming the calling thread's network namespace, or an empty string when readlink fails.
// Comparing two results shows whether the thread changed namespace.
std::string nsId() {
    char b[64] = {};
    const ssize_t n = ::readlink("/proc/thread-self/ns/net", b, sizeof b - 1);
    return n > 0 ? std::string(b, size_t(n)) : std::string();
}

// This process in a namespace of its own (loopback up), one veth pair to a
// second namespace holding the modules' addresses 10.9.0.11 .. 10.9.0.(10+n).
// Returns the fd of the modules' namespace, or -1.
int isolate(int modules) {
    const std::string outer = nsId();
    // An unchanged namespace id means unshare did not move this thread, so setup stops here.
    if (::unshare(CLONE_NEWNET) != 0 || nsId() == outer) return -1;
    if (!run({"ip", "link", "set", "lo", "up"})) return -1;
    int peer = -1;
    // The peer namespace is made on a short-lived thread, so this thread stays where it is. The fd
    // opened there keeps that namespace alive after the thread ends, and join guarantees peer is
    // set before it is read.
    std::thread([&] {
        if (::unshare(CLONE_NEWNET) == 0) peer = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    }).join();
    if (peer < 0) return -1;
    // ip names the target namespace by path; this process's /proc fd link to peer serves as that
    // path.
    const std::string path = "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(peer);
    if (!run({"ip", "link", "add", "kva0", "type", "veth", "peer", "name", "kvb0", "netns", path}) ||
        !run({"ip", "addr", "add", "10.9.0.1/24", "dev", "kva0"}) || !run({"ip", "link", "set", "kva0", "up"}))
        return -1;
    // own records this namespace so the thread can come back after adding the module addresses
    // inside peer. If returning fails the process aborts, since everything after would run in the
    // wrong namespace.
    const int own = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    bool ok = ::setns(peer, CLONE_NEWNET) == 0;
    for (int i = 0; ok && i < modules; ++i)
        ok = run({"ip", "addr", "add", "10.9.0." + std::to_string(11 + i) + "/24", "dev", "kvb0"});
    ok = ok && run({"ip", "link", "set", "kvb0", "up"});
    if (::setns(own, CLONE_NEWNET) != 0) std::abort();
    ::close(own);
    // Polls every 5 ms, for at most 5 s, until kva0 reports running.
    const auto end = Clock::now() + std::chrono::seconds(5);
    while (ok && !running("kva0") && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return ok && running("kva0") ? peer : -1;
}

void searchBench(int peerNs, int modules, int searches) {
    constexpr uint16_t kPort = 5001;
    std::vector<std::unique_ptr<sim::Device>> devs;
    std::vector<std::unique_ptr<sim::UdpResponder>> udps;
    // The devices and responders are created while the thread is inside the peer namespace, so
    // their sockets belong there. The thread returns before it searches from its own side.
    const int own = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    if (::setns(peerNs, CLONE_NEWNET) != 0) std::abort();
    for (int i = 0; i < modules; ++i) {
        devs.push_back(std::make_unique<sim::Device>(i % 2 ? "KVL-P7141S" : "KVL-P7166S"));
        devs.back()->setListenAddress(0x0A09000Bu + uint32_t(i), 502);
        udps.push_back(std::make_unique<sim::UdpResponder>(*devs.back(), INADDR_ANY, kPort));
    }
    if (::setns(own, CLONE_NEWNET) != 0) std::abort();
    ::close(own);

    static char ip[256][16], model[256][32], mac[256][20];
    std::vector<double> ms;
    int found = -1;
    for (int s = 0; s < searches; ++s) {
        int count = 0;
        const auto t0 = Clock::now();
        // A count other than modules is printed for that run but does not stop the benchmark.
        found = KVLP7000S_SearchDevice(ip, model, mac, kPort, &count);
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        if (found != modules) std::printf("  search %d found %d of %d\n", s, found, modules);
    }
    // Once sorted, front, middle and back give the min, median and max. With an even count the
    // upper middle is used, e.g. 4 runs gives ms[2]. The printed found is the last run's.
    std::sort(ms.begin(), ms.end());
    std::printf("search, %d modules answering, %d runs: min %.1f ms, median %.1f ms, max %.1f ms "
                "(of which 1000 ms is the silence that ends the search); found %d\n",
                modules, searches, ms.front(), ms[ms.size() / 2], ms.back(), found);
}

}  // namespace

int main(int argc, char** argv) {
    // At least one search is run, so ms is never empty when it is indexed.
    const int searches = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    constexpr int kModules = 16;

    int peer = -1;
    // Without root the benchmark prints a skip and exits with 0, not a failure.
    if (::geteuid() != 0) {
        std::printf("search: skipped (needs root to create the private network namespace)\n");
        return 0;
    }
    if ((peer = isolate(kModules)) < 0) {
        std::fprintf(stderr, "search: cannot set up the private network namespace\n");
        return 1;
    }
    searchBench(peer, kModules, searches);
    return 0;
}

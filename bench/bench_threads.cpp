// Total exchange rate of several threads, each polling its own simulated
// module, against one thread alone.  Every exchange of the process runs under
// the library's one transaction lock, so the total can at best reach the
// one-thread rate; what it loses below that is the cost of handing the lock
// from thread to thread, and whatever it costs the machine that consecutive
// exchanges go to different modules (the simulated modules' threads take
// turns).  To tell the two apart, each round also runs one thread that polls
// the same n modules in turn, with no hand-over at all.
//
//   build-bench/bench/bench_threads [seconds-per-round=0.2] [rounds=20]
//   build-bench/bench/bench_threads --loop threads [seconds=2]
//
// The second form runs one configuration alone, for `perf stat` or `strace`
// (the simulated modules' threads are in the same process: each handles a
// request with one receive and one send, and takes no contended lock).
// Both report, per exchange, the CPU time and the context switches of the
// polling threads themselves (the simulated modules' threads left out).
//
// Each round runs 1, 2, 4 and 8 threads and the one thread over 2, 4 and 8
// modules, in an order that rotates from round to round (so that load from
// elsewhere on the machine falls on all alike), and reports the medians over
// the rounds and the medians of the per-round ratios.
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "KVLP7000S.h"
#include "server.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kThreadCounts[] = {1, 2, 4, 8};
constexpr int kMaxThreads = 8;

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double ProcessCpu() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

double ThreadCpu() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// CPU time and context switches of the calling thread so far.
struct ThreadUse {
    double cpu = 0;
    long voluntary = 0, involuntary = 0;

    static ThreadUse Now() {
        rusage ru{};
        getrusage(RUSAGE_THREAD, &ru);
        return {ThreadCpu(), ru.ru_nvcsw, ru.ru_nivcsw};
    }
    ThreadUse operator-(const ThreadUse& o) const {
        return {cpu - o.cpu, voluntary - o.voluntary, involuntary - o.involuntary};
    }
    ThreadUse& operator+=(const ThreadUse& o) {
        cpu += o.cpu;
        voluntary += o.voluntary;
        involuntary += o.involuntary;
        return *this;
    }
};

struct RoundResult {
    double rate = 0;  // exchanges per second, all threads together
    long exchanges = 0;
    long failed = 0;
    ThreadUse use;  // of the polling threads together
};

// One thread polling handles 0 to n-1 in turn, for `seconds`.
RoundResult RunCycling(const std::vector<hDevice>& handles, int n, double seconds) {
    RoundResult r;
    uint8_t raw[20];
    const auto span = std::chrono::duration<double>(seconds);
    const auto t0 = Clock::now();
    const ThreadUse u0 = ThreadUse::Now();
    long k = 0;
    while (Clock::now() - t0 < span) {
        for (int i = 0; i < 100; ++i, ++k) {
            if (ReadMultiRegs(handles[size_t(k % n)], 0, 10, raw) == 1)
                ++r.exchanges;
            else
                ++r.failed;
        }
    }
    r.rate = double(r.exchanges) / std::chrono::duration<double>(Clock::now() - t0).count();
    r.use = ThreadUse::Now() - u0;
    return r;
}

// n threads, thread k on handle k, for `seconds`; the clock starts when all
// of them are ready.
RoundResult RunRound(const std::vector<hDevice>& handles, int n, double seconds) {
    std::atomic<int> ready{0};
    std::atomic<bool> go{false}, stop{false};
    std::vector<long> counts(size_t(n), 0), failures(size_t(n), 0);
    std::vector<ThreadUse> uses(static_cast<size_t>(n));
    std::vector<std::thread> threads;
    for (int k = 0; k < n; ++k) {
        threads.emplace_back([&, k] {
            uint8_t raw[20];
            ready.fetch_add(1);
            ready.notify_one();
            go.wait(false, std::memory_order_acquire);  // asleep, not yielding: the start adds few system calls
            long c = 0, f = 0;
            const ThreadUse u0 = ThreadUse::Now();
            while (!stop.load(std::memory_order_relaxed)) {
                if (ReadMultiRegs(handles[size_t(k)], 0, 10, raw) == 1)
                    ++c;
                else
                    ++f;
            }
            uses[size_t(k)] = ThreadUse::Now() - u0;
            counts[size_t(k)] = c;
            failures[size_t(k)] = f;
        });
    }
    for (int r; (r = ready.load()) < n;) ready.wait(r);
    const auto t0 = Clock::now();
    go.store(true, std::memory_order_release);
    go.notify_all();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    stop.store(true);
    for (auto& t : threads) t.join();
    const double dt = std::chrono::duration<double>(Clock::now() - t0).count();
    RoundResult r;
    for (int k = 0; k < n; ++k) {
        r.exchanges += counts[size_t(k)];
        r.failed += failures[size_t(k)];
        r.use += uses[size_t(k)];
    }
    r.rate = double(r.exchanges) / dt;
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    const bool loop = argc > 1 && std::strcmp(argv[1], "--loop") == 0;
    const int loopThreads = loop && argc > 2 ? std::atoi(argv[2]) : 0;
    const double loopSeconds = loop && argc > 3 ? std::atof(argv[3]) : 2.0;
    if (loop && (loopThreads < 1 || loopThreads > kMaxThreads || loopSeconds <= 0)) {
        std::fprintf(stderr, "--loop threads(1-%d) [seconds]\n", kMaxThreads);
        return 2;
    }
    const double seconds = !loop && argc > 1 ? std::atof(argv[1]) : 0.2;
    const int rounds = !loop && argc > 2 ? std::atoi(argv[2]) : 20;

    std::vector<std::unique_ptr<sim::Module>> modules;
    std::vector<hDevice> handles;
    for (int k = 0; k < kMaxThreads; ++k) {
        modules.push_back(std::make_unique<sim::Module>("KVL-P7142S"));
        sim::Module& m = *modules.back();
        m.setFrameLogLimit(0);
        if (!m.start()) {
            std::fprintf(stderr, "simulator: %s\n", m.error().c_str());
            return 1;
        }
        for (int r = 0; r < 10; ++r) m.device().setHolding(r, uint16_t(r * 257 + k));
        // The program's default time-outs.
        hDevice h = KVLP7000S_CreateDevice("127.0.0.1", m.port(), 100, 100);
        if (h == KVL_NO_DEVICE) {
            std::fprintf(stderr, "library: no connection to simulated module %d\n", k);
            return 1;
        }
        handles.push_back(h);
    }
    RunRound(handles, kMaxThreads, 0.05);  // warm-up
    auto perExchange = [](const RoundResult& r) {
        const double n = r.exchanges > 0 ? double(r.exchanges) : 1.0;
        return ThreadUse{r.use.cpu / n * 1e6, 0, 0};
    };
    auto switches = [](const RoundResult& r, long ThreadUse::*which) {
        return r.exchanges > 0 ? double(r.use.*which) / double(r.exchanges) : 0.0;
    };
    auto releaseAll = [&] {
        for (hDevice h : handles) KVLP7000S_ReleaseDevice(h);
        for (auto& m : modules) m->stop();
    };

    if (loop) {
        const RoundResult r = RunRound(handles, loopThreads, loopSeconds);
        std::printf("%d threads, %.1f s: %.0f exchanges/s (%ld, %ld failed); per exchange, polling threads: "
                    "CPU %.1f us, context switches %.2f voluntary, %.2f involuntary\n",
                    loopThreads, loopSeconds, r.rate, r.exchanges, r.failed, perExchange(r).cpu,
                    switches(r, &ThreadUse::voluntary), switches(r, &ThreadUse::involuntary));
        releaseAll();
        return r.failed ? 1 : 0;
    }

    // Measurements: n threads for each count, then one thread cycling over n
    // modules for each count above 1.
    const int counts = int(std::size(kThreadCounts));
    const int configs = 2 * counts - 1;
    auto runConfig = [&](int c) {
        return c < counts ? RunRound(handles, kThreadCounts[c], seconds)
                          : RunCycling(handles, kThreadCounts[c - counts + 1], seconds);
    };
    std::vector<std::vector<double>> rates(static_cast<size_t>(configs));
    std::vector<std::vector<double>> toOne(static_cast<size_t>(counts)), toCycling(static_cast<size_t>(counts));
    // Per exchange, of the polling threads: CPU (us), voluntary and involuntary context switches.
    std::vector<std::vector<double>> cpuPer(static_cast<size_t>(configs)), volPer(static_cast<size_t>(configs)),
        invPer(static_cast<size_t>(configs));
    long failed = 0;
    const double cpu0 = ProcessCpu();
    for (int r = 0; r < rounds; ++r) {
        std::vector<double> rate(static_cast<size_t>(configs));
        for (int i = 0; i < configs; ++i) {
            const int c = (i + r) % configs;
            const RoundResult res = runConfig(c);
            rate[size_t(c)] = res.rate;
            failed += res.failed;
            cpuPer[size_t(c)].push_back(perExchange(res).cpu);
            volPer[size_t(c)].push_back(switches(res, &ThreadUse::voluntary));
            invPer[size_t(c)].push_back(switches(res, &ThreadUse::involuntary));
        }
        for (int c = 0; c < configs; ++c) rates[size_t(c)].push_back(rate[size_t(c)]);
        for (int c = 0; c < counts; ++c) {
            toOne[size_t(c)].push_back(rate[size_t(c)] / rate[0]);
            toCycling[size_t(c)].push_back(rate[size_t(c)] / (c == 0 ? rate[0] : rate[size_t(counts + c - 1)]));
        }
    }
    const double cpu = ProcessCpu() - cpu0;

    std::printf("10-register reads, each thread on its own simulated module (loopback), time-outs 100/100 ms;\n"
                "%d rounds of %.2f s per measurement (medians)\n",
                rounds, seconds);
    std::printf("  threads  total exchanges/s  ratio to 1 thread  |  1 thread over the same modules/s  ratio to it\n");
    for (int c = 0; c < counts; ++c) {
        const double cycling = c == 0 ? Median(rates[0]) : Median(rates[size_t(counts + c - 1)]);
        std::printf("  %7d  %17.0f  %17.3f  |  %32.0f  %11.3f\n", kThreadCounts[c], Median(rates[size_t(c)]),
                    Median(toOne[size_t(c)]), cycling, Median(toCycling[size_t(c)]));
    }
    std::printf("Per exchange, of the polling threads (medians): CPU and context switches\n");
    std::printf("  threads  CPU us  voluntary  involuntary  |  1 thread over the same modules: CPU us  voluntary\n");
    for (int c = 0; c < counts; ++c) {
        const size_t cyc = c == 0 ? 0 : size_t(counts + c - 1);
        std::printf("  %7d  %6.1f  %9.2f  %11.2f  |  %38.1f  %9.2f\n", kThreadCounts[c], Median(cpuPer[size_t(c)]),
                    Median(volPer[size_t(c)]), Median(invPer[size_t(c)]), Median(cpuPer[cyc]), Median(volPer[cyc]));
    }
    std::printf("  failed exchanges: %ld; process CPU over the rounds: %.1f s\n", failed, cpu);

    releaseAll();
    return failed ? 1 : 0;
}

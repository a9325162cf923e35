// Exchanges per second of a 10-register read against the simulator on
// loopback: this library's transport and libmodbus's client, side by side
// against the same simulated module, in alternating rounds.  Also counts the
// allocations the library makes on the calling thread during its loop.
#include <modbus.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include "KVLP7000S.h"
#include "server.h"

// Allocation counter for the benchmarking thread (the simulator's threads
// allocate freely and are not counted).
namespace {
thread_local long tlsAllocations = 0;
}
void* operator new(std::size_t n) {
    ++tlsAllocations;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    ++tlsAllocations;
    return std::malloc(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

using Clock = std::chrono::steady_clock;

// CPU time of the calling thread, in seconds.
double ThreadCpu() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// The library's path for a 10-register read: the exported Modbus-style read.
int LibraryRead(hDevice h, uint8_t* out) { return ReadMultiRegs(h, 0, 10, out); }

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 0.1;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 60;

    sim::Module mod("KVL-P7142S");
    mod.setFrameLogLimit(0);
    if (!mod.start()) {
        std::fprintf(stderr, "simulator: %s\n", mod.error().c_str());
        return 1;
    }
    for (int k = 0; k < 10; ++k) mod.device().setHolding(k, uint16_t(k * 257));

    hDevice h = KVLP7000S_CreateDevice("127.0.0.1", mod.port(), 100, 1000);
    if (h == KVL_NO_DEVICE) {
        std::fprintf(stderr, "library: no connection to the simulator\n");
        return 1;
    }
    modbus_t* ctx = modbus_new_tcp("127.0.0.1", mod.port());
    if (!ctx || modbus_connect(ctx) != 0) {
        std::fprintf(stderr, "libmodbus: no connection to the simulator\n");
        return 1;
    }
    modbus_set_response_timeout(ctx, 1, 0);

    uint8_t raw[20];
    uint16_t regs[10];
    // Warm up both paths.
    for (int i = 0; i < 200; ++i) {
        if (LibraryRead(h, raw) != 1 || modbus_read_registers(ctx, 0, 10, regs) != 10) {
            std::fprintf(stderr, "warm-up read failed\n");
            return 1;
        }
    }

    // Short rounds, alternating which client goes first, so that load from
    // elsewhere on the machine hits both alike; the medians are compared.
    long libCount = 0, mbCount = 0, libErrors = 0, mbErrors = 0, libAllocs = 0;
    double libCpu = 0, mbCpu = 0;  // client-side CPU seconds
    std::vector<double> libRates, mbRates;
    const auto span = std::chrono::duration<double>(seconds);
    auto runLibrary = [&] {
        const auto t0 = Clock::now();
        const double cpu0 = ThreadCpu();
        const long allocBefore = tlsAllocations;
        long n = 0;
        while (Clock::now() - t0 < span) {
            for (int i = 0; i < 100; ++i, ++n)
                if (LibraryRead(h, raw) != 1) ++libErrors;
        }
        const double dt = std::chrono::duration<double>(Clock::now() - t0).count();
        libAllocs += tlsAllocations - allocBefore;
        libCpu += ThreadCpu() - cpu0;
        libCount += n;
        return n / dt;
    };
    auto runModbus = [&] {
        const auto t0 = Clock::now();
        const double cpu0 = ThreadCpu();
        long n = 0;
        while (Clock::now() - t0 < span) {
            for (int i = 0; i < 100; ++i, ++n)
                if (modbus_read_registers(ctx, 0, 10, regs) != 10) ++mbErrors;
        }
        const double dt = std::chrono::duration<double>(Clock::now() - t0).count();
        mbCpu += ThreadCpu() - cpu0;
        mbCount += n;
        return n / dt;
    };
    libRates.reserve(size_t(rounds));
    mbRates.reserve(size_t(rounds));
    for (int r = 0; r < rounds; ++r) {
        if (r % 2 == 0) {
            libRates.push_back(runLibrary());
            mbRates.push_back(runModbus());
        } else {
            mbRates.push_back(runModbus());
            libRates.push_back(runLibrary());
        }
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    };
    const double libRate = median(libRates), mbRate = median(mbRates);
    std::vector<double> ratios;
    for (size_t i = 0; i < libRates.size(); ++i) ratios.push_back(libRates[i] / mbRates[i]);
    std::printf("10-register read against the simulator on loopback, %d alternating rounds of %.2f s each (medians)\n",
                rounds, seconds);
    std::printf("  KVLP7000S : %10.0f exchanges/s  (%ld exchanges, %ld failed, %ld allocations in the loop)\n",
                libRate, libCount, libErrors, libAllocs);
    std::printf("  libmodbus : %10.0f exchanges/s  (%ld exchanges, %ld failed)\n", mbRate, mbCount, mbErrors);
    std::printf("  ratio KVLP7000S / libmodbus = %.3f (median of the per-round ratios %.3f)\n", libRate / mbRate,
                median(ratios));
    std::printf("  client CPU per exchange: KVLP7000S %.2f us, libmodbus %.2f us\n", 1e6 * libCpu / double(libCount),
                1e6 * mbCpu / double(mbCount));

    modbus_close(ctx);
    modbus_free(ctx);
    KVLP7000S_ReleaseDevice(h);
    mod.stop();
    return (libErrors || mbErrors || libAllocs) ? 1 : 0;
}

// Exchanges per second of a 10-register read against the simulator on
// loopback, three clients side by side against the same simulated module:
//
//   KVLP7000S  this library's exported read (every check, time-out and lock
//              of a real exchange, the flush of the stream before the request
//              included);
//   ping-pong  the floor: a bare client on a blocking socket with TCP_NODELAY
//              that sends the 12-byte request and receives the 29 bytes of the
//              reply, nothing else;
//   libmodbus  libmodbus's client.
//
// Short rounds, the order of the clients rotating from round to round, so
// that load from elsewhere on the machine falls on all alike; the report gives
// the medians and the median of the per-round ratios.  It also counts the
// allocations the library makes on the calling thread during its loop and the
// client CPU per exchange of each.
//
//   build-bench/bench/bench_transport [seconds-per-round=0.1] [rounds=60]
//
// System calls per exchange: one client alone on the main thread (the
// simulator's threads are not followed by strace without -f):
//
//   strace -c build-bench/bench/bench_transport --loop library|pingpong|libmodbus [exchanges=20000]
#include <modbus.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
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

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The bare floor: the request of a 10-register read from address 0 (the
// library's frame byte for byte), the 29-byte reply read off a blocking socket.
class PingPong {
public:
    bool connect(uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd_ < 0) return false;
        const int one = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(port);
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return ::connect(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
    }
    ~PingPong() {
        if (fd_ >= 0) ::close(fd_);
    }
    // 1 when 29 bytes came back, else 0.
    int exchange(uint8_t* reply) {
        static const uint8_t kRequest[12] = {0, 0, 0, 0, 0, 6, 0, 3, 0, 0, 0, 10};
        if (::send(fd_, kRequest, sizeof kRequest, MSG_NOSIGNAL) != ssize_t(sizeof kRequest)) return 0;
        size_t got = 0;
        while (got < 29) {
            const ssize_t r = ::recv(fd_, reply + got, 29 - got, 0);
            if (r <= 0) return 0;
            got += size_t(r);
        }
        return 1;
    }

private:
    int fd_ = -1;
};

struct Client {
    const char* name;
    int (*exchange)(void* self, uint8_t* buf);
    void* self;
    std::vector<double> rates;
    long count = 0, errors = 0, allocations = 0;
    double cpu = 0;

    // One round of `seconds`; returns the rate.
    double round(double seconds, uint8_t* buf) {
        const auto span = std::chrono::duration<double>(seconds);
        const auto t0 = Clock::now();
        const double cpu0 = ThreadCpu();
        const long alloc0 = tlsAllocations;
        long n = 0;
        while (Clock::now() - t0 < span) {
            for (int i = 0; i < 100; ++i, ++n)
                if (exchange(self, buf) != 1) ++errors;
        }
        const double dt = std::chrono::duration<double>(Clock::now() - t0).count();
        allocations += tlsAllocations - alloc0;
        cpu += ThreadCpu() - cpu0;
        count += n;
        rates.push_back(double(n) / dt);
        return rates.back();
    }
};

int LibraryExchange(void* h, uint8_t* buf) { return ReadMultiRegs(static_cast<hDevice>(h), 0, 10, buf); }
int PingPongExchange(void* p, uint8_t* buf) { return static_cast<PingPong*>(p)->exchange(buf); }
int ModbusExchange(void* ctx, uint8_t* buf) {
    return modbus_read_registers(static_cast<modbus_t*>(ctx), 0, 10, reinterpret_cast<uint16_t*>(buf)) == 10 ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    const bool loop = argc > 1 && std::strcmp(argv[1], "--loop") == 0;
    const std::string only = loop && argc > 2 ? argv[2] : "";
    const long loopCount = loop && argc > 3 ? std::atol(argv[3]) : 20000;
    const double seconds = !loop && argc > 1 ? std::atof(argv[1]) : 0.1;
    const int rounds = !loop && argc > 2 ? std::atoi(argv[2]) : 60;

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
    PingPong pp;
    if (!pp.connect(mod.port())) {
        std::fprintf(stderr, "ping-pong: no connection to the simulator\n");
        return 1;
    }

    Client clients[] = {
        {"KVLP7000S", LibraryExchange, h, {}},
        {"ping-pong", PingPongExchange, &pp, {}},
        {"libmodbus", ModbusExchange, ctx, {}},
    };
    Client& lib = clients[0];
    Client& ping = clients[1];
    Client& mb = clients[2];
    alignas(8) uint8_t buf[64];

    // Warm up every path (and check that each one works).
    for (Client& c : clients) {
        for (int i = 0; i < 200; ++i) {
            if (c.exchange(c.self, buf) != 1) {
                std::fprintf(stderr, "%s: warm-up exchange failed\n", c.name);
                return 1;
            }
        }
    }

    if (loop) {
        Client* c = only == "library" ? &lib : only == "pingpong" ? &ping : only == "libmodbus" ? &mb : nullptr;
        if (!c) {
            std::fprintf(stderr, "--loop library|pingpong|libmodbus [exchanges]\n");
            return 2;
        }
        long errors = 0;
        for (long i = 0; i < loopCount; ++i)
            if (c->exchange(c->self, buf) != 1) ++errors;
        std::printf("%s: %ld exchanges, %ld failed\n", c->name, loopCount, errors);
    } else {
        for (Client& c : clients) c.rates.reserve(size_t(rounds));
        for (int r = 0; r < rounds; ++r)
            for (int i = 0; i < 3; ++i) clients[(r + i) % 3].round(seconds, buf);

        std::vector<double> toPing, toModbus;
        for (int r = 0; r < rounds; ++r) {
            toPing.push_back(lib.rates[size_t(r)] / ping.rates[size_t(r)]);
            toModbus.push_back(lib.rates[size_t(r)] / mb.rates[size_t(r)]);
        }
        std::printf("10-register read against the simulator on loopback, %d rounds of %.2f s per client, the order "
                    "rotating (medians)\n",
                    rounds, seconds);
        for (const Client& c : clients)
            std::printf("  %-10s %9.0f exchanges/s  client CPU %5.2f us/exchange  (%ld exchanges, %ld failed)\n", c.name,
                        Median(c.rates), 1e6 * c.cpu / double(c.count), c.count, c.errors);
        std::printf("  KVLP7000S / ping-pong : %.3f (median of the per-round ratios)\n", Median(toPing));
        std::printf("  KVLP7000S / libmodbus : %.3f (median of the per-round ratios)\n", Median(toModbus));
        std::printf("  allocations in the KVLP7000S loop: %ld\n", lib.allocations);
    }

    modbus_close(ctx);
    modbus_free(ctx);
    KVLP7000S_ReleaseDevice(h);
    mod.stop();
    long errors = 0;
    for (const Client& c : clients) errors += c.errors;
    return (errors || lib.allocations) ? 1 : 0;
}

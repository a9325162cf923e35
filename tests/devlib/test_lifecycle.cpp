// Connecting, handles and their release: refusals, time-outs, descriptor
// accounting, and handles used and released from several threads.
#include <gtest/gtest.h>

#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "conventions.h"
#include "server.h"
#include "transport.h"

using namespace kvl;

namespace {

int OpenFdCount() {
    int n = 0;
    DIR* d = opendir("/proc/self/fd");
    if (!d) return -1;
    while (dirent* e = readdir(d))
        if (e->d_name[0] != '.') ++n;
    closedir(d);
    return n - 1;  // the directory's own descriptor
}

// Waits (bounded) until the open descriptor count comes back to `want`.
bool FdCountReturnsTo(int want) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (OpenFdCount() != want) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

int64_t MsSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
}

// A loopback port with nothing listening on it (bound, so nobody takes it).
struct ClosedPort {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    uint16_t port = 0;
    ClosedPort() {
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        socklen_t len = sizeof sa;
        getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
        port = ntohs(sa.sin_port);
    }
    ~ClosedPort() { close(fd); }
};

}  // namespace

TEST(Lifecycle, CreateReadsTheVersionAndModel) {
    sim::Module mod("KVL-P7141S");
    ASSERT_TRUE(mod.start());
    for (const char* host : {"127.0.0.1", "localhost"}) {
        SCOPED_TRACE(host);
        hDevice h = KVLP7000S_CreateDevice(host, mod.port(), -5, 5000);
        ASSERT_NE(h, KVL_NO_DEVICE);
        ASSERT_NE(h, nullptr);
        {
            ConnectionPin c = PinConnection(h);
            ASSERT_TRUE(c);
            EXPECT_EQ(c->nSendTimeout, 0);  // negative time-outs count as 0
            EXPECT_EQ(c->nRecvTimeout, 5000);
            EXPECT_EQ(std::string(c->szModel, 10), "KVL-P7141S");
            for (int i = 10; i < 32; ++i) EXPECT_EQ(c->szModel[i], 0) << i;
            EXPECT_TRUE(isModel7141(*c));
        }
        char version[40];
        std::memset(version, 0x55, sizeof version);
        ASSERT_EQ(KVLP7000S_GetDeviceVersion(h, version), 1);
        EXPECT_EQ(std::string(version, 10), "KVL-P7141S");
        EXPECT_EQ(version[28], 0);
        EXPECT_EQ(KVLP7000S_GetDeviceVersion(h, nullptr), 0);
        EXPECT_EQ(KVLP7000S_GetLastErrorCode(h), 1);
        EXPECT_EQ(KVLP7000S_ReleaseDevice(h), 1);
    }
}

// The model name comes from the first 10 characters only.
TEST(Lifecycle, ModelNameIsTenCharactersThenZeros) {
    sim::Module mod("KVL-P7142S");
    std::vector<uint16_t> text(14, 0x4142);  // "ABAB..." with no NUL at all
    mod.device().setFileRecord(0, 0, text);
    ASSERT_TRUE(mod.start());
    hDevice h = KVLP7000S_CreateDevice("127.0.0.1", mod.port(), 100, 5000);
    ASSERT_NE(h, KVL_NO_DEVICE);
    {
        ConnectionPin c = PinConnection(h);
        EXPECT_EQ(std::string(c->szModel), "ABABABABAB");
        EXPECT_FALSE(isModel7141(*c));
    }
    KVLP7000S_ReleaseDevice(h);
}

// Texts and ports that cannot name a module fail at once, with no connection
// attempt: 0.0.0.0 would reach this very host, 255.255.255.255 nothing.
TEST(Lifecycle, RefusedWithoutConnecting) {
    sim::Module mod("KVL-P7142S", "127.0.0.1");
    ASSERT_TRUE(mod.start());
    const int port = mod.port();
    struct Case {
        const char* host;
        int port;
    };
    const Case cases[] = {
        {nullptr, port},     {"", port},           {"0.0.0.0", port}, {"0", port},
        {"255.255.255.255", port}, {"1.2.3.4.5", port}, {"1x", port},
        {"127.0.0.1", 0},    {"127.0.0.1", -1},    {"127.0.0.1", 65536 + port},
    };
    const int fds = OpenFdCount();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host ? c.host : "(null)");
        SCOPED_TRACE(c.port);
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(KVLP7000S_CreateDevice(c.host, c.port, 100, 2000), KVL_NO_DEVICE);
        EXPECT_LT(MsSince(t0), 500);
    }
    EXPECT_EQ(mod.frameCount(), 0u);
    EXPECT_EQ(mod.openConnections(), 0);
    EXPECT_EQ(OpenFdCount(), fds);
}

// Nothing listens: the refused connect fails at once, not after the time-out.
TEST(Lifecycle, RefusedConnectionFailsAtOnce) {
    ClosedPort closed;
    const int fds = OpenFdCount();
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(KVLP7000S_CreateDevice("127.0.0.1", closed.port, 100, 5000), KVL_NO_DEVICE);
    EXPECT_LT(MsSince(t0), 1000);
    EXPECT_EQ(OpenFdCount(), fds);
}

// A host that never completes the connection (its accept queue is full, so
// the handshake goes unanswered): -1 after about the receive time-out, and
// no descriptor left open.
TEST(Lifecycle, UnansweredConnectFailsAfterTheTimeout) {
    int lfd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(lfd, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    ASSERT_EQ(listen(lfd, 0), 0);
    socklen_t len = sizeof sa;
    getsockname(lfd, reinterpret_cast<sockaddr*>(&sa), &len);
    // Fill the queue until a connect stays pending.
    std::vector<int> fillers;
    bool full = false;
    for (int i = 0; i < 16 && !full; ++i) {
        int c = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        fillers.push_back(c);
        if (connect(c, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) continue;
        pollfd p{c, POLLOUT, 0};
        full = poll(&p, 1, 100) == 0;
    }
    if (full) {
        const int fds = OpenFdCount();
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(KVLP7000S_CreateDevice("127.0.0.1", ntohs(sa.sin_port), 100, 150), KVL_NO_DEVICE);
        const auto ms = MsSince(t0);
        EXPECT_GE(ms, 140);
        EXPECT_LT(ms, 1500);
        EXPECT_EQ(OpenFdCount(), fds);
    }
    for (int c : fillers) close(c);
    close(lfd);
    if (!full) GTEST_SKIP() << "this kernel answers every handshake";
}

// A module that accepts but never answers the version read: -1 after about
// the receive time-out, and nothing left open on our side.
TEST(Lifecycle, SilentModuleFailsAfterTheTimeout) {
    sim::Module mod("KVL-P7142S");
    ASSERT_TRUE(mod.start());
    mod.setAcceptOnly(true);
    const int fds = OpenFdCount();
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(KVLP7000S_CreateDevice("127.0.0.1", mod.port(), 100, 150), KVL_NO_DEVICE);
    const auto ms = MsSince(t0);
    EXPECT_GE(ms, 140);   // the reply wait
    EXPECT_LT(ms, 2000);
    ASSERT_TRUE(mod.waitForOpenConnections(0, 3000));
    EXPECT_TRUE(FdCountReturnsTo(fds));
    EXPECT_EQ(LiveConnectionCount(), 0u);
}

TEST(Lifecycle, NoDescriptorLeaks) {
    sim::Module mod("KVL-P7142S");
    ASSERT_TRUE(mod.start());
    const int fds = OpenFdCount();
    for (int i = 0; i < 40; ++i) {
        hDevice h = KVLP7000S_CreateDevice("127.0.0.1", mod.port(), 100, 5000);
        ASSERT_NE(h, KVL_NO_DEVICE);
        uint8_t out[2];
        ConnectionPin c = PinConnection(h);
        ASSERT_EQ(MB_ReadMultiRegs(*c, 0, 1, out), 1);
        c = ConnectionPin();
        ASSERT_EQ(KVLP7000S_ReleaseDevice(h), 1);
    }
    ASSERT_TRUE(mod.waitForOpenConnections(0, 3000));
    EXPECT_TRUE(FdCountReturnsTo(fds));
}

// -1, null, stray values, released handles: 0 and no traffic; handle values
// are never -1 and never handed out twice.
TEST(Lifecycle, DeadHandlesAreRefused) {
    sim::Module mod("KVL-P7142S");
    ASSERT_TRUE(mod.start());
    std::set<hDevice> seen;
    std::vector<hDevice> released;
    for (int i = 0; i < 10; ++i) {
        hDevice h = KVLP7000S_CreateDevice("127.0.0.1", mod.port(), 100, 5000);
        ASSERT_NE(h, KVL_NO_DEVICE);
        EXPECT_TRUE(seen.insert(h).second) << "handle value reused";
        EXPECT_EQ(KVLP7000S_ReleaseDevice(h), 1);
        released.push_back(h);
    }
    mod.clearFrames();
    std::vector<hDevice> dead = released;
    dead.push_back(KVL_NO_DEVICE);
    dead.push_back(nullptr);
    dead.push_back(reinterpret_cast<hDevice>(uintptr_t(0x1234)));
    dead.push_back(reinterpret_cast<hDevice>(reinterpret_cast<uintptr_t>(released.back()) + 1000));
    for (hDevice h : dead) {
        char version[32];
        EXPECT_EQ(KVLP7000S_ReleaseDevice(h), 0);
        EXPECT_EQ(KVLP7000S_GetDeviceVersion(h, version), 0);
        EXPECT_EQ(KVLP7000S_GetLastErrorCode(h), 0);
        EXPECT_FALSE(PinConnection(h));
    }
    EXPECT_EQ(mod.frameCount(), 0u);
}

// Several threads create handles to two modules at once and use them.
TEST(Lifecycle, ConcurrentCreateAndCalls) {
    sim::Module a("KVL-P7142S", "127.0.0.1"), b("KVL-P7157S", "127.0.0.2");
    ASSERT_TRUE(a.start());
    ASSERT_TRUE(b.start()) << b.error();
    a.device().setHolding(5, 0xA5A5);
    b.device().setHolding(5, 0x5B5B);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            sim::Module& m = t % 2 ? b : a;
            const uint16_t want = t % 2 ? 0x5B5B : 0xA5A5;
            for (int round = 0; round < 3; ++round) {
                hDevice h = KVLP7000S_CreateDevice(m.address().c_str(), m.port(), 100, 2000);
                if (h == KVL_NO_DEVICE) {
                    ++failures;
                    continue;
                }
                for (int i = 0; i < 20; ++i) {
                    ConnectionPin c = PinConnection(h);
                    uint8_t out[12];
                    if (!c || MB_ReadMultiRegs(*c, 0, 6, out) != 1 || GetU16(out + 10) != want) ++failures;
                }
                char version[32];
                if (KVLP7000S_GetDeviceVersion(h, version) != 1 ||
                    std::string(version, 10) != (t % 2 ? "KVL-P7157S" : "KVL-P7142S"))
                    ++failures;
                if (KVLP7000S_ReleaseDevice(h) != 1) ++failures;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(LiveConnectionCount(), 0u);
}

// Releasing a handle while another thread waits inside a call on it: the
// call ends promptly with 0, nothing crashes, and the descriptor is closed
// only after the call has let go of it.
TEST(Lifecycle, ReleaseDuringACall) {
    sim::Module mod("KVL-P7142S");
    ASSERT_TRUE(mod.start());
    const int fds = OpenFdCount();
    hDevice h = KVLP7000S_CreateDevice("127.0.0.1", mod.port(), 100, 3000);
    ASSERT_NE(h, KVL_NO_DEVICE);
    mod.clearFrames();
    mod.inject(sim::Fault::noReply());
    std::atomic<int> result{-1};
    std::atomic<int64_t> took{0};
    std::thread caller([&] {
        ConnectionPin c = PinConnection(h);
        uint8_t out[4];
        const auto t0 = std::chrono::steady_clock::now();
        result = c ? MB_ReadMultiRegs(*c, 0, 2, out) : -2;
        took = MsSince(t0);
    });
    EXPECT_TRUE(mod.waitForFrames(1, 2000));  // not asserted: the caller is joined whatever fails
    EXPECT_EQ(KVLP7000S_ReleaseDevice(h), 1);
    caller.join();
    EXPECT_EQ(result.load(), 0);
    EXPECT_LT(took.load(), 2500);
    EXPECT_EQ(KVLP7000S_GetLastErrorCode(h), 0);
    ASSERT_TRUE(mod.waitForOpenConnections(0, 3000));
    EXPECT_TRUE(FdCountReturnsTo(fds));
}

#ifdef KVL_SHARED_LIBRARY_PATH
#include <dlfcn.h>

// The shared object itself: the lifecycle exports are found by their plain
// names, and unloading it closes the connections still open.
TEST(Lifecycle, SharedObjectExportsAndUnload) {
    sim::Module mod("KVL-P7142S");
    ASSERT_TRUE(mod.start());
    const int fds = OpenFdCount();
    void* lib = dlopen(KVL_SHARED_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    using Create = hDevice (*)(const char*, int, int, int);
    using Version = int (*)(hDevice, char*);
    auto create = reinterpret_cast<Create>(dlsym(lib, "KVLP7000S_CreateDevice"));
    auto version = reinterpret_cast<Version>(dlsym(lib, "KVLP7000S_GetDeviceVersion"));
    ASSERT_NE(create, nullptr);
    ASSERT_NE(version, nullptr);
    EXPECT_NE(dlsym(lib, "KVLP7000S_ReleaseDevice"), nullptr);
    EXPECT_NE(dlsym(lib, "KVLP7000S_GetLastErrorCode"), nullptr);
    EXPECT_EQ(dlsym(lib, "_ZN3kvl12SendFrameERNS_16DeviceConnectionEPKhi"), nullptr);  // internals stay hidden
    hDevice h = create("127.0.0.1", mod.port(), 100, 500);
    ASSERT_NE(h, KVL_NO_DEVICE);
    char text[32];
    EXPECT_EQ(version(h, text), 1);
    EXPECT_EQ(std::string(text, 10), "KVL-P7142S");
    ASSERT_TRUE(mod.waitForOpenConnections(1, 2000));
    EXPECT_EQ(dlclose(lib), 0);
    EXPECT_TRUE(mod.waitForOpenConnections(0, 3000));
    EXPECT_TRUE(FdCountReturnsTo(fds));
}
#endif

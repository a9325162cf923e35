/*
 * Sets the test process up on a private network and builds links out of it. enterPrivateNamespace
 * moves the calling thread into a new network namespace and records the old one's identity so
 * later checks can tell the two apart. A Lab then creates one veth pair per link, whose far end
 * sits in a fresh namespace that inPeer switches the calling thread into and back out of.
 * makeModule and FakePeer create their sockets while inside a peer namespace, so the sockets stay
 * there after the thread returns. addLink refuses to work until enterPrivateNamespace has
 * succeeded.
 */
#include "netlab.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <poll.h>
#include <sched.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

extern char** environ;

namespace netlab {

namespace {

// Starts non-empty, so that if enterPrivateNamespace never ran, isolation checks still fail with
// this reason.
std::string g_notIsolated = "the private network namespace was not set up";
// The namespace link text read before unshare; comparing against it detects a thread that is still
// in the starting namespace.
std::string g_outerNs;

std::string nsOfThisThread() {
    char buf[64] = {};
    // thread-self reports the calling thread's namespace, because unshare and setns act per
    // thread. The size minus one keeps the terminator. A failed read gives an empty string, which
    // callers treat as not isolated.
    const ssize_t n = ::readlink("/proc/thread-self/ns/net", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, size_t(n)) : std::string();
}

// Runs a program (no shell) and waits for it; true when it exits with 0.
bool run(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    // posix_spawnp searches PATH for argv[0]; a nonzero result means the program never started.
    if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    // Retries on EINTR so that a signal does not turn a successful command into a failure.
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string join(const std::vector<std::string>& args) {
    std::string s;
    for (const auto& a : args) s += (s.empty() ? "" : " ") + a;
    return s;
}

// Returns -1 from the enclosing function, so it fits only in int-returning code such as addLink,
// not inside lambdas.
#define NETLAB_RUN(...)                                                       \
    do {                                                                      \
        const std::vector<std::string> cmd_ = {__VA_ARGS__};                  \
        if (!run(cmd_)) {                                                     \
            ADD_FAILURE() << "command failed: " << join(cmd_);                \
            return -1;                                                        \
        }                                                                     \
    } while (0)

bool interfaceRunning(const std::string& name) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    ifreq r{};
    // Copies at most IFNAMSIZ-1 bytes, so the zero from r{} stays as the terminator.
    std::strncpy(r.ifr_name, name.c_str(), IFNAMSIZ - 1);
    // IFF_RUNNING rather than IFF_UP: the link counts only once carrier is present.
    const bool ok = ::ioctl(fd, SIOCGIFFLAGS, &r) == 0 && (r.ifr_flags & IFF_RUNNING);
    ::close(fd);
    return ok;
}

}  // namespace

void enterPrivateNamespace() {
    g_outerNs = nsOfThisThread();
    if (!isRoot()) {
        g_notIsolated = "not root";
        return;
    }
    // Moves only this thread; threads started from it afterwards inherit the new namespace.
    if (::unshare(CLONE_NEWNET) != 0) {
        g_notIsolated = std::string("unshare(CLONE_NEWNET) failed: ") + std::strerror(errno);
        return;
    }
    const std::string inner = nsOfThisThread();
    if (inner.empty() || inner == g_outerNs) {
        g_notIsolated = "still in the namespace the process started in (" + g_outerNs + ")";
        return;
    }
    g_notIsolated.clear();
}

const std::string& notIsolatedReason() { return g_notIsolated; }
bool isRoot() { return ::geteuid() == 0; }

uint32_t ipv4(const char* s) {
    in_addr a{};
    ::inet_pton(AF_INET, s, &a);
    return ntohl(a.s_addr);
}

std::string dotted(uint32_t h) {
    return std::to_string(h >> 24) + "." + std::to_string(h >> 16 & 255) + "." + std::to_string(h >> 8 & 255) + "." +
           std::to_string(h & 255);
}

// The namespace of the constructing thread, which inPeer returns to, so inPeer should be called
// from that namespace.
Lab::Lab() { ownNs_ = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC); }

Lab::~Lab() {
    // Deleting our end removes the pair at once (a namespace that is closed
    // goes away only some time later).
    for (size_t n = 0; n < peerNs_.size(); ++n) run({"ip", "link", "del", "kva" + std::to_string(n)});
    for (int fd : peerNs_)
        if (fd >= 0) ::close(fd);
    if (ownNs_ >= 0) ::close(ownNs_);
}

int Lab::addLink(const std::vector<std::string>& localCidrs, const std::vector<std::string>& peerCidrs, bool up) {
    if (!isolated()) {
        ADD_FAILURE() << "refusing to change interfaces outside the private namespace";
        return -1;
    }
    // The index this link's namespace descriptor gets in peerNs_, and the suffix of its names:
    // with two links already, the third gets kva2 and kvb2.
    const int n = int(peerNs_.size());
    int peer = -1;
    // A throwaway thread does the unshare so that only it changes namespace; the opened descriptor
    // keeps that namespace alive after the thread ends.
    std::thread([&] {
        if (::unshare(CLONE_NEWNET) == 0) peer = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    }).join();
    if (peer < 0) {
        ADD_FAILURE() << "cannot create the peer namespace: " << std::strerror(errno);
        return -1;
    }
    peerNs_.push_back(peer);
    const std::string a = "kva" + std::to_string(n), b = "kvb" + std::to_string(n);
    // The /proc path lets ip name the peer namespace by the descriptor this process holds.
    const std::string peerPath = "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(peer);
    NETLAB_RUN("ip", "link", "add", a, "type", "veth", "peer", "name", b, "netns", peerPath);
    for (const auto& c : localCidrs) NETLAB_RUN("ip", "addr", "add", c, "dev", a);
    int failed = 0;
    // The peer end's setup runs inside the peer namespace, where kvb<n> lives. Failures are
    // counted because NETLAB_RUN cannot return from a lambda.
    inPeer(n, [&] {
        for (const auto& c : peerCidrs)
            if (!run({"ip", "addr", "add", c, "dev", b})) ++failed;
        if (!run({"ip", "link", "set", b, "up"})) ++failed;
    });
    if (failed) {
        ADD_FAILURE() << "setting up " << b << " failed";
        return -1;
    }
    if (up) {
        NETLAB_RUN("ip", "link", "set", a, "up");
        // Carrier comes up at once on a veth pair; wait for it, bounded.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // Polls every 5 ms for at most 5 s.
        while (!interfaceRunning(a) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (!interfaceRunning(a)) {
            ADD_FAILURE() << a << " did not come up";
            return -1;
        }
    }
    return n;
}

void Lab::inPeer(int link, const std::function<void()>& f) {
    // A failed ASSERT returns from inPeer at once, so f is not run.
    ASSERT_TRUE(link >= 0 && link < int(peerNs_.size()));
    ASSERT_EQ(::setns(peerNs_[size_t(link)], CLONE_NEWNET), 0) << std::strerror(errno);
    // The destructor restores the namespace even if f throws.
    struct Back {
        int fd;
        ~Back() {
            if (::setns(fd, CLONE_NEWNET) != 0) std::abort();  // never go on in the wrong namespace
        }
    } back{ownNs_};
    f();
}

testing::AssertionResult Lab::isolated() const {
    if (!notIsolatedReason().empty()) return testing::AssertionFailure() << notIsolatedReason();
    const std::string ns = nsOfThisThread();
    if (ns.empty() || ns == g_outerNs)
        return testing::AssertionFailure() << "this thread is in the namespace the process started in";
    struct if_nameindex* names = ::if_nameindex();
    if (!names) return testing::AssertionFailure() << "cannot list interfaces";
    std::string foreign;
    for (const struct if_nameindex* p = names; p->if_index != 0; ++p) {
        const std::string name = p->if_name;
        // rfind at position 0 is a prefix test: only lo and kva* interfaces are allowed.
        if (name != "lo" && name.rfind("kva", 0) != 0) foreign += " " + name;
    }
    ::if_freenameindex(names);
    if (!foreign.empty()) return testing::AssertionFailure() << "interfaces not made by the test:" << foreign;
    return testing::AssertionSuccess();
}

Module makeModule(Lab& lab, int link, const std::string& model, const std::string& ip, uint16_t port,
                  sim::UdpResponder::ReplyTo replyTo) {
    Module m;
    m.dev = std::make_unique<sim::Device>(model);
    // The device is told its own address with port 502, while the UDP socket below binds the
    // wildcard address.
    m.dev->setListenAddress(ipv4(ip.c_str()), 502);
    m.ip = ip;
    // Created inside the peer namespace, the socket stays bound there.
    lab.inPeer(link, [&] { m.udp = std::make_unique<sim::UdpResponder>(*m.dev, INADDR_ANY, port, replyTo); });
    EXPECT_TRUE(m.udp && m.udp->ok()) << "module " << ip;
    return m;
}

void sendTo(int fd, const sockaddr_in& to, const std::vector<uint8_t>& bytes) {
    ::sendto(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

FakePeer::FakePeer(Lab& lab, int link, uint16_t port, Respond respond) : respond_(std::move(respond)) {
    lab.inPeer(link, [&] {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        int on = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        ::setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_ANY);
        // On a failed bind fd_ stays -1 and no thread is started.
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    });
    EXPECT_GE(fd_, 0) << "fake peer socket";
    if (fd_ >= 0) thread_ = std::thread([this] { run(); });
}

FakePeer::~FakePeer() {
    // run notices stop_ within one 20 ms poll, plus the time of any respond_ in progress.
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) ::close(fd_);
}

void FakePeer::run() {
    // Bounded: the peer gives up by itself after 30 s.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!stop_ && std::chrono::steady_clock::now() < end) {
        pollfd p{fd_, POLLIN, 0};
        // The 20 ms timeout makes the loop recheck stop_ and the deadline.
        if (::poll(&p, 1, 20) <= 0) continue;
        uint8_t buf[512];
        sockaddr_in from{};
        socklen_t len = sizeof from;
        // Datagrams over 512 bytes arrive truncated.
        const ssize_t n = ::recvfrom(fd_, buf, sizeof buf, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &len);
        if (n <= 0) continue;
        ++requests_;
        // stop_ is passed so that a long-running respond can quit early.
        respond_(fd_, from, std::vector<uint8_t>(buf, buf + n), stop_);
    }
}

}  // namespace netlab

/*
 * Serves one simulated device over Modbus TCP on a loopback address. start binds and starts an
 * accept thread, which also ticks the device about every 100 ms and joins finished connections.
 * Each accepted connection gets a thread that reads a request frame, logs it, takes at most one
 * queued fault, asks Device::handle for the reply and sends it, possibly distorted by the fault.
 * The connection list, the frame log with its handled count and the fault queue each have their
 * own mutex. An eventfd that stop writes once and nobody reads stays readable, and it wakes every
 * poll that watches it.
 */
#include "server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace sim {

// fd is set to -1 under connMu_ once closed. done is set last, after that, so reapFinished only
// joins a thread that has let go of everything.
struct Module::Conn {
    int fd = -1;
    std::thread thread;
    std::atomic<bool> done{false};
    std::atomic<bool> closeAfterReply{false};
};

namespace {

// The connection whose request is being handled on this thread (for the
// restart hook, which runs inside Device::handle).
thread_local const void* tlsCurrent = nullptr;

// Writes the whole buffer (one send on a blocking socket).
bool SendAll(int fd, const uint8_t* p, size_t n) {
    // Loops over partial sends and retries on EINTR. MSG_NOSIGNAL turns a closed peer into an
    // error instead of SIGPIPE, and a zero return also counts as failure.
    while (n > 0) {
        const ssize_t r = ::send(fd, p, n, MSG_NOSIGNAL);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        p += r;
        n -= size_t(r);
    }
    return true;
}

// Big-endian, as in the MBAP header: 0x0106 becomes 0x01, 0x06.
void Put16(uint8_t* p, unsigned v) {
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}

}  // namespace

Module::Module(const std::string& model, std::string address, uint16_t port)
    : Module(std::make_shared<Device>(model), std::move(address), port) {}

Module::Module(std::shared_ptr<Device> device, std::string address, uint16_t port)
    : device_(std::move(device)), address_(std::move(address)), port_(port) {}

Module::~Module() {
    // stop joins every thread first. The device may be shared and outlive this object, so the hook
    // that points back here is then cleared.
    stop();
    device_->setRestartHook(nullptr);
}

bool Module::start() {
    // Calling start again while running does nothing and reports success.
    if (running_.load()) return true;
    error_.clear();
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port_);
    if (::inet_pton(AF_INET, address_.c_str(), &sa.sin_addr) != 1) {
        error_ = "not an IPv4 address: " + address_;
        return false;
    }
    if ((ntohl(sa.sin_addr.s_addr) >> 24) != 127) {
        error_ = "the simulator listens on loopback addresses (127.x.x.x) only";
        return false;
    }
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) {
        error_ = std::strerror(errno);
        return false;
    }
    const int one = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // On failure the socket is closed, so start can be retried.
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(listenFd_, 64) != 0) {
        error_ = address_ + ":" + std::to_string(port_) + ": " + std::strerror(errno);
        ::close(listenFd_);
        listenFd_ = -1;
        return false;
    }
    socklen_t len = sizeof sa;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&sa), &len);
    // With port 0 the system chooses one. Reading it back makes port_ the real port.
    port_ = ntohs(sa.sin_port);
    device_->setListenAddress(ntohl(sa.sin_addr.s_addr), port_);
    // The hook runs inside Device::handle on a serving thread, which is why closeConnections tells
    // its own connection apart from the rest.
    device_->setRestartHook([this] { closeConnections(); });
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // stopping_ is cleared before the thread starts, or the accept loop could exit at once after
    // an earlier stop.
    stopping_.store(false);
    running_.store(true);
    acceptThread_ = std::thread([this] { acceptLoop(); });
    return true;
}

void Module::stop() {
    // exchange makes the teardown run once even if stop is called from several places.
    if (!running_.exchange(false)) return;
    stopping_.store(true);
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t w = ::write(wakeFd_, &one, sizeof one);
    // The accept thread is joined before conns_ is emptied, so no new connection can be added
    // afterwards.
    if (acceptThread_.joinable()) acceptThread_.join();
    std::list<std::shared_ptr<Conn>> conns;
    {
        std::lock_guard l(connMu_);
        // Shutting a socket down ends a receive that is blocked in its thread.
        for (auto& c : conns_) ::shutdown(c->fd, SHUT_RDWR);
        conns.swap(conns_);
    }
    // The threads are joined outside connMu_ because each serve takes that lock on its way out.
    for (auto& c : conns)
        if (c->thread.joinable()) c->thread.join();
    ::close(listenFd_);
    listenFd_ = -1;
    ::close(wakeFd_);
    wakeFd_ = -1;
}

void Module::reapFinished() {
    std::list<std::shared_ptr<Conn>> finished;
    {
        std::lock_guard l(connMu_);
        // Only connections whose serve has fully finished are taken. They are joined below without
        // holding the lock.
        for (auto it = conns_.begin(); it != conns_.end();) {
            if ((*it)->done.load()) {
                finished.push_back(*it);
                it = conns_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& c : finished)
        if (c->thread.joinable()) c->thread.join();
}

void Module::acceptLoop() {
    auto lastTick = std::chrono::steady_clock::now();
    while (!stopping_.load()) {
        pollfd p[2] = {{listenFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        // The 100 ms timeout keeps ticks going with no traffic. The elapsed-time check stops early
        // wakeups, such as a new connection, from ticking more often.
        const int r = ::poll(p, 2, 100);
        if (stopping_.load()) break;
        // Time passes for the module's behaviours even while nobody asks.
        const auto now = std::chrono::steady_clock::now();
        if (now - lastTick >= std::chrono::milliseconds(100)) {
            lastTick = now;
            device_->tick();
        }
        reapFinished();
        // Timeouts and the stop wakeup reach here with no pending connection.
        if (r <= 0 || !(p[0].revents & POLLIN)) continue;
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        auto c = std::make_shared<Conn>();
        c->fd = fd;
        // The count rises before the thread starts, so waitForOpenConnections sees the connection
        // as soon as it is accepted.
        open_.fetch_add(1);
        std::lock_guard l(connMu_);
        conns_.push_back(c);
        // The thread is assigned while connMu_ is held. reapFinished and stop also take that lock,
        // so they can never find this entry before thread is set, even if serve ends at once.
        c->thread = std::thread([this, c] { serve(c); });
    }
}

bool Module::pause(int ms) {
    // Returns true when the whole delay passed without a stop, and false when stop woke it. ms of
    // 0 or less returns at once.
    if (ms <= 0) return !stopping_.load();
    pollfd p{wakeFd_, POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        // Rounding up avoids waking early. For example, 0.3 ms left polls for 1 ms.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) return !stopping_.load();
        const int r = ::poll(&p, 1, int(left));
        if (r > 0 || stopping_.load()) return false;
    }
}

bool Module::takeFault(Fault* out) {
    std::lock_guard l(faultMu_);
    if (faults_.empty()) return false;
    *out = faults_.front();
    // A positive times counts down and the fault is removed at zero: with times 2, two requests
    // get it. A times of 0 or less leaves it at the front, so every later request gets it until
    // clearFaults.
    if (faults_.front().times > 0 && --faults_.front().times == 0) faults_.pop_front();
    return true;
}

void Module::serve(const std::shared_ptr<Conn>& c) {
    using Clock = std::chrono::steady_clock;
    const int fd = c->fd;
    // Lets closeConnections, run from the restart hook on this thread, recognise this connection.
    tlsCurrent = c.get();
    bool silent = acceptOnly_.load();
    // Replies held back by a stall, sent in one write when it ends.
    std::vector<uint8_t> held;
    size_t heldFrames = 0;
    Clock::time_point heldUntil{};
    // Held frames count as handled even if the send fails, so waitUntilHandled does not wait for
    // them.
    auto sendHeld = [&] {
        const bool ok = SendAll(fd, held.data(), held.size());
        markHandled(heldFrames);
        held.clear();
        heldFrames = 0;
        return ok;
    };
    // Reads exactly n bytes; false on close, error or stop (which shuts the
    // socket down and so ends a blocked receive).  What arrives is read in
    // chunks, so that a request that came whole costs one receive.  Sends
    // the held replies when their stall ends meanwhile.
    uint8_t in[4096];
    size_t inHead = 0, inTail = 0;
    auto readExact = [&](uint8_t* p, size_t n) {
        while (n > 0) {
            if (inHead < inTail) {
                const size_t k = std::min(n, inTail - inHead);
                std::memcpy(p, in + inHead, k);
                inHead += k;
                p += k;
                n -= k;
                continue;
            }
            inHead = inTail = 0;
            // While replies are held, this waits only until the stall deadline rather than
            // blocking in recv. The held replies then go out on time even if the client sends
            // nothing.
            if (heldFrames > 0) {
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(heldUntil - Clock::now()).count();
                if (left <= 0) {
                    if (!sendHeld()) return false;
                    continue;
                }
                pollfd pf[2] = {{fd, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
                const int r = ::poll(pf, 2, int(left));
                if (r < 0 && errno == EINTR) continue;
                // A readable wakeFd_ means stop.
                if (r < 0 || stopping_.load() || (pf[1].revents & POLLIN)) return false;
                if (r == 0) continue;  // the stall is over: send what it held
            }
            const ssize_t got = ::recv(fd, in, sizeof in, 0);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0 || stopping_.load()) return false;
            inTail = size_t(got);
        }
        return true;
    };

    // 6 header bytes plus the largest body the 16-bit length field can state.
    uint8_t frame[6 + 65535];
    while (!stopping_.load()) {
        if (silent) {
            // Accepted, never answered: wait for the peer to go away, reading
            // (and dropping) what it sends unless accept-only mode says to
            // leave everything unread.
            const bool readIt = !acceptOnly_.load();
            // POLLRDHUP notices the peer closing without reading. In accept-only mode POLLIN is
            // left out, so sent data stays unread in the socket.
            pollfd pf[2] = {{fd, short(POLLRDHUP | (readIt ? POLLIN : 0)), 0}, {wakeFd_, POLLIN, 0}};
            const int r = ::poll(pf, 2, 50);
            if (r < 0 && errno != EINTR) break;
            if (stopping_.load() || (pf[1].revents & POLLIN)) break;
            if (pf[0].revents & (POLLRDHUP | POLLHUP | POLLERR)) break;
            if (readIt && (pf[0].revents & POLLIN)) {
                uint8_t sink[512];
                if (::recv(fd, sink, sizeof sink, 0) <= 0) break;
            }
            continue;
        }
        if (!readExact(frame, 6)) break;
        // The length field counts the unit id and the PDU. frame[6] is the unit id and frame[7]
        // the function code.
        const size_t body = size_t(frame[4] << 8 | frame[5]);
        if (!readExact(frame + 6, body)) break;
        // Every request is logged before any fault decides its fate, so dropped requests are
        // counted too.
        logFrame(frame, 6 + body);
        // Done with this request at the end of this pass, unless a stall
        // holds its reply back.
        bool heldBack = false;
        // Its destructor runs on every exit from this pass, whether by break, continue or the loop
        // end. Each request is therefore marked handled exactly once unless a stall holds its
        // reply.
        struct Done {
            Module* m;
            const bool* heldBack;
            ~Done() {
                if (!*heldBack) m->markHandled(1);
            }
        } done{this, &heldBack};

        Fault f;
        const bool faulty = takeFault(&f);
        using K = Fault::Kind;
        // The three faults below end the request with no reply. NeverAnswer also makes the
        // connection silent from then on.
        if (faulty && f.kind == K::CloseConnection) break;
        if (faulty && f.kind == K::NoReply) continue;
        if (faulty && f.kind == K::NeverAnswer) {
            silent = true;
            continue;
        }
        std::vector<uint8_t> pdu;
        if (faulty && f.kind == K::ExceptionReply) {
            // Echoes the function code with the high bit set, or 0x80 alone when the body has no
            // function code, and uses f.value as the exception code.
            pdu = {uint8_t((body >= 2 ? frame[7] : 0) | 0x80), uint8_t(f.value)};
        } else if (faulty && f.kind == K::UnsolicitedStream) {
            // Frames nobody asked for, instead of the reply.
            uint8_t u[11] = {0xBE, 0xEF, 0, 0, 0, 5, 0, 3, 2, 0x12, 0x34};
            // The same frame is sent every delayMs until f.value ms have passed, with no reply
            // after it. A delayMs of 0 or less sends the frames back to back.
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(f.value);
            bool ok = true;
            while (ok && std::chrono::steady_clock::now() < until) {
                ok = SendAll(fd, u, sizeof u) && pause(f.delayMs);
            }
            if (!ok) break;
            continue;
        } else {
            // The PDU starts after the unit id, so it is body minus one bytes. A body shorter than
            // 2 gets no reply.
            if (body >= 2) pdu = device_->handle(frame + 7, body - 1);
            if (pdu.empty()) {
                // The restart hook may have flagged this connection while the device handled the
                // request.
                if (c->closeAfterReply.load()) break;
                continue;  // the device chose not to answer
            }
        }
        // Build the reply frame: the request's transaction id, protocol 0,
        // length, the request's unit id, then the PDU.
        std::vector<uint8_t> reply(7 + pdu.size());
        reply[0] = frame[0];
        reply[1] = frame[1];
        // Counts the unit id plus the PDU: a 5-byte PDU gives a length of 6.
        Put16(&reply[4], unsigned(1 + pdu.size()));
        reply[6] = frame[6];
        std::memcpy(&reply[7], pdu.data(), pdu.size());
        if (faulty) {
            switch (f.kind) {
            case K::WrongTransactionId:
                reply[0] ^= 0x5A;
                reply[1] ^= 0xA5;
                break;
            case K::WrongFunctionCode:
                // A code of 3 becomes 4, and any other code becomes 3.
                reply[7] = reply[7] == 3 ? 4 : 3;
                break;
            case K::WrongByteCount:
                // Raises the byte count and appends a zero byte, with the length fixed to match.
                // For a 2-register read reply, the count goes 4 to 5 and the frame grows 13 to 14
                // bytes with length 8.
                if (reply.size() > 8) reply[8] = uint8_t(reply[8] + 1);
                reply.push_back(0);
                Put16(&reply[4], unsigned(reply.size() - 6));
                break;
            case K::OversizeLength:
                // The length field states f.value. The frame is padded with zeros or cut to match:
                // 300 gives 306 bytes.
                reply.resize(6 + size_t(f.value), 0);
                Put16(&reply[4], unsigned(f.value));
                break;
            default:
                break;
            }
        }
        // A later Stall fault while replies are held moves the deadline for the whole batch.
        if (faulty && f.kind == K::Stall) heldUntil = Clock::now() + std::chrono::milliseconds(f.delayMs);
        // Once anything is held, later replies are queued behind it so they keep their order.
        if (heldFrames > 0 || (faulty && f.kind == K::Stall)) {
            // Stalled: held back with the others, sent when the stall ends.
            held.insert(held.end(), reply.begin(), reply.end());
            ++heldFrames;
            heldBack = true;
            // Held replies are then never sent. They are counted as handled after the loop.
            if (c->closeAfterReply.load()) break;
            continue;
        }
        bool ok = true;
        // A stop during the delay ends the connection with no reply.
        if (faulty && f.kind == K::LateReply) ok = pause(f.delayMs);
        if (!ok) break;
        if (faulty && f.kind == K::HeaderOnlyThenClose) {
            // Only the 6 header bytes go out, whatever their length field says.
            SendAll(fd, reply.data(), 6);
            break;
        }
        if (faulty && f.kind == K::UnsolicitedBurst) {
            // The backlog first, then the reply, all in one write.
            const uint8_t u[11] = {0xBE, 0xEF, 0, 0, 0, 5, 0, 3, 2, 0x12, 0x34};
            std::vector<uint8_t> all;
            all.reserve(size_t(f.value) * sizeof u + reply.size());
            // f.value copies of the same unsolicited frame.
            for (int k = 0; k < f.value; ++k) all.insert(all.end(), u, u + sizeof u);
            all.insert(all.end(), reply.begin(), reply.end());
            reply.swap(all);
        }
        // With no delay both copies go in one write. Otherwise the second copy follows the pause
        // below.
        if (faulty && f.kind == K::DuplicateReply && f.delayMs <= 0) {
            const size_t n = reply.size();
            reply.resize(2 * n);
            std::memcpy(&reply[n], &reply[0], n);
        }
        if (faulty && f.kind == K::SplitReply) {
            // The split point is kept within 1 and size minus 1, so both parts are non-empty. A
            // value of 0 splits after byte 1, and 50 on a 12-byte reply splits after byte 11.
            size_t at = f.value < 1 ? 1 : size_t(f.value);
            if (at >= reply.size()) at = reply.size() - 1;
            ok = SendAll(fd, reply.data(), at) && pause(f.delayMs) && SendAll(fd, reply.data() + at, reply.size() - at);
        } else {
            ok = SendAll(fd, reply.data(), reply.size());
        }
        if (ok && faulty && f.kind == K::DuplicateReply && f.delayMs > 0)
            ok = pause(f.delayMs) && SendAll(fd, reply.data(), reply.size());
        // The restart hook asked for this connection to close once its reply was out.
        if (!ok || c->closeAfterReply.load()) break;
    }
    tlsCurrent = nullptr;
    // These requests are counted so that waitUntilHandled does not wait for replies that will
    // never be sent.
    if (heldFrames > 0) markHandled(heldFrames);  // never to be sent
    {
        std::lock_guard l(connMu_);
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
        // Closing and clearing fd under connMu_ keeps closeConnections and stop from shutting down
        // a descriptor number the system may already have reused.
        c->fd = -1;
    }
    open_.fetch_sub(1);
    // Set last, after the fd is released, so reapFinished only joins a thread that is about to
    // return.
    c->done.store(true);
}

void Module::closeConnections() {
    std::lock_guard l(connMu_);
    for (auto& c : conns_) {
        if (c->fd < 0) continue;
        // Shutting down the calling connection's own socket mid-request would lose its reply, so
        // it closes after sending instead. On threads that serve no connection, every connection
        // is shut down.
        if (c.get() == tlsCurrent)
            c->closeAfterReply.store(true);
        else
            ::shutdown(c->fd, SHUT_RDWR);
    }
}

bool Module::waitForOpenConnections(int n, int timeoutMs) const {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Checks every 2 ms for exactly n open connections, not at least n. Returns false at the
    // timeout.
    while (open_.load() != n) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

void Module::logFrame(const uint8_t* frame, size_t len) {
    std::lock_guard l(logMu_);
    ++logged_;
    // logged_ counts every frame. The log keeps only the newest logLimit_, and a limit of 0 keeps
    // none.
    if (logLimit_ > 0) {
        log_.emplace_back(frame, frame + len);
        while (log_.size() > logLimit_) log_.pop_front();
    }
    logCv_.notify_all();
}

std::vector<std::vector<uint8_t>> Module::frames() const {
    std::lock_guard l(logMu_);
    return {log_.begin(), log_.end()};
}

size_t Module::frameCount() const {
    std::lock_guard l(logMu_);
    // Frames since the last clearFrames, even those that fell out of the log.
    return logged_ - clearedAt_;
}

std::vector<uint8_t> Module::lastFrame() const {
    std::lock_guard l(logMu_);
    // Empty when nothing is kept, including with a log limit of 0.
    return log_.empty() ? std::vector<uint8_t>{} : log_.back();
}

void Module::clearFrames() {
    std::lock_guard l(logMu_);
    log_.clear();
    // clearedAt_ sets a new zero for frameCount and waitForFrames. handled_ and logged_ keep
    // running totals.
    clearedAt_ = logged_;
}

bool Module::waitForFrames(size_t n, int timeoutMs) const {
    std::unique_lock l(logMu_);
    // Returns false if fewer than n frames arrived since the last clear within the timeout.
    return logCv_.wait_for(l, std::chrono::milliseconds(timeoutMs), [&] { return logged_ - clearedAt_ >= n; });
}

void Module::setFrameLogLimit(size_t limit) {
    std::lock_guard l(logMu_);
    logLimit_ = limit;
    while (log_.size() > logLimit_) log_.pop_front();
}

void Module::markHandled(size_t requests) {
    std::lock_guard l(logMu_);
    // logCv_ is shared with the frame log, so both kinds of waiter wake on each change.
    handled_ += requests;
    logCv_.notify_all();
}

bool Module::waitUntilHandled(int timeoutMs) const {
    std::unique_lock l(logMu_);
    // Compares running totals, so clearFrames has no effect here. A request still being read is
    // not logged yet and is not waited for.
    return logCv_.wait_for(l, std::chrono::milliseconds(timeoutMs), [&] { return handled_ >= logged_; });
}

void Module::inject(const Fault& fault) {
    std::lock_guard l(faultMu_);
    // Faults apply in the order they were injected, one per request.
    faults_.push_back(fault);
}

void Module::clearFaults() {
    std::lock_guard l(faultMu_);
    // Also removes faults with times of 0 or less, which otherwise never leave the queue.
    faults_.clear();
}

}  // namespace sim

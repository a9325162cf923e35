// Modbus TCP transport: opening and renewing connections, frame send and
// receive, the flush before a request, the drain, and the ten transactions
// with their reply checks.
//
// Every wait is bounded by the connection's time-outs and ends at its
// deadline on the steady clock: a receive that may block does so for at most
// half the receive time-out (SO_RCVTIMEO, which the system may overshoot by
// its clock ticks), every other wait, and the rest of that one, is a poll up
// to the deadline.  A successful exchange makes three system calls: the
// receive that finds the stream empty, the send, and the receive of the
// reply.  Requests and replies live in fixed buffers of the calling
// transaction: no allocation per exchange.
//
// What an exchange that fails costs, with T the receive time-out, and what
// of it is spent under the process-wide locks (the transaction lock and the
// socket I/O lock; the rest holds only the connection's own lock):
// - No reply within T: T, all of it under the locks.  The exchange after it
//   first waits for that reply, at most until 4 T after the time-out, and
//   throws it away; when it has not come by then, it opens a new connection
//   (a round trip; at most T, and then it fails without a request, when the
//   module does not take the connection).  Neither wait holds the
//   process-wide locks.
// - On a new connection that the module has not served yet, a request left
//   unanswered keeps the connection: each later exchange waits up to 4 T for
//   the reply it owes and fails without a request (and without the
//   process-wide locks) while it has not come, until 20 T (10 T from a T of
//   200 ms, and 2 s between) have passed; only then is it renewed.
// - A reply cut off at T (part of a frame read): T under the locks; the
//   connection is let go at once and the next exchange renews it.
// - A reply that fails its check: until that reply (at most T) under the
//   locks.  When it is a frame of another transaction (another function
//   code; for the reads of functions 1 to 4 also another transaction id, see
//   transport.h), the request's own reply may still follow: it is owed, as
//   after a time-out.  When it is the request's own reply, the exchange
//   after it first drains the stream, until T of silence, counted from the
//   failure while nothing comes and from the latest byte read once bytes
//   come (bytes left over from before the drain are read at its start, so
//   they cost it T).  When bytes keep coming through 4 T of the drain,
//   counted from its own start however long after the failure it comes, the
//   connection is let go.  Neither wait holds the process-wide locks.  A
//   reply with more bytes behind it that is not the request's own lets the
//   connection go at once.
#include "transport.h"

#include "secure_exchange.h"

#include <fcntl.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace kvl {

DeviceConnection::~DeviceConnection() {
    if (hSocket >= 0) ::close(hSocket);
}

TicketMutex& TransactionLock() {
    constinit static TicketMutex m;
    return m;
}

std::mutex& SocketIoLock() {
    static std::mutex m;
    return m;
}

namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point DeadlineAfter(int ms) { return Clock::now() + std::chrono::milliseconds(ms < 0 ? 0 : ms); }

// Waits until fd is ready for `events` or the deadline passes (to the
// nanosecond the timers allow: no rounding to whole milliseconds or clock
// ticks).  true: ready (or an error / hang-up that the next call will report).
bool WaitFor(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - Clock::now()).count();
        const int64_t ns = left < 0 ? 0 : left;
        const timespec ts{time_t(ns / 1'000'000'000), long(ns % 1'000'000'000)};
        pollfd p{fd, events, 0};
        const int r = ::ppoll(&p, 1, &ts, nullptr);
        if (r > 0) return true;
        if (r == 0) return false;
        if (errno != EINTR) return false;
    }
}

bool WouldBlock() { return errno == EAGAIN || errno == EWOULDBLOCK; }

// Room for bytes read only to be thrown away (flush and drain).
constexpr size_t kDiscardChunk = 4096;

// A reply is received into this much room, twice the largest frame: one
// receive then shows whether the module sent more than the reply.
constexpr int kReplyRoom = 2 * kFrameBufferSize;

enum class Io { Ok, TimedOut, Closed, Error };

// Reads exactly len bytes into dst (or discards them when dst is null),
// gathering pieces until the deadline.
Io ReadExactInto(int fd, uint8_t* dst, size_t len, Clock::time_point deadline, uint8_t* scratch, size_t room) {
    size_t got = 0;
    while (got < len) {
        uint8_t* into = dst ? dst + got : scratch;
        size_t want = len - got;
        if (!dst && want > room) want = room;
        const ssize_t r = ::recv(fd, into, want, MSG_DONTWAIT);
        if (r > 0) {
            got += size_t(r);
            continue;
        }
        if (r == 0) return Io::Closed;
        if (errno == EINTR) continue;
        if (!WouldBlock()) return Io::Error;
        if (!WaitFor(fd, POLLIN, deadline)) return Io::TimedOut;
    }
    return Io::Ok;
}

Io ReadExact(int fd, uint8_t* dst, size_t len, Clock::time_point deadline) {
    if (dst) return ReadExactInto(fd, dst, len, deadline, nullptr, 0);
    uint8_t scratch[kFrameBufferSize];
    const Io r = ReadExactInto(fd, nullptr, len, deadline, scratch, sizeof scratch);
    // What was thrown away may be the echo of a record that carries a secret.
    if (len > 0) WipeBytes(scratch, sizeof scratch);
    return r;
}

// Sends the whole frame (the caller holds SocketIoLock).
int SendLocked(DeviceConnection& conn, const uint8_t* bytes, int length) {
    const auto deadline = DeadlineAfter(conn.nSendTimeout);
    int sent = 0;
    while (sent < length) {
        const ssize_t r = ::send(conn.hSocket, bytes + sent, size_t(length - sent), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (r > 0) {
            sent += int(r);  // after a partial send, the rest goes next
            continue;
        }
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 && WouldBlock()) {
            if (!WaitFor(conn.hSocket, POLLOUT, deadline)) return -1;
            continue;
        }
        return -1;
    }
    return sent;
}

// Discards what the socket holds now, without waiting for more (the caller
// holds SocketIoLock).  A peer that keeps sending is cut off after a bounded
// time.  false when the connection is closed or broken.
bool FlushStream(DeviceConnection& conn) {
    uint8_t scratch[kDiscardChunk];
    ssize_t r = ::recv(conn.hSocket, scratch, sizeof scratch, MSG_DONTWAIT);
    if (r < 0 && WouldBlock()) return true;  // the usual case: nothing there
    const auto deadline = DeadlineAfter(conn.nRecvTimeout > 10 ? conn.nRecvTimeout : 10);
    bool open = true, discarded = false;
    for (;; r = ::recv(conn.hSocket, scratch, sizeof scratch, MSG_DONTWAIT)) {
        if (r > 0) {
            discarded = true;
            if (Clock::now() >= deadline) break;
        } else if (r == 0) {
            open = false;
            break;
        } else if (errno != EINTR) {
            open = WouldBlock();
            break;
        }
    }
    // A late echo of a record that carries a secret may have landed here.
    if (discarded) WipeBytes(scratch, sizeof scratch);
    return open;
}

// Discards what the socket holds, then sends the request whole.  false: not
// sent (closed or broken connection, or the socket took no more in time).
bool SendRequest(DeviceConnection& conn, const uint8_t* req, int length) {
    std::lock_guard io(SocketIoLock());
    if (conn.hSocket < 0 || conn.released.load()) return false;
    return FlushStream(conn) && SendLocked(conn, req, length) == length;
}

// What came of the wait for a reply.
enum class Reply {
    Whole,     // one whole frame, and nothing behind it
    TimedOut,  // nothing within nRecvTimeout: the reply may yet come
    Cut,       // part of a frame within nRecvTimeout: the stream cannot be
               // told where the next frame begins
    Lost,      // the connection was closed, broken or released
    Bad,       // a frame larger than capacity, or more bytes behind the
               // frame: the stream is out of step, the frame may be an
               // older reply
};

// Receives the reply to a request into buffer (room bytes; a frame may have
// at most capacity) and sets *size to the frame's size (for Bad: to the bytes
// received).  One receive usually brings the whole reply: it waits in the
// receive call itself when the socket allows (for half the time-out), then in
// poll up to the deadline.
Reply ReceiveReply(DeviceConnection& conn, uint8_t* buffer, int capacity, int room, int* size) {
    std::lock_guard io(SocketIoLock());
    if (conn.hSocket < 0 || conn.released.load()) return Reply::Lost;
    const auto deadline = DeadlineAfter(conn.nRecvTimeout);
    int flags = conn.blockingReceive ? 0 : MSG_DONTWAIT;
    bool ready = true;
    int got = 0;
    for (;;) {
        if (!ready) return got > 0 ? Reply::Cut : Reply::TimedOut;
        const ssize_t r = ::recv(conn.hSocket, buffer + got, size_t(room - got), flags);
        flags = MSG_DONTWAIT;  // anything further: within what is left of the time-out
        if (r > 0) {
            got += int(r);
            if (got < 6) continue;
            const int frame = 6 + (buffer[4] << 8 | buffer[5]);
            *size = got;
            if (frame > capacity) return Reply::Bad;
            if (got < frame) continue;
            if (got != frame) return Reply::Bad;
            return Reply::Whole;
        }
        if (r == 0) return Reply::Lost;
        if (errno == EINTR) continue;
        if (!WouldBlock()) return Reply::Lost;
        ready = WaitFor(conn.hSocket, POLLIN, deadline);
    }
}

// Lets the connection go: it is shut down at once, which tells the module to
// let go of it (and of any reply it still owes), and nothing more is read or
// sent on it; the descriptor stays until RenewConnection puts a new
// connection in its place.
void LetGo(DeviceConnection& conn) {
    std::lock_guard io(SocketIoLock());
    if (conn.hSocket >= 0) ::shutdown(conn.hSocket, SHUT_RDWR);
    conn.owed = false;
    conn.renewBeforeSend = true;
}

// The drain's overall bound (from its own start), and the wait for the reply
// a request still owes (from the end of its exchange): 4 T.
int DrainBudgetMs(const DeviceConnection& conn) { return 4 * std::max(conn.nRecvTimeout, 1); }

// What came of a drain.
enum class Drained {
    Quiet,    // the stream fell silent for T (or was closed, or broke: the
              // next exchange finds that out itself)
    Flooded,  // bytes kept coming until the deadline
};

// Reads and throws away every byte that arrives until nRecvTimeout passes
// without one or the deadline passes.  The silence is counted from `last`
// (when the stream is known to have been heard from last) while nothing
// comes, and from the latest read once bytes come: a byte counts as of when
// it is read.  Bytes already waiting when the drain starts are read at once,
// so they count as of its start, however long ago they came.  Bytes, not
// frames: the stream need not be in step.  The caller holds the connection's
// own lock.
Drained Drain(DeviceConnection& conn, Clock::time_point last, Clock::time_point deadline) {
    const auto quiet = std::chrono::milliseconds(std::max(conn.nRecvTimeout, 0));
    uint8_t scratch[kDiscardChunk];
    bool discarded = false;
    Drained result = Drained::Quiet;
    for (;;) {
        const ssize_t r = ::recv(conn.hSocket, scratch, sizeof scratch, MSG_DONTWAIT);
        if (r > 0) {
            discarded = true;
            const auto now = Clock::now();
            last = now;
            if (now >= deadline) {
                result = Drained::Flooded;
                break;
            }
            continue;
        }
        if (r == 0) break;
        if (errno == EINTR) continue;
        if (!WouldBlock()) break;
        const auto wake = std::min(last + quiet, deadline);
        if (!WaitFor(conn.hSocket, POLLIN, wake)) {
            // Silent until the deadline, but for less than T: a byte may yet
            // come.
            if (wake < last + quiet) result = Drained::Flooded;
            break;
        }
    }
    // A late echo of a record that carries a secret may have landed here.
    if (discarded) WipeBytes(scratch, sizeof scratch);
    return result;
}

// How long a connection the module has not yet served is kept for the reply
// it owes: 20 T up to T = 100 ms, 2 s up to T = 200 ms, 10 T beyond.
int PatienceMs(const DeviceConnection& conn) {
    const int t = std::max(conn.nRecvTimeout, 1);
    return std::max(10 * t, std::min(20 * t, 2000));
}

// A request went unanswered, or its answer was a frame of another
// transaction: nothing more is sent on this connection until the reply it
// owes has been thrown away.  With drainOnly its reply came (and failed its
// check): the stream must fall silent first.
void Owe(DeviceConnection& conn, const uint8_t* req, bool drainOnly = false) {
    const auto now = Clock::now();
    conn.owed = true;
    conn.owedFc = req[7];
    conn.owedTid = drainOnly ? -1 : req[0] << 8 | req[1];
    conn.owedSince = now;
    conn.owedWaitEnd = now + std::chrono::milliseconds(DrainBudgetMs(conn));
    conn.owedGiveUp = now + std::chrono::milliseconds(PatienceMs(conn));
}

// Whether a reply (got bytes of it) is the request's own: the request's
// transaction id and function code (or its exception).
bool IsReplyTo(const uint8_t* reply, int got, const uint8_t* req) {
    return got >= 8 && reply[0] == req[0] && reply[1] == req[1] && (reply[7] & 0x7F) == req[7];
}

enum class Owed {
    Settled,   // the reply owed came and was thrown away: the stream is in step
    Silent,    // it has not come by the deadline
    Broken,    // closed, broken, or a frame cut off at the deadline
    Released,  // the handle was released
};

// Waits until the deadline for the reply the connection owes, throwing away
// every frame that arrives; a frame with the owed request's transaction id
// and function code (or its exception) settles the debt.  Frames of any
// length are read off and discarded, never stored.  The caller holds the
// connection's own lock only: nothing else reads this socket meanwhile (no
// exchange, no raw frame read), and no other module waits for this one.
Owed AwaitOwedReply(DeviceConnection& conn, Clock::time_point deadline) {
    if (conn.hSocket < 0 || conn.released.load()) return Owed::Released;
    uint8_t header[6];
    Owed result = Owed::Silent;
    bool discarded = false;
    const auto floodEnd = std::max(deadline, DeadlineAfter(conn.nRecvTimeout));
    for (;;) {
        // Whatever is there already is looked at even when the deadline has
        // passed (the wait ends at once then).
        const ssize_t r = ::recv(conn.hSocket, header, 1, MSG_DONTWAIT);
        if (r == 0) {
            result = Owed::Broken;
            break;
        }
        if (r < 0) {
            if (errno == EINTR) continue;
            if (!WouldBlock()) {
                result = Owed::Broken;
                break;
            }
            if (!WaitFor(conn.hSocket, POLLIN, deadline)) break;  // Silent
            continue;
        }
        // A frame has begun: the rest of it gets the receive time-out even
        // when the deadline is closer.
        discarded = true;
        const auto rest = std::max(deadline, DeadlineAfter(conn.nRecvTimeout));
        if (ReadExact(conn.hSocket, header + 1, sizeof header - 1, rest) != Io::Ok) {
            result = Owed::Broken;
            break;
        }
        const int body = header[4] << 8 | header[5];
        uint8_t unitAndFc[2] = {};
        const int head = body < 2 ? body : 2;
        if (ReadExact(conn.hSocket, unitAndFc, size_t(head), rest) != Io::Ok ||
            ReadExact(conn.hSocket, nullptr, size_t(body - head), rest) != Io::Ok) {
            result = Owed::Broken;
            break;
        }
        if (head == 2 && (header[0] << 8 | header[1]) == conn.owedTid && (unitAndFc[1] & 0x7F) == conn.owedFc) {
            result = Owed::Settled;
            break;
        }
        // A peer that keeps sending other frames is not waited out for ever.
        if (Clock::now() >= floodEnd) break;  // Silent
    }
    if (conn.released.load()) result = Owed::Released;
    // A late echo of a record that carries a secret may have passed here.
    if (discarded) WipeBytes(header, sizeof header);
    return result;
}

// Connects the non-blocking socket, waiting at most timeoutMs.
bool ConnectWithin(int fd, const sockaddr_in& addr, int timeoutMs) {
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) return true;
    if (errno != EINPROGRESS && errno != EINTR) return false;
    if (!WaitFor(fd, POLLOUT, DeadlineAfter(timeoutMs))) return false;
    int err = 0;
    socklen_t len = sizeof err;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return false;
    return err == 0;  // refused, unreachable, reset: fail at once
}

// Blocking receives bounded by half recvTimeoutMs, from a recvTimeoutMs of
// kMinBlockingReceiveMs and where the socket allows it; true when set.
// Otherwise the socket stays non-blocking.
bool PrepareReceive(int fd, int recvTimeoutMs) {
    if (recvTimeoutMs < kMinBlockingReceiveMs) return false;
    const int half = recvTimeoutMs / 2;
    timeval tv{};
    tv.tv_sec = half / 1000;
    tv.tv_usec = (half % 1000) * 1000;
    if (::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0) return false;
    const int fl = ::fcntl(fd, F_GETFL);
    return fl >= 0 && ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) == 0;
}

}  // namespace

int OpenConnection(const sockaddr_in& addr, int recvTimeoutMs, bool* blockingReceive, DeviceConnection* owner) {
    if (addr.sin_family != AF_INET) return -1;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (owner) {
        // A release from now on shuts this socket down, which ends the wait
        // for the connection at once.  It marks the record before it looks,
        // so either it sees this socket or this sees the mark.
        std::lock_guard l(owner->connectMu);
        if (owner->released.load()) {
            ::close(fd);
            return -1;
        }
        owner->connectingSocket = fd;
    }
    bool ok = ConnectWithin(fd, addr, recvTimeoutMs);
    if (owner) {
        std::lock_guard l(owner->connectMu);
        owner->connectingSocket = -1;
        if (owner->released.load()) ok = false;
    }
    if (!ok) {
        ::close(fd);
        return -1;
    }
    *blockingReceive = PrepareReceive(fd, recvTimeoutMs);
    return fd;
}

int SendFrame(DeviceConnection& conn, const uint8_t* bytes, int length) {
    if (!bytes || length <= 0) return -1;
    std::lock_guard io(SocketIoLock());
    if (conn.hSocket < 0 || conn.released.load()) return -1;
    return SendLocked(conn, bytes, length);
}

int ReceiveFrame(DeviceConnection& conn, uint8_t* buffer, int capacity) {
    if (!buffer || capacity <= 0) return -1;
    // No exchange, nor its wait for an owed reply, reads this socket
    // meanwhile: no frame's bytes are shared out between them and this read.
    std::lock_guard own(conn.exchangeMu);
    std::lock_guard io(SocketIoLock());
    if (conn.hSocket < 0 || conn.released.load()) return -1;
    const auto deadline = DeadlineAfter(conn.nRecvTimeout);
    uint8_t header[6];
    // Header, then exactly the body it announces: what follows in the stream
    // stays there for the next call.
    if (!WaitFor(conn.hSocket, POLLIN, deadline)) return -1;
    if (ReadExact(conn.hSocket, header, sizeof header, deadline) != Io::Ok) return -1;
    const int body = header[4] << 8 | header[5];
    if (6 + body > capacity) {
        // Too large for the caller's buffer: read the rest of this frame
        // away so the stream stays in step, then fail.
        ReadExact(conn.hSocket, nullptr, size_t(body), deadline);
        return -1;
    }
    std::memcpy(buffer, header, sizeof header);
    if (body > 0 && ReadExact(conn.hSocket, buffer + 6, size_t(body), deadline) != Io::Ok) return -1;
    return 6 + body;
}

namespace {

// Replaces the connection behind conn with a new one to the same address,
// under the same descriptor number, so that a call that pins conn never sees
// hSocket change.  Takes SocketIoLock only for the swap; the caller holds the
// connection's own lock.  false (conn left as it was) when no new connection could
// be made or conn has been released.
bool RenewConnection(DeviceConnection& conn) {
    if (conn.hSocket < 0 || conn.released.load()) return false;
    bool blocking = false;
    const int fd = OpenConnection(conn.addrDevice, conn.nRecvTimeout, &blocking, &conn);
    if (fd < 0) return false;
    bool swapped = false;
    {
        std::lock_guard io(SocketIoLock());
        if (!conn.released.load()) {
            // The new connection takes the old one's number; the old one
            // closes here.
            int r;
            while ((r = ::dup3(fd, conn.hSocket, O_CLOEXEC)) < 0 && errno == EINTR) {
            }
            swapped = r >= 0;
            if (swapped) conn.blockingReceive = blocking;
        }
    }
    ::close(fd);
    if (swapped && conn.released.load()) {
        // A release meanwhile may have shut the old connection down instead
        // of this one; it marks the record before it shuts down, so either
        // its shut-down reached this connection or this sees the mark.
        ::shutdown(conn.hSocket, SHUT_RDWR);
        return false;
    }
    return swapped;
}

void Put16(uint8_t* p, unsigned v) {
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}

// The MBAP header: transaction id, protocol 0, length, unit 0, function code.
void PutHeader(uint8_t* f, unsigned tid, unsigned length, uint8_t fc) {
    Put16(f, tid);
    Put16(f + 2, 0);
    Put16(f + 4, length);
    f[6] = 0;
    f[7] = fc;
}

bool ValidBlock(int address, int n, int limit) {
    return n >= 1 && n <= limit && address >= 0 && address <= 0xFFFF && address + n <= 0x10000;
}

bool Valid16(int v) { return v >= 0 && v <= 0xFFFF; }

// What a reply must hold to pass its check.
struct Expect {
    uint8_t fc;
    int tid = -1;          // transaction id to match, or -1
    int byteCount = -1;    // byte 8 to match, or -1
    int minLength = 8;     // bytes that must have arrived
};

// Before a request: when one on this connection went unanswered (or got a
// frame of another transaction), waits for the reply it owes and throws it
// away.  When that reply does not come, the connection is let go
// (renewBeforeSend), unless it is a new one that the module has not served
// yet and may still take up: then it is kept, and the exchange fails without
// a request.  When the reply came but failed its check, drains the stream
// until it falls silent; a peer that keeps sending through 4 T of the drain
// has its connection let go.  true: go on (to the renewal, if due).
bool SettleOwedReply(DeviceConnection& conn) {
    const auto now = Clock::now();
    if (conn.owedTid < 0) {
        if (conn.hSocket < 0 || conn.released.load()) return false;
        // The drain has 4 T from its own start, however long after the
        // failure it comes; its silence counts from the failure while nothing
        // comes.  Bytes left over from before it are read at its start and
        // cost it T of silence, and only a module that keeps sending through
        // those 4 T has its connection let go.
        const Drained d = Drain(conn, conn.owedSince, now + std::chrono::milliseconds(DrainBudgetMs(conn)));
        if (conn.released.load()) return false;
        conn.owed = false;
        if (d == Drained::Flooded) LetGo(conn);
        return true;
    }
    const auto deadline =
        conn.served ? conn.owedWaitEnd : std::min(now + std::chrono::milliseconds(DrainBudgetMs(conn)), conn.owedGiveUp);
    switch (AwaitOwedReply(conn, deadline)) {
    case Owed::Settled:
        conn.owed = false;
        conn.served = true;
        return true;
    case Owed::Released:
        return false;
    case Owed::Silent:
        if (!conn.served && Clock::now() < conn.owedGiveUp) return false;
        break;
    case Owed::Broken:
        break;
    }
    LetGo(conn);
    return true;
}

// Makes the connection ready for a request (the caller holds its own lock,
// not the process-wide one): the reply owed settled, a connection let go
// renewed.
bool ReadyForRequest(DeviceConnection& conn) {
    if (conn.released.load()) return false;
    if (conn.owed && !SettleOwedReply(conn)) return false;
    if (conn.renewBeforeSend) {
        if (!RenewConnection(conn)) return false;
        conn.renewBeforeSend = false;
        conn.served = false;
    }
    return true;
}

// One exchange in a turn at the connection (ExchangeTurn): discard what the
// socket holds, send the request, receive one reply, check it.  Returns the
// reply's size, or 0 on failure (after a drain where a reply came but did
// not do).
int Exchange(DeviceConnection& conn, const uint8_t* req, int reqLen, uint8_t* reply, const Expect& e) {
    if (conn.released.load()) return 0;
    if (!SendRequest(conn, req, reqLen)) return 0;
#ifndef KVL_FUZZING
    // The module needs a moment for a file-record write before it answers.
    if (e.fc == 21) std::this_thread::sleep_for(std::chrono::milliseconds(10));
#endif
    int r = 0;
    switch (ReceiveReply(conn, reply, kFrameBufferSize, kReplyRoom, &r)) {
    case Reply::Whole:
        conn.served = true;
        break;
    case Reply::TimedOut:
        Owe(conn, req);
        return 0;
    case Reply::Cut:
        LetGo(conn);
        return 0;
    case Reply::Lost:
        return 0;
    case Reply::Bad:
        // The request's own reply with more behind it (or too large): the
        // rest is drained before the next request.  Any other frame: the
        // request's reply may be among what follows, and the stream cannot
        // be read frame by frame from here; the connection goes.
        conn.served = true;
        if (IsReplyTo(reply, r, req)) {
            Owe(conn, req, true);
        } else {
            LetGo(conn);
        }
        return 0;
    }
    const bool ok = r >= e.minLength && r >= 8 && reply[7] == e.fc &&
                    (e.tid < 0 || (reply[0] == uint8_t(e.tid >> 8) && reply[1] == uint8_t(e.tid))) &&
                    (e.byteCount < 0 || (r >= 9 && reply[8] == e.byteCount));
    if (!ok) {
        // The drain, or the wait for the reply owed when this frame belongs
        // to another transaction, is left to the next turn, outside the
        // process-wide locks.
        Owe(conn, req, IsReplyTo(reply, r, req));
        return 0;
    }
    return r;
}

}  // namespace

ExchangeTurn::ExchangeTurn(DeviceConnection& conn) : conn_(conn) {
    conn.exchangeMu.lock();
    // The waits of a first turn come before the process-wide lock; a turn
    // inside a turn already holds it, waits for nothing and is ready only
    // while the connection is (an exchange of the sequence that failed may
    // have left it owing a reply).
    ready_ = conn.turnDepth == 0 ? ReadyForRequest(conn)
                                 : !conn.released.load() && !conn.owed && !conn.renewBeforeSend;
    if (!ready_) {
        conn.exchangeMu.unlock();
        return;
    }
    TransactionLock().lock();
    ++conn.turnDepth;
}

ExchangeTurn::~ExchangeTurn() {
    if (!ready_) return;
    --conn_.turnDepth;
    TransactionLock().unlock();
    conn_.exchangeMu.unlock();
}

namespace {

int ReadBits(DeviceConnection& conn, uint8_t fc, int address, int n, uint8_t* out) {
    if (!out || !ValidBlock(address, n, kMaxBitsPerCall)) return 0;
    ExchangeTurn turn(conn);
    if (!turn) return 0;
    uint8_t req[kFrameBufferSize], reply[kReplyRoom];
    PutHeader(req, unsigned(address), 6, fc);
    Put16(req + 8, unsigned(address));
    Put16(req + 10, unsigned(n));
    const int bytes = (n + 7) / 8;
    if (!Exchange(conn, req, 12, reply, {fc, address, bytes, 9 + bytes})) return 0;
    const unsigned bits = unsigned(reply[9]) | (bytes > 1 ? unsigned(reply[10]) << 8 : 0u);
    for (int k = 0; k < n; ++k) out[k] = uint8_t((bits >> k) & 1);
    return 1;
}

int ReadRegs(DeviceConnection& conn, uint8_t fc, int address, int n, uint8_t* out) {
    if (!out || !ValidBlock(address, n, kMaxReadRegs)) return 0;
    ExchangeTurn turn(conn);
    if (!turn) return 0;
    uint8_t req[kFrameBufferSize], reply[kReplyRoom];
    PutHeader(req, unsigned(address), 6, fc);
    Put16(req + 8, unsigned(address));
    Put16(req + 10, unsigned(n));
    if (!Exchange(conn, req, 12, reply, {fc, address, 2 * n, 9 + 2 * n})) return 0;
    std::memcpy(out, reply + 9, size_t(2 * n));
    return 1;
}

int WriteWord(DeviceConnection& conn, uint8_t fc, int address, unsigned word) {
    if (!Valid16(address)) return 0;
    ExchangeTurn turn(conn);
    if (!turn) return 0;
    uint8_t req[kFrameBufferSize], reply[kReplyRoom];
    PutHeader(req, 0, 6, fc);
    Put16(req + 8, unsigned(address));
    Put16(req + 10, word);
    return Exchange(conn, req, 12, reply, {fc}) ? 1 : 0;
}

}  // namespace

int MB_ReadCoils(DeviceConnection& conn, int address, int n, uint8_t* out) {
    return ReadBits(conn, 1, address, n, out);
}

int MB_ReadDiscretes(DeviceConnection& conn, int address, int n, uint8_t* out) {
    return ReadBits(conn, 2, address, n, out);
}

int MB_ReadMultiRegs(DeviceConnection& conn, int address, int n, uint8_t* out) {
    return ReadRegs(conn, 3, address, n, out);
}

int MB_ReadInputRegs(DeviceConnection& conn, int address, int n, uint8_t* out) {
    return ReadRegs(conn, 4, address, n, out);
}

int MB_WriteCoil(DeviceConnection& conn, int address, int value) {
    const uint8_t v = uint8_t(value);
    const unsigned word = v == 0 ? 0x0000u : v == 1 ? 0xFF00u : unsigned(v);
    return WriteWord(conn, 5, address, word);
}

int MB_WriteSingleReg(DeviceConnection& conn, int address, int value) {
    return WriteWord(conn, 6, address, unsigned(value) & 0xFFFFu);
}

int MB_ForceMultiCoils(DeviceConnection& conn, int address, int n, const uint8_t* values) {
    if (!values || !ValidBlock(address, n, kMaxBitsPerCall)) return 0;
    ExchangeTurn turn(conn);
    if (!turn) return 0;
    uint8_t req[kFrameBufferSize], reply[kReplyRoom];
    unsigned mask = 0;
    for (int k = 0; k < n; ++k)
        if (values[k]) mask |= 1u << k;
    const int bytes = (n + 7) / 8;
    PutHeader(req, 0, unsigned(7 + bytes), 15);
    Put16(req + 8, unsigned(address));
    Put16(req + 10, unsigned(n));
    req[12] = uint8_t(bytes);
    req[13] = uint8_t(mask);
    if (bytes > 1) req[14] = uint8_t(mask >> 8);
    return Exchange(conn, req, 13 + bytes, reply, {15}) ? 1 : 0;
}

int MB_WriteMultiRegs(DeviceConnection& conn, int address, int n, const uint8_t* data) {
    if (!data || !ValidBlock(address, n, kMaxWriteRegs)) return 0;
    ExchangeTurn turn(conn);
    if (!turn) return 0;
    uint8_t req[kFrameBufferSize], reply[kReplyRoom];
    PutHeader(req, 0, unsigned(7 + 2 * n), 16);
    Put16(req + 8, unsigned(address));
    Put16(req + 10, unsigned(n));
    req[12] = uint8_t(2 * n);
    std::memcpy(req + 13, data, size_t(2 * n));
    return Exchange(conn, req, 13 + 2 * n, reply, {16}) ? 1 : 0;
}

int MB_ReadRegFile(DeviceConnection& conn, int file, int record, int n, uint8_t* buffer) {
    if (!buffer || !Valid16(file) || !Valid16(record) || n < 1 || n > kMaxFileReadRegs) return 0;
    ExchangeTurn turn(conn);
    if (!turn) return 0;
    uint8_t req[kFrameBufferSize], reply[kReplyRoom];
    PutHeader(req, 0, 10, 20);
    req[8] = 7;
    req[9] = 6;
    Put16(req + 10, unsigned(file));
    Put16(req + 12, unsigned(record));
    Put16(req + 14, unsigned(n));
    if (!Exchange(conn, req, 16, reply, {20, -1, -1, 11 + 2 * n})) return 0;
    std::memcpy(buffer, reply + 11, size_t(2 * n));
    buffer[2 * n] = 0;
    return 1;
}

namespace {

// Function 21; with `wipe` the request and reply frames are cleared before
// the call returns (records that carry a secret).
int WriteRegFile(DeviceConnection& conn, int file, int record, int n, uint8_t* buffer, bool wipe) {
    if (!buffer || !Valid16(file) || !Valid16(record) || n < 1 || n > kMaxFileWriteRegs) return 0;
    uint8_t req[kFrameBufferSize], reply[kReplyRoom];
    int ok = 0;
    if (ExchangeTurn turn(conn); turn) {
        PutHeader(req, 0, unsigned(10 + 2 * n), 21);
        req[8] = uint8_t(7 + 2 * n);
        req[9] = 6;
        Put16(req + 10, unsigned(file));
        Put16(req + 12, unsigned(record));
        Put16(req + 14, unsigned(n));
        std::memcpy(req + 16, buffer, size_t(2 * n));
        if (Exchange(conn, req, 16 + 2 * n, reply, {21, -1, -1, 16 + 2 * n})) {
            std::memcpy(buffer, reply + 16, size_t(2 * n));
            ok = 1;
        }
    }
    if (wipe) {
        WipeBytes(req, sizeof req);
        WipeBytes(reply, sizeof reply);
    }
    return ok;
}

}  // namespace

int MB_WriteRegFile(DeviceConnection& conn, int file, int record, int n, uint8_t* buffer) {
    return WriteRegFile(conn, file, record, n, buffer, false);
}

int WriteRegFileWiped(DeviceConnection& conn, int file, int record, int n, uint8_t* data) {
    return WriteRegFile(conn, file, record, n, data, true);
}

}  // namespace kvl

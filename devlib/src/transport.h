// Connections and the Modbus TCP transport of the device library.
//
// A handle (hDevice) names a DeviceConnection in the library's handle table.
// Every export pins the connection for the length of its call (PinConnection);
// a pinned connection stays valid, and its descriptor stays open, even when
// another thread releases the handle meanwhile: the release only marks it dead
// and shuts the socket down, the last pin closes the descriptor.
//
// Locks, in the order they are taken:
//  1. the connection's own lock (exchangeMu): one exchange at a time on a
//     connection, and the waits that concern that module alone (for a reply
//     a request on it still owes, for the drain after a reply that failed
//     its check, for a renewal's connection to be made); handed over in the
//     order the threads asked for it, as the transaction lock is, so that a
//     thread that comes straight back to a module does not pass the others;
//  2. the transaction lock (process-wide: one Modbus exchange at a time over
//     all connections, handed over in the order the threads asked for it,
//     but for a bounded exception, see ticket_mutex.h), held from the
//     request to the end of its reply's check;
//  3. the socket I/O lock (process-wide, inner: held inside each send and
//     receive of an exchange, and by the raw frame exports).
// Nothing takes them the other way round; connectMu and the handle table's
// lock are taken alone.  So a module that does not answer, or whose replies
// fail their check, holds the process-wide locks for at most one receive
// time-out per exchange (the wait for the reply; a reply that fails its check
// ends that wait early), never for the wait for its late reply, the drain
// or a new connection.
//
// Every read of a connection's socket holds the connection's own lock: the
// exchanges and their waits, and the raw frame read (KVLP7000S_ReadDeviceChar,
// which also holds the socket I/O lock, as before).  So a raw frame read and
// a transaction on one handle never share out the bytes of one frame; which of
// them gets a frame that arrives is down to their order.
//
// The stream stays in step: an exchange starts by discarding whatever the
// socket already holds (a repeated or unsolicited frame).  A request left
// unanswered within the receive time-out may still be answered at any time,
// with the transaction id of the next read of the same registers, so nothing
// more is sent on its connection until that reply has come and been thrown
// away.  The same holds for a request answered by a frame of another
// transaction: its own reply may still follow.  For a read of coils, discrete
// inputs or registers (functions 1 to 4, sent with the start address as
// transaction id) that is a frame with another transaction id or function
// code; the writes (functions 5, 6, 15 and 16) and the file-record
// transactions (20 and 21) go out with transaction id 0 and look at the
// function code alone, so a frame of their function code passes for their
// reply whatever its transaction id, and only one of another function code
// leaves their reply owed.  The next exchange waits for the reply owed
// (bounded); when it does not come, the connection is let go and a new one
// opened in its place.  A reply that is the request's own but fails its check
// leaves the drain owed: the next exchange first reads what comes until the
// stream has been silent for the receive time-out (bounded: a peer that keeps
// sending through 4 T of the drain, counted from the drain's own start
// however late it comes, has its connection let go; bytes left over from
// before the drain cost it T of silence).  A reply cut off at the time-out,
// or one with more bytes behind it that is not the request's own (for every
// transaction: by transaction id and function code, or its exception), lets
// the connection go at once.  A new connection that the module has not yet
// taken up (one that serves a connection at a time takes it only after it has
// let the old one go) is kept while the module may still come to it.  So no
// reply owed is ever taken for a later request.  A write or a file-record
// transaction still takes any late frame of its function code for its reply
// (a second reply to an earlier write of that function, say), as their
// replies are told apart by function code alone; a module that answers each
// request once, with transaction id 0, sends no such frame.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include <netinet/in.h>

#include "KVLP7000S.h"
#include "ticket_mutex.h"

namespace kvl {

// Size of every request and reply buffer of a transaction; it bounds what one
// transaction can carry (see the per-function limits below).
constexpr int kFrameBufferSize = 256;

// Per-transaction limits on the point / register count n (1..limit).
constexpr int kMaxBitsPerCall = 16;        // functions 1, 2 and 15
constexpr int kMaxReadRegs = 123;          // functions 3 and 4
constexpr int kMaxWriteRegs = 121;         // function 16
constexpr int kMaxFileReadRegs = 122;      // function 20
constexpr int kMaxFileWriteRegs = 120;     // function 21

// The connection behind a handle.
struct DeviceConnection {
    int hSocket = -1;            // TCP socket to the module (see blockingReceive); a renewed
                                 // connection takes the same descriptor number
    sockaddr_in addrDevice{};    // the module's address (network byte order)
    int nSendTimeout = 0;        // ms: longest wait for the socket to take more of a frame
    int nRecvTimeout = 0;        // ms: longest wait for the connection and for each reply frame
    // The socket blocks on receive for at most half nRecvTimeout
    // (SO_RCVTIMEO), so that a reply is usually awaited in the receive call
    // itself; the rest of the wait is a poll up to the deadline.  Otherwise
    // (and for every other call) the library never blocks in a socket call:
    // it polls up to a deadline on the steady clock.
    bool blockingReceive = false;
    char szModel[32] = {};       // model name: first 10 characters of VersionText, then zeros

    // The connection's own lock (see the lock order above); recursive, so
    // that a sequence of exchanges (ExchangeTurn) may hold it across them,
    // and handed over in the order the threads asked for it.
    TicketMutex exchangeMu;

    // The renewal's state; read and written under exchangeMu only.
    // served: the module has answered on hSocket.  owed: a request on
    // hSocket went unanswered, or was answered by a frame of another
    // transaction, and nothing may be sent on it until the reply it owes
    // (owedFc, owedTid) has been read and thrown away; or (owedTid -1) its
    // reply came and failed its check, and nothing may be sent until the
    // stream has been silent for nRecvTimeout.  The reply owed is awaited
    // until owedWaitEnd (4 T from owedSince, when the exchange ended), and on
    // a connection the module never served until owedGiveUp; the drain gets
    // 4 T from its own start, its silence counted from owedSince while
    // nothing comes and from the latest byte read once bytes come.
    // renewBeforeSend: hSocket has been shut down; the next exchange opens a
    // new connection before it sends anything.
    bool served = false;
    bool owed = false;
    uint8_t owedFc = 0;
    int owedTid = -1;
    std::chrono::steady_clock::time_point owedSince{}, owedWaitEnd{}, owedGiveUp{};
    bool renewBeforeSend = false;
    // Turns (ExchangeTurn) this connection's lock is held by, nested.
    int turnDepth = 0;

    // The socket a renewal is connecting, published so that a release can
    // shut it down and so wake the renewal at once; -1 when none.  The
    // renewal closes it only after taking it back under connectMu.
    std::mutex connectMu;
    int connectingSocket = -1;

    // Set by KVLP7000S_ReleaseDevice; a pinned call sees it and fails fast.
    std::atomic<bool> released{false};

    DeviceConnection() = default;
    DeviceConnection(const DeviceConnection&) = delete;
    DeviceConnection& operator=(const DeviceConnection&) = delete;
    ~DeviceConnection();  // closes hSocket
};

// A pinned connection: keeps the record and its descriptor alive while held.
// Empty (false) for the handle -1, an unknown handle or a released one.
class ConnectionPin {
public:
    ConnectionPin() = default;
    explicit ConnectionPin(std::shared_ptr<DeviceConnection> c) : conn_(std::move(c)) {}
    explicit operator bool() const { return conn_ != nullptr; }
    DeviceConnection* get() const { return conn_.get(); }
    DeviceConnection* operator->() const { return conn_.get(); }
    DeviceConnection& operator*() const { return *conn_; }

private:
    std::shared_ptr<DeviceConnection> conn_;
};

// Looks a handle up and pins its connection (no allocation).
ConnectionPin PinConnection(hDevice h);
// Enters a connected record into the handle table; returns its new handle,
// a value never handed out before and never -1.
hDevice RegisterConnection(std::shared_ptr<DeviceConnection> conn);
// Removes a handle from the table, marks its connection released and shuts
// its socket down (waking any call blocked on it); the descriptor is closed
// by the last pin.  false for -1 or an unknown / already released handle.
bool UnregisterConnection(hDevice h);
// Number of live handles (for tests).
size_t LiveConnectionCount();
// Releases every live handle (the library's unload step).
void ReleaseAllConnections();

// The two process-wide locks.  TransactionLock is recursive, so that a
// sequence of exchanges (a read-modify-write, see ExchangeTurn) may hold it
// across them, and fair: it is handed over in the order the threads asked for it, so a module
// that keeps failing delays another module's exchange by at most one failing
// exchange per thread ahead of it.  The one exception: a thread may take the
// lock back after a short exchange while the first waiter has waited under
// 1 ms (a failing exchange is never short), which adds at most about 1 ms and
// one exchange to a wait.
TicketMutex& TransactionLock();
std::mutex& SocketIoLock();

// Sends one frame whole (the rest after a partial send), waiting at most
// nSendTimeout ms each time the socket cannot take more.  Takes SocketIoLock.
// Returns length when the whole frame went out, -1 on error / time-out.
int SendFrame(DeviceConnection& conn, const uint8_t* bytes, int length);

// Receives one frame (6-byte header plus the body its length field announces)
// into buffer, gathering pieces until nRecvTimeout ms have passed.  Takes the
// connection's own lock (it waits behind that module's exchanges and their
// waits), then SocketIoLock.  Returns the frame's size (6 + body), or -1 on time-out,
// closed connection, error, or a frame larger than capacity (its rest is read
// and discarded; nothing is stored beyond capacity).  A whole frame that
// arrived before the peer closed is still delivered.
int ReceiveFrame(DeviceConnection& conn, uint8_t* buffer, int capacity);

// Opens a TCP connection to addr, waiting at most recvTimeoutMs for it to
// complete, and sets it up for the library's exchanges: close-on-exec, no
// send delay, and blocking receives bounded by half recvTimeoutMs when that
// is at least kMinBlockingReceiveMs and the socket allows it
// (*blockingReceive tells); otherwise the socket stays non-blocking.
// Returns the descriptor, or -1 (nothing left open) when the connection is
// refused, fails or does not complete in time.  With an owner, the socket is
// published in owner->connectingSocket while it connects, and the attempt
// fails when the owner is released.
int OpenConnection(const sockaddr_in& addr, int recvTimeoutMs, bool* blockingReceive,
                   DeviceConnection* owner = nullptr);

// The shortest receive time-out for which a reply is awaited in a blocking
// receive (for half of it): the system rounds a socket's receive time-out up
// to its clock ticks (up to 10 ms each), and coarser for long ones (up to an
// eighth), so half of it ends inside the whole from here on.
constexpr int kMinBlockingReceiveMs = 50;

// A turn at a connection for one exchange, or for a sequence of exchanges that
// no other exchange of the process may fall between (a read-modify-write):
// takes the connection's lock, makes the connection ready for a request,
// then takes TransactionLock; all are let go when the turn ends.  Ready:
// when a request on the connection went unanswered or got a frame of another
// transaction, the reply it owes has come and been thrown away; when a reply
// failed its check, the stream has fallen silent; else the connection has been
// renewed (see served / owed / renewBeforeSend), all without the process-wide
// locks.  false when
// the connection cannot be made ready (released, the reply still owed on a
// connection the module may yet take up, no new connection): then nothing is
// held, and nothing may be sent.  A turn inside a turn of the same thread on
// the same connection waits for nothing: it is ready only when the
// connection is.
class ExchangeTurn {
public:
    explicit ExchangeTurn(DeviceConnection& conn);
    ~ExchangeTurn();
    ExchangeTurn(const ExchangeTurn&) = delete;
    ExchangeTurn& operator=(const ExchangeTurn&) = delete;
    explicit operator bool() const { return ready_; }

private:
    DeviceConnection& conn_;
    bool ready_ = false;
};

// The ten transactions.  Each takes its turn at the connection (ExchangeTurn;
// when the connection cannot be made ready the transaction fails without a
// request), discards what the socket already holds, sends one request,
// receives and checks one reply (a reply that fails leaves its wait or drain
// to the next turn, see above); 1 on success, 0 on failure (bad arguments:
// null buffer, n outside 1..limit, address + n beyond 65536, file / record
// outside 0..65535 -- then without any request).  On failure outputs are
// left untouched.
//
// out[k] = 1 or 0 for point address + k (n <= 16).
int MB_ReadCoils(DeviceConnection& conn, int address, int n, uint8_t* out);
int MB_ReadDiscretes(DeviceConnection& conn, int address, int n, uint8_t* out);
// out[2n]: the register bytes as they arrived, high byte first (n <= 123).
int MB_ReadMultiRegs(DeviceConnection& conn, int address, int n, uint8_t* out);
int MB_ReadInputRegs(DeviceConnection& conn, int address, int n, uint8_t* out);
// Value word from the low byte v of value: 0 -> 00 00, 1 -> FF 00, else 00 v.
int MB_WriteCoil(DeviceConnection& conn, int address, int value);
// Low 16 bits of value.
int MB_WriteSingleReg(DeviceConnection& conn, int address, int value);
// values[n]: nonzero = on (n <= 16).
int MB_ForceMultiCoils(DeviceConnection& conn, int address, int n, const uint8_t* values);
// data[2n]: register bytes, high byte first, copied unchanged (n <= 121).
int MB_WriteMultiRegs(DeviceConnection& conn, int address, int n, const uint8_t* data);
// buffer[2n+1]: the 2n record bytes and a NUL (n <= 122).
int MB_ReadRegFile(DeviceConnection& conn, int file, int record, int n, uint8_t* buffer);
// buffer[2n]: written; on success the module's echo of the 2n bytes replaces
// it (n <= 120).
int MB_WriteRegFile(DeviceConnection& conn, int file, int record, int n, uint8_t* buffer);

}  // namespace kvl

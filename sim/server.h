// Simulated module on the network: a Modbus TCP server on a loopback address
// that answers with one Device.  Several modules may run at once, on
// different 127.0.0.x addresses or ports.
//
// For tests it keeps a log of every request frame received, counts its open
// connections, and misbehaves on demand (Fault).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "device.h"

namespace sim {

// One misbehaviour, applied to the next request(s) any connection of the
// module receives.  Build them with the named constructors.
struct Fault {
    enum class Kind {
        NoReply,              // the request is read and logged, never answered
        ExceptionReply,       // function code | 0x80 and an exception code
        LateReply,            // the right reply, after delayMs
        WrongTransactionId,   // the right reply with another transaction id
        WrongFunctionCode,    // the right reply with another function code
        WrongByteCount,       // byte count (PDU byte 1) one more, one byte appended
        SplitReply,           // the right reply in two writes, delayMs apart
        HeaderOnlyThenClose,  // the reply's 6-byte header, then the connection closes
        OversizeLength,       // a frame whose length field is `value` (then the body)
        UnsolicitedStream,    // frames nobody asked for, every delayMs, for `value` ms
        NeverAnswer,          // this connection answers nothing from now on
        CloseConnection,      // the connection closes instead of a reply
        DuplicateReply,       // the right reply twice: in one write, or the copy delayMs later
        UnsolicitedBurst,     // `value` frames nobody asked for, then the reply, all in one write
        Stall,                // for delayMs the replies to this and every later request are
                              // worked out as the requests arrive but held back, then all
                              // sent in one write
    };
    Kind kind = Kind::NoReply;
    int times = 1;     // requests it applies to; -1: every request from now on
    int delayMs = 0;
    int value = 0;

    static Fault noReply(int times = 1) { return {Kind::NoReply, times, 0, 0}; }
    static Fault exception(int code = 4, int times = 1) { return {Kind::ExceptionReply, times, 0, code}; }
    static Fault late(int delayMs, int times = 1) { return {Kind::LateReply, times, delayMs, 0}; }
    static Fault wrongTransactionId(int times = 1) { return {Kind::WrongTransactionId, times, 0, 0}; }
    static Fault wrongFunctionCode(int times = 1) { return {Kind::WrongFunctionCode, times, 0, 0}; }
    static Fault wrongByteCount(int times = 1) { return {Kind::WrongByteCount, times, 0, 0}; }
    // The first write carries splitAt bytes (clamped to the frame).
    static Fault split(int splitAt, int pauseMs = 20, int times = 1) { return {Kind::SplitReply, times, pauseMs, splitAt}; }
    static Fault headerOnlyThenClose() { return {Kind::HeaderOnlyThenClose, 1, 0, 0}; }
    static Fault oversize(int lengthField = 1000, int times = 1) { return {Kind::OversizeLength, times, 0, lengthField}; }
    static Fault unsolicited(int durationMs, int everyMs = 1) { return {Kind::UnsolicitedStream, 1, everyMs, durationMs}; }
    static Fault neverAnswer() { return {Kind::NeverAnswer, 1, 0, 0}; }
    static Fault closeConnection() { return {Kind::CloseConnection, 1, 0, 0}; }
    // gapMs 0: both copies in one write.
    static Fault duplicate(int gapMs = 0, int times = 1) { return {Kind::DuplicateReply, times, gapMs, 0}; }
    static Fault burst(int frames) { return {Kind::UnsolicitedBurst, 1, 0, frames}; }
    static Fault stall(int ms) { return {Kind::Stall, 1, ms, 0}; }
};

class Module {
public:
    // A module of the given model (a new Device), or around an existing Device.
    // address: dotted IPv4 text on loopback; port 0 picks a free port.
    explicit Module(const std::string& model, std::string address = "127.0.0.1", uint16_t port = 0);
    explicit Module(std::shared_ptr<Device> device, std::string address = "127.0.0.1", uint16_t port = 0);
    ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    // Binds, listens and starts serving.  false (see error()) when the
    // address cannot be bound.
    bool start();
    // Closes every connection and the listening socket; waits for the threads.
    void stop();
    bool running() const { return running_.load(); }
    const std::string& error() const { return error_; }

    Device& device() { return *device_; }
    std::shared_ptr<Device> sharedDevice() { return device_; }
    const std::string& address() const { return address_; }
    uint16_t port() const { return port_; }

    // Request frames received (whole MBAP frames, header included), oldest first.
    std::vector<std::vector<uint8_t>> frames() const;
    size_t frameCount() const;
    std::vector<uint8_t> lastFrame() const;
    void clearFrames();
    // Waits until at least n frames have been logged; false after timeoutMs.
    bool waitForFrames(size_t n, int timeoutMs) const;
    // The log keeps at most this many frames (oldest dropped); 0 keeps none.
    void setFrameLogLimit(size_t limit);

    // Waits until the module has done all it will do for every request
    // received so far: replies written, faults played out (a late reply, a
    // copy, a stall's held replies); false after timeoutMs.
    bool waitUntilHandled(int timeoutMs) const;

    // Queues a fault for the coming requests (in the order queued).
    void inject(const Fault& fault);
    void clearFaults();
    // While on, new connections are accepted and left alone: nothing is read
    // or answered.
    void setAcceptOnly(bool on) { acceptOnly_.store(on); }

    // Connections currently open, and a bounded wait for a given count.
    int openConnections() const { return open_.load(); }
    bool waitForOpenConnections(int n, int timeoutMs) const;
    // Closes every open connection (the module restarts); after a request
    // whose handling asked for it, that request's reply goes out first.
    void closeConnections();

private:
    struct Conn;
    void acceptLoop();
    void serve(const std::shared_ptr<Conn>& c);
    bool takeFault(Fault* out);
    void logFrame(const uint8_t* frame, size_t len);
    void markHandled(size_t requests);
    bool pause(int ms);  // false when stopping
    void reapFinished();

    std::shared_ptr<Device> device_;
    std::string address_;
    uint16_t port_ = 0;
    std::string error_;
    int listenFd_ = -1;
    int wakeFd_ = -1;  // eventfd: readable once stopping
    std::atomic<bool> running_{false};
    std::atomic<bool> stopping_{false};
    std::atomic<bool> acceptOnly_{false};
    std::atomic<int> open_{0};
    std::thread acceptThread_;

    mutable std::mutex connMu_;
    std::list<std::shared_ptr<Conn>> conns_;

    mutable std::mutex logMu_;
    mutable std::condition_variable logCv_;
    std::deque<std::vector<uint8_t>> log_;
    size_t logLimit_ = 100000;
    size_t logged_ = 0;  // frames ever logged (for waitForFrames after clear)
    size_t clearedAt_ = 0;
    size_t handled_ = 0;  // requests the module is done with (of logged_)

    std::mutex faultMu_;
    std::deque<Fault> faults_;
};

}  // namespace sim

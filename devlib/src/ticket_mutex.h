// A recursive mutex that lets threads in strictly in the order they asked
// (a ticket lock), for the process-wide transaction lock.
//
// Fairness: a thread that has just released the lock and asks again queues
// behind every thread already waiting, so a thread whose exchanges keep
// failing cannot take the lock straight back and starve the others; a waiter
// waits at most for the exchanges of the threads ahead of it.
//
// Hand-over: a thread that finds itself next in line spins briefly, since
// the owner's exchange may be about to end; otherwise, and after that, it
// sleeps.  A release wakes the new owner only when it sleeps: one wake-up per
// hand-over at most, none when nobody waits, and no waiter is woken only to
// find the lock taken again.  The spin is short, stops being tried while
// spins keep running out (too few processors for the threads that want them:
// the spinner then only keeps the owner's own reply from being handled), and
// does not give up the processor (a waiter that yields may lose a whole time
// slice to background work).
//
// The owning thread may lock again (the library nests the lock where a
// sequence of exchanges must not be split); it must unlock as often.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

namespace kvl {

class TicketMutex {
public:
    TicketMutex() = default;
    TicketMutex(const TicketMutex&) = delete;
    TicketMutex& operator=(const TicketMutex&) = delete;

    void lock() {
        const void* self = Self();
        if (owner_.load(std::memory_order_relaxed) == self) {
            ++depth_;  // only the owner reads or writes depth_
            return;
        }
        const uint32_t ticket = next_.fetch_add(1, std::memory_order_seq_cst);
        WaitForTurn(ticket);
        owner_.store(self, std::memory_order_relaxed);
        depth_ = 1;
    }

    void unlock() {
        if (--depth_ > 0) return;
        owner_.store(nullptr, std::memory_order_relaxed);
        const uint32_t serving = serving_.load(std::memory_order_relaxed) + 1;
        serving_.store(serving, std::memory_order_seq_cst);
        // Nobody waiting: nothing to wake.  A thread that takes a ticket after
        // this load sees the new value of serving_ itself.
        if (next_.load(std::memory_order_seq_cst) == serving) return;
        Wake(serving);  // the new owner, should it be asleep
    }

    // Threads holding or waiting for the lock (for tests).
    uint32_t Queued() const { return next_.load() - serving_.load(); }

private:
    // Waiters sleep on the slot of their ticket.
    static constexpr uint32_t kSlots = 16;
    struct alignas(64) Slot {
        std::atomic<uint32_t> seq{0};
        std::atomic<uint32_t> sleepers{0};
    };

    // How long a thread next in line spins before it sleeps: about the rest
    // of a successful exchange on a fast link.
    static constexpr auto kSpin = std::chrono::microseconds(20);
    static constexpr int kScoreBound = 8;
    static constexpr uint32_t kProbeEvery = 16;

    static void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#elif defined(__aarch64__)
        asm volatile("yield");
#endif
    }

    // Identifies the calling thread (the address of a per-thread object).
    static const void* Self() {
        static thread_local const char tag = 0;
        return &tag;
    }

    // Whether to spin: not on a single processor, and not while spins have
    // mostly run out lately (too few processors for the threads that want
    // them, say: the spin then only delays the owner); a spin now and then
    // finds out whether it pays again.
    bool ShouldSpin() {
        static const bool multiCore = std::thread::hardware_concurrency() > 1;
        if (!multiCore) return false;
        if (spinScore_.load(std::memory_order_relaxed) >= 0) return true;
        return spinProbe_.fetch_add(1, std::memory_order_relaxed) % kProbeEvery == 0;
    }

    // Keeps the score of recent spins (a heuristic: racing updates may be lost).
    void SpinEnded(bool gotTheLock) {
        const int score = spinScore_.load(std::memory_order_relaxed);
        spinScore_.store(gotTheLock ? std::min(score + 1, kScoreBound) : std::max(score - 1, -kScoreBound),
                         std::memory_order_relaxed);
    }

    void WaitForTurn(uint32_t ticket) {
        uint32_t serving = serving_.load(std::memory_order_acquire);
        if (serving == ticket) return;
        if (ticket - serving == 1 && ShouldSpin()) {
            const auto until = std::chrono::steady_clock::now() + kSpin;
            for (unsigned i = 1;; ++i) {
                CpuRelax();
                if (serving_.load(std::memory_order_acquire) == ticket) {
                    SpinEnded(true);
                    return;
                }
                if (i % 16 == 0 && std::chrono::steady_clock::now() >= until) break;
            }
            SpinEnded(false);
        }
        // Sleep until this ticket's turn.  A release stores serving_, then
        // bumps the slot's seq, then looks at its sleepers; a waiter counts
        // itself, then looks at serving_ again: one of the two sees the
        // other, so no wake-up is lost.  Tickets kSlots apart share a slot;
        // the one not yet due sleeps again.
        Slot& slot = slots_[ticket % kSlots];
        for (;;) {
            const uint32_t seq = slot.seq.load(std::memory_order_seq_cst);
            slot.sleepers.fetch_add(1, std::memory_order_seq_cst);
            serving = serving_.load(std::memory_order_seq_cst);
            if (serving != ticket) slot.seq.wait(seq, std::memory_order_seq_cst);
            slot.sleepers.fetch_sub(1, std::memory_order_relaxed);
            if (serving == ticket || serving_.load(std::memory_order_acquire) == ticket) return;
        }
    }

    void Wake(uint32_t ticket) {
        Slot& slot = slots_[ticket % kSlots];
        slot.seq.fetch_add(1, std::memory_order_seq_cst);
        if (slot.sleepers.load(std::memory_order_seq_cst) != 0) slot.seq.notify_all();
    }

    std::atomic<uint32_t> next_{0};     // the next ticket to hand out
    alignas(64) std::atomic<uint32_t> serving_{0};  // the ticket that holds the lock
    std::atomic<const void*> owner_{nullptr};  // Self() of the owning thread
    unsigned depth_ = 0;
    std::atomic<int> spinScore_{0};       // spins that got the lock minus spins that ran out
    std::atomic<uint32_t> spinProbe_{0};  // waiters that found spinning out of favour
    Slot slots_[kSlots];
};

}  // namespace kvl

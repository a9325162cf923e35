// A recursive mutex that lets threads in strictly in the order they asked
// (a ticket lock), for the process-wide transaction lock.
//
// Fairness: a thread that has just released the lock and asks again queues
// behind every thread already waiting, so a thread whose exchanges keep
// failing cannot take the lock straight back and starve the others; a waiter
// waits at most for the exchanges of the threads ahead of it.
//
// Hand-over: the two threads next in line behind the owner stay awake while
// it works (spinning, bounded in time), so that a release hands the lock over
// without waking anybody; threads further back sleep, and each is woken when
// it moves up to second in line, so that it is running again by the time the
// lock reaches it.  A release that finds nobody asleep makes no system call.
// A waiter spins without giving up the processor: a thread that yields while
// other work is runnable on its processor (even at the lowest priority) may
// not get it back for a whole time slice, and the lock would wait for it.
//
// The owning thread may lock again (the library nests the lock where a
// sequence of exchanges must not be split); it must unlock as often.
#pragma once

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
        const uint32_t waiting = next_.load(std::memory_order_seq_cst) - serving;
        if (waiting == 0) return;
        // The new owner, should it be asleep, and the threads now awaited
        // awake behind it.
        for (uint32_t k = 0; k <= kAwake && k < waiting; ++k) Wake(serving + k);
    }

    // Threads holding or waiting for the lock (for tests).
    uint32_t Queued() const { return next_.load() - serving_.load(); }

private:
    // Waiters sleep on the slot of their ticket; tickets kSlots apart share
    // a slot, which only costs a needless wake-up.
    static constexpr uint32_t kSlots = 16;
    struct alignas(64) Slot {
        std::atomic<uint32_t> seq{0};
        std::atomic<uint32_t> sleepers{0};
    };

    // Threads in line behind the owner that wait awake.
    static constexpr uint32_t kAwake = 2;
    // How long a thread waits awake for one owner before it sleeps: longer
    // than a typical successful exchange on loopback, far shorter than a
    // failing one.
    static constexpr auto kSpin = std::chrono::microseconds(200);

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

    static bool SpinningPays() {
        static const bool multiCore = std::thread::hardware_concurrency() > 1;
        return multiCore;
    }

    void WaitForTurn(uint32_t ticket) {
        Slot& slot = slots_[ticket % kSlots];
        uint32_t spunFor = ticket;  // the owner's ticket while this thread last waited awake
        for (;;) {
            const uint32_t serving = serving_.load(std::memory_order_acquire);
            if (serving == ticket) return;
            if (ticket - serving <= kAwake && spunFor != serving && SpinningPays()) {
                // Near the front: the owner's exchange usually ends soon.
                // Wait awake once per owner, then sleep.
                spunFor = serving;
                const auto until = std::chrono::steady_clock::now() + kSpin;
                for (unsigned i = 1;; ++i) {
                    CpuRelax();
                    if (serving_.load(std::memory_order_acquire) != serving) break;
                    if (i % 16 == 0 && std::chrono::steady_clock::now() >= until) break;
                }
                continue;
            }
            // Sleep until this ticket's slot is woken.  A release stores
            // serving_, then bumps seq, then looks at sleepers; a waiter counts
            // itself, then looks at serving_ again: one of the two sees the
            // other, so no wake-up is lost.
            const uint32_t seq = slot.seq.load(std::memory_order_seq_cst);
            slot.sleepers.fetch_add(1, std::memory_order_seq_cst);
            if (serving_.load(std::memory_order_seq_cst) == serving) slot.seq.wait(seq, std::memory_order_seq_cst);
            slot.sleepers.fetch_sub(1, std::memory_order_relaxed);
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
    Slot slots_[kSlots];
};

}  // namespace kvl

// A recursive mutex that lets threads in in the order they asked (a ticket
// lock), with one bounded exception, for the process-wide transaction lock.
//
// Order: a thread takes a ticket when it asks and gets the lock once the
// tickets before it are done.  The exception: a thread that releases the
// lock may take it back at once, ahead of the waiters, only while
//  - its hold was short (under kShortHoldNs: not a failing exchange),
//  - the first waiter, who has waited longest, has waited less than
//    kMaxBypassNs, and
//  - the first waiter is spinning (awake on a processor of its own).
// Otherwise the release hands the lock to the first waiter.  The lock is
// taken back only while every waiter has waited less than kMaxBypassNs, so a
// waiter waits at most kMaxBypassNs, plus the hold that began last within
// it, plus one hold for each thread that asked before it.  A thread whose
// exchanges keep failing never takes the lock back, so a healthy module's
// exchange waits at most for one failing exchange and about kMaxBypassNs.
//
// Why the exception: strict order moves every exchange to another thread on
// another processor, and an exchange that does not start where the last one
// ended is slower: its wake-ups (of the peer, of the thread on the reply)
// land on idle processors.  On a virtual machine, on loopback, that doubled
// the time of an exchange even with a hand-over free of wake-ups.  Taking
// the lock back lets a thread run a few exchanges in a row, as a thread
// alone does.
//
// Hand-over: the lock is held for one exchange (tens of microseconds on a
// healthy link, up to the time-outs on a failing one), and waking a sleeping
// thread costs about as much again, so the hand-over is kept free of
// wake-ups where it can be:
//  - The first waiter spins through the current hold: until the hold has
//    lasted twice the average of recent short holds plus kSpinMarginNs, at
//    least kMinSpinNs and at most kMaxSpinNs from when it began to spin or
//    the hold began; holds the releaser takes back each start it afresh.
//    When a hold runs longer (a failing exchange) the waiter sleeps, and the
//    release wakes it.
//  - A release that hands the lock over also wakes the thread that has just
//    become first waiter (asleep until then), so that it spins by the time
//    the new owner's hold ends.  One thread spins at a time; every other
//    waiter sleeps.
//  - A lock left for its releaser to take back goes to the spinning first
//    waiter once kGraceNs pass without the releaser asking again.
//  - No spinning on a single processor, nor while spins keep missing (the
//    hold ending soon after the spin gave up: too few processors for the
//    threads that want them, say); a spin now and then finds out whether it
//    pays again.  A spinner does not give up the processor (a waiter that
//    yields may lose a whole time slice to background work).
// A release wakes a thread only when it sleeps: no system call when the next
// owner spins, none when nobody waits.
//
// The owning thread may lock again (the library nests the lock where a
// sequence of exchanges must not be split); it must unlock as often.
#pragma once

#include <sched.h>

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
        // Taking back the lock this thread left for itself a moment ago.
        const void* parked = self;
        if (parked_.load(std::memory_order_relaxed) == self &&
            parked_.compare_exchange_strong(parked, nullptr, std::memory_order_acquire, std::memory_order_relaxed)) {
            Acquired(self);
            return;
        }
        const uint32_t ticket = next_.fetch_add(1, std::memory_order_seq_cst);
        if (serving_.load(std::memory_order_acquire) != ticket) WaitForTurn(ticket, NowNs());
        Acquired(self);
    }

    void unlock() {
        if (--depth_ > 0) return;
        const int64_t now = NowNs();
        const int64_t hold = now - turnStartNs_.load(std::memory_order_relaxed);
        if (hold <= kMaxSpinNs) {
            // A moving average over about the last eight short holds; only
            // the owner writes it.
            const int64_t avg = avgHoldNs_.load(std::memory_order_relaxed);
            avgHoldNs_.store(avg + (hold - avg) / 8, std::memory_order_relaxed);
        }
        owner_.store(nullptr, std::memory_order_relaxed);
        turnStartNs_.store(0, std::memory_order_relaxed);  // the next hold has not begun
        const uint32_t serving = serving_.load(std::memory_order_relaxed);
        if (hold < kShortHoldNs && MayBypass(serving + 1, now)) {
            // Leave the lock for this thread to take back; the first waiter
            // takes it after the grace.  Should that waiter have stopped
            // spinning meanwhile, hand the lock over after all: it, or this
            // thread, sees the other (each stores, then loads what the other
            // stores).
            const void* self = Self();
            parkedNs_.store(now, std::memory_order_relaxed);
            parked_.store(self, std::memory_order_seq_cst);
            if (spinner_.load(std::memory_order_seq_cst) == SpinnerTag(serving + 1)) return;
            const void* expected = self;
            if (!parked_.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel,
                                                 std::memory_order_relaxed))
                return;  // the first waiter has taken it
        }
        HandOver(serving + 1);
    }

    // Threads holding or waiting for the lock (for tests).  A lock left for
    // its releaser to take back counts as held.
    uint32_t Queued() const { return next_.load() - serving_.load(); }

    // The bounds of the exception to arrival order.
    static constexpr int64_t kShortHoldNs = 500'000;
    static constexpr int64_t kMaxBypassNs = 1'000'000;

private:
    // Waiters sleep on the slot of their ticket.
    static constexpr uint32_t kSlots = 16;
    struct alignas(64) Slot {
        std::atomic<uint32_t> seq{0};
        std::atomic<uint32_t> sleepers{0};
    };

    // The longest spin through one hold, and the holds that make up the
    // average.
    static constexpr int64_t kMaxSpinNs = 200'000;
    // The shortest spin, and the margin on top of the expected hold (hold
    // times vary by tens of microseconds with the wake-ups inside them).
    static constexpr int64_t kMinSpinNs = 5'000;
    static constexpr int64_t kSpinMarginNs = 20'000;
    static constexpr int64_t kInitialAvgHoldNs = 20'000;
    // How long a lock left for its releaser waits for it.
    static constexpr int64_t kGraceNs = 10'000;
    static constexpr int kScoreBound = 8;
    static constexpr uint32_t kProbeEvery = 16;

    static void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#elif defined(__aarch64__)
        asm volatile("yield");
#endif
    }

    static int64_t NowNs() {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    // Identifies the calling thread (the address of a per-thread object).
    static const void* Self() {
        static thread_local const char tag = 0;
        return &tag;
    }

    // Processors this process may run on (as when first asked).
    static unsigned Processors() {
#ifdef CPU_COUNT
        cpu_set_t set;
        CPU_ZERO(&set);
        if (sched_getaffinity(0, sizeof set, &set) == 0) return unsigned(CPU_COUNT(&set));
#endif
        return std::thread::hardware_concurrency();
    }

    // spinner_ holds this for the spinning first waiter's ticket.
    static uint64_t SpinnerTag(uint32_t ticket) { return uint64_t(1) << 32 | ticket; }

    void Acquired(const void* self) {
        owner_.store(self, std::memory_order_relaxed);
        depth_ = 1;
        turnStartNs_.store(NowNs(), std::memory_order_relaxed);
    }

    // Whether the releasing owner may leave the lock for itself, ahead of
    // the waiter holding ticket `first`: only while that waiter spins and has
    // waited less than kMaxBypassNs.
    bool MayBypass(uint32_t first, int64_t now) const {
        if (spinner_.load(std::memory_order_seq_cst) != SpinnerTag(first)) return false;
        return now - spinnerAskedNs_.load(std::memory_order_relaxed) < kMaxBypassNs;
    }

    // Gives the lock to the holder of `ticket` (whoever waits for it) and
    // asks the waiter after it to spin.
    void HandOver(uint32_t ticket) {
        serving_.store(ticket, std::memory_order_seq_cst);
        const uint32_t next = next_.load(std::memory_order_seq_cst);
        // Nobody waiting: nothing to wake.  A thread that takes a ticket after
        // this load sees the new value of serving_ itself.
        if (next == ticket) return;
        Wake(ticket);  // the new owner, should it be asleep
        if (next - ticket > 1) InviteToSpin(ticket + 1);
    }

    // The first waiter has taken the lock its releaser left: its turn.
    void TakenOver(uint32_t ticket) {
        NoLongerSpinning(ticket);
        serving_.store(ticket, std::memory_order_seq_cst);
        if (next_.load(std::memory_order_seq_cst) - ticket > 1) InviteToSpin(ticket + 1);
    }

    // Wakes the first waiter, should it sleep, to spin through the hold that
    // has just begun (if spinning is in favour; the invitation then serves
    // as the probe).
    void InviteToSpin(uint32_t ticket) {
        if (!ShouldSpin()) return;
        spinInvite_.store(ticket, std::memory_order_relaxed);
        Wake(ticket);
    }

    // Whether to spin: not on a single processor, and not while spins keep
    // missing; a spin now and then finds out whether it pays again.
    bool ShouldSpin() {
        static const bool multiCore = Processors() > 1;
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

    // The first waiter stops spinning (unless a later one has begun).
    void NoLongerSpinning(uint32_t ticket) {
        uint64_t tag = SpinnerTag(ticket);
        spinner_.compare_exchange_strong(tag, 0, std::memory_order_seq_cst, std::memory_order_relaxed);
    }

    // When the spin of the first waiter gives up, `start` being when it
    // began to spin or the current hold began, whichever is later: once the
    // hold has lasted twice the average short hold and the margin, within
    // [kMinSpinNs, kMaxSpinNs] of `start`; before the current owner has
    // begun its hold (it may still be waking up), kMaxSpinNs after `start`.
    // The hold's start is a hint read without ordering against the owner's
    // own clock read; a stale one only shortens the spin to its floor.
    int64_t SpinDeadline(int64_t start) const {
        const int64_t turnStart = turnStartNs_.load(std::memory_order_relaxed);
        if (turnStart == 0) return start + kMaxSpinNs;
        const int64_t avg = avgHoldNs_.load(std::memory_order_relaxed);
        return std::clamp(turnStart + 2 * avg + kSpinMarginNs, start + kMinSpinNs, start + kMaxSpinNs);
    }

    // Takes the lock left for its releaser once the grace is over.
    bool TryTakeParked(uint32_t ticket, int64_t now) {
        const void* parked = parked_.load(std::memory_order_acquire);
        if (!parked || now - parkedNs_.load(std::memory_order_relaxed) < kGraceNs) return false;
        if (!parked_.compare_exchange_strong(parked, nullptr, std::memory_order_acquire, std::memory_order_relaxed))
            return false;
        TakenOver(ticket);
        return true;
    }

    // Spins while this ticket is first in line, until its turn or the
    // deadline (asked: when this thread asked for the lock).  true: its turn
    // came.
    bool Spin(uint32_t ticket, int64_t asked) {
        int64_t start = NowNs();
        spinnerAskedNs_.store(asked, std::memory_order_relaxed);
        spinner_.store(SpinnerTag(ticket), std::memory_order_seq_cst);
        for (unsigned i = 1;; ++i) {
            CpuRelax();
            if (serving_.load(std::memory_order_acquire) == ticket) {
                NoLongerSpinning(ticket);
                SpinEnded(true);
                return true;
            }
            if (i % 16 != 0) continue;
            const int64_t now = NowNs();
            if (TryTakeParked(ticket, now)) {
                SpinEnded(true);
                return true;
            }
            start = std::max(start, turnStartNs_.load(std::memory_order_relaxed));
            if (now < SpinDeadline(start) || parked_.load(std::memory_order_relaxed)) continue;
            // Give up, unless the lock has just been left for its releaser
            // (see unlock).
            NoLongerSpinning(ticket);
            const void* parked = parked_.load(std::memory_order_seq_cst);
            if (parked && parked_.compare_exchange_strong(parked, nullptr, std::memory_order_acquire,
                                                          std::memory_order_relaxed)) {
                TakenOver(ticket);
                SpinEnded(true);
                return true;
            }
            return false;
        }
    }

    void WaitForTurn(uint32_t ticket, int64_t asked) {
        // The hold this thread, first in line, last spun through (or chose
        // not to): it spins through each hold once at most.
        uint32_t passed = ticket;
        int64_t gaveUp = 0;  // when the last spin ran out
        Slot& slot = slots_[ticket % kSlots];
        for (;;) {
            uint32_t serving = serving_.load(std::memory_order_acquire);
            if (gaveUp != 0 && serving != passed) {
                // The hold it gave up on is over.  Ended soon after: the
                // spin missed (too short, or the owner could not run), which
                // counts against spinning; a hold much longer than any spin
                // (a failing exchange) does not.
                if (NowNs() - gaveUp < kMaxSpinNs) SpinEnded(false);
                gaveUp = 0;
            }
            if (serving == ticket) return;
            if (ticket - serving == 1 && serving != passed) {
                passed = serving;
                if (spinInvite_.load(std::memory_order_relaxed) == ticket || ShouldSpin()) {
                    if (Spin(ticket, asked)) return;
                    gaveUp = NowNs();
                }
            }
            // Sleep until this ticket's turn, or until it is first in line
            // (woken to spin).  A release stores serving_, then looks at the
            // sleepers of the slots it wakes, then bumps their seq; a waiter
            // reads seq, counts itself, then looks at serving_ again: one of
            // the two sees the other, so no wake-up is lost.  Tickets kSlots
            // apart share a slot; one woken for nothing sleeps again.
            const uint32_t seq = slot.seq.load(std::memory_order_seq_cst);
            slot.sleepers.fetch_add(1, std::memory_order_seq_cst);
            serving = serving_.load(std::memory_order_seq_cst);
            const bool wakeful = serving == ticket || (ticket - serving == 1 && serving != passed);
            if (!wakeful) slot.seq.wait(seq, std::memory_order_seq_cst);
            slot.sleepers.fetch_sub(1, std::memory_order_relaxed);
        }
    }

    void Wake(uint32_t ticket) {
        Slot& slot = slots_[ticket % kSlots];
        if (slot.sleepers.load(std::memory_order_seq_cst) == 0) return;
        slot.seq.fetch_add(1, std::memory_order_seq_cst);
        slot.seq.notify_all();
    }

    std::atomic<uint32_t> next_{0};  // the next ticket to hand out
    alignas(64) std::atomic<uint32_t> serving_{0};  // the ticket that holds the lock
    std::atomic<const void*> owner_{nullptr};       // Self() of the owning thread
    std::atomic<const void*> parked_{nullptr};      // Self() of the releaser the lock is left for
    std::atomic<int64_t> parkedNs_{0};              // when it was left
    std::atomic<uint64_t> spinner_{0};              // SpinnerTag() of the spinning first waiter, or 0
    std::atomic<int64_t> spinnerAskedNs_{0};        // when that waiter asked for the lock
    std::atomic<int64_t> turnStartNs_{0};           // when the current hold began, 0 before (owner-written)
    std::atomic<int64_t> avgHoldNs_{kInitialAvgHoldNs};  // of recent short holds
    unsigned depth_ = 0;
    std::atomic<int> spinScore_{0};        // spins that got the lock minus spins that missed
    std::atomic<uint32_t> spinProbe_{0};   // spin decisions while spinning is out of favour
    std::atomic<uint32_t> spinInvite_{0};  // the ticket last woken to spin
    Slot slots_[kSlots];
};

}  // namespace kvl

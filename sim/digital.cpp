// Digital behaviour of a simulated module: DI levels, modes, inversion,
// filters, latches, counters with overflow, frequency; DO outputs, modes,
// delays, power-on and safe states, pulse output with counts left and pulses
// to add, the source status of source-type outputs.
//
// The configuration lives in the module's registers and coils, where the
// library writes it; this behaviour keeps the dynamic state (terminal levels,
// counters, latches, running pulse trains, pending delayed outputs) and
// publishes it into the registers after every change.
//
// Layouts: the KVL-P7141S keeps pulse widths, counts, delays and minimum input
// widths in 16-bit registers of its own layout and starts pulse output with a
// coil; every other model uses 32-bit register pairs and starts pulse output
// by writing the pulse count in DO mode 4.
#include "digital.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "models.h"

namespace sim {
namespace {

// Coils.
constexpr int kCoilDo = 0, kCoilPowerOn = 32, kCoilSafe = 64, kCoilPulseRun = 96;
constexpr int kCoilLatch = 648, kCoilFilter = 664, kCoilInvert = 680, kCoilCntRun = 696;
constexpr int kCoilOverflow = 728, kCoilCntKeep = 744, kCoilSource = 760;
// Holding registers.
constexpr int kRegDoMode = 0, kRegHighWidth = 32, kRegLowWidth = 64, kRegAdd7141 = 96;
constexpr int kRegCount = 128, kRegDelay7141 = 160, kRegL2H = 160, kRegH2L = 192, kRegAdd = 224;
constexpr int kRegDiMode = 648, kRegCounter = 664, kRegMinHigh = 696, kRegMinLow = 728;
constexpr int kRegMinLow7141 = 712;
constexpr int kRegWatchdog = 512, kRegRestart = 518, kRegFactory = 519;

// DI modes and DO modes as the module codes them.
constexpr int kDiInput = 1, kDiLatchRise = 2, kDiLatchFall = 3, kDiCounter = 4, kDiFrequency = 5;
constexpr int kDoImmediate = 1, kDoDelayRise = 2, kDoDelayFall = 3, kDoPulse = 4, kDoPulseFinite7141 = 5;

constexpr int kMaxCh = 16;

enum TestOp : uint8_t {
    kOpSetInput = 1, kOpSetFrequency, kOpManualClock, kOpAdvance, kOpPulsesOutput, kOpPowerCycle,
    kOpSetSource,
};

struct DiState {
    bool raw = false;       // level at the terminal
    bool level = false;     // level after the filter (before inversion)
    uint64_t rawSince = 0;  // time of the last terminal change
    bool latch = false;
    bool overflow = false;
    uint32_t count = 0;
    uint32_t freqCentiHz = 0;
};

struct DoState {
    bool out = false;         // output level
    bool running = false;     // pulse output running
    bool continuous = false;  // without a pulse count
    uint64_t phase = 0;       // position inside the current period
    uint32_t left = 0;        // pulses still to go (finite output)
    uint32_t add = 0;         // pulses to add
    uint32_t emitted = 0;
    bool pending = false;     // delayed output change
    bool pendingLevel = false;
    uint64_t due = 0;
};

bool overlaps(int addr, int count, int lo, int hi) { return addr < hi && addr + count > lo; }

class DigitalBehaviour : public Behaviour {
public:
    explicit DigitalBehaviour(const std::string& model) {
        if (const ModelInfo* m = findModel(model)) {
            ndi_ = std::min(m->di, kMaxCh);
            ndo_ = std::min(m->dout, kMaxCh);
            source_ = model.compare(0, 10, "KVL-P7142S") == 0;
        }
        is7141_ = model.compare(0, 10, "KVL-P7141S") == 0;
        last_ = std::chrono::steady_clock::now();
    }

    std::vector<uint8_t> intercept(Device& dev, const uint8_t* pdu, size_t len) override {
        init(dev);
        if (len >= 3 && pdu[0] == digital::kTestFunction && pdu[1] == 'D') return testRequest(dev, pdu, len);
        if (len < 5) return {};
        const uint8_t fc = pdu[0];
        const int addr = pdu[1] << 8 | pdu[2];
        const int n = fc == 5 ? 1 : (pdu[3] << 8 | pdu[4]);
        // The source status is read only.
        if ((fc == 5 || fc == 15) && overlaps(addr, n, kCoilSource, kCoilSource + kMaxCh))
            return {uint8_t(fc | 0x80), 2};
        return {};
    }

    void tick(Device& dev) override {
        init(dev);
        adopt(dev);
        if (!manual_) {
            auto now = std::chrono::steady_clock::now();
            auto us = std::chrono::duration_cast<std::chrono::microseconds>(now - last_).count();
            if (us >= 100) {
                uint64_t steps = uint64_t(us) / 100;
                last_ += std::chrono::microseconds(steps * 100);
                now_ += steps;
            }
        }
        // The watchdog reports the host off line: outputs take their safe states.
        bool offline = dev.holding(kRegWatchdog) & 0x2;
        if (offline && !offline_) applySafe(dev);
        offline_ = offline;
        process(dev);
    }

    void afterWrite(Device& dev, Table t, int addr, int n) override {
        init(dev);
        adopt(dev, t, addr, n);  // everything but what the request wrote
        if (t == Table::Coil) absorbCoils(dev, addr, n);
        if (t == Table::Holding) absorbRegisters(dev, addr, n);
        process(dev, true);  // a refused or delayed value is put back
    }

    void beforeRead(Device& dev, Table, int, int) override {
        adopt(dev);  // what another behaviour stored since this request began
        publish(dev);
    }

private:
    // --- layouts ------------------------------------------------------------
    uint32_t reg32(Device& dev, int a) const { return uint32_t(dev.holding(a)) << 16 | dev.holding(a + 1); }
    void setReg32(Device& dev, int a, uint32_t v) {
        dev.setHolding(a, uint16_t(v >> 16));
        dev.setHolding(a + 1, uint16_t(v));
    }
    uint64_t highWidth(Device& dev, int ch) const {
        return is7141_ ? dev.holding(kRegHighWidth + 2 * ch) : reg32(dev, kRegHighWidth + 2 * ch);
    }
    uint64_t lowWidth(Device& dev, int ch) const {
        return is7141_ ? dev.holding(kRegHighWidth + 2 * ch + 1) : reg32(dev, kRegLowWidth + 2 * ch);
    }
    uint64_t minWidth(Device& dev, int ch, bool high) const {
        if (is7141_) return dev.holding((high ? kRegMinHigh : kRegMinLow7141) + ch);
        return reg32(dev, (high ? kRegMinHigh : kRegMinLow) + 2 * ch);
    }
    uint64_t delay(Device& dev, int ch, bool rising) const {
        if (is7141_) return dev.holding(kRegDelay7141 + ch);
        return reg32(dev, (rising ? kRegL2H : kRegH2L) + 2 * ch);
    }
    int diMode(Device& dev, int ch) const { return dev.holding(kRegDiMode + ch) & 0xFF; }
    int doMode(Device& dev, int ch) const { return dev.holding(kRegDoMode + ch) & 0xFF; }
    bool pulseMode(int mode) const {
        return mode == kDoPulse || (is7141_ && mode == kDoPulseFinite7141);
    }

    // --- start-up, power cycle, factory defaults -----------------------------
    // Power-on values of the registers that a fresh module does not hold as
    // 0; a value a test has stored before the first request stays.
    void init(Device& dev) {
        if (initialised_) return;
        initialised_ = true;
        for (int ch = 0; ch < ndi_; ++ch) {
            if (dev.holding(kRegDiMode + ch) == 0) dev.setHolding(kRegDiMode + ch, kDiInput);
            dev.setCoil(kCoilCntRun + ch, true);
        }
        for (int ch = 0; ch < ndo_; ++ch)
            if (dev.holding(kRegDoMode + ch) == 0) dev.setHolding(kRegDoMode + ch, kDoImmediate);
        if (source_)
            for (int g = 0; g < (ndo_ + 3) / 4; ++g) dev.setCoil(kCoilSource + g, true);
    }

    // Values stored directly (by a test, or by another behaviour such as an
    // alarm driving an output) in the registers this behaviour publishes
    // become the behaviour's state, so that publishing keeps them.  Points of
    // table `skip` in [skipAddr, skipAddr + skipN) are left out: the request's
    // own writes, which absorbCoils / absorbRegisters handle.
    void adopt(Device& dev, Table skip = Table::Input, int skipAddr = 0, int skipN = 0) {
        auto coil = [&](int a, bool& known, bool& state) {
            if (skip == Table::Coil && a >= skipAddr && a < skipAddr + skipN) return;
            if (dev.coil(a) != known) state = known = dev.coil(a);
        };
        auto reg = [&](int a, int width, uint32_t& known, uint32_t& state) {
            if (skip == Table::Holding && overlaps(skipAddr, skipN, a, a + width)) return;
            const uint32_t v = width == 2 ? reg32(dev, a) : dev.holding(a);
            if (v != known) state = known = v;
        };
        for (int ch = 0; ch < ndi_; ++ch) {
            DiState& d = di_[ch];
            Published& p = pubDi_[ch];
            if (dev.discrete(ch) != p.a) {  // a level at the terminal
                p.a = dev.discrete(ch);
                d.raw = p.a != dev.coil(kCoilInvert + ch);
                d.rawSince = now_;
            }
            coil(kCoilLatch + ch, p.b, d.latch);
            coil(kCoilOverflow + ch, p.c, d.overflow);
            if (diMode(dev, ch) != kDiFrequency) reg(kRegCounter + 2 * ch, 2, p.value, d.count);
        }
        for (int ch = 0; ch < ndo_; ++ch) {
            DoState& o = do_[ch];
            Published& p = pubDo_[ch];
            coil(kCoilDo + ch, p.a, o.out);
            reg(is7141_ ? kRegCount + ch : kRegCount + 2 * ch, is7141_ ? 1 : 2, p.value, o.left);
            reg(is7141_ ? kRegAdd7141 + ch : kRegAdd + 2 * ch, is7141_ ? 1 : 2, p.value2, o.add);
            if (is7141_) {
                bool running = o.running;
                coil(kCoilPulseRun + ch, p.b, running);
                if (!running) stopPulse(o);
            }
        }
    }

    void factoryDefaults(Device& dev) {
        for (int ch = 0; ch < ndi_; ++ch) {
            dev.setHolding(kRegDiMode + ch, kDiInput);
            dev.setCoil(kCoilFilter + ch, false);
            dev.setCoil(kCoilInvert + ch, false);
            dev.setCoil(kCoilCntRun + ch, true);
            dev.setCoil(kCoilCntKeep + ch, false);
            if (is7141_) {
                dev.setHolding(kRegMinHigh + ch, 0);
                dev.setHolding(kRegMinLow7141 + ch, 0);
            } else {
                setReg32(dev, kRegMinHigh + 2 * ch, 0);
                setReg32(dev, kRegMinLow + 2 * ch, 0);
            }
            DiState& d = di_[ch];
            d.latch = d.overflow = false;
            d.count = 0;
        }
        for (int ch = 0; ch < ndo_; ++ch) {
            dev.setHolding(kRegDoMode + ch, kDoImmediate);
            dev.setCoil(kCoilPowerOn + ch, false);
            dev.setCoil(kCoilSafe + ch, false);
            if (is7141_) {
                dev.setHolding(kRegHighWidth + 2 * ch, 0);
                dev.setHolding(kRegHighWidth + 2 * ch + 1, 0);
                dev.setHolding(kRegDelay7141 + ch, 0);
            } else {
                setReg32(dev, kRegHighWidth + 2 * ch, 0);
                setReg32(dev, kRegLowWidth + 2 * ch, 0);
                setReg32(dev, kRegL2H + 2 * ch, 0);
                setReg32(dev, kRegH2L + 2 * ch, 0);
            }
            const uint32_t emitted = do_[ch].emitted;
            do_[ch] = DoState{};
            do_[ch].emitted = emitted;
        }
        if (source_)
            for (int g = 0; g < (ndo_ + 3) / 4; ++g) dev.setCoil(kCoilSource + g, true);
        publish(dev);
    }

    void powerCycle(Device& dev) {
        for (int ch = 0; ch < ndi_; ++ch) {
            DiState& d = di_[ch];
            d.latch = d.overflow = false;
            if (!dev.coil(kCoilCntKeep + ch)) d.count = 0;
        }
        for (int ch = 0; ch < ndo_; ++ch) {
            DoState& o = do_[ch];
            stopPulse(o);
            o.pending = false;
            o.out = dev.coil(kCoilPowerOn + ch);
        }
        publish(dev);
    }

    void applySafe(Device& dev) {
        for (int ch = 0; ch < ndo_; ++ch) {
            DoState& o = do_[ch];
            stopPulse(o);
            o.pending = false;
            o.out = dev.coil(kCoilSafe + ch);
        }
        publish(dev);
    }

    static void stopPulse(DoState& o) {
        o.running = false;
        o.continuous = false;
        o.phase = 0;
    }

    // --- writes from the library ---------------------------------------------
    void absorbCoils(Device& dev, int addr, int n) {
        for (int a = addr; a < addr + n; ++a) {
            const bool v = dev.coil(a);
            if (a >= kCoilDo && a < kCoilDo + ndo_) {
                writeOutput(dev, a - kCoilDo, v);
            } else if (is7141_ && a >= kCoilPulseRun && a < kCoilPulseRun + ndo_) {
                DoState& o = do_[a - kCoilPulseRun];
                const int mode = doMode(dev, a - kCoilPulseRun);
                if (!v || !pulseMode(mode)) {
                    stopPulse(o);
                    o.out = false;
                } else if (!o.running) {
                    o.running = true;
                    o.continuous = mode == kDoPulse;
                    o.phase = 0;
                }
            } else if (a >= kCoilLatch && a < kCoilLatch + ndi_) {
                if (!v) di_[a - kCoilLatch].latch = false;  // writing 1 sets nothing
            } else if (a >= kCoilOverflow && a < kCoilOverflow + ndi_) {
                if (!v) di_[a - kCoilOverflow].overflow = false;
            }
        }
    }

    void writeOutput(Device& dev, int ch, bool v) {
        DoState& o = do_[ch];
        if (o.running) return;  // pulse output owns the output
        const int mode = doMode(dev, ch);
        const bool delayed = (mode == kDoDelayRise && v && !o.out) || (mode == kDoDelayFall && !v && o.out);
        if (delayed) {
            const uint64_t d = delay(dev, ch, v);
            if (d > 0) {
                if (!o.pending || o.pendingLevel != v) {
                    o.pending = true;
                    o.pendingLevel = v;
                    o.due = now_ + d;
                }
                return;
            }
        }
        o.pending = false;
        o.out = v;
    }

    void absorbRegisters(Device& dev, int addr, int n) {
        // Counter start values (not in frequency mode).
        for (int ch = 0; ch < ndi_; ++ch)
            if (overlaps(addr, n, kRegCounter + 2 * ch, kRegCounter + 2 * ch + 2) &&
                diMode(dev, ch) != kDiFrequency)
                di_[ch].count = reg32(dev, kRegCounter + 2 * ch);
        for (int ch = 0; ch < ndo_; ++ch) {
            DoState& o = do_[ch];
            if (overlaps(addr, n, kRegDoMode + ch, kRegDoMode + ch + 1) && !pulseMode(doMode(dev, ch))) {
                if (o.running) o.out = false;
                stopPulse(o);
            }
            if (is7141_) {
                if (overlaps(addr, n, kRegCount + ch, kRegCount + ch + 1)) o.left = dev.holding(kRegCount + ch);
                if (overlaps(addr, n, kRegAdd7141 + ch, kRegAdd7141 + ch + 1)) o.add = dev.holding(kRegAdd7141 + ch);
            } else {
                if (overlaps(addr, n, kRegAdd + 2 * ch, kRegAdd + 2 * ch + 2)) o.add = reg32(dev, kRegAdd + 2 * ch);
                if (overlaps(addr, n, kRegCount + 2 * ch, kRegCount + 2 * ch + 2)) {
                    // Writing the pulse count in pulse mode starts the output:
                    // a train of that many pulses, or continuous output for 0.
                    o.left = reg32(dev, kRegCount + 2 * ch);
                    if (doMode(dev, ch) == kDoPulse) {
                        o.running = true;
                        o.continuous = o.left == 0;
                        o.phase = 0;
                    }
                }
            }
        }
        if (overlaps(addr, n, kRegRestart, kRegRestart + 1) && dev.holding(kRegRestart) == 1) powerCycle(dev);
        if (overlaps(addr, n, kRegFactory, kRegFactory + 1) && dev.holding(kRegFactory) == 1) factoryDefaults(dev);
    }

    // --- time ----------------------------------------------------------------
    void process(Device& dev, bool force = false) {
        const uint64_t dt = now_ - processed_;
        processed_ = now_;
        for (int ch = 0; ch < ndi_; ++ch) {
            DiState& d = di_[ch];
            if (d.raw == d.level) continue;
            const bool filtered = dev.coil(kCoilFilter + ch);
            if (!filtered || now_ - d.rawSince >= minWidth(dev, ch, d.raw)) edge(dev, ch, d.raw);
        }
        for (int ch = 0; ch < ndo_; ++ch) {
            DoState& o = do_[ch];
            if (o.pending && now_ >= o.due) {
                o.pending = false;
                o.out = o.pendingLevel;
            }
            if (o.running) runPulses(dev, ch, dt);
        }
        publish(dev, force);
    }

    void runPulses(Device& dev, int ch, uint64_t dt) {
        DoState& o = do_[ch];
        if (!o.continuous && o.add > 0) {  // appended to the running train
            o.left += o.add;
            o.add = 0;
        }
        const uint64_t high = highWidth(dev, ch), period = high + lowWidth(dev, ch);
        if (period > 0) {
            const uint64_t total = o.phase + dt;
            const uint64_t done = total / period;
            o.phase = total % period;
            if (o.continuous) {
                o.emitted += uint32_t(done);
            } else if (done >= o.left) {
                o.emitted += o.left;
                o.left = 0;
                stopPulse(o);
            } else {
                o.left -= uint32_t(done);
                o.emitted += uint32_t(done);
            }
        }
        o.out = o.running && o.phase < high;
    }

    // A filtered level change of DI channel ch.
    void edge(Device& dev, int ch, bool level) {
        DiState& d = di_[ch];
        const bool invert = dev.coil(kCoilInvert + ch);
        const bool before = d.level != invert, after = level != invert;
        d.level = level;
        const bool rising = !before && after;
        switch (diMode(dev, ch)) {
        case kDiLatchRise:
            if (rising) d.latch = true;
            break;
        case kDiLatchFall:
            if (!rising) d.latch = true;
            break;
        case kDiCounter:
            if (rising && dev.coil(kCoilCntRun + ch)) {
                if (++d.count == 0) d.overflow = true;
            }
            break;
        default:
            break;
        }
    }

    // Dynamic state into the registers the library reads.
    // Dynamic state into the registers the library reads.  Only what changed
    // since the last publish is stored (a value stored by someone else
    // meanwhile stays, to be adopted), unless `force`.
    void publish(Device& dev, bool force = false) {
        auto coil = [&](int a, bool v, bool& known) {
            if (force || v != known) dev.setCoil(a, known = v);
        };
        auto reg = [&](int a, int width, uint32_t v, uint32_t& known) {
            if (!force && v == known) return;
            known = v;
            if (width == 2) setReg32(dev, a, v);
            else dev.setHolding(a, uint16_t(v));
        };
        for (int ch = 0; ch < ndi_; ++ch) {
            const DiState& d = di_[ch];
            Published& p = pubDi_[ch];
            const bool level = d.level != dev.coil(kCoilInvert + ch);
            if (force || level != p.a) dev.setDiscrete(ch, p.a = level);
            coil(kCoilLatch + ch, d.latch, p.b);
            coil(kCoilOverflow + ch, d.overflow, p.c);
            // Frequencies in tenths of a hertz; the KVL-P7141S counts hundredths.
            const bool freq = diMode(dev, ch) == kDiFrequency;
            reg(kRegCounter + 2 * ch, 2, !freq ? d.count : is7141_ ? d.freqCentiHz : d.freqCentiHz / 10, p.value);
        }
        for (int ch = 0; ch < ndo_; ++ch) {
            const DoState& o = do_[ch];
            Published& p = pubDo_[ch];
            coil(kCoilDo + ch, o.out, p.a);
            if (is7141_) {
                coil(kCoilPulseRun + ch, o.running, p.b);
                reg(kRegCount + ch, 1, uint16_t(o.left), p.value);
                reg(kRegAdd7141 + ch, 1, uint16_t(o.add), p.value2);
            } else {
                reg(kRegCount + 2 * ch, 2, o.left, p.value);
                reg(kRegAdd + 2 * ch, 2, o.add, p.value2);
            }
        }
    }

    // --- test requests -------------------------------------------------------
    std::vector<uint8_t> testRequest(Device& dev, const uint8_t* pdu, size_t len) {
        std::vector<uint8_t> reply(pdu, pdu + 3);
        const uint8_t op = pdu[2];
        auto arg32 = [&](size_t at) -> uint32_t {
            if (len < at + 4) return 0;
            return uint32_t(pdu[at]) << 24 | uint32_t(pdu[at + 1]) << 16 | uint32_t(pdu[at + 2]) << 8 | pdu[at + 3];
        };
        const int ch = len > 3 ? pdu[3] : -1;
        switch (op) {
        case kOpSetInput:
            if (ch < ndi_ && len >= 5) {
                DiState& d = di_[ch];
                const bool level = pdu[4] != 0;
                if (level != d.raw) {
                    d.raw = level;
                    d.rawSince = now_;
                }
            }
            break;
        case kOpSetFrequency:
            if (ch < ndi_) di_[ch].freqCentiHz = arg32(4);
            break;
        case kOpManualClock:
            manual_ = true;
            break;
        case kOpAdvance:
            now_ += arg32(3);
            break;
        case kOpPulsesOutput: {
            const uint32_t e = ch >= 0 && ch < ndo_ ? do_[ch].emitted : 0;
            for (int s = 24; s >= 0; s -= 8) reply.push_back(uint8_t(e >> s));
            break;
        }
        case kOpPowerCycle:
            powerCycle(dev);
            break;
        case kOpSetSource:
            if (ch >= 0 && ch < kMaxCh && len >= 5) dev.setCoil(kCoilSource + ch, pdu[4] != 0);
            break;
        default:
            return {};
        }
        process(dev);
        return reply;
    }

    int ndi_ = 0, ndo_ = 0;
    bool is7141_ = false, source_ = false;
    bool initialised_ = false;
    bool manual_ = false;
    bool offline_ = false;
    uint64_t now_ = 0, processed_ = 0;  // module time, 0.1 ms
    std::chrono::steady_clock::time_point last_;
    DiState di_[kMaxCh];
    DoState do_[kMaxCh];
    // What publish() last stored, to tell a test's direct stores apart.
    struct Published {
        bool a = false, b = false, c = false;
        uint32_t value = 0, value2 = 0;
    };
    Published pubDi_[kMaxCh], pubDo_[kMaxCh];
};

SIM_REGISTER_BEHAVIOUR(DigitalBehaviour);

std::vector<uint8_t> call(Device& dev, std::vector<uint8_t> pdu) { return dev.handle(pdu.data(), pdu.size()); }

void put32(std::vector<uint8_t>& v, uint32_t x) {
    for (int s = 24; s >= 0; s -= 8) v.push_back(uint8_t(x >> s));
}

}  // namespace

namespace digital {

void setInput(Device& dev, int ch, bool level) {
    if (ch < 0 || ch >= kMaxCh) return;
    call(dev, {kTestFunction, 'D', kOpSetInput, uint8_t(ch), uint8_t(level)});
}

void setInputFrequency(Device& dev, int ch, double hz) {
    if (ch < 0 || ch >= kMaxCh) return;
    std::vector<uint8_t> p{kTestFunction, 'D', kOpSetFrequency, uint8_t(ch)};
    const double centi = std::clamp(std::round(hz * 100.0), 0.0, 4294967295.0);
    put32(p, uint32_t(centi));
    call(dev, p);
}

void useManualClock(Device& dev) { call(dev, {kTestFunction, 'D', kOpManualClock}); }

void advance(Device& dev, uint32_t tenthsOfMs) {
    std::vector<uint8_t> p{kTestFunction, 'D', kOpAdvance};
    put32(p, tenthsOfMs);
    call(dev, p);
}

uint32_t pulsesOutput(Device& dev, int ch) {
    if (ch < 0 || ch >= kMaxCh) return 0;
    auto r = call(dev, {kTestFunction, 'D', kOpPulsesOutput, uint8_t(ch)});
    if (r.size() < 7) return 0;
    return uint32_t(r[3]) << 24 | uint32_t(r[4]) << 16 | uint32_t(r[5]) << 8 | r[6];
}

void powerCycle(Device& dev) { call(dev, {kTestFunction, 'D', kOpPowerCycle}); }

void setSourceStatus(Device& dev, int group, bool on) {
    if (group < 0 || group >= kMaxCh) return;
    call(dev, {kTestFunction, 'D', kOpSetSource, uint8_t(group), uint8_t(on)});
}

}  // namespace digital
}  // namespace sim

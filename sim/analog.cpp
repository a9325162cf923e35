// Analog behaviour of a simulated module (see analog.h for the register model).
#include "analog.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <mutex>
#include <vector>

#include "analog_alarm.h"
#include "analog_regs.h"
#include "device.h"
#include "models.h"

namespace sim {
namespace analog {

using namespace regs;

namespace {

// Caps a model's inputs at the 16 slots of each per-channel block; afterWrite also uses it to tell
// a channel's reset coil (256 to 271) from the average's (272).
constexpr int kMaxAi = 16;        // AI slots of the register map
// Sizes the per-index arrays: channel 3's value, history and alarms sit at index 4, and the
// average channel at index 0.
constexpr int kAlarms = kMaxAi + 1; // index 0 the average channel, ch + 1 channel ch
constexpr int kMaxAo = 6;

struct Counts {
    int ai = 0, ao = 0, alarmDo = 0;
    uint16_t range = 0;      // input range code after factory defaults
    bool differential = false; // ground reference 1 pairs the inputs
};

// Returns all zeros for an unknown model or one without the average flag, which leaves the
// behaviour idle (tick and afterWrite return early). Each count is capped at its slot limit, so a
// model with 8 digital outputs still gets alarmDo 6.
Counts countsOf(const std::string& model) {
    Counts c;
    const ModelInfo* m = findModel(model);
    if (!m || !m->average) return c;
    c.ai = std::min(m->ai, kMaxAi);
    c.ao = std::min(m->ao, kMaxAo);
    c.alarmDo = std::min(m->dout, kMaxAo);
    const std::string name(m->name);
    // Two named models get their own range code; every other analog model gets 9.
    c.range = name == "KVL-P7157S" ? 17 /* K thermocouple */ : name == "KVL-P7166S" ? 32 /* Pt100 */ : 9 /* +-10 V */;
    c.differential = name == "KVL-P7176S";
    return c;
}

// Keeps only the low 16 bits; sampleNow clamps the value before calling it.
uint16_t u16(int v) { return static_cast<uint16_t>(v); }

class AnalogBehaviour;

// Which behaviour plays the analog side of which device; filled when the
// behaviour first sees its device.
std::mutex& bindingMutex() {
    static std::mutex m;
    return m;
}
// Lets the test helpers below look up the behaviour bound to a given Device (see of()); only
// touched under bindingMutex.
std::map<const Device*, AnalogBehaviour*>& bindings() {
    static std::map<const Device*, AnalogBehaviour*> b;
    return b;
}

// One rule added by refuse(): a request with function code fc whose address span overlaps [addr,
// addr + count) is refused.
struct Refusal {
    uint8_t fc;
    int addr, count;
};

class AnalogBehaviour : public Behaviour {
public:
    // Counts are fixed for the behaviour's lifetime, from the model name given at construction.
    explicit AnalogBehaviour(const std::string& model) : counts_(countsOf(model)) {}
    // Erases the binding only while it still points at this behaviour, so a newer behaviour bound
    // to the same Device address keeps its entry.
    ~AnalogBehaviour() override {
        if (!device_) return;
        std::lock_guard l(bindingMutex());
        auto it = bindings().find(device_);
        if (it != bindings().end() && it->second == this) bindings().erase(it);
    }

    // Runs before the tables are consulted; a non-empty reply ends the request there. Example:
    // rule (3, 257, 1) and a read with fc 3 at 256, count 2: 256 < 258 and 257 < 258 overlap, so
    // the reply is {0x83, 4}. PDUs shorter than 5 bytes are passed on unrefused.
    std::vector<uint8_t> intercept(Device& dev, const uint8_t* pdu, size_t len) override {
        bind(dev);
        if (refusals_.empty() || len < 5) return {};
        const uint8_t fc = pdu[0];
        // Single-point codes (5, 6) and all other codes keep count 1; for 20 and 21 the span is
        // the record number and count of the first sub-request.
        int addr = pdu[1] << 8 | pdu[2], count = 1;
        switch (fc) {
        case 1: case 2: case 3: case 4: case 15: case 16: count = pdu[3] << 8 | pdu[4]; break;
        case 20: case 21:
            if (len < 9) return {};
            addr = pdu[5] << 8 | pdu[6];
            count = pdu[7] << 8 | pdu[8];
            break;
        default: break;
        }
        for (const auto& r : refusals_)
            if (r.fc == fc && addr < r.addr + r.count && r.addr < addr + count) return {uint8_t(fc | 0x80), 4};
        return {};
    }

    // Runs before every request and on Device::tick(). The first run applies factory defaults and
    // starts each analog output at its power-on value.
    void tick(Device& dev) override {
        bind(dev);
        if (counts_.ai == 0) return;
        if (!initialised_) {
            factoryDefaults(dev);
            for (int ch = 0; ch < counts_.ao; ++ch) dev.setHolding(kHoldAoValue + ch, dev.holding(kHoldAoPowerOn + ch));
            initialised_ = true;
        }
        // Only the rising edge of bit 0x2 loads the safe values, so the host may still write
        // analog outputs while it stays offline.
        const bool offline = dev.holding(kHoldWatchdog) & 0x2;
        if (offline && !hostOffline_)
            for (int ch = 0; ch < counts_.ao; ++ch) dev.setHolding(kHoldAoValue + ch, dev.holding(kHoldAoSafe + ch));
        hostOffline_ = offline;
        sampleNow(dev);
    }

    // Reset coils copy the current sample into the history slot and then clear themselves.
    // Example: coil 258 written 1 gives idx 3, so history maximum 3 takes input 259 (channel 2).
    // Writing 1 to holding 518 reloads the power-on outputs, and writing 1 to 519 reapplies the
    // factory defaults; the 1 stays in the register.
    void afterWrite(Device& dev, Table t, int addr, int count) override {
        if (counts_.ai == 0 || !initialised_) return;
        for (int a = addr; a < addr + count; ++a) {
            if (t == Table::Coil && dev.coil(a)) {
                int idx = -1;
                bool max = true;
                if (a >= kCoilResetMax && a < kCoilResetMax + kMaxAi) idx = a - kCoilResetMax + 1;
                else if (a >= kCoilResetMin && a < kCoilResetMin + kMaxAi) idx = a - kCoilResetMin + 1, max = false;
                else if (a == kCoilResetMaxAvg) idx = 0;
                else if (a == kCoilResetMinAvg) idx = 0, max = false;
                if (idx >= 0) {
                    // The sample was already taken by the tick at the start of this request.
                    const uint16_t v = dev.input(kInAvg + idx);
                    (max ? histMax_ : histMin_)[idx] = v;
                    dev.setInput((max ? kInMaxAvg : kInMinAvg) + idx, v);
                    dev.setCoil(a, false);
                }
            } else if (t == Table::Holding && a == kHoldRestart && dev.holding(a) == 1) {
                for (int ch = 0; ch < counts_.ao; ++ch) dev.setHolding(kHoldAoValue + ch, dev.holding(kHoldAoPowerOn + ch));
            } else if (t == Table::Holding && a == kHoldDefaults && dev.holding(a) == 1) {
                factoryDefaults(dev);
            }
        }
    }

    // Test access (device lock held by the caller).
    void setInputCode(int ch, uint16_t code) {
        // Channels outside 0 to 15 are ignored.
        if (ch >= 0 && ch < kMaxAi) live_[ch] = code;
    }
    void setBoardTemperature(int tenths) { tempTenths_ = tenths; }
    void setInputSource(InputSource source) { source_ = std::move(source); }
    // A count of zero or less drops every rule; rules are not merged, so duplicates just
    // accumulate.
    void refuse(uint8_t fc, int addr, int count) {
        if (count <= 0) refusals_.clear();
        else refusals_.push_back({fc, addr, count});
    }

private:
    // Binds to the first device seen only; device_ never changes afterwards.
    void bind(Device& dev) {
        if (device_) return;
        device_ = &dev;
        std::lock_guard l(bindingMutex());
        bindings()[device_] = this;
    }

    // Channels that deliver values now: the KVL-P7176S in differential mode
    // pairs its inputs.
    int activeChannels(const Device& dev) const {
        // With 8 inputs in differential mode, channels 0 to 3 deliver and 4 to 7 read 0.
        if (counts_.differential && dev.holding(kHoldGroundRef) != 0) return counts_.ai / 2;
        return counts_.ai;
    }

    // Index runs to ai inclusive so that the average channel's limits, modes and bindings are
    // reset too. Analog output values and the history are left alone here.
    void factoryDefaults(Device& dev) {
        for (int ch = 0; ch < counts_.ai; ++ch) {
            dev.setHolding(kHoldRange + ch, counts_.range);
            dev.setCoil(kCoilSampleEnable + ch, true);
            dev.setCoil(kCoilAvgEnable + ch, true);
        }
        for (int idx = 0; idx <= counts_.ai; ++idx) {
            // Limits at the ends of the code span: no alarm until set.
            dev.setHolding(kHoldUpper + idx, 0xFFFF);
            dev.setHolding(kHoldLower + idx, 0x0000);
            for (int base : {kHoldModeUp, kHoldModeLow, kHoldBindUp, kHoldBindLow}) dev.setHolding(base + idx, 0);
        }
        dev.setHolding(kHoldTrim, 0);
        for (int ch = 0; ch < counts_.ao; ++ch) {
            dev.setHolding(kHoldAoRange + ch, 14);  // 0~10V
            for (int base : {kHoldAoPowerOn, kHoldAoSafe, kHoldAoSlope}) dev.setHolding(base + ch, 0);
        }
    }

    // The source is asked for every channel, active or not, and a false return keeps the previous
    // code in live_. Inactive channels read 0, channels with sampling off keep their last input,
    // and the average is the integer mean of active counted channels: for codes 100 and 201 it is
    // 150, and with none counted it is 0.
    void sampleNow(Device& dev) {
        const int n = activeChannels(dev);
        if (source_)
            for (int ch = 0; ch < counts_.ai; ++ch) {
                uint16_t code = live_[ch];
                if (source_(ch, &code)) live_[ch] = code;
            }
        std::array<uint16_t, kAlarms> value{};
        long sum = 0, counted = 0;
        for (int ch = 0; ch < counts_.ai; ++ch) {
            if (ch >= n) dev.setInput(kInCh + ch, 0);
            else if (dev.coil(kCoilSampleEnable + ch)) dev.setInput(kInCh + ch, live_[ch]);
            value[ch + 1] = dev.input(kInCh + ch);
            if (ch < n && dev.coil(kCoilAvgEnable + ch)) sum += value[ch + 1], ++counted;
        }
        value[0] = static_cast<uint16_t>(counted ? sum / counted : 0);
        dev.setInput(kInAvg, value[0]);

        for (int idx = 0; idx <= counts_.ai; ++idx) {
            // The first sample seeds each extreme with the current value, so history does not
            // start from 0.
            if (!histValid_) histMax_[idx] = histMin_[idx] = value[idx];
            histMax_[idx] = std::max(histMax_[idx], value[idx]);
            histMin_[idx] = std::min(histMin_[idx], value[idx]);
            // A reset coil writes into histMax_/histMin_, so the next sample continues from the
            // reset value.
            dev.setInput(kInMaxAvg + idx, histMax_[idx]);
            dev.setInput(kInMinAvg + idx, histMin_[idx]);
        }
        histValid_ = true;

        // The trim is the low byte of holding 287 read as signed. Example: 253 tenths with trim
        // 0xFE (-2) gives 400 + 253 - 2 = 651.
        int r = 400 + tempTenths_ + static_cast<int8_t>(dev.holding(kHoldTrim) & 0xFF);
        dev.setInput(kInTemp, u16(std::clamp(r, 0, 0xFFFF)));

        evaluateAlarms(dev, value);
    }

    // Upper alarms fire on value > limit and lower on value < limit, strictly, so the factory
    // limits 0xFFFF and 0 never fire. A latched alarm stays on until the host writes its state
    // coil 0 while the condition is gone; any mode other than latched or momentary shows 0.
    void evaluateAlarms(Device& dev, const std::array<uint16_t, kAlarms>& value) {
        std::array<bool, kMaxAo + 2> driven{};
        for (int idx = 0; idx <= counts_.ai; ++idx) {
            for (int upper = 0; upper < 2; ++upper) {
                // alarmAddress takes 1 for upper and 2 for lower.
                const AlarmAddress at = alarmAddress(upper ? 1 : 2, idx);
                const int mode = dev.holding(at.mode);
                const uint16_t limit = dev.holding(at.limit);
                const bool cond = upper ? value[idx] > limit : value[idx] < limit;
                bool state = false;
                if (mode == kAlarmLatched) state = dev.coil(at.state) || cond;
                else if (mode == kAlarmMomentary) state = cond;
                dev.setCoil(at.state, state);
                const int bound = dev.holding(at.binding);
                // Binding 0 and bindings above the model's alarm outputs drive nothing. Several
                // alarms bound to one output combine as OR.
                if (state && bound >= 1 && bound <= counts_.alarmDo) driven[bound - 1] = true;
            }
        }
        // An alarm switches its DO when it comes and when it goes; in between
        // the output may be set by hand.
        for (int k = 0; k < counts_.alarmDo; ++k) {
            // Writing only on a change leaves a hand-set output alone until the alarm set driving
            // it changes.
            if (driven[k] != drivenBefore_[k]) dev.setCoil(k, driven[k]);
            drivenBefore_[k] = driven[k];
        }
    }

    Counts counts_;
    const Device* device_ = nullptr;
    bool initialised_ = false;
    bool hostOffline_ = false;
    bool histValid_ = false;
    // 253 tenths, before the trim, until a test calls setBoardTemperature.
    int tempTenths_ = 253;
    // The fixed codes from setInputCode, also the codes a source returning false keeps.
    std::array<uint16_t, kMaxAi> live_{};
    std::array<uint16_t, kAlarms> histMax_{}, histMin_{};
    // Alarm drive of each output at the previous sample, for the edge test in evaluateAlarms.
    std::array<bool, kMaxAo + 2> drivenBefore_{};
    std::vector<Refusal> refusals_;
    InputSource source_;
};

SIM_REGISTER_BEHAVIOUR(AnalogBehaviour);

// The behaviour of dev, with the device lock held by the caller.
AnalogBehaviour& of(Device& dev) {
    // A device is bound at its first tick or request; if none has happened, one tick binds it and
    // applies the defaults. The binding lock is released before the tick because bind() takes it
    // again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        {
            std::lock_guard l(bindingMutex());
            auto it = bindings().find(&dev);
            if (it != bindings().end()) return *it->second;
        }
        dev.tick();  // lets the behaviour meet its device
    }
    // Unreachable while the behaviour is registered: every Device has one.
    std::abort();
}

}  // namespace

// Compute the counts from the model name alone, without a device.
int aiCount(const std::string& model) { return countsOf(model).ai; }
int aoCount(const std::string& model) { return countsOf(model).ao; }
int alarmDoCount(const std::string& model) { return countsOf(model).alarmDo; }

void setInputCode(Device& dev, int ch, uint16_t code) {
    std::lock_guard l(dev.mutex());
    of(dev).setInputCode(ch, code);
}

void setOpenCircuit(Device& dev, int ch, bool open) {
    std::lock_guard l(dev.mutex());
    // Called only to make sure the first tick (factory setup) has run before this write.
    of(dev);
    dev.setCoil(kCoilOpen + ch, open);
}

void setBoardTemperature(Device& dev, int tenths) {
    std::lock_guard l(dev.mutex());
    of(dev).setBoardTemperature(tenths);
}

void setInputSource(Device& dev, InputSource source) {
    std::lock_guard l(dev.mutex());
    of(dev).setInputSource(std::move(source));
}

// Runs every behaviour's tick, not just the analog one.
void sample(Device& dev) { dev.tick(); }

void refuse(Device& dev, uint8_t fc, int addr, int count) {
    std::lock_guard l(dev.mutex());
    of(dev).refuse(fc, addr, count);
}

}  // namespace analog
}  // namespace sim

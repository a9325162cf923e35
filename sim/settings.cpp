/*
 * Simulates the module's settings on top of a Device by hooking its requests. A write-file-record
 * to the password record is answered here, and reads of file 1 record 0 first refresh the network
 * record. Holding writes drive the watchdog, heartbeat, UDP port, calibration, restart and factory
 * defaults, and tick() raises the host-offline flag on time-out. Each Settings registers itself
 * under its Device the first time a hook runs (attach), so the test accessors can reach it through
 * settingsOf; they hold the device lock, then briefly the registry lock.
 */
#include "settings.h"

#include <map>
#include <mutex>

namespace sim {

namespace {

// Each line gives a region's file number, first record and length in registers.
constexpr int kNetFile = 1, kNetRecord = 0, kNetRegs = 13;
constexpr int kNameRecord = 32, kNameRegs = 16;
constexpr int kFilterFile = 3, kFilterRecord = 96, kFilterRegs = 43;
constexpr int kSendFile = 3, kSendRecord = 182, kSendRegs = 21;
constexpr int kPasswordFile = 7, kPasswordRecord = 52, kPasswordRegs = 7;

constexpr int kRegWatchdog = 512, kRegWatchdogTimeout = 513, kRegHeartbeat = 514;
constexpr int kRegUdpPort = 515, kRegTcpControl = 516, kRegTcpIdle = 517;
constexpr int kRegRestart = 518, kRegFactory = 519, kRegCalibrate = 520;

constexpr uint16_t kWdEnabled = 0x01, kWdHostOffline = 0x02, kWdReset = 0x04;

// Operation codes in the first word of the password record; 3 is only ever sent back, as the
// refusal.
constexpr uint8_t kPasswordCheck = 1, kPasswordChange = 2, kPasswordRefused = 3;

uint16_t be16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

// Packs bytes big-endian, two per register; an odd last byte is dropped, so 32 bytes give 16
// registers.
std::vector<uint16_t> bytesToRegs(const uint8_t* b, size_t n) {
    std::vector<uint16_t> r(n / 2);
    for (size_t i = 0; i < r.size(); ++i) r[i] = be16(b + 2 * i);
    return r;
}

// Half-open range: addr 510, count 5 covers 510..514, so 514 is covered and 515 is not.
bool covers(int addr, int count, int reg) { return reg >= addr && reg < addr + count; }

// Two half-open ranges intersect: records 50..52 overlap the password record 52..58, but a read
// from 59 does not.
bool overlaps(int rec, int n, int first, int count) { return rec < first + count && first < rec + n; }

class Settings;
// Function-local statics, so the mutex and map exist on first use whatever the order of static
// initialisation.
std::mutex& registryMutex() {
    static std::mutex m;
    return m;
}
std::map<const Device*, Settings*>& registry() {
    static std::map<const Device*, Settings*> r;
    return r;
}

class Settings : public Behaviour {
public:
    explicit Settings(const std::string& model) : model_(model) {}

    // Removes the entry only if it still points here, since another Settings attached to the same
    // device may have replaced it.
    ~Settings() override {
        if (!owner_) return;
        std::lock_guard l(registryMutex());
        auto it = registry().find(owner_);
        if (it != registry().end() && it->second == this) registry().erase(it);
    }

    // Returns empty for every request it does not answer itself; otherwise the returned bytes are
    // the reply PDU.
    std::vector<uint8_t> intercept(Device& dev, const uint8_t* pdu, size_t len) override {
        attach(dev);
        // Needs function 21 with reference type 6 at byte 2, and at least the 9 bytes up to the
        // record length; the data starts at byte 9.
        if (len < 9 || pdu[0] != 21 || pdu[2] != 6) return {};
        const int file = be16(pdu + 3), rec = be16(pdu + 5), n = be16(pdu + 7);
        // Writes to any other file or record pass through untouched.
        if (file != kPasswordFile || !overlaps(rec, n, kPasswordRecord, kPasswordRegs)) return {};
        // The password record is an operation, never stored: anything but the
        // whole record is an illegal address.
        if (rec != kPasswordRecord || n != kPasswordRegs || len < size_t(9 + 2 * kPasswordRegs))
            return {uint8_t(0x80 | 21), 2};
        return passwordOperation(pdu);
    }

    // Refreshes only when the read touches records 0..12, so those reads report the current listen
    // address.
    void beforeFileRead(Device& dev, int file, int record, int count) override {
        attach(dev);
        if (file == kNetFile && overlaps(record, count, kNetRecord, kNetRegs)) syncNetwork(dev);
    }

    void afterFileWrite(Device& dev, int file, int record, int count) override {
        attach(dev);
        // Once set, netWritten_ freezes the record against refreshes until factory defaults.
        if (file == kNetFile && overlaps(record, count, kNetRecord, kNetRegs)) {
            netWritten_ = true;
            // The record's UDP port is the search port of holding 515.
            if (covers(record, count, kNetRecord + 11)) dev.setHolding(kRegUdpPort, dev.fileRecord(kNetFile, kNetRecord + 11, 1)[0]);
        }
    }

    void afterWrite(Device& dev, Table table, int addr, int count) override {
        attach(dev);
        if (table != Table::Holding) return;
        if (covers(addr, count, kRegWatchdog)) watchdogWritten(dev);
        if (covers(addr, count, kRegHeartbeat)) {
            if (dev.holding(kRegHeartbeat) == kHeartbeatWord) {
                ++acceptedHeartbeats_;
                lastHeartbeat_ = now();
            } else {
                ++ignoredHeartbeats_;
            }
        }
        // While the record is unwritten, syncNetwork copies the new port into register 11 itself;
        // once written, the port is patched into the stored record here.
        if (covers(addr, count, kRegUdpPort)) {
            syncNetwork(dev);
            if (netWritten_) {
                auto regs = dev.fileRecord(kNetFile, kNetRecord, kNetRegs);
                regs[11] = dev.holding(kRegUdpPort);
                dev.setFileRecord(kNetFile, kNetRecord, regs);
                lastSynced_ = regs;
            }
        }
        // Calibration counts once and clears itself, so the register reads back 0.
        if (covers(addr, count, kRegCalibrate) && dev.holding(kRegCalibrate) != 0) {
            ++calibrations_;
            dev.setHolding(kRegCalibrate, 0);
        }
        if (covers(addr, count, kRegFactory) && dev.holding(kRegFactory) != 0) {
            ++factoryResets_;
            factoryDefaults(dev);
            restart(dev);
        }
        if (covers(addr, count, kRegRestart) && dev.holding(kRegRestart) != 0) restart(dev);
    }

    void tick(Device& dev) override {
        attach(dev);
        syncNetwork(dev);
        const uint16_t wd = dev.holding(kRegWatchdog);
        const uint16_t timeout = dev.holding(kRegWatchdogTimeout);
        // Strictly after the time-out: with 5 s and the last heartbeat 6 s ago on the offset
        // clock, 0x01 becomes 0x03. The offline check keeps the flag from being rewritten on every
        // tick.
        if ((wd & kWdEnabled) && !(wd & kWdHostOffline) && timeout > 0 &&
            now() - lastHeartbeat_ > std::chrono::seconds(timeout))
            dev.setHolding(kRegWatchdog, wd | kWdHostOffline);
    }

    // ---- test access (device lock held by the caller) ----
    std::string password() const { return password_; }
    void setPassword(const std::string& p) { password_ = p; }
    // Shifts now() for the watchdog and heartbeat times, so time-outs can be tested without
    // waiting.
    void advance(std::chrono::milliseconds by) { offset_ += by; }
    int acceptedHeartbeats() const { return acceptedHeartbeats_; }
    int ignoredHeartbeats() const { return ignoredHeartbeats_; }
    int restarts() const { return restarts_; }
    int factoryResets() const { return factoryResets_; }
    int calibrations() const { return calibrations_; }

    // Before the first refresh, any nonzero record counts as foreign; after it, any difference
    // from what was last written. Either way netWritten_ stays set until factoryDefaults.
    void syncNetwork(Device& dev) {
        auto cur = dev.fileRecord(kNetFile, kNetRecord, kNetRegs);
        // Written by another part of the simulator (set-IP-by-MAC), before or
        // after the first refresh: keep it.
        const bool foreign = lastSynced_.empty() ? cur != std::vector<uint16_t>(kNetRegs) : cur != lastSynced_;
        if (!netWritten_ && foreign) netWritten_ = true;
        if (netWritten_) return;
        const uint32_t ip = dev.listenIp();
        const uint16_t port = dev.listenPort();
        const auto mac = macForAddress(ip, port);
        const uint32_t mask = 0xFFFFFF00u;
        const uint32_t gateway = (ip & mask) | 1u;
        std::vector<uint16_t> regs = {
            uint16_t(ip >> 16), uint16_t(ip),
            uint16_t(mask >> 16), uint16_t(mask),
            uint16_t(gateway >> 16), uint16_t(gateway),
            uint16_t(mac[0] << 8 | mac[1]), uint16_t(mac[2] << 8 | mac[3]), uint16_t(mac[4] << 8 | mac[5]),
            port, kDefaultWebPort, dev.holding(kRegUdpPort), 0 /* static */};
        // Writes only on a change; lastSynced_ is kept even when nothing was written, for the next
        // foreign check.
        if (regs != cur) dev.setFileRecord(kNetFile, kNetRecord, regs);
        lastSynced_ = regs;
    }

    // Fills in defaults only where a register is still 0, so values set before the first request
    // stay.
    void attach(Device& dev) {
        if (owner_) return;
        owner_ = &dev;
        {
            std::lock_guard l(registryMutex());
            registry()[&dev] = this;
        }
        // Factory values for whatever nobody has set yet.
        if (dev.holding(kRegWatchdogTimeout) == 0) dev.setHolding(kRegWatchdogTimeout, kDefaultWatchdogTimeout);
        if (dev.holding(kRegUdpPort) == 0) dev.setHolding(kRegUdpPort, kDefaultUdpSearchPort);
        if (dev.holding(kRegTcpIdle) == 0) dev.setHolding(kRegTcpIdle, kDefaultTcpIdleTimeout);
        if (dev.fileRecord(kNetFile, kNameRecord, kNameRegs) == std::vector<uint16_t>(kNameRegs)) setDefaultName(dev);
        // The watchdog's timer counts from attach, not from construction.
        lastHeartbeat_ = now();
    }

private:
    std::chrono::steady_clock::time_point now() const { return std::chrono::steady_clock::now() + offset_; }

    // Enabling starts the timer. For example, writing 0x05 while 0x03 is stored gives 0x01: reset
    // clears reset and offline, and lastHeartbeat_ restarts.
    void watchdogWritten(Device& dev) {
        uint16_t wd = dev.holding(kRegWatchdog);
        if ((wd & kWdEnabled) && !(prevWatchdog_ & kWdEnabled)) lastHeartbeat_ = now();  // timer starts
        if (wd & kWdReset) {
            // Reset: the host counts as alive again; the flag clears itself.
            wd = uint16_t(wd & ~(kWdReset | kWdHostOffline));
            lastHeartbeat_ = now();
        }
        // A disabled watchdog never reports the host offline.
        if (!(wd & kWdEnabled)) wd = uint16_t(wd & ~kWdHostOffline);
        dev.setHolding(kRegWatchdog, wd);
        prevWatchdog_ = wd;
    }

    // The data holds the op word, six current-digit bytes at offset 2 and six new-digit bytes at
    // offset 8: 14 bytes, 7 registers.
    std::vector<uint8_t> passwordOperation(const uint8_t* pdu) {
        const uint8_t* data = pdu + 9;
        const uint16_t op = be16(data);
        const std::string given = digits(data + 2), fresh = digits(data + 8);
        bool ok = false;
        if (op == kPasswordCheck) {
            ok = given == password_;
        } else if (op == kPasswordChange) {
            // A change needs six valid new digits, since digits() returns empty for any byte above
            // 9.
            ok = given == password_ && fresh.size() == 6;
            if (ok) password_ = fresh;
        }
        // Echo: the operation word (3 on refusal); the digits are not sent back.
        std::vector<uint8_t> r(pdu, pdu + 9);
        r.push_back(0);
        r.push_back(ok ? uint8_t(op) : kPasswordRefused);
        r.resize(9 + 2 * kPasswordRegs, 0);
        return r;
    }

    // Six digit values 0..9 as text; empty when any byte is not a digit value.
    static std::string digits(const uint8_t* b) {
        std::string s;
        for (int i = 0; i < 6; ++i) {
            // Raw values 0..9 only: ASCII '1' (0x31) is rejected.
            if (b[i] > 9) return {};
            s.push_back(char('0' + b[i]));
        }
        return s;
    }

    // The model text is cut to 32 bytes and zero-padded, two characters per register, high byte
    // first.
    void setDefaultName(Device& dev) {
        uint8_t name[32] = {};
        for (size_t i = 0; i < model_.size() && i < 32; ++i) name[i] = uint8_t(model_[i]);
        dev.setFileRecord(kNetFile, kNameRecord, bytesToRegs(name, 32));
    }

    // Clears 518 so it reads back 0 and a later check in the same write does not restart twice.
    void restart(Device& dev) {
        ++restarts_;
        dev.setHolding(kRegRestart, 0);
        dev.requestRestart();
    }

    // The record is zeroed and lastSynced_ cleared before the final syncNetwork, so the zero
    // record is not taken as foreign and is rebuilt from the listen address.
    void factoryDefaults(Device& dev) {
        password_ = kDefaultPassword;
        netWritten_ = false;
        lastSynced_.clear();
        dev.setFileRecord(kNetFile, kNetRecord, std::vector<uint16_t>(kNetRegs));
        setDefaultName(dev);
        dev.setFileRecord(kFilterFile, kFilterRecord, std::vector<uint16_t>(kFilterRegs));
        dev.setFileRecord(kSendFile, kSendRecord, std::vector<uint16_t>(kSendRegs));
        dev.setHolding(kRegWatchdog, 0);
        // Cleared so that a later enable counts as an edge and restarts the timer.
        prevWatchdog_ = 0;
        dev.setHolding(kRegWatchdogTimeout, kDefaultWatchdogTimeout);
        dev.setHolding(kRegHeartbeat, 0);
        dev.setHolding(kRegUdpPort, kDefaultUdpSearchPort);
        dev.setHolding(kRegTcpControl, 0);
        dev.setHolding(kRegTcpIdle, kDefaultTcpIdleTimeout);
        dev.setHolding(kRegFactory, 0);
        syncNetwork(dev);
    }

    std::string model_;
    // The device attached to; null until the first hook, and it keys the registry entry.
    const Device* owner_ = nullptr;
    std::string password_ = kDefaultPassword;
    bool netWritten_ = false;
    std::vector<uint16_t> lastSynced_;
    uint16_t prevWatchdog_ = 0;
    std::chrono::milliseconds offset_{0};
    std::chrono::steady_clock::time_point lastHeartbeat_ = std::chrono::steady_clock::now();
    int acceptedHeartbeats_ = 0, ignoredHeartbeats_ = 0;
    int restarts_ = 0, factoryResets_ = 0, calibrations_ = 0;
};

SIM_REGISTER_BEHAVIOUR(Settings);

// The device's Settings behaviour, attached and refreshed; call with the device
// lock held.
Settings& settingsOf(Device& dev) {
    dev.tick();  // attaches every behaviour to the device
    std::lock_guard l(registryMutex());
    // map::at throws if no Settings is registered for this device.
    return *registry().at(&dev);
}

// Holds the device mutex for the whole call, which the test accessors of Settings require.
template <class F>
auto withSettings(Device& dev, F f) {
    std::lock_guard g(dev.mutex());
    return f(settingsOf(dev));
}

}  // namespace

// The IPv4 address sits above the 16-bit port in one 48-bit key, and the MAC takes the low 32 bits
// of the mixed value after the fixed 02-4B prefix.
std::array<uint8_t, 6> macForAddress(uint32_t ip, uint16_t port) {
    // splitmix64 of address and port: distinct modules get distinct MACs.
    uint64_t z = (uint64_t(ip) << 16 | port) + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return {0x02, 0x4B, uint8_t(z >> 24), uint8_t(z >> 16), uint8_t(z >> 8), uint8_t(z)};
}

namespace settings {

std::string password(Device& dev) {
    return withSettings(dev, [](Settings& s) { return s.password(); });
}
void setPassword(Device& dev, const std::string& p) {
    withSettings(dev, [&](Settings& s) { s.setPassword(p); });
}
// Refreshes first, then splits each register high byte first, so bytes 12..17 (registers 6..8) are
// the MAC.
std::array<uint8_t, 26> networkRecord(Device& dev) {
    return withSettings(dev, [&](Settings& s) {
        s.syncNetwork(dev);
        std::array<uint8_t, 26> out{};
        auto regs = dev.fileRecord(kNetFile, kNetRecord, kNetRegs);
        for (int i = 0; i < kNetRegs; ++i) {
            out[2 * i] = uint8_t(regs[i] >> 8);
            out[2 * i + 1] = uint8_t(regs[i]);
        }
        return out;
    });
}
std::array<uint8_t, 6> mac(Device& dev) {
    auto rec = networkRecord(dev);
    return {rec[12], rec[13], rec[14], rec[15], rec[16], rec[17]};
}
// The tick after the advance applies at once any watchdog time-out the jump crosses: with 5 s,
// advancing 6000 ms sets the offline flag.
void advanceClock(Device& dev, std::chrono::milliseconds by) {
    withSettings(dev, [&](Settings& s) { s.advance(by); });
    dev.tick();
}
int acceptedHeartbeats(Device& dev) { return withSettings(dev, [](Settings& s) { return s.acceptedHeartbeats(); }); }
int ignoredHeartbeats(Device& dev) { return withSettings(dev, [](Settings& s) { return s.ignoredHeartbeats(); }); }
int restarts(Device& dev) { return withSettings(dev, [](Settings& s) { return s.restarts(); }); }
int factoryResets(Device& dev) { return withSettings(dev, [](Settings& s) { return s.factoryResets(); }); }
int calibrations(Device& dev) { return withSettings(dev, [](Settings& s) { return s.calibrations(); }); }
// The first refresh fills MAC and ports; this write then sets registers 0..5, so the second
// refresh sees a difference from lastSynced_ and marks the record written.
void setAddresses(Device& dev, const uint8_t ip[4], const uint8_t mask[4], const uint8_t gateway[4]) {
    withSettings(dev, [&](Settings& s) {
        s.syncNetwork(dev);  // MAC and ports as reported so far
        dev.setFileRecord(kNetFile, kNetRecord,
                          {uint16_t(ip[0] << 8 | ip[1]), uint16_t(ip[2] << 8 | ip[3]), uint16_t(mask[0] << 8 | mask[1]),
                           uint16_t(mask[2] << 8 | mask[3]), uint16_t(gateway[0] << 8 | gateway[1]),
                           uint16_t(gateway[2] << 8 | gateway[3])});
        s.syncNetwork(dev);  // now counts as written
    });
}

}  // namespace settings
}  // namespace sim

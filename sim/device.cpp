/*
 * Plays one simulated Modbus module: four point tables (coils, discrete inputs, holding and input
 * registers) plus file records, and the behaviours built from a process-wide registry when the
 * Device is constructed. handle() answers one request PDU under the device lock. It first ticks
 * every behaviour, then lets each one intercept the request, and only if none replies does
 * handleRegisters decode the standard function codes, calling the behaviours' beforeRead,
 * afterWrite and file hooks around each access. A restart requested during the request runs its
 * hook after the lock is released.
 */
#include "device.h"

#include <algorithm>

#include "models.h"

namespace sim {

namespace {
// Modbus PDUs carry 16-bit values high byte first.
uint16_t be16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
void put16(std::vector<uint8_t>& v, uint16_t x) { v.push_back(uint8_t(x >> 8)); v.push_back(uint8_t(x)); }
// Codes as Modbus defines them: 1 illegal function, 2 illegal data address, 3 illegal data value.
std::vector<uint8_t> exception(uint8_t fc, uint8_t code) { return {uint8_t(fc | 0x80), code}; }

struct Registration {
    const char* name;
    BehaviourFactory factory;
};
// Function-local statics are built at first use, so registrations from static initialisers in
// other files work in any order.
std::vector<Registration>& registry() {
    static std::vector<Registration> r;
    return r;
}
std::mutex& registryMutex() {
    static std::mutex m;
    return m;
}

// The device whose lock this thread holds for a whole request or tick, in
// which the behaviours read and write points hundreds of times: the point
// accessors then skip taking the (recursive) lock again.
thread_local const Device* tlsInside = nullptr;

// Restores the previous device on exit, so sections on different devices can nest on one thread.
struct Inside {
    const Device* previous;
    explicit Inside(const Device* d) : previous(tlsInside) { tlsInside = d; }
    ~Inside() { tlsInside = previous; }
};

// Takes the device lock unless this thread is inside one of its locked
// sections already.
class PointLock {
public:
    // Inside a locked section of this device the lock is already held, so the accessor takes none.
    PointLock(const Device* d, std::recursive_mutex& m) : m_(tlsInside == d ? nullptr : &m) {
        if (m_) m_->lock();
    }
    ~PointLock() {
        if (m_) m_->unlock();
    }
    PointLock(const PointLock&) = delete;
    PointLock& operator=(const PointLock&) = delete;

private:
    std::recursive_mutex* m_;
};
}  // namespace

// Only devices constructed after this call get the behaviour, since the constructor copies the
// registry.
bool registerBehaviour(const char* name, BehaviourFactory factory) {
    std::lock_guard l(registryMutex());
    registry().push_back({name, factory});
    return true;
}

// The version text is packed two characters per register, high byte first: 14 registers from
// record 0 of file 0; it needs at least 28 characters.
Device::Device(std::string model)
    : model_(std::move(model)), coils_(kSpace), discretes_(kSpace), holding_(kSpace), input_(kSpace) {
    // File 0, record 0: the 28-character version text.
    const std::string version = versionText(model_);
    std::vector<uint16_t> regs;
    for (int i = 0; i < 28; i += 2) regs.push_back(uint16_t(uint8_t(version[i]) << 8 | uint8_t(version[i + 1])));
    setFileRecord(0, 0, regs);
    std::vector<Registration> regs2;
    {
        std::lock_guard l(registryMutex());
        regs2 = registry();
    }
    // Factories run on the copy, with the registry lock released.
    for (const auto& r : regs2) behaviours_.push_back(r.factory(model_));
}

Device::~Device() = default;

void Device::setRestartHook(std::function<void()> hook) {
    std::lock_guard l(mu_);
    restartHook_ = std::move(hook);
}

void Device::setListenAddress(uint32_t ip, uint16_t port) {
    std::lock_guard l(mu_);
    listenIp_ = ip;
    listenPort_ = port;
}
uint32_t Device::listenIp() const { std::lock_guard l(mu_); return listenIp_; }
uint16_t Device::listenPort() const { std::lock_guard l(mu_); return listenPort_; }

// Inside makes the behaviours' point accesses skip relocking.
void Device::tick() {
    std::lock_guard l(mu_);
    Inside inside(this);
    for (auto& b : behaviours_) b->tick(*this);
}

void Device::requestRestart() {
    std::lock_guard l(mu_);
    restartPending_ = true;
}

bool Device::coil(int a) const { PointLock l(this, mu_); return coils_.at(a); }
void Device::setCoil(int a, bool v) { PointLock l(this, mu_); coils_.at(a) = v; }
bool Device::discrete(int a) const { PointLock l(this, mu_); return discretes_.at(a); }
void Device::setDiscrete(int a, bool v) { PointLock l(this, mu_); discretes_.at(a) = v; }
uint16_t Device::holding(int a) const { PointLock l(this, mu_); return holding_.at(a); }
void Device::setHolding(int a, uint16_t v) { PointLock l(this, mu_); holding_.at(a) = v; }
uint16_t Device::input(int a) const { PointLock l(this, mu_); return input_.at(a); }
void Device::setInput(int a, uint16_t v) { PointLock l(this, mu_); input_.at(a) = v; }

// An unknown file reads as count zeros, and registers past kFileRegs stay zero.
std::vector<uint16_t> Device::fileRecord(int file, int record, int count) const {
    std::lock_guard l(mu_);
    std::vector<uint16_t> out(count);
    auto it = files_.find(file);
    if (it == files_.end()) return out;
    for (int i = 0; i < count && record + i < kFileRegs; ++i) out[i] = it->second[record + i];
    return out;
}

// Creates the file on first write, sized to kFileRegs; values past the end are dropped.
void Device::setFileRecord(int file, int record, const std::vector<uint16_t>& regs) {
    std::lock_guard l(mu_);
    auto& f = files_[file];
    f.resize(kFileRegs);
    for (size_t i = 0; i < regs.size() && record + i < size_t(kFileRegs); ++i) f[record + i] = regs[i];
}

// Behaviours tick and intercept in registration order, and the first non-empty reply wins. The
// restart hook is copied out and called after the lock is released.
std::vector<uint8_t> Device::handle(const uint8_t* pdu, size_t len) {
    std::vector<uint8_t> reply;
    std::function<void()> hook;
    {
        std::lock_guard l(mu_);
        Inside inside(this);
        for (auto& b : behaviours_) b->tick(*this);
        for (auto& b : behaviours_) {
            reply = b->intercept(*this, pdu, len);
            if (!reply.empty()) break;
        }
        if (reply.empty()) reply = handleRegisters(pdu, len);
        if (restartPending_) {
            restartPending_ = false;
            hook = restartHook_;
        }
    }
    if (hook) hook();
    return reply;
}

std::vector<uint8_t> Device::handleRegisters(const uint8_t* pdu, size_t len) {
    // An empty PDU gets an empty reply.
    if (len < 1) return {};
    const uint8_t fc = pdu[0];
    // Every code not listed, including 3, 6 and 16, maps to holding registers.
    auto tableOf = [](uint8_t f) {
        switch (f) {
        case 1: case 5: case 15: return Table::Coil;
        case 2: return Table::Discrete;
        case 4: return Table::Input;
        default: return Table::Holding;
        }
    };
    auto before = [&](int a, int n) { for (auto& b : behaviours_) b->beforeRead(*this, tableOf(fc), a, n); };
    auto after = [&](int a, int n) { for (auto& b : behaviours_) b->afterWrite(*this, tableOf(fc), a, n); };
    // A span must hold at least one point and end within kSpace.
    auto inSpace = [](int a, int n) { return n >= 1 && a >= 0 && a + n <= kSpace; };
    switch (fc) {
    case 1: case 2: {
        // Bits are packed low bit first: for n = 10 the reply has 2 data bytes, and point 9 is bit
        // 1 of the second.
        if (len < 5) return exception(fc, 3);
        int a = be16(pdu + 1), n = be16(pdu + 3);
        if (n > 2000 || !inSpace(a, n)) return exception(fc, 2);
        before(a, n);
        const auto& bits = fc == 1 ? coils_ : discretes_;
        std::vector<uint8_t> r{fc, uint8_t((n + 7) / 8)};
        r.resize(2 + (n + 7) / 8);
        for (int k = 0; k < n; ++k) if (bits[a + k]) r[2 + k / 8] |= uint8_t(1 << (k % 8));
        return r;
    }
    case 3: case 4: {
        if (len < 5) return exception(fc, 3);
        int a = be16(pdu + 1), n = be16(pdu + 3);
        // 125 registers is the Modbus maximum for one read.
        if (n > 125 || !inSpace(a, n)) return exception(fc, 2);
        before(a, n);
        const auto& regs = fc == 3 ? holding_ : input_;
        std::vector<uint8_t> r{fc, uint8_t(2 * n)};
        for (int k = 0; k < n; ++k) put16(r, regs[a + k]);
        return r;
    }
    case 5: {
        if (len < 5) return exception(fc, 3);
        int a = be16(pdu + 1);
        if (!inSpace(a, 1)) return exception(fc, 2);
        uint16_t v = be16(pdu + 3);
        // Any non-zero value turns the coil on; the reply echoes the request.
        coils_[a] = v != 0;
        after(a, 1);
        return std::vector<uint8_t>(pdu, pdu + 5);
    }
    case 6: {
        if (len < 5) return exception(fc, 3);
        int a = be16(pdu + 1);
        if (!inSpace(a, 1)) return exception(fc, 2);
        holding_[a] = be16(pdu + 3);
        after(a, 1);
        return std::vector<uint8_t>(pdu, pdu + 5);
    }
    case 15: {
        if (len < 6) return exception(fc, 3);
        int a = be16(pdu + 1), n = be16(pdu + 3), b = pdu[5];
        // The byte count must match the quantity: 10 coils need exactly 2 bytes.
        if (!inSpace(a, n) || b != (n + 7) / 8 || len < size_t(6 + b)) return exception(fc, 3);
        for (int k = 0; k < n; ++k) coils_[a + k] = (pdu[6 + k / 8] >> (k % 8)) & 1;
        after(a, n);
        return std::vector<uint8_t>(pdu, pdu + 5);
    }
    case 16: {
        if (len < 6) return exception(fc, 3);
        int a = be16(pdu + 1), n = be16(pdu + 3), b = pdu[5];
        // The byte count must be exactly twice the register count.
        if (!inSpace(a, n) || b != 2 * n || len < size_t(6 + b)) return exception(fc, 3);
        for (int k = 0; k < n; ++k) holding_[a + k] = be16(pdu + 6 + 2 * k);
        after(a, n);
        return std::vector<uint8_t>(pdu, pdu + 5);
    }
    case 20: {
        // byte count, then sub-requests of 7 bytes: type 6, file, record, count.
        if (len < 9 || pdu[2] != 6) return exception(fc, 3);
        // Only the first sub-request is served. Reply for n = 3: fc, 8 (data length), 7
        // (sub-response length), 6, then 3 values.
        int file = be16(pdu + 3), rec = be16(pdu + 5), n = be16(pdu + 7);
        // A span past kFileRegs is refused before any hook runs.
        if (n < 1 || rec + n > kFileRegs) return exception(fc, 2);
        for (auto& b : behaviours_) b->beforeFileRead(*this, file, rec, n);
        auto regs = fileRecord(file, rec, n);
        std::vector<uint8_t> r{fc, uint8_t(2 + 2 * n), uint8_t(1 + 2 * n), 6};
        for (auto v : regs) put16(r, v);
        return r;
    }
    case 21: {
        if (len < 9 || pdu[2] != 6) return exception(fc, 3);
        int file = be16(pdu + 3), rec = be16(pdu + 5), n = be16(pdu + 7);
        if (n < 1 || rec + n > kFileRegs || len < size_t(9 + 2 * n)) return exception(fc, 2);
        std::vector<uint16_t> regs(n);
        for (int k = 0; k < n; ++k) regs[k] = be16(pdu + 9 + 2 * k);
        setFileRecord(file, rec, regs);
        for (auto& b : behaviours_) b->afterFileWrite(*this, file, rec, n);
        // Re-read after afterFileWrite, so the echo shows any change a behaviour made to the
        // record.
        auto echo = fileRecord(file, rec, n);  // what the module now holds
        std::vector<uint8_t> r(pdu, pdu + 9);
        for (auto v : echo) put16(r, v);
        return r;
    }
    default:
        // Function codes not handled above get exception 1.
        return exception(fc, 1);
    }
}

}  // namespace sim

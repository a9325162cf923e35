// Simulated module: the register model of one KVL-P7000S module and the
// behaviour behind it.  The TCP server (server.h) hands it request PDUs; a
// test reads and changes its state directly.  All members are thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace sim {

class Device;

enum class Table { Coil, Discrete, Holding, Input };

// A piece of module behaviour (digital, analog, settings, ...).  Each family
// lives in its own source file and registers a factory with
// SIM_REGISTER_BEHAVIOUR; every Device gets one instance of each.  All hooks
// run with the device lock held and may use the Device accessors freely.
class Behaviour {
public:
    virtual ~Behaviour() = default;
    // Answer a request PDU itself (a non-empty reply, or {} to go on with the
    // register model).  Useful for writes with side effects or refusals.
    virtual std::vector<uint8_t> intercept(Device&, const uint8_t* /*pdu*/, size_t /*len*/) { return {}; }
    // Refresh the values about to be read.
    virtual void beforeRead(Device&, Table, int /*addr*/, int /*count*/) {}
    // React to values just stored.
    virtual void afterWrite(Device&, Table, int /*addr*/, int /*count*/) {}
    virtual void beforeFileRead(Device&, int /*file*/, int /*record*/, int /*count*/) {}
    virtual void afterFileWrite(Device&, int /*file*/, int /*record*/, int /*count*/) {}
    // Time passes: called before every request and from Device::tick().
    virtual void tick(Device&) {}
};

using BehaviourFactory = std::unique_ptr<Behaviour> (*)(const std::string& model);
// Registers a behaviour for every Device made afterwards; returns true.
bool registerBehaviour(const char* name, BehaviourFactory factory);

#define SIM_REGISTER_BEHAVIOUR(Type)                                                            \
    static const bool sim_registered_##Type = ::sim::registerBehaviour(                          \
        #Type, [](const std::string& model) -> std::unique_ptr<::sim::Behaviour> {               \
            return std::make_unique<Type>(model);                                                \
        })

class Device {
public:
    // model: one of the family's model names, e.g. "KVL-P7141S".
    explicit Device(std::string model);
    virtual ~Device();

    const std::string& model() const { return model_; }

    // One Modbus request PDU (function code and data) in, the reply PDU out
    // (function code and data, or an exception: code | 0x80, exception code).
    // An empty result means "do not answer".
    std::vector<uint8_t> handle(const uint8_t* pdu, size_t len);

    // Called (outside the device lock) when the module restarts: the server
    // closes every connection of the module.
    void setRestartHook(std::function<void()> hook);

    // Runs every behaviour's tick (pulse output, watchdog, ...).
    void tick();

    // Asks the server to close every connection of this module (restart).
    void requestRestart();

    // The address the module listens on; its network record reports it.
    void setListenAddress(uint32_t ipv4HostOrder, uint16_t port);
    uint32_t listenIp() const;
    uint16_t listenPort() const;

    // Lock for multi-step test access: std::lock_guard g(dev.mutex());
    std::recursive_mutex& mutex() const { return mu_; }

    // Direct access for tests and for the server (addresses as on the wire).
    bool coil(int addr) const;
    void setCoil(int addr, bool v);
    bool discrete(int addr) const;
    void setDiscrete(int addr, bool v);
    uint16_t holding(int addr) const;
    void setHolding(int addr, uint16_t v);
    uint16_t input(int addr) const;
    void setInput(int addr, uint16_t v);
    std::vector<uint16_t> fileRecord(int file, int record, int count) const;
    void setFileRecord(int file, int record, const std::vector<uint16_t>& regs);

    static constexpr int kSpace = 1024;  // coils, inputs and registers per table
    static constexpr int kFileRegs = 256; // registers per file

protected:
    std::vector<uint8_t> handleRegisters(const uint8_t* pdu, size_t len);

    mutable std::recursive_mutex mu_;
    std::string model_;
    std::vector<uint8_t> coils_, discretes_;
    std::vector<uint16_t> holding_, input_;
    std::map<int, std::vector<uint16_t>> files_;
    std::function<void()> restartHook_;
    bool restartPending_ = false;
    std::vector<std::unique_ptr<Behaviour>> behaviours_;
    uint32_t listenIp_ = 0x7f000001;
    uint16_t listenPort_ = 502;
};

}  // namespace sim

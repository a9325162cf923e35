// Fixture of the tests that drive panels, pages and dialogs against
// simulated modules: modules on loopback addresses, each with a connected
// handle registered with the handle owner; the handles are released and the
// modules stopped after the test; readers of the modules' request logs.
// Binaries that use it link kvl_sim.
#pragma once

#include <server.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "device_test_util.h"

namespace devtest {

// Fields of a logged request frame (the MBAP header, then the function code
// and the start address); -1 where the frame is too short.
inline int FrameFunction(const std::vector<uint8_t>& f) { return f.size() > 7 ? f[7] : -1; }
inline int FrameAddress(const std::vector<uint8_t>& f) { return f.size() > 9 ? (f[8] << 8) | f[9] : -1; }
// The big-endian word at byte `at` of a frame (10: the count of a read or a
// multiple write, or the value of a single write; 13: the first register
// value of a write of function 16).
inline int FrameWord(const std::vector<uint8_t>& f, size_t at) {
    return f.size() > at + 1 ? (f[at] << 8) | f[at + 1] : -1;
}

// The module's request frames with that function code (and start address).
inline std::vector<std::vector<uint8_t>> FramesOf(const sim::Module& m, int function, int address = -1) {
    std::vector<std::vector<uint8_t>> out;
    for (auto& f : m.frames())
        if (FrameFunction(f) == function && (address < 0 || FrameAddress(f) == address))
            out.push_back(f);
    return out;
}

// One request of a module's log: function code, start address, and the
// count of a read or multiple write, or the value of a single write (coil
// writes: 1 or 0).
struct Request {
    int fc = -1, addr = -1, value = -1;
    bool operator==(const Request&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const Request& r) {
    return os << "{fc " << r.fc << ", addr " << r.addr << ", value " << r.value << '}';
}
inline Request ParseRequest(const std::vector<uint8_t>& f) {
    Request r;
    if (f.size() < 12)
        return r;
    r.fc = f[7];
    r.addr = f[8] << 8 | f[9];
    r.value = f[10] << 8 | f[11];
    if (r.fc == 5)
        r.value = r.value == 0xFF00 ? 1 : 0;
    return r;
}
// The module's requests since its log was last cleared, oldest first.
inline std::vector<Request> RequestsOf(const sim::Module& m) {
    std::vector<Request> out;
    for (const auto& f : m.frames())
        out.push_back(ParseRequest(f));
    return out;
}

class SimModuleTest : public DeviceTest {
protected:
    // Whatever holds the handles (panels, pages, dialogs) is gone by now.
    void TearDown() override {
        for (hDevice h : handles)
            zavix::DeviceHandles::Instance().Retire(h);
        handles.clear();
        modules.clear();
        DeviceTest::TearDown();
    }

    // A simulated module of that model on 127.0.0.<host>, connected with
    // that send time-out and that receive time-out (by default the same).
    _DEVICE_INFO StartModule(const std::string& model, int host, int timeoutMs = 300, int recvTimeoutMs = -1) {
        const std::string ip = "127.0.0." + std::to_string(host);
        auto m = std::make_unique<sim::Module>(model, ip, 0);
        EXPECT_TRUE(m->start()) << m->error();
        const hDevice h = ConnectHandle(ip.c_str(), m->port(), timeoutMs, recvTimeoutMs < 0 ? timeoutMs : recvTimeoutMs);
        EXPECT_NE(h, KVL_NO_DEVICE);
        handles.push_back(h);
        modules.push_back(std::move(m));
        return MakeInfo(ip.c_str(), model.c_str(), h);
    }
    // The module started last.
    sim::Module& Module() { return *modules.back(); }
    sim::Device& Dev() { return modules.back()->device(); }

    std::vector<std::unique_ptr<sim::Module>> modules;
    std::vector<hDevice> handles;
};

}  // namespace devtest

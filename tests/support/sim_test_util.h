// Fixture of the tests that drive panels, pages and dialogs against
// simulated modules: modules on loopback addresses, each with a connected
// handle registered with the handle owner; the handles are released and the
// modules stopped after the test. Binaries that use it link kvl_sim.
#pragma once

#include <server.h>

#include <memory>
#include <string>
#include <vector>

#include "device_test_util.h"

namespace devtest {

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

    // A simulated module of that model on 127.0.0.<host>, connected.
    _DEVICE_INFO StartModule(const std::string& model, int host) {
        const std::string ip = "127.0.0." + std::to_string(host);
        auto m = std::make_unique<sim::Module>(model, ip, 0);
        EXPECT_TRUE(m->start()) << m->error();
        const hDevice h = zavix::DeviceHandles::Instance().Create(ip.c_str(), m->port(), 300, 300);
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

// Helpers of the tests of the panel base and the panels: test panels, a
// panel host of the test's own (its log rows can be read, its settings set),
// the handle owner and the call table put back after each test.
#pragma once

#include "DeviceHandles.h"
#include "KVLP7000S_BaseClass.h"
#include "PanelHost.h"

#include <thread.h>
#include <wnd.h>

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <iterator>
#include <string>

#include "../connect_again.h"
#include "app_test_util.h"
#include "panel_host_util.h"

namespace devtest {

inline _DEVICE_INFO MakeInfo(const char* ip, const char* model, hDevice h = KVL_NO_DEVICE) {
    _DEVICE_INFO info{};
    info.hDevice = h;
    std::strncpy(info.szIP, ip, sizeof info.szIP - 1);
    std::string version = std::string(model) + " V2.06 20240815";
    std::strncpy(info.szVersion, version.c_str(), sizeof info.szVersion - 1);
    return info;
}

// Send and receive time-outs for the connections of tests that check no
// time-out: a loaded machine (a build beside, ThreadSanitizer) may hold the
// simulator far longer than the program's short settings, while a module
// that is off refuses at once whatever the time-out.
constexpr int kRoomMs = 5000;
// The receive time-out for the connections of tests in which the module
// refuses requests: after a refused request (an exception reply) the library
// drains the connection for one receive time-out before that module's next
// request, so that each refusal costs that long.  Still far more than an exchange takes on a loaded machine.
// The library takes the connection's time-out from it as well: the first
// connection gets its room from ConnectHandle's further attempts.
constexpr int kRefusalRecvMs = 1000;

using testconnect::ConnectAgain;

// A handle to a module on loopback, registered with the handle owner, made
// with ConnectAgain.
inline hDevice ConnectHandle(const char* ip, int port, int sendTimeoutMs = 300, int recvTimeoutMs = 300) {
    return ConnectAgain([&] { return zavix::DeviceHandles::Instance().Create(ip, port, sendTimeoutMs, recvTimeoutMs); });
}

// A module panel or page with nothing of its own.
class TestPanel : public CKVLP7000S_BaseClass {
public:
    TestPanel(const _DEVICE_INFO& info, BOOL mainPanel, CKVLP7000S_BaseClass* owner = nullptr,
              const char* name = "功能设置")
        : CKVLP7000S_BaseClass(0, info, QString::fromUtf8(name), mainPanel, nullptr, owner) {}
};

// A panel host of the test's own, installed for the test, with the test's
// time-outs; the device list emptied and the handle owner and call table put
// back after the test.
class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        host.sendTimeoutMs = 300;
        host.recvTimeoutMs = 300;
        platform::SetTickSource({});
        CKVLP7000S_BaseClass::SetReconnectSecondMs(1000);
    }
    void TearDown() override {
        {
            zavix::DeviceStateLock lock;
            for (_DIALOG_ITEM* item : host.devices)
                delete item;
            host.devices.clear();
        }
        platform::SetTickSource({});
        CKVLP7000S_BaseClass::SetReconnectSecondMs(1000);
        zavix::DeviceHandles::Instance().ResetLifecycle();
        zavix::DeviceApi::Reset();
    }

    // Texts of the log rows, oldest first.
    QStringList Rows() const { return host.Texts(); }
    int CountRows(const char* text) const { return Rows().count(QString::fromUtf8(text)); }
    // Waits (bounded, handling events) until the log holds n rows of text.
    bool WaitRows(const char* text, int n, int timeoutMs = 10000) const {
        return apptest::WaitFor([&] { return CountRows(text) >= n; }, timeoutMs);
    }

    // Appends an entry to the device list with the given main panel and,
    // when given, the data panel in slot 0.
    _DIALOG_ITEM* AddEntry(const _DEVICE_INFO& info, CKVLP7000S_BaseClass* mainDlg,
                           CKVLP7000S_BaseClass* dataPanel = nullptr) {
        auto* item = new _DIALOG_ITEM{};
        item->info = info;
        zavix::ClearEntryPanels(item);
        item->pMainDlg = mainDlg;
        if (dataPanel) {
            item->pFuncDlg[0] = dataPanel;
            item->nFuncDlgCount = 1;
        }
        zavix::DeviceStateLock lock;
        host.devices.push_back(item);
        return item;
    }
    // Takes an entry out of the device list (it stays the test's to delete).
    void RemoveEntry(_DIALOG_ITEM* item) {
        zavix::DeviceStateLock lock;
        host.devices.remove(item);
    }

    TestPanelHost host;
    zavix::ScopedPanelHost hostScope{&host};
};

// As a panel or the tree removes a window it owns: the window first, then
// the object; the pointer is left null.
template <class W>
void DestroyAndDelete(W*& w) {
    if (!w)
        return;
    w->DestroyWindow();
    delete w;
    w = nullptr;
}

constexpr const char* kReconnectFailed = "通信异常，重连失败，请确认模块状态......";
constexpr const char* kReconnectDone = "通信异常，设备重连成功!";

}  // namespace devtest

// Helpers of the device-call and reconnection tests: test panels, a document
// whose log rows can be read, settings restored after each test, simulated
// modules on loopback.
#pragma once

#include "DeviceHandles.h"
#include "KVLP7000S_BaseClass.h"
#include "OperationLog.h"
#include "Zavix.h"
#include "ZavixDoc.h"

#include <thread.h>
#include <wnd.h>

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include "app_test_util.h"

namespace devtest {

inline _DEVICE_INFO MakeInfo(const char* ip, const char* model, hDevice h = KVL_NO_DEVICE) {
    _DEVICE_INFO info{};
    info.hDevice = h;
    std::strncpy(info.szIP, ip, sizeof info.szIP - 1);
    std::string version = std::string(model) + " V2.06 20240815";
    std::strncpy(info.szVersion, version.c_str(), sizeof info.szVersion - 1);
    return info;
}

// A module panel or page with nothing of its own.
class TestPanel : public CKVLP7000S_BaseClass {
public:
    TestPanel(const _DEVICE_INFO& info, BOOL mainPanel, CKVLP7000S_BaseClass* owner = nullptr,
              const char* name = "功能设置")
        : CKVLP7000S_BaseClass(0, info, QString::fromUtf8(name), mainPanel, nullptr, owner) {}
};

// Document with an operation log, the application's settings saved and put
// back, the device list emptied after the test.
class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        const int saved[] = {theApp.m_nPort, theApp.m_nSendTimeout, theApp.m_nRecvTimeout,
                             theApp.m_nReconnectInterval, theApp.m_nReconnectCount, theApp.m_nLogMask};
        std::copy(std::begin(saved), std::end(saved), m_saved);
        theApp.m_pDoc = &doc;
        theApp.m_nLogMask = 0x1110;
        theApp.m_nReconnectCount = -1;
        theApp.m_nReconnectInterval = 5;
        theApp.m_nSendTimeout = 300;
        theApp.m_nRecvTimeout = 300;
        platform::SetTickSource({});
        CKVLP7000S_BaseClass::SetReconnectSecondMs(1000);
    }
    void TearDown() override {
        doc.FlushLog();
        for (_DIALOG_ITEM* item : theApp.m_DeviceList)
            delete item;
        theApp.m_DeviceList.clear();
        theApp.m_nDeviceCount = 0;
        theApp.m_pDoc = nullptr;
        theApp.m_nPort = m_saved[0];
        theApp.m_nSendTimeout = m_saved[1];
        theApp.m_nRecvTimeout = m_saved[2];
        theApp.m_nReconnectInterval = m_saved[3];
        theApp.m_nReconnectCount = m_saved[4];
        theApp.m_nLogMask = m_saved[5];
        platform::SetTickSource({});
        CKVLP7000S_BaseClass::SetReconnectSecondMs(1000);
        zavix::DeviceHandles::Instance().ResetLifecycle();
        zavix::DeviceApi::Reset();
    }

    // Texts of the log rows, oldest first.
    QStringList Rows() {
        doc.FlushLog();
        QStringList texts;
        for (int r = doc.Log()->Count() - 1; r >= 0; --r)
            texts << doc.Log()->At(r).text;
        return texts;
    }
    int CountRows(const char* text) { return Rows().count(QString::fromUtf8(text)); }
    // Waits (bounded, handling events) until the log holds n rows of text.
    bool WaitRows(const char* text, int n, int timeoutMs = 10000) {
        return apptest::WaitFor([&] { return CountRows(text) >= n; }, timeoutMs);
    }

    // Appends an entry to the device list with the given main panel.
    _DIALOG_ITEM* AddEntry(const _DEVICE_INFO& info, CKVLP7000S_BaseClass* mainDlg) {
        auto* item = new _DIALOG_ITEM{};
        item->info = info;
        theApp.ClearDevicePanels(item);
        item->pMainDlg = mainDlg;
        theApp.AppendDevice(item);
        return item;
    }

    CZavixDoc doc;

private:
    int m_saved[6] = {};
};

constexpr const char* kReconnectFailed = "通信异常，重连失败，请确认模块状态......";
constexpr const char* kReconnectDone = "通信异常，设备重连成功!";

}  // namespace devtest

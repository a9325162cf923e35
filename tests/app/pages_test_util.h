// Fixture of the device-information page tests: a simulated module, a
// connection to it, a scripted user interface and a document for log rows.
#pragma once

#include "KVLP7000S_BaseClass.h"
#include "OperationLog.h"
#include "Zavix.h"
#include "ZavixDoc.h"

#include <KVLP7000S.h>
#include <server.h>
#include <settings.h>

#include <QAbstractButton>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "app_test_util.h"
#include "device_test_util.h"

namespace pagetest {

// One request of the frame log: function code and, for file records (20,
// 21), file and record; for register functions the start address.
struct Req {
    int fc = 0, a = 0, b = -1;
    bool operator==(const Req&) const = default;
};

inline Req Decode(const std::vector<uint8_t>& f) {
    auto be16 = [&](size_t at) { return int(f.at(at) << 8 | f.at(at + 1)); };
    const int fc = f.at(7);
    if (fc == 20 || fc == 21)
        return {fc, be16(10), be16(12)};
    return {fc, be16(8), -1};
}

class PageTest : public ::testing::Test {
protected:
    void SetUp() override {
        theApp.m_pDoc = &doc;
        module = std::make_unique<sim::Module>("KVL-P7141S");
        ASSERT_TRUE(module->start()) << module->error();
        h = Connect();
        ASSERT_NE(h, KVL_NO_DEVICE);
        module->clearFrames();
    }
    void TearDown() override {
        theApp.m_DeviceList.clear();
        theApp.m_pDoc = nullptr;
        if (h != KVL_NO_DEVICE)
            KVLP7000S_ReleaseDevice(h);
        module.reset();
    }

    // A connection to the module.  No test of the pages checks a time-out,
    // but each request the module refuses costs one receive time-out (the
    // library drains the connection after it): room for a loaded machine
    // in the sends, the time-out for refusals in the receives.
    hDevice Connect() const {
        return devtest::ConnectAgain([&] {
            return KVLP7000S_CreateDevice("127.0.0.1", module->port(), devtest::kRoomMs, devtest::kRefusalRecvMs);
        });
    }

    _DEVICE_INFO Info(hDevice handle, const char* ip = "127.0.0.1") const {
        _DEVICE_INFO info;
        std::memset(&info, 0, sizeof info);
        info.hDevice = handle;
        std::strncpy(info.szIP, ip, sizeof info.szIP - 1);
        std::strncpy(info.szVersion, "KVL-P7141S V1.00 2026-01-01", sizeof info.szVersion - 1);
        info.nTcpPort = module->port();
        return info;
    }
    _DEVICE_INFO Info() const { return Info(h); }

    std::vector<Req> Requests() const {
        std::vector<Req> out;
        for (const auto& f : module->frames())
            out.push_back(Decode(f));
        return out;
    }
    bool Sent(int fc) const {
        for (const Req& r : Requests())
            if (r.fc == fc)
                return true;
        return false;
    }
    QStringList Boxes() const {
        QStringList out;
        for (const auto& b : ui.boxes)
            out << b.text;
        return out;
    }
    QStringList LogTexts() {
        doc.FlushLog();
        QStringList out;
        for (int i = 0; i < doc.Log()->Count(); ++i)
            out << doc.Log()->At(i).text;
        return out;
    }
    static void Click(CWnd& w, int id) {
        auto* b = qobject_cast<QAbstractButton*>(w.GetDlgItem(id));
        ASSERT_NE(b, nullptr) << id;
        b->click();
    }
    sim::Device& dev() { return module->device(); }

    apptest::ScriptedUi ui;
    CZavixDoc doc;
    std::unique_ptr<sim::Module> module;
    hDevice h = KVL_NO_DEVICE;
};

}  // namespace pagetest

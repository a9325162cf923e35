// Fixture of the KVL-P7199S panel tests: a simulated module on loopback, a
// connected handle, the panel created and destroyed as the device tree does,
// its pages' window timers stopped so that the tests drive the ticks.
#pragma once

#include "DeviceHandles.h"
#include "analog/KVLP7199S.h"
#include "analog/KVLP7199S_AI.h"
#include "analog/KVLP7199S_AO.h"
#include "analog/KVLP7199S_DIO.h"
#include "digital/DigitalCommon.h"

#include <analog.h>
#include <digital.h>
#include <server.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QLineEdit>
#include <QSlider>
#include <QTemporaryDir>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "sim_test_util.h"

namespace p7199test {

// Register map of the simulated module, as the library addresses it.
constexpr int kHoldAiRange = 256, kInAi = 257;
constexpr int kHoldAoRange = 529, kHoldAoValue = 535, kHoldAoPowerOn = 541, kHoldAoSafe = 547, kHoldAoSlope = 553;
constexpr int kCoilDo = 0, kCoilPowerOn = 32, kCoilSafe = 64, kCoilAiEnable = 384;

using devtest::FrameAddress;

class P7199Test : public devtest::SimModuleTest {
protected:
    void SetUp() override {
        devtest::SimModuleTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        // No test here waits for a time-out (a module that is off refuses
        // at once): the connection and the attempts get room; a request the
        // module refuses costs a receive time-out.
        host.sendTimeoutMs = devtest::kRoomMs;
        host.recvTimeoutMs = devtest::kRefusalRecvMs;
        info = StartModule("KVL-P7199S", 71, devtest::kRoomMs, devtest::kRefusalRecvMs);
        handle = info.hDevice;
        module = &Module();
        host.port = module->port();
    }
    // The panel goes before the handles and the module.
    void TearDown() override {
        ClosePanel();
        devtest::SimModuleTest::TearDown();
    }

    // The panel as the tree builds it: constructed by the model table's
    // factory, created, shown.  With stopTimers the pages' window timers are
    // killed and the test runs the ticks.
    CKVLP7199S* OpenPanel(bool stopTimers = true, const _DEVICE_INFO* record = nullptr) {
        panel = static_cast<CKVLP7199S*>(MakeKVLP7199S(record ? *record : info, QStringLiteral("数据采集")));
        EXPECT_TRUE(panel->Create(CKVLP7199S::IDD, nullptr));
        panel->ShowWindow(SW_SHOW);
        if (stopTimers) {
            AI()->KillTimer(CKVLP7199S_AI::TIMER_READ);
            AO()->KillTimer(CKVLP7199S_AO::TIMER_READBACK);
            DIO()->KillTimer(CKVLP7199S_DIO::TIMER_POLL);
        }
        return panel;
    }
    void ClosePanel() { devtest::DestroyAndDelete(panel); }
    CKVLP7199S_AI* AI() const { return panel->AIPage(); }
    CKVLP7199S_AO* AO() const { return panel->AOPage(); }
    CKVLP7199S_DIO* DIO() const { return panel->DIOPage(); }

    // Request frames with that function code (and start address).
    std::vector<std::vector<uint8_t>> Frames(int function, int address = -1) const {
        return devtest::FramesOf(*module, function, address);
    }
    // The codes written to an analog output's value register, in order.
    std::vector<int> AoWrites(int ch = 0) const {
        std::vector<int> codes;
        for (auto& f : Frames(16, kHoldAoValue + ch))
            codes.push_back(devtest::FrameWord(f, 13));  // the first register value
        return codes;
    }

    static QAbstractButton* Button(CWnd* w, int id) { return qobject_cast<QAbstractButton*>(w->GetDlgItem(id)); }
    static QString Text(CWnd* w, int id) { return w->GetDlgItemText(id); }
    // The user picks a list entry.
    static void Choose(CWnd* page, int comboId, int entry) {
        auto* combo = page->GetDlgItemAs<QComboBox>(comboId);
        ASSERT_NE(combo, nullptr);
        apptest::ChooseEntry(combo, entry);
    }
    // A log's clock: 5 March 2024 09:07:02.045, one second more per stamp.
    static void InjectClock(analog::CTextLog& log) {
        auto next = std::make_shared<int>(0);
        log.SetClock([next] { return QDateTime(QDate(2024, 3, 5), QTime(9, 7, 2, 45)).addSecs((*next)++); });
    }
    QByteArray ReadFile(const QString& path) const { return apptest::ReadAll(path); }
    QStringList BoxTexts() const { return ui.BoxTexts(); }

    QTemporaryDir dir;
    apptest::ScriptedUi ui;
    sim::Module* module = nullptr;  // the module started last
    hDevice handle = KVL_NO_DEVICE;
    _DEVICE_INFO info{};
    CKVLP7199S* panel = nullptr;
};

}  // namespace p7199test

// Fixture of the KVL-P7176S panel tests: a simulated module on loopback, a
// connected handle, the panel created and destroyed as the device tree does
// (its one-second timer stopped so that the tests drive it), the module's
// alarm display beside it when a test asks, and readers of the module's
// request log.
#pragma once

#include "DeviceHandles.h"
#include "analog/KVLP7176S.h"
#include "analog/KVLP7176S_AI8DO6.h"
#include "analog/KVLP7176S_AverageData.h"
#include "analog/KVLP7176S_HistoryData.h"
#include "analog/pages/KVLP7000S_SetLimitValue.h"
#include "digital/DigitalCommon.h"

#include <controls.h>
#include <usermsg.h>

#include <analog.h>
#include <analog_alarm.h>
#include <analog_p7176.h>
#include <server.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QFile>
#include <QTabBar>
#include <QTemporaryDir>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "sim_test_util.h"

namespace p7176test {

// Register map of the simulated module, as the library addresses it.
constexpr int kHoldRange = 256, kHoldGroundRef = 521, kInAvg = 256;
constexpr int kCoilDo = 0, kCoilPowerOn = 32, kCoilSafe = 64, kCoilAvgEnable = 368;
constexpr int kCoilResetMax = 256, kCoilResetMaxAvg = 272, kCoilResetMinAvg = 273, kCoilResetMin = 288;
constexpr int kInHistMax = 400, kInHistMin = 417;

using devtest::Request;

// The register values of a write of function 16.
inline std::vector<int> WrittenValues(const std::vector<uint8_t>& f) {
    std::vector<int> v;
    for (size_t i = 13; i + 1 < f.size(); i += 2)
        v.push_back(f[i] << 8 | f[i + 1]);
    return v;
}

class P7176Test : public devtest::SimModuleTest {
protected:
    void SetUp() override {
        devtest::SimModuleTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        // No test here waits for a time-out (a module that is off refuses
        // at once): the connection and the attempts get room; a request the
        // module refuses costs a receive time-out.
        host.sendTimeoutMs = devtest::kRoomMs;
        host.recvTimeoutMs = devtest::kRefusalRecvMs;
        info = StartModule("KVL-P7176S", 76, devtest::kRoomMs, devtest::kRefusalRecvMs);
        handle = info.hDevice;
        module = &Module();
        host.port = module->port();
        CKVLP7176S::s_nDisplayType = DISPLAY_ENGINEERING;
    }
    // The display and the panel go (in the tree's order) before the handles
    // and the module.
    void TearDown() override {
        CloseAlarm();
        ClosePanel();
        CKVLP7176S::s_nDisplayType = DISPLAY_ENGINEERING;
        devtest::SimModuleTest::TearDown();
    }

    // The panel as the tree builds it: constructed by the model table's
    // factory, created, shown.  With stopTimer the one-second timer is
    // killed and the test runs its ticks.
    CKVLP7176S* OpenPanel(bool stopTimer = true, const _DEVICE_INFO* record = nullptr) {
        panel = static_cast<CKVLP7176S*>(MakeKVLP7176S(record ? *record : info, QStringLiteral("数据采集")));
        EXPECT_TRUE(panel->Create(CKVLP7176S::IDD, nullptr));
        panel->ShowWindow(SW_SHOW);
        if (stopTimer)
            panel->KillTimer(CKVLP7176S::TIMER_REFRESH);
        return panel;
    }
    // The panel of a module whose connection is gone (handle -1).
    CKVLP7176S* OpenPanelWithoutDevice() {
        _DEVICE_INFO none = info;
        none.hDevice = KVL_NO_DEVICE;
        return OpenPanel(true, &none);
    }
    void ClosePanel() { devtest::DestroyAndDelete(panel); }
    // The module's alarm display, built beside the panel and linked to it as
    // the tree does.
    CKVLP7000S_SetLimitValue* OpenAlarm() {
        alarm = new CKVLP7000S_SetLimitValue(info, QStringLiteral("报警显示"), nullptr, panel);
        EXPECT_TRUE(alarm->Create(CKVLP7000S_SetLimitValue::IDD, nullptr));
        LinkLimitValueDlg<CKVLP7176S>(panel, alarm);
        return alarm;
    }
    void CloseAlarm() { devtest::DestroyAndDelete(alarm); }

    CKVLP7176S_AI8DO6* AIDO() const { return panel->AIDOPage(); }
    CKVLP7176S_AverageData* Avg() const { return panel->AveragePage(); }
    CKVLP7176S_HistoryData* Hist() const { return panel->HistoryPage(); }

    std::vector<Request> Requests() const { return devtest::RequestsOf(*module); }
    std::vector<std::vector<uint8_t>> Frames(int fc, int addr = -1) const { return devtest::FramesOf(*module, fc, addr); }
    // Reads of the inputs with the average (one per AI refresh).
    size_t InputReads() const { return Frames(4, kInAvg).size(); }

    void SetInput(int ch, int code) { sim::analog::setInputCode(Dev(), ch, static_cast<uint16_t>(code)); }
    void SetRanges(int code) {
        for (int ch = 0; ch < CKVLP7176S::kChannels; ++ch)
            sim::analog::setInputRange(Dev(), ch, code);
    }
    bool Coil(int addr) {
        std::lock_guard<std::recursive_mutex> g(Dev().mutex());
        return Dev().coil(addr);
    }
    void SetCoil(int addr, bool on) {
        std::lock_guard<std::recursive_mutex> g(Dev().mutex());
        Dev().tick();
        Dev().setCoil(addr, on);
    }

    static QAbstractButton* Button(CWnd* w, int id) { return qobject_cast<QAbstractButton*>(w->GetDlgItem(id)); }
    static QString Text(CWnd* w, int id) { return w->GetDlgItemText(id); }
    static bool Enabled(CWnd* w, int id) { return w->GetDlgItem(id)->isEnabled(); }
    static bool Checked(CWnd* w, int id) { return w->IsDlgButtonChecked(id) == BST_CHECKED; }
    static digital::Led Led(CWnd* w, int id) { return digital::GetLed(w->GetDlgItem(id)); }
    // The user picks a list entry.
    static void Choose(CWnd* w, int comboId, int entry) {
        auto* combo = w->GetDlgItemAs<QComboBox>(comboId);
        ASSERT_NE(combo, nullptr);
        apptest::ChooseEntry(combo, entry);
    }
    void SelectTab(int index) {
        auto* tab = panel->GetDlgItemAs<CTabCtrl>(CKVLP7176S::IDC_TAB);
        ASSERT_NE(tab, nullptr);
        tab->TabBar()->setCurrentIndex(index);
    }
    // Ground mode and range chosen and applied.
    void Apply(int ground, int rangeEntry) {
        Choose(panel, CKVLP7176S::IDC_COMBO_GROUND, ground);
        Choose(panel, CKVLP7176S::IDC_COMBO_RANGE, rangeEntry);
        Button(panel, CKVLP7176S::IDC_APPLY)->click();
    }
    QByteArray ReadFile(const QString& path) const { return apptest::ReadAll(path); }
    QStringList BoxTexts() const { return ui.BoxTexts(); }

    QTemporaryDir dir;
    // The waveform dialog's axis archive goes to the test's directory.
    apptest::ScopedEnv env{"ZAVIX_PROGRAM_DIR", QFile::encodeName(dir.path())};
    apptest::ScriptedUi ui;
    sim::Module* module = nullptr;
    hDevice handle = KVL_NO_DEVICE;
    _DEVICE_INFO info{};
    CKVLP7176S* panel = nullptr;
    CKVLP7000S_SetLimitValue* alarm = nullptr;
};

}  // namespace p7176test

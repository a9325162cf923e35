// Fixture of the digital panel tests: simulated modules on loopback, a
// connected handle per module, panels created and destroyed as the device
// tree does, a short poll period.
#pragma once

#include "DeviceHandles.h"
#include "digital/DigitalPanels.h"
#include "digital/KVLP7000S_DI.h"
#include "digital/KVLP7000S_DO.h"

#include <digital.h>
#include <server.h>
#include <usermsg.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QTabBar>

#include <memory>
#include <string>
#include <vector>

#include "sim_test_util.h"

namespace digitaltest {

// Register map of the simulated module (as the library addresses it).
constexpr int kCoilDo = 0, kCoilSafe = 64, kCoilCntRun = 696;
constexpr int kRegDiMode = 648, kRegDoMode = 0;

class DigitalTest : public devtest::SimModuleTest {
protected:
    void SetUp() override {
        devtest::SimModuleTest::SetUp();
        digital::SetPollPeriodMs(40);
    }
    void TearDown() override {
        for (auto& p : panels)
            DestroyPanel(p);
        panels.clear();
        digital::SetPollPeriodMs(0);
        devtest::SimModuleTest::TearDown();
    }

    _DEVICE_INFO StartModule(const std::string& model, int host = 61) {
        return devtest::SimModuleTest::StartModule(model, host);
    }

    // The panel as the tree builds it: constructed, created, then shown.
    template <class P>
    P* OpenPanel(const _DEVICE_INFO& info, bool show = true) {
        auto* p = new P(info, QStringLiteral("功能设置"));
        EXPECT_TRUE(p->Create(P::IDD, nullptr));
        if (show)
            p->ShowWindow(SW_SHOW);
        panels.emplace_back(p);
        return p;
    }
    // As the tree removes it: the window first, then the object.
    static void DestroyPanel(CDigitalPanel*& p) { devtest::DestroyAndDelete(p); }
    void ClosePanel(CDigitalPanel* p) {
        for (auto& q : panels)
            if (q == p)
                DestroyPanel(q);
    }

    // Waits until the panel has begun n more poll cycles (handling events).
    static bool WaitCycles(CDigitalPanel* p, unsigned n, int timeoutMs = 10000) {
        const unsigned start = p->PollCycles();
        return apptest::WaitFor([&] { return p->PollCycles() >= start + n; }, timeoutMs);
    }
    static QAbstractButton* Button(CWnd* w, int id) { return qobject_cast<QAbstractButton*>(w->GetDlgItem(id)); }
    static digital::Led Led(CWnd* w, int id) { return digital::GetLed(w->GetDlgItem(id)); }
    static void SelectTab(CWnd* w, int tabId, int index) {
        auto* tab = w->GetDlgItemAs<CTabCtrl>(tabId);
        ASSERT_NE(tab, nullptr);
        tab->TabBar()->setCurrentIndex(index);
    }
    static void ChooseMode(CWnd* page, int comboId, int entry) {
        auto* combo = page->GetDlgItemAs<QComboBox>(comboId);
        ASSERT_NE(combo, nullptr);
        combo->setCurrentIndex(entry);
        page->OnCommand(comboId, CBN_SELCHANGE);
    }
    // Request frames of the module with that function code and start address.
    size_t CountFrames(int function, int address = -1) const {
        return devtest::FramesOf(*modules.back(), function, address).size();
    }

    apptest::ScriptedUi ui;
    std::vector<CDigitalPanel*> panels;
};

}  // namespace digitaltest

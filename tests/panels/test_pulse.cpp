// The KVL-P7141S panel with its DI and DO pages, and the DO-only panels of
// the KVL-P7134S and KVL-P7138S, against simulated modules: pulse output
// started, counted down and stopped; writes of one channel leave the others'
// registers alone (frame log); status timers end; refused writes show the
// module's state; destruction while the poll thread runs.
#include "digital/DigitalCommon.h"
#include "digital/KVLP7000S_DO.h"
#include "digital/KVLP7141S.h"
#include "digital/KVLP7141S_DI.h"
#include "digital/KVLP7141S_DO.h"

#include "device_test_util.h"

#include <digital.h>
#include <server.h>

#include <usermsg.h>

#include <QAbstractButton>
#include <QComboBox>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

namespace {

using devtest::DeviceTest;
using devtest::MakeInfo;
using digital::Led;

// One write request of the frame log: function code, first address, count.
struct Write {
    int fc, addr, qty;
};

std::vector<Write> WritesOf(const sim::Module& mod) {
    std::vector<Write> out;
    for (const auto& f : mod.frames()) {
        if (f.size() < 12)
            continue;
        const int fc = f[7];
        const int addr = f[8] << 8 | f[9];
        if (fc == 5 || fc == 6)
            out.push_back({fc, addr, 1});
        else if (fc == 15 || fc == 16)
            out.push_back({fc, addr, f[10] << 8 | f[11]});
    }
    return out;
}

// Every write of the log lies inside [first, last] of its kind (coils for
// 5/15, registers for 6/16), and there is at least one.
::testing::AssertionResult WritesOnlyTo(const std::vector<Write>& w, bool coils, int first, int last) {
    if (w.empty())
        return ::testing::AssertionFailure() << "no write";
    for (const Write& x : w) {
        const bool isCoil = x.fc == 5 || x.fc == 15;
        if (isCoil != coils || x.addr < first || x.addr + x.qty - 1 > last)
            return ::testing::AssertionFailure() << "write fc " << x.fc << " at " << x.addr << " count " << x.qty;
    }
    return ::testing::AssertionSuccess();
}

// Device calls of the user-interface thread that a test makes fail: the
// next g_refuse calls of the functions below return 0 without reaching the
// module (the poll thread calls none of them, so it cannot take the
// refusal).
std::atomic<int> g_refuse{0};
bool Refuse() {
    int n = g_refuse.load();
    while (n > 0 && !g_refuse.compare_exchange_weak(n, n - 1)) {
    }
    return n > 0;
}

const zavix::DeviceApi* RefusingApi() {
    static const zavix::DeviceApi api = [] {
        zavix::DeviceApi a;
        a.DOStartPulseOutput_7141S = [](hDevice h, int ch) {
            return Refuse() ? 0 : KVLP7000S_7141S_DOStartPulseOutput(h, ch);
        };
        a.DOStopPulseOutput_7141S = [](hDevice h, int ch) {
            return Refuse() ? 0 : KVLP7000S_7141S_DOStopPulseOutput(h, ch);
        };
        a.DISetStartCNT = [](hDevice h, const unsigned char* in, int f, int l) {
            return Refuse() ? 0 : KVLP7000S_DISetStartCNT(h, in, f, l);
        };
        a.DISetInvert = [](hDevice h, const unsigned char* in, int f, int l) {
            return Refuse() ? 0 : KVLP7000S_DISetInvert(h, in, f, l);
        };
        a.DIGetEnableFilter = [](hDevice h, int* out, int ch) {
            return Refuse() ? 0 : KVLP7000S_DIGetEnableFilter(h, out, ch);
        };
        a.DOSetSafeValue = [](hDevice h, const unsigned char* in, int f, int l) {
            return Refuse() ? 0 : KVLP7000S_DOSetSafeValue(h, in, f, l);
        };
        a.DOGetSafeValue = [](hDevice h, unsigned char* out, int f, int l) {
            return Refuse() ? 0 : KVLP7000S_DOGetSafeValue(h, out, f, l);
        };
        a.DOSetValue = [](hDevice h, const unsigned char* in, int f, int l) {
            return Refuse() ? 0 : KVLP7000S_DOSetValue(h, in, f, l);
        };
        return a;
    }();
    return &api;
}

// Registers and coils of the KVL-P7141S pulse output.
constexpr int kRegDoMode = 0, kRegHighWidth = 32, kRegCount = 128, kCoilPulseRun = 96;

class PulsePanels : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        digital::SetPollPeriodMs(30);
        g_refuse = 0;
        zavix::DeviceApi::Install(RefusingApi());
    }
    void TearDown() override {
        panel.reset();
        if (h != KVL_NO_DEVICE)
            zavix::DeviceHandles::Instance().Retire(h);
        if (mod)
            mod->stop();
        digital::SetPollPeriodMs(0);
        DeviceTest::TearDown();
    }

    // A simulated module of the model and a handle to it.
    void StartModule(const char* model) {
        mod = std::make_unique<sim::Module>(model, "127.0.0.71");
        ASSERT_TRUE(mod->start()) << mod->error();
        h = devtest::ConnectHandle("127.0.0.71", mod->port(), devtest::kRoomMs, devtest::kRoomMs);
        ASSERT_NE(h, KVL_NO_DEVICE);
        info = MakeInfo("127.0.0.71", model, h);
    }
    template <class Panel>
    static CKVLP7000S_BaseClass* Make(const _DEVICE_INFO& record, const QString& name) {
        return new Panel(record, name, nullptr);
    }
    // The model's panel made as the tree makes it, created and shown.
    void OpenPanel(const char* code, bool show = true) {
        using Factory = CKVLP7000S_BaseClass* (*)(const _DEVICE_INFO&, const QString&);
        struct Model { const char* code; Factory make; };
        static const Model models[] = {
            {"7141", Make<CKVLP7141S>}, {"7134", Make<CKVLP7134S>}, {"7138", Make<CKVLP7138S>}};
        const Model* m = std::find_if(std::begin(models), std::end(models),
                                      [&](const Model& x) { return std::strcmp(x.code, code) == 0; });
        ASSERT_NE(m, std::end(models));
        panel.reset(dynamic_cast<CDigitalPanel*>(m->make(info, QStringLiteral("功能设置"))));
        ASSERT_TRUE(panel);
        panel->Create(nullptr);
        if (show)
            panel->ShowWindow(SW_SHOW);
    }
    CKVLP7141S_DO* DOPage(int n) { return dynamic_cast<CKVLP7141S_DO*>(panel->DOPageWnd(n)); }
    CKVLP7141S_DI* DIPage(int n) { return dynamic_cast<CKVLP7141S_DI*>(panel->DIPageWnd(n)); }
    void SelectDOTab(int n) {
        auto* tab = panel->GetDlgItemAs<CTabCtrl>(panel->Traits().tabDO);
        ASSERT_NE(tab, nullptr);
        tab->SetCurSel(n);
        panel->OnSelChangeDOTab();
    }
    void SelectDITab(int n) {
        auto* tab = panel->GetDlgItemAs<CTabCtrl>(panel->Traits().tabDI);
        ASSERT_NE(tab, nullptr);
        tab->SetCurSel(n);
        panel->OnSelChangeDITab();
    }
    static void Click(CWnd* w, int id) {
        auto* b = qobject_cast<QAbstractButton*>(w->GetDlgItem(id));
        ASSERT_NE(b, nullptr) << id;
        b->click();
    }
    static void ChooseMode(CWnd* w, int id, int mode) {
        auto* combo = w->GetDlgItemAs<QComboBox>(id);
        ASSERT_NE(combo, nullptr);
        combo->setCurrentIndex(mode - 1);
    }
    uint16_t Holding(int addr) {
        std::lock_guard g(mod->device().mutex());
        return mod->device().holding(addr);
    }
    bool Coil(int addr) {
        std::lock_guard g(mod->device().mutex());
        return mod->device().coil(addr);
    }
    // Brings a DO page of the KVL-P7141S to a mode with widths of 1 ms each
    // (a pulse every 2 ms), through its own buttons.
    void SetUpPulseChannel(int ch, int mode, const char* count = nullptr) {
        SelectDOTab(ch);
        CKVLP7141S_DO* page = DOPage(ch);
        ASSERT_NE(page, nullptr);
        ChooseMode(page, CKVLP7141S_DO::IDC_MODE, mode);
        Click(page, CKVLP7141S_DO::IDC_APPLY_CURRENT);
        ASSERT_EQ(panel->m_nMode[8 + ch].load(), mode);
        page->SetDlgItemText(CKVLP7141S_DO::IDC_LOW_WIDTH, QStringLiteral("10"));
        page->SetDlgItemText(CKVLP7141S_DO::IDC_HIGH_WIDTH, QStringLiteral("10"));
        Click(page, CKVLP7141S_DO::IDC_SET_CURRENT);
        if (count) {
            page->SetDlgItemText(CKVLP7141S_DO::IDC_PULSE_COUNT, QString::fromUtf8(count));
            Click(page, CKVLP7141S_DO::IDC_SET_COUNT);
        }
    }

    std::unique_ptr<sim::Module> mod;
    hDevice h = KVL_NO_DEVICE;
    _DEVICE_INFO info{};
    std::unique_ptr<CDigitalPanel> panel;
};

// The factories build the three panels; the KVL-P7141S has its own pages,
// the DO-only models one shared DO page per output.
TEST_F(PulsePanels, FactoriesBuildThePanels) {
    StartModule("KVL-P7141S");
    OpenPanel("7141");
    ASSERT_NE(dynamic_cast<CKVLP7141S*>(panel.get()), nullptr);
    EXPECT_EQ(panel->GetDlgItemText(panel->Traits().browse), QStringLiteral("浏览"));
    for (int n = 0; n < 8; ++n) {
        ASSERT_NE(DIPage(n), nullptr);
        ASSERT_NE(DOPage(n), nullptr);
        EXPECT_EQ(DIPage(n)->m_nChannel, n);
        EXPECT_EQ(DOPage(n)->m_nChannel, n);
    }
    EXPECT_TRUE(apptest::WaitFor([&] { return panel->PollCycles() >= 2; }));
    panel.reset();

    struct Case { const char* model; const char* code; int ndo; };
    for (const Case& c : {Case{"KVL-P7134S", "7134", 16}, Case{"KVL-P7138S", "7138", 8}}) {
        SCOPED_TRACE(c.model);
        zavix::DeviceHandles::Instance().Retire(h);
        mod->stop();
        StartModule(c.model);
        OpenPanel(c.code);
        EXPECT_EQ(panel->DICount(), 0);
        ASSERT_EQ(panel->DOCount(), c.ndo);
        auto* tab = panel->GetDlgItemAs<CTabCtrl>(panel->Traits().tabDO);
        ASSERT_NE(tab, nullptr);
        EXPECT_EQ(tab->GetItemCount(), c.ndo);
        EXPECT_EQ(tab->GetItemText(c.ndo - 1), QStringLiteral("DO-%1").arg(c.ndo - 1));
        for (int n = 0; n < c.ndo; ++n) {
            ASSERT_NE(panel->DOPage(n), nullptr);
            EXPECT_EQ(panel->DOPage(n)->m_nChannelCount, c.ndo);
            EXPECT_NE(panel->GetDlgItem(panel->Traits().firstOutput + n), nullptr);
            EXPECT_NE(panel->GetDlgItem(panel->Traits().firstSafe + n), nullptr);
        }
        panel.reset();
    }
}

// A finite run: the count written, started, counted down in the simulator
// and shown by the page, then ending by itself, which the status timer
// notices and stops on.  A continuous run is stopped with the button.
TEST_F(PulsePanels, PulseOutputStartedCountedDownAndStopped) {
    StartModule("KVL-P7141S");
    sim::digital::useManualClock(mod->device());
    OpenPanel("7141");
    SetUpPulseChannel(2, CKVLP7141S_DO::MODE_FINITE, "100");
    CKVLP7141S_DO* page = DOPage(2);
    EXPECT_EQ(Holding(kRegDoMode + 2), 5);
    EXPECT_EQ(Holding(kRegCount + 2), 100);
    EXPECT_EQ(page->GetDlgItemText(CKVLP7141S_DO::IDC_FREQUENCY), QStringLiteral("500.000"));
    EXPECT_EQ(page->GetDlgItemText(CKVLP7141S_DO::IDC_DUTY), QStringLiteral("50.000"));

    EXPECT_EQ(page->GetDlgItemText(CKVLP7141S_DO::IDC_START_STOP), QStringLiteral("开始"));
    Click(page, CKVLP7141S_DO::IDC_START_STOP);
    EXPECT_EQ(page->GetDlgItemText(CKVLP7141S_DO::IDC_START_STOP), QStringLiteral("停止"));
    EXPECT_TRUE(Coil(kCoilPulseRun + 2));
    EXPECT_TRUE(page->IsStatusTimerRunning());
    EXPECT_EQ(page->StatusTimerPeriod(), 1000u);

    // 60 ms: 30 pulses out, 70 to go, as the page shows when it is shown again.
    sim::digital::advance(mod->device(), 600);
    EXPECT_EQ(sim::digital::pulsesOutput(mod->device(), 2), 30u);
    SelectDOTab(3);
    EXPECT_FALSE(page->IsStatusTimerRunning()) << "a hidden page polls nothing";
    SelectDOTab(2);
    EXPECT_EQ(page->GetDlgItemText(CKVLP7141S_DO::IDC_PULSE_COUNT), QStringLiteral("70"));
    EXPECT_EQ(page->GetDlgItemText(CKVLP7141S_DO::IDC_START_STOP), QStringLiteral("停止"));
    EXPECT_EQ(page->StatusTimerPeriod(), 500u);

    // The run ends by itself; the next tick shows "开始" and ends the timer.
    sim::digital::advance(mod->device(), 2000);
    EXPECT_EQ(sim::digital::pulsesOutput(mod->device(), 2), 100u);
    ASSERT_TRUE(apptest::WaitFor([&] { return !page->IsStatusTimerRunning(); }, 5000));
    EXPECT_EQ(page->GetDlgItemText(CKVLP7141S_DO::IDC_START_STOP), QStringLiteral("开始"));
    SelectDOTab(3);
    SelectDOTab(2);
    EXPECT_EQ(page->GetDlgItemText(CKVLP7141S_DO::IDC_PULSE_COUNT), QStringLiteral("0"));

    // Continuous output on channel 4, stopped by the button.
    SetUpPulseChannel(4, CKVLP7141S_DO::MODE_CONTINUOUS);
    CKVLP7141S_DO* page4 = DOPage(4);
    Click(page4, CKVLP7141S_DO::IDC_START_STOP);
    sim::digital::advance(mod->device(), 1000);
    EXPECT_EQ(sim::digital::pulsesOutput(mod->device(), 4), 50u);
    EXPECT_TRUE(page4->IsStatusTimerRunning());
    Click(page4, CKVLP7141S_DO::IDC_START_STOP);
    EXPECT_FALSE(Coil(kCoilPulseRun + 4));
    EXPECT_FALSE(page4->IsStatusTimerRunning());
    EXPECT_EQ(page4->GetDlgItemText(CKVLP7141S_DO::IDC_START_STOP), QStringLiteral("开始"));
    sim::digital::advance(mod->device(), 1000);
    EXPECT_EQ(sim::digital::pulsesOutput(mod->device(), 4), 50u);
}

// While channel 0 runs a finite train, the count, add count, widths, delay
// and output set on other channels write those channels alone: channel 0
// keeps its pulses to go.
TEST_F(PulsePanels, WritesOfOneChannelLeaveARunningChannelAlone) {
    StartModule("KVL-P7141S");
    sim::digital::useManualClock(mod->device());
    OpenPanel("7141");
    SetUpPulseChannel(0, CKVLP7141S_DO::MODE_FINITE, "100");
    Click(DOPage(0), CKVLP7141S_DO::IDC_START_STOP);
    sim::digital::advance(mod->device(), 200);
    ASSERT_EQ(Holding(kRegCount + 0), 90);

    SetUpPulseChannel(1, CKVLP7141S_DO::MODE_FINITE);
    CKVLP7141S_DO* page = DOPage(1);

    mod->clearFrames();
    page->SetDlgItemText(CKVLP7141S_DO::IDC_PULSE_COUNT, QStringLiteral("7"));
    Click(page, CKVLP7141S_DO::IDC_SET_COUNT);
    EXPECT_TRUE(WritesOnlyTo(WritesOf(*mod), false, kRegCount + 1, kRegCount + 1));
    EXPECT_EQ(Holding(kRegCount + 1), 7);
    EXPECT_EQ(Holding(kRegCount + 0), 90);

    mod->clearFrames();
    page->SetDlgItemText(CKVLP7141S_DO::IDC_APPEND_COUNT, QStringLiteral("3"));
    Click(page, CKVLP7141S_DO::IDC_APPEND);
    EXPECT_TRUE(WritesOnlyTo(WritesOf(*mod), false, 97, 97));

    mod->clearFrames();
    page->SetDlgItemText(CKVLP7141S_DO::IDC_LOW_WIDTH, QStringLiteral("70000"));   // low 16 bits: 4464
    page->SetDlgItemText(CKVLP7141S_DO::IDC_HIGH_WIDTH, QStringLiteral("30"));
    Click(page, CKVLP7141S_DO::IDC_SET_CURRENT);
    EXPECT_TRUE(WritesOnlyTo(WritesOf(*mod), false, kRegHighWidth + 2, kRegHighWidth + 3));
    EXPECT_EQ(Holding(kRegHighWidth + 2), 30);
    EXPECT_EQ(Holding(kRegHighWidth + 3), 70000 & 0xFFFF);
    EXPECT_EQ(Holding(kRegHighWidth + 0), 10);

    // The output switch of channel 5 in immediate mode: coil 5 alone.
    SelectDOTab(5);
    CKVLP7141S_DO* page5 = DOPage(5);
    ChooseMode(page5, CKVLP7141S_DO::IDC_MODE, CKVLP7141S_DO::MODE_IMMEDIATE);
    Click(page5, CKVLP7141S_DO::IDC_APPLY_CURRENT);
    mod->clearFrames();
    Click(page5, CKVLP7141S_DO::IDC_OUTPUT);
    EXPECT_TRUE(WritesOnlyTo(WritesOf(*mod), true, 5, 5));
    EXPECT_TRUE(Coil(5));
    EXPECT_EQ(page5->GetDlgItemText(CKVLP7141S_DO::IDC_OUTPUT), QStringLiteral("DO输出高"));

    // A panel output button and a DI page's settings: their own channel too.
    mod->clearFrames();
    Click(panel.get(), 1220 + 6);
    EXPECT_TRUE(WritesOnlyTo(WritesOf(*mod), true, 6, 6));
    SelectDITab(3);
    CKVLP7141S_DI* di = DIPage(3);
    ChooseMode(di, CKVLP7141S_DI::IDC_MODE, digital::DI_MODE_INPUT);
    Click(di, CKVLP7141S_DI::IDC_APPLY_CURRENT);
    mod->clearFrames();
    Click(di, CKVLP7141S_DI::IDC_INVERT);
    Click(di, CKVLP7141S_DI::IDC_SET_CURRENT);
    const auto w = WritesOf(*mod);
    ASSERT_FALSE(w.empty());
    for (const Write& x : w)
        EXPECT_EQ(x.qty, 1) << "fc " << x.fc << " at " << x.addr;

    sim::digital::advance(mod->device(), 200);
    EXPECT_EQ(Holding(kRegCount + 0), 80) << "channel 0 counted on from its own count";
}

// Refused writes leave the pages showing what the module does; a counter
// value of 2^31 or more shows without a sign.
TEST_F(PulsePanels, RefusedWritesShowTheModuleState) {
    StartModule("KVL-P7141S");
    OpenPanel("7141");
    SetUpPulseChannel(1, CKVLP7141S_DO::MODE_CONTINUOUS);
    CKVLP7141S_DO* page = DOPage(1);
    g_refuse = 1;
    Click(page, CKVLP7141S_DO::IDC_START_STOP);
    EXPECT_EQ(page->GetDlgItemText(CKVLP7141S_DO::IDC_START_STOP), QStringLiteral("开始"));
    EXPECT_FALSE(page->IsStatusTimerRunning());
    EXPECT_FALSE(Coil(kCoilPulseRun + 1));

    Click(page, CKVLP7141S_DO::IDC_START_STOP);
    ASSERT_TRUE(Coil(kCoilPulseRun + 1));
    g_refuse = 1;
    Click(page, CKVLP7141S_DO::IDC_START_STOP);
    EXPECT_EQ(page->GetDlgItemText(CKVLP7141S_DO::IDC_START_STOP), QStringLiteral("停止"));
    EXPECT_TRUE(page->IsStatusTimerRunning());
    EXPECT_TRUE(Coil(kCoilPulseRun + 1));

    // DI page: counter start refused, inversion refused.
    SelectDITab(2);
    CKVLP7141S_DI* di = DIPage(2);
    ChooseMode(di, CKVLP7141S_DI::IDC_MODE, digital::DI_MODE_COUNTER);
    Click(di, CKVLP7141S_DI::IDC_APPLY_CURRENT);
    const QString before = di->GetDlgItemText(CKVLP7141S_DI::IDC_START_STOP);
    const BYTE runBefore = di->m_byCounterRunBuf[2];
    g_refuse = 1;
    Click(di, CKVLP7141S_DI::IDC_START_STOP);
    EXPECT_EQ(di->GetDlgItemText(CKVLP7141S_DI::IDC_START_STOP), before);
    EXPECT_EQ(di->m_byCounterRunBuf[2], runBefore);

    const bool invertBefore = di->IsDlgButtonChecked(CKVLP7141S_DI::IDC_INVERT) == BST_CHECKED;
    Click(di, CKVLP7141S_DI::IDC_INVERT);
    g_refuse = 1;
    Click(di, CKVLP7141S_DI::IDC_SET_CURRENT);
    EXPECT_EQ(di->IsDlgButtonChecked(CKVLP7141S_DI::IDC_INVERT) == BST_CHECKED, invertBefore);

    // A filter read that fails leaves the box as the user saw it.
    di->CheckDlgButton(CKVLP7141S_DI::IDC_FILTER, BST_CHECKED);
    g_refuse = 1;
    di->RefreshChannel();
    EXPECT_EQ(g_refuse.load(), 0);
    EXPECT_EQ(di->IsDlgButtonChecked(CKVLP7141S_DI::IDC_FILTER), BST_CHECKED);

    // Safe-state button refused: back to the state before the click.
    auto* safe = qobject_cast<QAbstractButton*>(panel->GetDlgItem(1230 + 3));
    ASSERT_NE(safe, nullptr);
    const bool checked = safe->isChecked();
    g_refuse = 1;
    safe->click();
    EXPECT_EQ(safe->isChecked(), checked);

    // The poll's counter value and a stopped counter's refresh: unsigned.
    di->SendMessage(WM_USER_UPDATEDATA, digital::PAGE_DATA_COUNT, static_cast<LPARAM>(uint32_t(3000000000u)));
    EXPECT_EQ(di->GetDlgItemText(CKVLP7141S_DI::IDC_COUNT), QStringLiteral("3000000000"));
    di->SendMessage(WM_USER_UPDATEDATA, digital::PAGE_DATA_FREQUENCY, 995);
    EXPECT_EQ(di->GetDlgItemText(CKVLP7141S_DI::IDC_FREQUENCY), QStringLiteral("  9.95"));
}

// A mode code from the module that no list entry stands for leaves the list
// without a selection: the apply buttons then write nothing.
TEST_F(PulsePanels, UnknownModeLeavesTheApplyButtonsInert) {
    StartModule("KVL-P7141S");
    OpenPanel("7141");
    panel->m_nMode[3] = 9;
    panel->m_nMode[8 + 3] = 9;
    SelectDITab(3);
    SelectDOTab(3);
    CKVLP7141S_DI* di = DIPage(3);
    CKVLP7141S_DO* dout = DOPage(3);
    di->RefreshChannel();
    dout->RefreshChannel();
    EXPECT_EQ(di->GetDlgItemAs<QComboBox>(CKVLP7141S_DI::IDC_MODE)->currentIndex(), -1);
    EXPECT_EQ(dout->GetDlgItemAs<QComboBox>(CKVLP7141S_DO::IDC_MODE)->currentIndex(), -1);
    EXPECT_FALSE(di->GetDlgItem(CKVLP7141S_DI::IDC_SET_CURRENT)->isVisibleTo(di));
    mod->clearFrames();
    for (int id : {int(CKVLP7141S_DI::IDC_APPLY_CURRENT), int(CKVLP7141S_DI::IDC_APPLY_ALL)})
        Click(di, id);
    for (int id : {int(CKVLP7141S_DO::IDC_APPLY_CURRENT), int(CKVLP7141S_DO::IDC_APPLY_ALL)})
        Click(dout, id);
    for (const auto& f : mod->frames())
        EXPECT_FALSE(f.size() > 7 && (f[7] == 6 || f[7] == 16)) << "a register write";
    EXPECT_EQ(panel->m_nMode[3].load(), 9);
    EXPECT_EQ(panel->m_nMode[8 + 3].load(), 9);
}

// The poll thread feeds the selected pages of the KVL-P7141S: the
// frequency in hundredths of a hertz, the output level; and the panel's
// LEDs and output buttons.
TEST_F(PulsePanels, PollShowsThePagesValues) {
    StartModule("KVL-P7141S");
    OpenPanel("7141");
    SelectDITab(1);
    CKVLP7141S_DI* di = DIPage(1);
    ChooseMode(di, CKVLP7141S_DI::IDC_MODE, digital::DI_MODE_FREQUENCY);
    Click(di, CKVLP7141S_DI::IDC_APPLY_CURRENT);
    ASSERT_EQ(panel->m_nMode[1].load(), digital::DI_MODE_FREQUENCY);
    EXPECT_FALSE(di->GetDlgItem(CKVLP7141S_DI::IDC_INVERT)->isVisibleTo(di));
    sim::digital::setInputFrequency(mod->device(), 1, 9.95);
    EXPECT_TRUE(apptest::WaitFor(
        [&] { return di->GetDlgItemText(CKVLP7141S_DI::IDC_FREQUENCY) == QStringLiteral("  9.95"); }, 5000));

    SelectDOTab(3);
    CKVLP7141S_DO* page = DOPage(3);
    ChooseMode(page, CKVLP7141S_DO::IDC_MODE, CKVLP7141S_DO::MODE_IMMEDIATE);
    Click(page, CKVLP7141S_DO::IDC_APPLY_CURRENT);
    unsigned char v[8] = {};
    v[3] = 1;
    ASSERT_EQ(KVLP7000S_DOSetValue(h, v, 3, 3), 1);
    EXPECT_TRUE(apptest::WaitFor(
        [&] { return page->GetDlgItemText(CKVLP7141S_DO::IDC_OUTPUT) == QStringLiteral("DO输出高"); }, 5000));
    EXPECT_TRUE(apptest::WaitFor([&] { return digital::GetLed(panel->GetDlgItem(1220 + 3)) == Led::On; }, 5000));

    sim::digital::setInput(mod->device(), 6, true);
    EXPECT_TRUE(apptest::WaitFor([&] { return digital::GetLed(panel->GetDlgItem(1101 + 6)) == Led::On; }, 5000));
}

// Frequency and duty cycle of the typed widths, in single precision.
TEST_F(PulsePanels, FrequencyAndDutyOfTheWidths) {
    StartModule("KVL-P7141S");
    OpenPanel("7141");
    SetUpPulseChannel(0, CKVLP7141S_DO::MODE_CONTINUOUS);
    CKVLP7141S_DO* page = DOPage(0);
    struct Case { const char* low; const char* high; const char* freq; const char* duty; };
    const Case cases[] = {
        {"3", "7", "1000.000", "70.000"},
        {"3", "4", "1428.572", "57.143"},
        {"1", "0", "10000.000", " 0.000"},
        {"0", "0", "", ""},
        {"-5", "5", "", ""},
        {"99999999999999999999", "abc", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.low) + "/" + c.high);
        page->SetDlgItemText(CKVLP7141S_DO::IDC_LOW_WIDTH, QString::fromUtf8(c.low));
        page->SetDlgItemText(CKVLP7141S_DO::IDC_HIGH_WIDTH, QString::fromUtf8(c.high));
        page->OnWidthChanged();
        if (std::string(c.low).size() > 10) {
            // No overflow: the low 32 bits of the typed number.
            EXPECT_FALSE(page->GetDlgItemText(CKVLP7141S_DO::IDC_FREQUENCY).isEmpty());
            continue;
        }
        EXPECT_EQ(page->GetDlgItemText(CKVLP7141S_DO::IDC_FREQUENCY), QString::fromUtf8(c.freq));
        EXPECT_EQ(page->GetDlgItemText(CKVLP7141S_DO::IDC_DUTY), QString::fromUtf8(c.duty));
    }
}

// One status timer per page: it ends when the page gets another channel,
// when the page is hidden, and with the panel.
TEST_F(PulsePanels, StatusTimersEnd) {
    StartModule("KVL-P7141S");
    sim::digital::useManualClock(mod->device());
    OpenPanel("7141");
    SetUpPulseChannel(6, CKVLP7141S_DO::MODE_CONTINUOUS);
    CKVLP7141S_DO* page = DOPage(6);
    Click(page, CKVLP7141S_DO::IDC_START_STOP);
    ASSERT_TRUE(page->IsStatusTimerRunning());
    page->SetChannel(7);
    EXPECT_FALSE(page->IsStatusTimerRunning());
    page->SetChannel(6);
    page->ShowWindow(SW_HIDE);
    page->ShowWindow(SW_SHOW);
    EXPECT_TRUE(page->IsStatusTimerRunning()) << "showing finds the output running";
    EXPECT_EQ(page->StatusTimerPeriod(), 500u);
    panel->ShowWindow(SW_HIDE);
    EXPECT_FALSE(page->IsStatusTimerRunning()) << "a hidden panel polls no status";
    panel->ShowWindow(SW_SHOW);
    EXPECT_TRUE(page->IsStatusTimerRunning());
    EXPECT_EQ(page->StatusTimerPeriod(), 500u);
    // The run ends while the panel is hidden: shown again, the next tick
    // notices it.
    panel->ShowWindow(SW_HIDE);
    ASSERT_EQ(KVLP7000S_7141S_DOStopPulseOutput(h, 6), 1);
    panel->ShowWindow(SW_SHOW);
    ASSERT_TRUE(apptest::WaitFor([&] { return !page->IsStatusTimerRunning(); }, 5000));
    EXPECT_EQ(page->GetDlgItemText(CKVLP7141S_DO::IDC_START_STOP), QStringLiteral("开始"));
    Click(page, CKVLP7141S_DO::IDC_START_STOP);
    ASSERT_TRUE(page->IsStatusTimerRunning());
    panel->ShowWindow(SW_HIDE);
    // Destroyed with a timer running and the poll thread going.
    panel.reset();
}

// DO-only panels: the levels are read every cycle even while the panel is
// hidden; an output click writes its channel alone and a refused one puts
// the button back; a failed safe-value read shows "无效" on every
// safe-state button, logged on the KVL-P7138S only.
TEST_F(PulsePanels, DOOnlyPanels) {
    struct Case { const char* model; const char* code; int ndo; int logged; };
    for (const Case& c : {Case{"KVL-P7134S", "7134", 16, 0}, Case{"KVL-P7138S", "7138", 8, 1}}) {
        SCOPED_TRACE(c.model);
        host.logMask = 0x1111;
        host.ClearRows();
        StartModule(c.model);
        g_refuse = 1;
        OpenPanel(c.code, false);
        const DigitalPanelTraits& s = panel->Traits();
        for (int n = 0; n < c.ndo; ++n) {
            QWidget* b = panel->GetDlgItem(s.firstSafe + n);
            EXPECT_EQ(platform::GetWindowText(b), QStringLiteral("无效"));
            EXPECT_EQ(digital::GetLed(b), Led::Unknown);
        }
        EXPECT_EQ(CountRows("获取DO安全值失败"), c.logged);

        // Hidden: the levels still arrive.
        const int last = c.ndo - 1;
        auto* out = qobject_cast<QAbstractButton*>(panel->GetDlgItem(s.firstOutput + last));
        ASSERT_NE(out, nullptr);
        unsigned char v[16] = {};
        v[last] = 1;
        ASSERT_EQ(KVLP7000S_DOSetValue(h, v, last, last), 1);
        EXPECT_TRUE(apptest::WaitFor([&] { return digital::GetLed(out) == Led::On && !out->isChecked(); }, 5000));

        // Channel 1 clicked (pressed: low): coil 1 alone.
        mod->clearFrames();
        auto* b1 = qobject_cast<QAbstractButton*>(panel->GetDlgItem(s.firstOutput + 1));
        b1->click();
        EXPECT_TRUE(WritesOnlyTo(WritesOf(*mod), true, 1, 1));
        // Refused: back to its state before the click.
        const bool checked = b1->isChecked();
        g_refuse = 1;
        b1->click();
        EXPECT_EQ(b1->isChecked(), checked);

        panel.reset();
        zavix::DeviceHandles::Instance().Retire(h);
        h = KVL_NO_DEVICE;
        mod->stop();
    }
}

// Panels destroyed again and again while their poll threads run (with a
// short period), shown and hidden: no deadlock, nothing left behind (run
// this binary under AddressSanitizer).
TEST_F(PulsePanels, DestructionWhilePolling) {
    digital::SetPollPeriodMs(5);
    struct Case { const char* model; const char* code; };
    for (const Case& c : {Case{"KVL-P7141S", "7141"}, Case{"KVL-P7134S", "7134"}, Case{"KVL-P7138S", "7138"}}) {
        SCOPED_TRACE(c.model);
        StartModule(c.model);
        for (int round = 0; round < 5; ++round) {
            OpenPanel(c.code, round % 2 == 0);
            const unsigned cycles = panel->PollCycles();
            EXPECT_TRUE(apptest::WaitFor([&] { return panel->PollCycles() >= cycles + 2; }, 5000));
            panel.reset();
        }
        zavix::DeviceHandles::Instance().Retire(h);
        h = KVL_NO_DEVICE;
        mod->stop();
    }
}

}  // namespace

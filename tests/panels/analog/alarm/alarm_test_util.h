// Fixture of the alarm display and alarm page tests: a simulated analog
// module on loopback, its device-list entry with a stand-in data panel (the
// marked panel the display counts its failures on) and the alarm display in
// the slots where the device tree puts them, scripted message boxes, and
// readers of the module's request log.
#pragma once

#include "DeviceHandles.h"
#include "analog/pages/KVLP7000S_AlarmSet.h"
#include "analog/pages/KVLP7000S_SetLimitValue.h"

#include <controls.h>
#include <usermsg.h>
#include <wnd.h>

#include <analog.h>
#include <analog_alarm.h>
#include <server.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QTabBar>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sim_test_util.h"

namespace alarmtest {

using sim::analog::Alarm;

constexpr const char* kAnalogModels[] = {"KVL-P7157S", "KVL-P7166S", "KVL-P7174S",
                                         "KVL-P7174R", "KVL-P7176S", "KVL-P7178S"};

// A data panel standing in for the analog panels: the module's marked panel,
// keeping its alarm display as the KVL-P7176S panel does, and sending it the
// two messages that panel sends.
class StubDataPanel : public CKVLP7000S_BaseClass {
public:
    explicit StubDataPanel(const _DEVICE_INFO& info)
        : CKVLP7000S_BaseClass(0, info, QStringLiteral("数据采集"), TRUE, nullptr, nullptr) {}
    ~StubDataPanel() override {
        displayAtDestruction = m_pLimitValueDlg;
        if (atDestruction)
            atDestruction();
    }
    LRESULT SendChannelNum(int count) {
        return m_pLimitValueDlg ? ::SendMessage(m_pLimitValueDlg->GetSafeHwnd(), WM_USER_CHANNELNUM, 0, count) : 0;
    }
    LRESULT SendAvgRange(int code) {
        return m_pLimitValueDlg ? ::SendMessage(m_pLimitValueDlg->GetSafeHwnd(), WM_USER_AVGRANGE, 0, code) : 0;
    }
    CKVLP7000S_SetLimitValue* m_pLimitValueDlg = nullptr;
    // What the panel still points at when it goes (after its display), and
    // a test's look around at that moment.
    static inline CKVLP7000S_SetLimitValue* displayAtDestruction = nullptr;
    static inline std::function<void()> atDestruction;
};

using devtest::Request;
inline bool IsWrite(const Request& r) { return r.fc == 5 || r.fc == 6 || r.fc == 15 || r.fc == 16; }

class AlarmTest : public devtest::DeviceTest {
protected:
    void TearDown() override {
        CloseModule();
        StubDataPanel::atDestruction = nullptr;
        CKVLP7000S_SetLimitValue::SetReadCycleMs(0);
        devtest::DeviceTest::TearDown();
    }

    // A simulated module of that model on 127.0.0.<host>, connected, listed
    // with a stand-in data panel in slot 0, as the tree lists it.
    void OpenModule(const std::string& model, int host = 71) {
        ip = "127.0.0." + std::to_string(host);
        mod = std::make_unique<sim::Module>(model, ip, 0);
        ASSERT_TRUE(mod->start()) << mod->error();
        this->host.port = mod->port();
        const hDevice h = devtest::ConnectHandle(ip.c_str(), mod->port(), devtest::kRoomMs, devtest::kRefusalRecvMs);
        ASSERT_NE(h, KVL_NO_DEVICE);
        info = devtest::MakeInfo(ip.c_str(), model.c_str(), h);
        sim::analog::sample(Dev());   // the module's factory settings
        dataPanel = new StubDataPanel(info);
        entry = AddEntry(info, nullptr, dataPanel);
    }
    // The alarm display as the tree builds it: constructed with the data
    // panel as owner, created in the panel area, kept in slot 1; the
    // KVL-P7176S panel's pointer set.
    CKVLP7000S_SetLimitValue* OpenDisplay(bool link = true) {
        auto* dlg = new CKVLP7000S_SetLimitValue(zavix::DeviceHandles::Instance().Copy(info),
                                                 QStringLiteral("报警显示"), nullptr, dataPanel);
        EXPECT_TRUE(dlg->Create(CKVLP7000S_SetLimitValue::IDD, &area));
        {
            zavix::DeviceStateLock lock;
            entry->pFuncDlg[1] = dlg;
            entry->nFuncDlgCount = 2;
        }
        if (link)
            LinkLimitValueDlg<StubDataPanel>(dataPanel, dlg);
        dlg->ShowWindow(SW_SHOW);
        display = dlg;
        return dlg;
    }
    // As the tree closes the module: its panels, then its handle.
    void CloseModule() {
        if (entry) {
            zavix::DestroyEntryPanels(entry);
            zavix::ReleaseDeviceEntry(entry);
            entry = nullptr;
        }
        display = nullptr;
        dataPanel = nullptr;
        if (mod)
            mod->stop();
    }
    // Destroys only the display (window, then object), as the tree does
    // with slot 1.
    void CloseDisplay() {
        CKVLP7000S_BaseClass* p = nullptr;
        {
            zavix::DeviceStateLock lock;
            p = entry->pFuncDlg[1];
            entry->pFuncDlg[1] = nullptr;
            entry->nFuncDlgCount = 1;
        }
        if (p) {
            p->DestroyWindow();
            delete p;
        }
        display = nullptr;
    }

    sim::Device& Dev() { return mod->device(); }

    // The module's requests since the log was last cleared.
    std::vector<Request> Requests() const { return devtest::RequestsOf(*mod); }
    std::vector<Request> Writes() const {
        std::vector<Request> out;
        for (const Request& r : Requests())
            if (IsWrite(r))
                out.push_back(r);
        return out;
    }
    size_t CountRequests(int fc, int addr) const {
        size_t n = 0;
        for (const Request& r : Requests())
            n += r.fc == fc && r.addr == addr;
        return n;
    }

    // The user's actions.
    static void Click(CWnd* w, int id) {
        auto* b = qobject_cast<QAbstractButton*>(w->GetDlgItem(id));
        ASSERT_NE(b, nullptr);
        b->click();
    }
    static void Choose(CWnd* w, int comboId, int index) {
        auto* box = w->GetDlgItemAs<QComboBox>(comboId);
        ASSERT_NE(box, nullptr);
        apptest::ChooseEntry(box, index);
    }
    static void Type(CWnd* w, int editId, const QString& text) {
        auto* edit = w->GetDlgItemAs<QLineEdit>(editId);
        ASSERT_NE(edit, nullptr);
        edit->setText(text);
    }
    static QStringList Items(CWnd* w, int comboId) {
        QStringList items;
        if (auto* box = w->GetDlgItemAs<QComboBox>(comboId))
            for (int i = 0; i < box->count(); ++i)
                items << box->itemText(i);
        return items;
    }
    static int Selected(CWnd* w, int comboId) {
        auto* box = w->GetDlgItemAs<QComboBox>(comboId);
        return box ? box->currentIndex() : -2;
    }
    static void SelectTab(CKVLP7000S_SetLimitValue* dlg, int index) {
        auto* tab = dlg->GetDlgItemAs<CTabCtrl>(CKVLP7000S_SetLimitValue::IDC_TAB_ALARM);
        ASSERT_NE(tab, nullptr);
        tab->TabBar()->setCurrentIndex(index);
    }
    // Whether the page's lamp shows the alarm icon, the normal icon, or
    // neither (-1).
    static int Lamp(CKVLP7000S_AlarmSet* page) {
        const qint64 key = platform::GetBitmapKey(page->GetDlgItem(CKVLP7000S_AlarmSet::IDC_LAMP));
        return key == page->m_hIconAlarm.cacheKey() ? 1 : key == page->m_hIconNormal.cacheKey() ? 0 : -1;
    }
    static QString Hint(CKVLP7000S_AlarmSet* page) { return page->GetDlgItemText(CKVLP7000S_AlarmSet::IDC_STATIC_HINT); }
    QStringList BoxTexts() const { return ui.BoxTexts(); }

    apptest::ScriptedUi ui;
    CPageHost area;
    std::string ip;
    std::unique_ptr<sim::Module> mod;
    _DEVICE_INFO info{};
    _DIALOG_ITEM* entry = nullptr;
    StubDataPanel* dataPanel = nullptr;
    CKVLP7000S_SetLimitValue* display = nullptr;
};

}  // namespace alarmtest

// Closing the main window with modules logged in: the window goes first,
// every worker thread of every module is asked to stop (each pause ends at
// once) and all are waited for together; only then does each module go, in
// list order, its panels before its handle.
#include "WatchdogPage.h"
#include "analog/KVLP7176S.h"
#include "analog/TabbedAnalogPanel.h"
#include "analog/pages/KVLP7000S_SetLimitValue.h"
#include "digital/DigitalCommon.h"
#include "digital/DigitalPanel.h"

#include "MainFrm.h"
#include "tree_test_util.h"

#include <QAbstractButton>
#include <QElapsedTimer>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

namespace {

// What the close showed when it released a handle.
struct Release {
    hDevice handle = KVL_NO_DEVICE;
    bool windowShown = true;
    bool ownPanelsGone = false;        // the module's own panels
    bool othersStillWhole = false;     // every module not yet released keeps its panels...
    bool othersThreadsEnded = false;   // ...whose threads have all ended
};

std::mutex g_mx;
std::function<Release(hDevice)> g_note;  // set while the close is watched
std::vector<Release> g_releases;

int NotingRelease(hDevice h) {
    {
        std::lock_guard lk(g_mx);
        if (g_note)
            g_releases.push_back(g_note(h));
    }
    return KVLP7000S_ReleaseDevice(h);
}

std::vector<CKVLP7000S_BaseClass*> PanelsOf(const _DIALOG_ITEM* e) {
    std::vector<CKVLP7000S_BaseClass*> panels;
    for (CKVLP7000S_BaseClass* p : e->pFuncDlg)
        if (p)
            panels.push_back(p);
    if (e->pMainDlg)
        panels.push_back(e->pMainDlg);
    return panels;
}

class Closing : public treetest::TreeTest {
protected:
    void TearDown() override {
        {
            std::lock_guard lk(g_mx);
            g_note = nullptr;
            g_releases.clear();
        }
        zavix::DeviceHandles::Instance().ResetLifecycle();
        digital::SetPollPeriodMs(0);
        CKVLP7000S_SetLimitValue::SetReadCycleMs(0);
        StoreSetting(theApp.m_nReconnectInterval, 5);  // threads a failed test left may still read it
        treetest::TreeTest::TearDown();
    }
    static void Click(CWnd* w, int id) { qobject_cast<QAbstractButton*>(w->GetDlgItem(id))->click(); }
};

// Every kind of pause waits two minutes here: the digital polls, the
// acquisition intervals (a precise and a plain one), the alarm displays'
// reading, every module's watchdog heartbeat and a reconnection that waits
// out its interval after its success.  A close that sat out even one of them
// would take most of two minutes; it takes a small part of it.
TEST_F(Closing, TheWindowGoesFirstEveryPauseEndsAtOnceThenEachModuleGoesInListOrder) {
    constexpr int kPauseMs = 120000;
    digital::SetPollPeriodMs(kPauseMs);
    CKVLP7000S_SetLimitValue::SetReadCycleMs(kPauseMs);
    StoreSetting(theApp.m_nReconnectInterval, kPauseMs / 1000);
    StoreSetting(theApp.m_nReconnectCount, -1);

    QElapsedTimer setup;
    setup.start();
    struct Module {
        const char* model;
        bool acquire;
        bool readAlarms;
    };
    const Module modules[] = {
        {"KVL-P7137S", false, false}, {"KVL-P7132S", false, false}, {"KVL-P7141S", false, false},
        {"KVL-P7178S", true, true},   {"KVL-P7174S", true, false},  {"KVL-P7157S", true, true},
        {"KVL-P7176S", true, false},  {"KVL-P7199S", false, false},
    };
    std::vector<_DIALOG_ITEM*> entries;
    std::vector<CDigitalPanel*> digitalPanels;
    std::vector<CTabbedAnalogPanel*> runs;
    std::vector<CKVLP7000S_SetLimitValue*> readers;
    std::vector<CWatchDogDlg*> watchdogs;
    int host = 150;
    for (const Module& m : modules) {
        SCOPED_TRACE(m.model);
        _DIALOG_ITEM* e = LogIn(m.model, host++);
        ASSERT_EQ(e->info.bLogin, 1);
        entries.push_back(e);
        CKVLP7000S_BaseClass* panel = e->pFuncDlg[0];
        if (auto* p = dynamic_cast<CDigitalPanel*>(panel))
            digitalPanels.push_back(p);
        if (m.acquire) {
            if (auto* p = dynamic_cast<CTabbedAnalogPanel*>(panel)) {
                p->SetDlgItemText(p->Traits().intervalEdit, QString::number(kPauseMs));
                p->OnEnKillfocusInterval();
                Click(p, p->Traits().start);
                ASSERT_TRUE(p->IsRunning());
                runs.push_back(p);
            } else if (auto* p7176 = dynamic_cast<CKVLP7176S*>(panel)) {
                Click(p7176, CKVLP7176S::IDC_START);
                ASSERT_TRUE(p7176->Pacer().isActive());
            }
        }
        if (m.readAlarms) {
            auto* a = dynamic_cast<CKVLP7000S_SetLimitValue*>(e->pFuncDlg[1]);
            ASSERT_NE(a, nullptr);
            Click(a, CKVLP7000S_SetLimitValue::IDC_BUTTON_READ);
            readers.push_back(a);
        }
        auto* info = dynamic_cast<CKVLP7000SBaseInfo*>(e->pMainDlg);
        ASSERT_NE(info, nullptr);
        auto* dog = dynamic_cast<CWatchDogDlg*>(info->GetPage(CKVLP7000SBaseInfo::TabWatchDog));
        ASSERT_NE(dog, nullptr);
        dog->SetDlgItemText(CWatchDogDlg::IDC_EDIT_INTERVAL, QString::number(kPauseMs / 1000));
        Click(dog, CWatchDogDlg::IDC_CHECK_HEARTBEAT);
        ASSERT_EQ(dog->m_nInterval.load(), kPauseMs / 1000);
        watchdogs.push_back(dog);
    }
    ASSERT_EQ(digitalPanels.size(), 3u);
    ASSERT_EQ(runs.size(), 3u);
    ASSERT_EQ(readers.size(), 2u);

    // Six failures in a row start the data panel's reconnection; it succeeds
    // at once and then waits out its interval.
    auto* reconnecting = dynamic_cast<CTabbedAnalogPanel*>(entries[3]->pFuncDlg[0]);
    ASSERT_NE(reconnecting, nullptr);
    const hDevice before = reconnecting->DeviceHandle();
    for (int i = 0; i <= CKVLP7000S_BaseClass::kFailTrigger; ++i)
        reconnecting->NoteCommResult(0);
    ASSERT_TRUE(apptest::WaitFor([&] {
        return reconnecting->DeviceHandle() != before && !reconnecting->m_bReconnecting.load();
    }, 15000));
    ASSERT_TRUE(reconnecting->IsReconnectThreadRunning());

    // Every thread has begun its long pause (the heartbeats restarted theirs
    // with the new interval when the box was ticked).
    ASSERT_TRUE(apptest::WaitFor([&] {
        return std::all_of(digitalPanels.begin(), digitalPanels.end(), [](auto* p) { return p->PollCycles() >= 1; }) &&
               std::all_of(runs.begin(), runs.end(), [](auto* p) { return p->Cycles() >= 1; }) &&
               std::all_of(readers.begin(), readers.end(), [](auto* a) { return a->ReaderCycles() >= 1; });
    }));
    // Each pause began after `setup` started: one waited out would hold the
    // close for at least kPauseMs less this.
    const qint64 setupMs = setup.elapsed();
    ASSERT_LT(setupMs, kPauseMs / 2) << "the machine is too slow for this test to tell";

    std::vector<hDevice> handles;
    for (_DIALOG_ITEM* e : entries)
        handles.push_back(e->info.hDevice);
    std::vector<bool> released(entries.size(), false);
    CMainFrame* frame = theApp.MainFrame();
    ASSERT_TRUE(frame->isVisible());
    zavix::DeviceHandles::Lifecycle lc;
    lc.release = &NotingRelease;
    zavix::DeviceHandles::Instance().SetLifecycle(lc);
    {
        std::lock_guard lk(g_mx);
        g_note = [&](hDevice h) {
            Release r;
            r.handle = h;
            r.windowShown = frame->isVisible();
            const auto it = std::find(handles.begin(), handles.end(), h);
            if (it == handles.end())
                return r;
            const size_t k = static_cast<size_t>(it - handles.begin());
            r.ownPanelsGone = PanelsOf(entries[k]).empty();
            released[k] = true;
            r.othersStillWhole = r.othersThreadsEnded = true;
            for (size_t j = 0; j < entries.size(); ++j) {
                if (released[j])
                    continue;  // freed already (or now): not to be touched
                const std::vector<CKVLP7000S_BaseClass*> panels = PanelsOf(entries[j]);
                r.othersStillWhole = r.othersStillWhole && panels.size() == entries[j]->nFuncDlgCount + 1u;
                for (const CKVLP7000S_BaseClass* p : panels)
                    r.othersThreadsEnded = r.othersThreadsEnded && p->WorkerThreadsEnded();
            }
            return r;
        };
    }

    // As Alt+F4 closes it.
    QElapsedTimer t;
    t.start();
    frame->close();
    const qint64 closeMs = t.elapsed();
    RecordProperty("close_ms", static_cast<int>(closeMs));
    RecordProperty("setup_ms", static_cast<int>(setupMs));
    std::vector<Release> got;
    {
        std::lock_guard lk(g_mx);
        g_note = nullptr;
        got.swap(g_releases);
    }

    EXPECT_FALSE(frame->isVisible());
    EXPECT_TRUE(theApp.m_DeviceList.empty());
    EXPECT_EQ(theApp.m_nDeviceCount, 0);
    EXPECT_LT(closeMs, kPauseMs / 4) << "setup took " << setupMs << " ms";
    ASSERT_EQ(got.size(), handles.size());
    for (size_t k = 0; k < got.size(); ++k) {
        SCOPED_TRACE(modules[k].model);
        EXPECT_EQ(got[k].handle, handles[k]);  // list order, each once
        EXPECT_FALSE(got[k].windowShown);
        EXPECT_TRUE(got[k].ownPanelsGone);
        EXPECT_TRUE(got[k].othersStillWhole);
        EXPECT_TRUE(got[k].othersThreadsEnded);
    }
}

}  // namespace

// The tabbed analog panels through the device tree: the login builds each
// model's panel under "<model>_数据采集" with the alarm display beside it,
// the panel acquires, its pages enter the tree's page list, deleting the
// module while it acquires takes them out; a reconnection started by the
// panel's failed reads hands the new handle to the panel, its pages and its
// channel dialog, and acquisition goes on.
#include "analog/KVLP7176S.h"
#include "analog/KVLP7199S.h"
#include "analog/TabbedAnalogPanels.h"
#include "analog/pages/AnalogListPage.h"
#include "analog/pages/KVLP7000S_SetLimitValue.h"
#include "digital/KVLP7000S_DO2.h"

#include "tree_test_util.h"

#include <controls.h>

#include <QAbstractButton>
#include <QLineEdit>

#include <algorithm>
#include <vector>

namespace {

class TabbedTree : public treetest::TreeTest {
protected:
    bool Listed(const CKVLP7000S_BaseClass* page) const {
        return std::find(tree->m_PanelList.begin(), tree->m_PanelList.end(), page) != tree->m_PanelList.end();
    }
    static void Click(CWnd* w, int id) { qobject_cast<QAbstractButton*>(w->GetDlgItem(id))->click(); }
    static void StartAt(CTabbedAnalogPanel* p, const char* interval) {
        p->GetDlgItemAs<QLineEdit>(p->Traits().intervalEdit)->setText(QString::fromLatin1(interval));
        p->OnEnKillfocusInterval();
        Click(p, p->Traits().start);
    }
    static std::vector<CKVLP7000S_BaseClass*> Pages(CTabbedAnalogPanel* p) {
        std::vector<CKVLP7000S_BaseClass*> pages{p->RealTimePage(), p->HistoryPage(), p->ChannelDialog()};
        if (p->DOPage())
            pages.push_back(p->DOPage());
        return pages;
    }
};

TEST_F(TabbedTree, LoginBuildsThePanelBesideItsAlarmDisplayAndDeleteTakesItOut) {
    const TabbedPanelTraits* rows[] = {&kTraitsKVLP7178S, &kTraitsKVLP7157S, &kTraitsKVLP7166S, &kTraitsKVLP7174S,
                                       &kTraitsKVLP7174R};
    int host = 180;
    for (const TabbedPanelTraits* t : rows) {
        SCOPED_TRACE(t->model);
        _DIALOG_ITEM* e = LogIn(t->model, host++);
        ASSERT_EQ(e->info.bLogin, 1);
        const QString prefix = QString::fromLatin1(t->model).mid(5);
        EXPECT_EQ(ChildTexts(e), (std::vector<QString>{prefix + QStringLiteral("_数据采集"),
                                                       prefix + QStringLiteral("_报警显示")}));
        ASSERT_EQ(e->nFuncDlgCount, 2);
        auto* panel = dynamic_cast<CTabbedAnalogPanel*>(e->pFuncDlg[0]);
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(&panel->Traits(), t);
        EXPECT_EQ(panel->GetTemplateId(), t->dialogId);
        EXPECT_TRUE(panel->m_bMainPanel);
        auto* alarm = dynamic_cast<CKVLP7000S_SetLimitValue*>(e->pFuncDlg[1]);
        ASSERT_NE(alarm, nullptr);
        EXPECT_EQ(alarm->m_pOwnerPanel, panel);
        const std::vector<CKVLP7000S_BaseClass*> pages = Pages(panel);
        for (CKVLP7000S_BaseClass* page : pages) {
            EXPECT_TRUE(Listed(page));
            EXPECT_EQ(page->DeviceHandle(), e->info.hDevice);
        }
        // Shown with its node; acquires; deleted while it acquires.
        tree->setCurrentItem(Node(e)->child(0));
        tree->OnSelChanged();
        EXPECT_TRUE(panel->isVisible());
        StartAt(panel, t->pacing == TabbedPanelTraits::Pacing::Precise ? "4" : "50");
        ASSERT_TRUE(apptest::WaitFor([&] { return panel->RealTimePage()->m_nReadCount >= 2; }));
        tree->setCurrentItem(Node(e)->child(1));
        tree->OnSelChanged();
        EXPECT_TRUE(alarm->isVisible());
        EXPECT_FALSE(panel->isVisible());
        tree->setCurrentItem(Node(e));
        tree->DeleteSelectedDevice();
        for (CKVLP7000S_BaseClass* page : pages)
            EXPECT_FALSE(Listed(page));
    }
}

// The panel's failed reads start the reconnection of the module; the new
// handle reaches the entry, the panel, its pages and its channel dialog, and
// the run goes on with it.
TEST_F(TabbedTree, FailedReadsReconnectAndTheNewHandleReachesThePanelAndItsPages) {
    const treetest::FastReconnect fast;
    _DIALOG_ITEM* e = LogIn("KVL-P7178S", 190);
    auto* panel = dynamic_cast<CTabbedAnalogPanel*>(e->pFuncDlg[0]);
    ASSERT_NE(panel, nullptr);
    const hDevice old = panel->DeviceHandle();
    ASSERT_NE(old, KVL_NO_DEVICE);
    StartAt(panel, "50");
    ASSERT_TRUE(apptest::WaitFor([&] { return panel->RealTimePage()->m_nReadCount >= 1; }));

    sim::Module& m = *modules.back();
    m.stop();
    ASSERT_TRUE(apptest::WaitFor([&] { return panel->m_bReconnecting.load(); }, 15000));
    sim::Module back(m.sharedDevice(), m.address(), m.port());
    ASSERT_TRUE(back.start()) << back.error();
    ASSERT_TRUE(apptest::WaitFor([&] {
        const hDevice h = panel->DeviceHandle();
        if (h == old || h == KVL_NO_DEVICE || panel->m_bReconnecting.load() || e->info.hDevice != h)
            return false;
        for (CKVLP7000S_BaseClass* page : Pages(panel))
            if (page->DeviceHandle() != h)
                return false;
        return true;
    }, 15000));
    // The same run reads through the new connection.
    const size_t frames = back.frameCount();
    ASSERT_TRUE(apptest::WaitFor([&] { return back.frameCount() > frames + 2; }));
    EXPECT_TRUE(panel->IsRunning());
    tree->setCurrentItem(Node(e));
    tree->DeleteSelectedDevice();
}

// Closing the program with a panel of every analog model acquiring at a long
// interval and every alarm display reading: each run and reader is asked to
// end before the first is waited for, and its wait ends at once, so closing
// waits for no panel's interval, let alone for one after another.
TEST_F(TabbedTree, ClosingWithEveryAnalogPanelAcquiringWaitsForNoneInTurn) {
    constexpr int kIntervalMs = 120000;
    QElapsedTimer setup;
    setup.start();
    const char* models[] = {"KVL-P7178S", "KVL-P7157S", "KVL-P7166S", "KVL-P7174S",
                            "KVL-P7174R", "KVL-P7176S", "KVL-P7199S"};
    std::vector<CTabbedAnalogPanel*> tabbed;
    std::vector<CKVLP7000S_SetLimitValue*> alarms;
    CKVLP7176S* p7176 = nullptr;
    int host = 200;
    for (const char* model : models) {
        SCOPED_TRACE(model);
        _DIALOG_ITEM* e = LogIn(model, host++);
        ASSERT_EQ(e->info.bLogin, 1);
        CKVLP7000S_BaseClass* panel = e->pFuncDlg[0];
        if (auto* p = dynamic_cast<CTabbedAnalogPanel*>(panel)) {
            StartAt(p, QByteArray::number(kIntervalMs).constData());
            tabbed.push_back(p);
        } else if (auto* p = dynamic_cast<CKVLP7176S*>(panel)) {
            Click(p, CKVLP7176S::IDC_START);
            ASSERT_TRUE(p->Pacer().isActive());
            p7176 = p;
        } else {
            ASSERT_NE(dynamic_cast<CKVLP7199S*>(panel), nullptr);
        }
        if (auto* a = dynamic_cast<CKVLP7000S_SetLimitValue*>(e->pFuncDlg[1])) {
            tree->setCurrentItem(Node(e)->child(1));
            tree->OnSelChanged();
            Click(a, CKVLP7000S_SetLimitValue::IDC_BUTTON_READ);
            alarms.push_back(a);
        }
    }
    ASSERT_EQ(tabbed.size(), 5u);
    ASSERT_NE(p7176, nullptr);
    ASSERT_EQ(alarms.size(), 6u);
    // Every run has made its first read and waits for its next one; every
    // reader has begun.
    ASSERT_TRUE(apptest::WaitFor([&] {
        return std::all_of(tabbed.begin(), tabbed.end(), [](CTabbedAnalogPanel* p) { return p->Cycles() >= 1; }) &&
               std::all_of(alarms.begin(), alarms.end(),
                           [](CKVLP7000S_SetLimitValue* a) { return a->ReaderCycles() >= 1; });
    }));
    for (CTabbedAnalogPanel* p : tabbed)
        ASSERT_TRUE(p->IsRunning());

    // Every run began its wait after `setup` started: one waited out would
    // hold the close for at least kIntervalMs less this.
    const qint64 setupMs = setup.elapsed();
    RecordProperty("setup_ms", static_cast<int>(setupMs));
    ASSERT_LT(setupMs, kIntervalMs / 2) << "the machine is too slow for this test to tell";
    EXPECT_LT(CloseDocumentTimed(), kIntervalMs / 4) << "setup took " << setupMs << " ms";
}

}  // namespace

// Life of the digital panels: created by the device tree after the login,
// pages entered in and taken out of the tree's page list, and destruction
// that never deadlocks with the poll thread, however it is blocked.
#include "digital_test_util.h"
#include "tree_test_util.h"

#include <QElapsedTimer>
#include <QPointer>

#include <chrono>
#include <thread>

using namespace digitaltest;

namespace {

class DigitalLifecycle : public DigitalTest {
protected:
    // Destroys the panel as the tree does and returns how long it took.
    qint64 TimedClose(CDigitalPanel* p, std::vector<QPointer<CKVLP7000S_BaseClass>>* pages = nullptr) {
        if (pages)
            for (int n = 0; n < p->DICount(); ++n)
                pages->push_back(p->DIPage(n));
        if (pages)
            for (int n = 0; n < p->DOCount(); ++n)
                pages->push_back(p->DOPage(n));
        QElapsedTimer t;
        t.start();
        ClosePanel(p);
        return t.elapsed();
    }
};

// The user-interface thread is busy (it does not handle the sends) while the
// poll thread sends; then the panel goes.  Repeated, for a model with a stop
// event and the two without.
TEST_F(DigitalLifecycle, DestroyedWhileThePollThreadWaitsInASend) {
    struct Case { const char* model; int kind; };
    const Case cases[] = {{"KVL-P7136S", 0}, {"KVL-P7137S", 1}, {"KVL-P7132S", 2}, {"KVL-P7142S", 3}};
    digital::SetPollPeriodMs(5);
    for (const Case& c : cases) {
        const _DEVICE_INFO info = StartModule(c.model, 70 + c.kind);
        for (int round = 0; round < 8; ++round) {
            CDigitalPanel* p = nullptr;
            switch (c.kind) {
            case 0: p = OpenPanel<CKVLP7136S>(info); break;
            case 1: p = OpenPanel<CKVLP7137S>(info); break;
            case 2: p = OpenPanel<CKVLP7132S>(info); break;
            default: p = OpenPanel<CKVLP7142S>(info); break;
            }
            ASSERT_TRUE(WaitCycles(p, 1 + round % 3));
            // Busy for a while without handling anything: the thread blocks
            // in its next send.
            std::this_thread::sleep_for(std::chrono::milliseconds(5 + 7 * round));
            std::vector<QPointer<CKVLP7000S_BaseClass>> pages;
            const qint64 ms = TimedClose(p, &pages);
            EXPECT_LT(ms, 3000) << c.model << " round " << round;
            for (const auto& page : pages)
                EXPECT_TRUE(page.isNull());
        }
    }
}

// The module answers late: the poll thread is inside a device call when the
// panel goes; destruction waits for that call only.
TEST_F(DigitalLifecycle, DestroyedWhileThePollThreadIsInADeviceCall) {
    digital::SetPollPeriodMs(5);
    const _DEVICE_INFO info = StartModule("KVL-P7145S", 75);
    for (int round = 0; round < 4; ++round) {
        auto* p = OpenPanel<CKVLP7145S>(info);
        ASSERT_TRUE(WaitCycles(p, 1));
        Module().inject(sim::Fault::late(150, -1));
        const size_t before = Module().frameCount();
        ASSERT_TRUE(apptest::WaitFor([&] { return Module().frameCount() > before; }));
        const qint64 ms = TimedClose(p);
        EXPECT_LT(ms, 3000) << round;
        Module().clearFaults();
    }
    // A module that never answers: the call ends with the receive time-out.
    auto* p = OpenPanel<CKVLP7145S>(info);
    Module().inject(sim::Fault::noReply(-1));
    const size_t before = Module().frameCount();
    ASSERT_TRUE(apptest::WaitFor([&] { return Module().frameCount() > before; }));
    EXPECT_LT(TimedClose(p), 3000);
    Module().clearFaults();
}

// With the real one-second period: the stop event cuts the pause short.
TEST_F(DigitalLifecycle, StopEventCutsTheOneSecondPauseShort) {
    digital::SetPollPeriodMs(0);
    ASSERT_EQ(digital::PollPeriodMs(), 1000);
    const _DEVICE_INFO info = StartModule("KVL-P7136S", 77);
    auto* p = OpenPanel<CKVLP7136S>(info);
    ASSERT_TRUE(WaitCycles(p, 1));
    // The first cycle's calls are done once the page shows the level.
    ASSERT_TRUE(apptest::WaitFor([&] { return Led(p->DIPage(0), CKVLP7000S_DI::IDC_LEVEL_LED) != digital::Led::Unknown; }));
    EXPECT_LT(TimedClose(p), 500);
}

// Destruction while the poll thread sends a log line, with logging on and
// the panel hidden; the log file is closed with the panel.
TEST_F(DigitalLifecycle, DestroyedWhileLoggingClosesTheLog) {
    digital::SetPollPeriodMs(5);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("log.txt"));
    const _DEVICE_INFO info = StartModule("KVL-P7146S", 76);
    for (int round = 0; round < 5; ++round) {
        auto* p = OpenPanel<CKVLP7146S>(info, false);
        ui.fileNames.push_back(path);
        Button(p, p->Traits().browse)->click();
        Button(p, p->Traits().saveCheck)->click();
        ASSERT_TRUE(p->m_bSaving.load());
        ASSERT_TRUE(WaitCycles(p, 2));
        std::this_thread::sleep_for(std::chrono::milliseconds(3 * round));
        EXPECT_LT(TimedClose(p), 3000);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray all = f.readAll();
        EXPECT_TRUE(all.isEmpty() || all.endsWith("\r\n"));
        for (const QByteArray& line : all.split('\n')) {
            if (!line.isEmpty()) {
                EXPECT_EQ(line, QByteArray("0\t0\t0\t0\t0\t0\t\r"));
            }
        }
    }
}

// Through the device tree: the login builds the model's panel; its pages are
// in the tree's page list until the module is deleted.
class DigitalTreeTest : public treetest::TreeTest {};

TEST_F(DigitalTreeTest, LoginBuildsThePanelAndDeleteTakesItsPagesOut) {
    digital::SetPollPeriodMs(20);
    struct Case { const char* model; const char* node; int pages; };
    const Case cases[] = {
        {"KVL-P7136S", "7136S_功能设置", 18}, {"KVL-P7137S", "7137S_功能设置", 10},
        {"KVL-P7132S", "7132S_功能设置", 16}, {"KVL-P7142S", "7142S_功能设置", 16},
        {"KVL-P7145S", "7145S_功能设置", 12}, {"KVL-P7146S", "7146S_功能设置", 12},
    };
    int host = 80;
    std::vector<_DIALOG_ITEM*> entries;
    for (const Case& c : cases) {
        sim::Module& m = StartModule(c.model, host++);
        _DIALOG_ITEM* e = AddConnected(m);
        ScriptLogin({QStringLiteral("000000")});
        Node(e)->setSelected(true);
        tree->setCurrentItem(Node(e));
        tree->OnSelChanged();
        ASSERT_EQ(e->info.bLogin, 1) << c.model;
        ASSERT_EQ(ChildTexts(e), std::vector<QString>{QString::fromUtf8(c.node)}) << c.model;
        ASSERT_EQ(e->nFuncDlgCount, 1);
        auto* panel = dynamic_cast<CDigitalPanel*>(e->pFuncDlg[0]);
        ASSERT_NE(panel, nullptr) << c.model;
        EXPECT_STREQ(panel->Traits().model, c.model);
        EXPECT_EQ(panel->m_strTitle, QString::fromUtf8(c.node) + "(" + QString::fromLatin1(e->info.szIP) + ")");
        EXPECT_EQ(panel->DICount() + panel->DOCount(), c.pages);
        size_t listed = 0;
        for (int n = 0; n < panel->DICount(); ++n)
            listed += tree->HasPanel(panel->DIPage(n)) ? 1 : 0;
        for (int n = 0; n < panel->DOCount(); ++n)
            listed += tree->HasPanel(panel->DOPage(n)) ? 1 : 0;
        EXPECT_EQ(listed, static_cast<size_t>(c.pages)) << c.model;
        entries.push_back(e);
    }
    // Delete each module: its pages leave the list with its panel (and so
    // do the pages of its device-information panel).
    for (size_t i = 0; i < entries.size(); ++i) {
        const QString ip = QString::fromLatin1(entries[i]->info.szIP);
        tree->setCurrentItem(Node(entries[i]));
        tree->DeleteSelectedDevice();
        for (CKVLP7000S_BaseClass* page : tree->m_PanelList)
            EXPECT_NE(page->m_strIP, ip) << cases[i].model;
    }
}

}  // namespace

namespace {

// The poll thread's failures count on the panel (its module's main panel):
// a module that went away and came back is reconnected, and the new handle
// reaches the panel and every one of its pages.
TEST_F(DigitalTreeTest, PollFailuresReconnectAndTheNewHandleReachesThePages) {
    digital::SetPollPeriodMs(20);
    theApp.m_nReconnectInterval = 1;
    theApp.m_nReconnectCount = -1;
    CKVLP7000S_BaseClass::SetReconnectSecondMs(50);
    struct Restore {
        ~Restore() {
            CKVLP7000S_BaseClass::SetReconnectSecondMs(1000);
            theApp.m_nReconnectInterval = 5;
        }
    } restore;
    sim::Module& m = StartModule("KVL-P7145S", 90);
    _DIALOG_ITEM* e = AddConnected(m);
    ScriptLogin({QStringLiteral("000000")});
    tree->setCurrentItem(Node(e));
    tree->OnSelChanged();
    auto* panel = dynamic_cast<CDigitalPanel*>(e->pFuncDlg[0]);
    ASSERT_NE(panel, nullptr);
    const hDevice old = panel->DeviceHandle();
    ASSERT_NE(old, KVL_NO_DEVICE);

    m.stop();
    ASSERT_TRUE(apptest::WaitFor([&] { return panel->m_bReconnecting.load(); }));
    sim::Module back(m.sharedDevice(), m.address(), m.port());
    ASSERT_TRUE(back.start()) << back.error();
    ASSERT_TRUE(apptest::WaitFor([&] {
        const hDevice h = panel->DeviceHandle();
        if (h == old || h == KVL_NO_DEVICE || panel->m_bReconnecting.load())
            return false;
        for (int n = 0; n < panel->DICount(); ++n)
            if (panel->DIPage(n)->DeviceHandle() != h)
                return false;
        for (int n = 0; n < panel->DOCount(); ++n)
            if (panel->DOPage(n)->DeviceHandle() != h)
                return false;
        return true;
    }, 15000));
    // And the poll goes on with it.
    sim::digital::setInput(back.device(), 2, true);
    ASSERT_TRUE(apptest::WaitFor([&] {
        panel->ShowWindow(SW_SHOW);
        return digital::GetLed(panel->GetDlgItem(panel->Traits().firstLed + 2)) == digital::Led::On;
    }));
    tree->setCurrentItem(Node(e));
    tree->DeleteSelectedDevice();
}

}  // namespace

// Life of the tabbed analog panels: quick Stop and Start never leave two
// threads; destruction and a Start after Stop never deadlock, whether the
// thread waits in a send, sits in a device call or has a CSV line on its
// way; the shell's stop request. Repeated, for every model.
#include "tabbed_test_util.h"

#include <QElapsedTimer>
#include <QPointer>

using namespace tabbedtest;

namespace {

class TabbedLifecycle : public TabbedTest {
protected:
    static void Busy(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
    static void Pump(int ms) { apptest::WaitFor([] { return false; }, ms); }
    static QString Fast(const Model& m) {
        return m.traits->pacing == TabbedPanelTraits::Pacing::Precise ? QStringLiteral("4") : QStringLiteral("50");
    }
    // Destroys the panel as the tree does; how long it took.
    qint64 TimedClose() {
        QElapsedTimer t;
        t.start();
        Close();
        return t.elapsed();
    }
    // Every page and dialog of the panel, to see that they go with it.
    std::vector<QPointer<QWidget>> Parts() const {
        return {panel->RealTimePage(), panel->HistoryPage(), panel->DOPage(), panel->SaveBar(),
                panel->ChannelDialog(), panel->WaveView()};
    }
};

// Stop and Start in quick succession, with the thread busy in every part of
// its cycle (a slow module now and then, the user-interface thread busy
// now and then, saving on): one acquisition thread at any time, never two.
TEST_F(TabbedLifecycle, QuickStopAndStartLeaveOneThread) {
    int ip = 130;
    for (const Model& m : Models()) {
        SCOPED_TRACE(m.name);
        Open(m, ip++);
        SetInterval(Fast(m));
        SaveOn();
        SelectTab(CTabbedAnalogPanel::PAGE_HISTORY);
        Pump(50);
        const int idle = ThreadCount();
        // A thread that has ended stays listed a moment after it is joined.
        auto countFallsTo = [](int n) { return apptest::WaitFor([n] { return ThreadCount() <= n; }, 5000); };
        for (int round = 0; round < 12; ++round) {
            if (round % 4 == 1)
                Module().inject(sim::Fault::late(30, 3));
            Start();
            ASSERT_TRUE(panel->IsRunning());
            if (round % 3 == 0)
                Busy(5 + round);
            else
                Pump(round);
            Stop();
            EXPECT_TRUE(countFallsTo(idle + 1)) << round << ": " << ThreadCount();
        }
        Start();
        Pump(30);
        EXPECT_TRUE(countFallsTo(idle + 1)) << ThreadCount();
        Stop();
        ASSERT_TRUE(WaitThreadEnd());
        EXPECT_TRUE(countFallsTo(idle)) << ThreadCount();
        Module().clearFaults();
        QFile::remove(CsvPath());
        Close();
    }
}

// The user-interface thread is busy (sends wait) when the panel goes.
TEST_F(TabbedLifecycle, DestroyedWhileTheThreadWaitsInASend) {
    int ip = 140;
    for (const Model& m : Models()) {
        SCOPED_TRACE(m.name);
        Open(m, ip++);
        for (int round = 0; round < 6; ++round) {
            if (round > 0)
                Reopen();
            SetInterval(Fast(m));
            if (round % 2)
                SaveOn();
            if (round % 3 == 2)
                SelectTab(CTabbedAnalogPanel::PAGE_HISTORY);
            Start();
            ASSERT_TRUE(apptest::WaitFor([&] { return panel->Cycles() >= 1; }));
            Busy(5 + 7 * round);
            const auto parts = Parts();
            EXPECT_LT(TimedClose(), 3000) << round;
            for (const auto& p : parts)
                EXPECT_TRUE(p.isNull());
        }
        QFile::remove(dir.filePath(QStringLiteral("data_%1.csv").arg(QString::fromLatin1(info.szIP))));
    }
}

// The module answers late, or not at all: the thread is inside a device
// call when the panel goes, or when Start follows Stop.
TEST_F(TabbedLifecycle, DestroyedOrRestartedWhileTheThreadIsInADeviceCall) {
    int ip = 150;
    for (const Model& m : Models()) {
        SCOPED_TRACE(m.name);
        Open(m, ip++);
        for (int round = 0; round < 3; ++round) {
            if (round > 0)
                Reopen();
            SetInterval(Fast(m));
            Start();
            ASSERT_TRUE(apptest::WaitFor([&] { return panel->Cycles() >= 1; }));
            Module().inject(round == 2 ? sim::Fault::noReply(-1) : sim::Fault::late(150, -1));
            const size_t before = Module().frameCount();
            ASSERT_TRUE(apptest::WaitFor([&] { return Module().frameCount() > before; }));
            if (round == 1) {
                // Stop and Start while the call runs: the old run ends first.
                Stop();
                QElapsedTimer t;
                t.start();
                Start();
                EXPECT_LT(t.elapsed(), 3000);
                EXPECT_TRUE(panel->IsRunning());
            }
            EXPECT_LT(TimedClose(), 3000) << round;
            Module().clearFaults();
        }
    }
}

// Destruction while CSV lines are on their way (sent, or posted by the
// KVL-P7166S): every line in the file is whole; the shell's stop request
// first, as when the program closes.
TEST_F(TabbedLifecycle, DestroyedWhileWritingCsvLines) {
    int ip = 160;
    for (const Model& m : Models()) {
        SCOPED_TRACE(m.name);
        Open(m, ip++);
        const QString path = CsvPath();
        for (int round = 0; round < 6; ++round) {
            if (round > 0)
                Reopen();
            SetInterval(Fast(m));
            SaveOn();
            Start();
            ASSERT_TRUE(apptest::WaitFor([&] { return DataLines().size() >= 1 + round; }));
            if (round % 2)
                Busy(3 * round);
            if (round >= 4)
                panel->RequestStop();
            EXPECT_LT(TimedClose(), 3000) << round;
        }
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray all = f.readAll();
        EXPECT_TRUE(all.endsWith("\r\n"));
        for (const QByteArray& line : analog::csv::splitLines(all)) {
            if (line.isEmpty() || line.startsWith("Times") || !TabbedTest::IsDataLine(QString::fromLatin1(line)))
                continue;
            EXPECT_EQ(TabbedTest::Fields(QString::fromLatin1(line)).size(), std::min(m.traits->channels, m.inputs))
                << line.toStdString();
        }
        f.close();
        QFile::remove(path);
    }
}

// After the shell's stop request no run starts; destruction still waits.
TEST_F(TabbedLifecycle, NoStartAfterTheStopRequest) {
    Open(Models().front(), 170);
    SetInterval(QStringLiteral("50"));
    Start();
    ASSERT_TRUE(apptest::WaitFor([&] { return panel->Cycles() >= 1; }));
    panel->RequestStop();
    EXPECT_FALSE(panel->IsRunning());
    ASSERT_TRUE(WaitThreadEnd());
    Stop();
    Start();
    EXPECT_FALSE(panel->IsRunning());
    EXPECT_FALSE(panel->IsThreadAlive());
}

}  // namespace

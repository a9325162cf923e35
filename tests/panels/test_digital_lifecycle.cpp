// Life of the digital panels: destruction that never deadlocks with the poll
// thread, however it is blocked, and a DI log closed with its panel.  (Built
// by the device tree: tests/app/test_digital_tree.cpp.)
#include "digital_test_util.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTemporaryDir>

#include <algorithm>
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

}  // namespace

// The modal wait with a progress dialog: nothing shown for work that ends
// within its moment, then a modal dialog with the text, the progress and
// "取消"; every way of cancelling it, and an owner that goes, end the wait.
#include "progress.h"
#include "uiservices.h"
#include "wnd.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QProgressDialog>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

using namespace platform;

namespace {

// The shown progress dialog, if there is one.
QProgressDialog* ShownProgress() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QProgressDialog*>(w); d && d->isVisible())
            return d;
    return nullptr;
}

// Runs `act` on the shown progress dialog once there is one, from the
// user-interface thread's event loop (at most 20 s of looking).
class OnceShown {
public:
    explicit OnceShown(std::function<void(QProgressDialog&)> act) : m_act(std::move(act)) {
        m_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (QProgressDialog* d = ShownProgress()) {
                m_timer.stop();
                m_seen = true;
                m_act(*d);
            } else if (std::chrono::steady_clock::now() > m_deadline) {
                m_timer.stop();
            }
        });
        m_timer.start(5);
    }
    bool Seen() const { return m_seen; }

private:
    std::function<void(QProgressDialog&)> m_act;
    std::chrono::steady_clock::time_point m_deadline;
    QTimer m_timer;
    bool m_seen = false;
};

// Work on another thread that ends when told to (or after 20 s), and hands
// its end over as a posted call.
class Work {
public:
    Work() {
        m_thread = std::thread([state = m_state] {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!state->stop && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            PostToUiThread([state] { state->done = true; });
        });
    }
    ~Work() {
        Stop();
        m_thread.join();
    }
    void Stop() { m_state->stop = true; }
    bool Done() const { return m_state->done; }
    std::function<bool()> DoneCall() const {
        return [state = m_state] { return state->done; };
    }

private:
    struct State {
        std::atomic<bool> stop{false};
        bool done = false;   // user-interface thread
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
    std::thread m_thread;
};

TEST(ProgressWait, WorkThatEndsWithinItsMomentShowsNothing) {
    QWidget owner;
    owner.show();
    bool shownMeanwhile = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] { shownMeanwhile = shownMeanwhile || ShownProgress(); });
    watch.start(1);
    Work work;
    QTimer::singleShot(30, [&] { work.Stop(); });
    EXPECT_TRUE(WaitWithProgress(&owner, QStringLiteral("x"), work.DoneCall(), [] { return 0; }, 60000));
    EXPECT_TRUE(work.Done());
    EXPECT_FALSE(shownMeanwhile);
}

// Shown past its moment: modal, over its owner, with the text, the progress
// and 取消; the end of the work closes it.
TEST(ProgressWait, PastItsMomentAModalDialogShowsTheProgressUntilTheWorkEnds) {
    QWidget owner;
    owner.resize(400, 300);
    owner.show();
    Work work;
    std::atomic<int> permille{250};
    QString label, caption, cancel;
    int value = -1;
    bool modal = false;
    OnceShown shown([&](QProgressDialog& d) {
        caption = d.windowTitle();
        label = d.findChild<QLabel*>()->text();
        for (auto* b : d.findChildren<QAbstractButton*>())
            cancel += b->text();
        modal = d.windowModality() == Qt::ApplicationModal && QApplication::activeModalWidget() == &d;
        // The progress is refreshed while the dialog is shown.
        permille = 600;
        QTimer::singleShot(200, [&] {
            if (QProgressDialog* p = ShownProgress())
                value = p->findChild<QProgressBar*>()->value();
            work.Stop();
        });
    });
    EXPECT_TRUE(WaitWithProgress(&owner, QStringLiteral("正在打开历史文件 a.csv"), work.DoneCall(),
                                 [&] { return permille.load(); }, 0));
    ASSERT_TRUE(shown.Seen());
    EXPECT_EQ(caption, AppTitle());
    EXPECT_EQ(label, QStringLiteral("正在打开历史文件 a.csv"));
    EXPECT_EQ(cancel, QStringLiteral("取消"));
    EXPECT_TRUE(modal);
    EXPECT_EQ(value, 600);
    EXPECT_EQ(ShownProgress(), nullptr) << "closed with the end of the work";
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// 取消, Esc and the close box each end the wait at once, the work still
// running; so does the owner's going.
TEST(ProgressWait, EveryWayOfCancellingEndsTheWaitWhileTheWorkRuns) {
    struct Case {
        const char* what;
        std::function<void(QProgressDialog&)> act;
    };
    const Case cases[] = {
        {"取消", [](QProgressDialog& d) { d.findChild<QAbstractButton*>()->click(); }},
        {"Esc", [](QProgressDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
        {"the close box", [](QProgressDialog& d) { d.close(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget owner;
        owner.show();
        Work work;
        OnceShown shown(c.act);
        EXPECT_FALSE(WaitWithProgress(&owner, QStringLiteral("x"), work.DoneCall(), [] { return 0; }, 0));
        EXPECT_TRUE(shown.Seen());
        EXPECT_FALSE(work.Done()) << "the wait ends before the work";
        EXPECT_EQ(ShownProgress(), nullptr);
    }

    auto owner = std::make_unique<QWidget>();
    owner->show();
    Work work;
    OnceShown shown([&](QProgressDialog&) { QTimer::singleShot(0, [&] { owner.reset(); }); });
    EXPECT_FALSE(WaitWithProgress(owner.get(), QStringLiteral("x"), work.DoneCall(), [] { return 0; }, 0));
    EXPECT_TRUE(shown.Seen());
    EXPECT_EQ(owner, nullptr);
    EXPECT_FALSE(work.Done());
}

}  // namespace

// The modal wait with a progress dialog: nothing shown for work that ends
// within its moment, then a modal dialog with the text, the progress and
// "取消", never wider than its screen has room for; every way of cancelling
// it, the dialog going by other means, and an owner that is hidden, closed or
// goes, end the wait.
#include "progress.h"
#include "uiservices.h"
#include "wnd.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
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

// Runs `act` on the shown progress dialog once there is one (and, when
// asked, once it is the active window), from the user-interface thread's
// event loop (at most 20 s of looking).
class OnceShown {
public:
    enum When { Shown, Active };
    explicit OnceShown(std::function<void(QProgressDialog&)> act, When when = Shown) : m_act(std::move(act)) {
        m_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this, when] {
            QProgressDialog* d = ShownProgress();
            if (d && (when == Shown || QApplication::activeWindow() == d)) {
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
        // As the user meets it: the dialog in front, taking the keys.
        OnceShown shown(c.act, OnceShown::Active);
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

// A dialog that goes without `canceled` ends the wait as a cancel too: Esc
// that reaches it before it is the active window (its shortcut does not
// fire, the dialog rejects and hides itself), a rejection, a hiding.
TEST(ProgressWait, ADialogRejectedOrHiddenBeforeItIsActiveEndsTheWait) {
    struct Case {
        const char* what;
        std::function<void(QProgressDialog&)> act;
    };
    const Case cases[] = {
        {"Esc", [](QProgressDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
        {"rejected", [](QProgressDialog& d) { d.reject(); }},
        {"hidden", [](QProgressDialog& d) { d.hide(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget owner;
        owner.show();
        // Another window is the active one while the dialog is acted on.
        QWidget other;
        other.show();
        Work work;
        bool wasActive = true;
        OnceShown shown([&](QProgressDialog& d) {
            QApplication::setActiveWindow(&other);
            wasActive = QApplication::activeWindow() == &d;
            c.act(d);
        });
        EXPECT_FALSE(WaitWithProgress(&owner, QStringLiteral("x"), work.DoneCall(), [] { return 0; }, 0));
        EXPECT_TRUE(shown.Seen());
        EXPECT_FALSE(wasActive);
        EXPECT_FALSE(work.Done()) << "the wait ends before the work";
        EXPECT_EQ(ShownProgress(), nullptr);
    }
}

// The parent's window hidden or closed ends the wait as a cancel, before
// the dialog shows (the user's input waits then, a close from the window
// manager does not) and while it shows; a parent that was hidden as the
// wait began is not watched.
TEST(ProgressWait, AParentWindowHiddenOrClosedEndsTheWait) {
    struct Case {
        const char* what;
        int showAfterMs;
        std::function<void(QWidget&)> act;
    };
    const Case cases[] = {
        {"hidden before the dialog shows", 60000, [](QWidget& w) { w.hide(); }},
        {"closed before the dialog shows", 60000, [](QWidget& w) { w.close(); }},
        {"hidden while it shows", 0, [](QWidget& w) { w.hide(); }},
        {"closed while it shows", 0, [](QWidget& w) { w.close(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget window;
        window.show();
        // The parent is a control of the window.
        auto* parent = new QWidget(&window);
        Work work;
        std::unique_ptr<OnceShown> shown;
        if (c.showAfterMs == 0)
            shown = std::make_unique<OnceShown>([&](QProgressDialog&) { c.act(window); });
        else
            QTimer::singleShot(30, [&] { c.act(window); });
        EXPECT_FALSE(WaitWithProgress(parent, QStringLiteral("x"), work.DoneCall(), [] { return 0; }, c.showAfterMs));
        EXPECT_TRUE(!shown || shown->Seen());
        EXPECT_FALSE(window.isVisible());
        EXPECT_FALSE(work.Done()) << "the wait ends before the work";
        EXPECT_EQ(ShownProgress(), nullptr);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }

    QWidget hidden;
    Work work;
    OnceShown shown([&](QProgressDialog&) { work.Stop(); });
    EXPECT_TRUE(WaitWithProgress(&hidden, QStringLiteral("x"), work.DoneCall(), [] { return 0; }, 0));
    EXPECT_TRUE(shown.Seen());
    EXPECT_TRUE(work.Done());
}

// On a 1366 x 768 screen (this test runs on one): a text of any length
// leaves the dialog at most kProgressMaxWidth wide, wholly on the screen
// with 取消; a longer line is shortened in the middle and the whole text is
// the tool tip.
TEST(ProgressWait, ALongTextFitsA1366x768Screen) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_EQ(area.size(), QSize(1366, 768)) << "the test's screen";
    const QString longPath = QStringLiteral("/home/operator/数据采集/") + QString(171, u'a') + QStringLiteral("/2026-12-15.csv");
    const QString longLatin = QStringLiteral("/") + QString(190, u'x') + QStringLiteral("/last-file.csv");
    ASSERT_EQ(longPath.size(), 206);
    struct Case {
        const char* what;
        QString text;
        bool shortened;
    };
    const Case cases[] = {
        {"a short path", QStringLiteral("正在打开历史文件 /tmp/a.csv"), false},
        {"a path of 206 characters", QStringLiteral("正在打开历史文件 ") + longPath, true},
        {"a path of Latin letters", QStringLiteral("正在打开历史文件 ") + longLatin, true},
        {"two long lines", longLatin + u'\n' + longPath, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget owner;
        owner.resize(1150, 700);
        owner.show();
        Work work;
        QString label, tip;
        QRect frame, cancel;
        int width = 0;
        OnceShown shown([&](QProgressDialog& d) {
            label = d.labelText();
            tip = d.toolTip();
            frame = d.frameGeometry();
            width = d.width();
            auto* button = d.findChild<QAbstractButton*>();
            cancel = QRect(button->mapToGlobal(QPoint(0, 0)), button->size());
            work.Stop();
        });
        EXPECT_TRUE(WaitWithProgress(&owner, c.text, work.DoneCall(), [] { return 0; }, 0));
        ASSERT_TRUE(shown.Seen());
        EXPECT_LE(width, kProgressMaxWidth);
        EXPECT_TRUE(area.contains(frame)) << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
        EXPECT_TRUE(area.contains(cancel)) << "取消 on the screen";
        if (c.shortened) {
            EXPECT_NE(label, c.text);
            EXPECT_EQ(tip, c.text);
            const QStringList lines = label.split(u'\n'), whole = c.text.split(u'\n');
            ASSERT_EQ(lines.size(), whole.size());
            for (int k = 0; k < lines.size(); ++k) {
                // Shortened in the middle: its start and its end kept.
                EXPECT_TRUE(lines[k].contains(QChar(0x2026))) << lines[k].toStdString();
                EXPECT_TRUE(whole[k].startsWith(lines[k].left(lines[k].indexOf(QChar(0x2026)))));
                EXPECT_TRUE(whole[k].endsWith(lines[k].mid(lines[k].indexOf(QChar(0x2026)) + 1)));
                EXPECT_TRUE(lines[k].endsWith(QStringLiteral(".csv")));
            }
        } else {
            EXPECT_EQ(label, c.text);
            EXPECT_EQ(tip, QString());
        }
    }
}

}  // namespace

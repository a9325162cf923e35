/*
 * Sets and reads back the image state of LED widgets, keeping that state in the widget's "led"
 * property so a repeated set with the same state does no repaint. Buttons get the pixmap as an
 * icon sized to it, and labels get it as their pixmap. It also holds the process-wide poll period
 * in an atomic, so any thread can read it.
 */
#include "DigitalCommon.h"

#include <QAbstractButton>
#include <QIcon>
#include <QLabel>
#include <QWidget>

#include <atomic>

namespace digital {

namespace {
std::atomic<int> g_pollPeriodMs{1000};
}

void SetLed(QWidget* w, Led state, const QPixmap& on, const QPixmap& off, const QPixmap& unknown) {
    if (!w)
        return;
    const char* tag = state == Led::On ? "on" : state == Led::Off ? "off" : "unknown";
    // Unchanged: nothing to repaint (the poll refreshes every second).
    if (w->property("led").toString() == QLatin1String(tag))
        return;
    const QPixmap& pm = state == Led::On ? on : state == Led::Off ? off : unknown;
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        b->setIcon(QIcon(pm));
        if (!pm.isNull())
            b->setIconSize(pm.size());
    } else if (auto* l = qobject_cast<QLabel*>(w)) {
        l->setPixmap(pm);
    }
    w->setProperty("led", tag);
}

Led GetLed(const QWidget* w) {
    const QString s = w ? w->property("led").toString() : QString();
    return s == QLatin1String("on") ? Led::On : s == QLatin1String("off") ? Led::Off : Led::Unknown;
}

int PollPeriodMs() {
    return g_pollPeriodMs.load();
}

void SetPollPeriodMs(int ms) {
    // Zero or negative values fall back to 1000 ms. For example, SetPollPeriodMs(0) makes
    // PollPeriodMs() return 1000.
    g_pollPeriodMs.store(ms > 0 ? ms : 1000);
}

}  // namespace digital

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

int32_t ParseTypedInt(const QString& text) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < n && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    // Unsigned arithmetic wraps modulo 2^64, which keeps the low 32 bits of
    // the true value however many digits follow.
    uint64_t acc = 0;
    for (; i < n; ++i) {
        const QChar c = text.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            break;
        acc = acc * 10u + static_cast<uint64_t>(c.unicode() - u'0');
    }
    if (negative)
        acc = ~acc + 1u;
    return static_cast<int32_t>(static_cast<uint32_t>(acc & 0xFFFFFFFFu));
}

int16_t ParseTypedInt16(const QString& text) {
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(ParseTypedInt(text)) & 0xFFFFu));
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
    g_pollPeriodMs.store(ms > 0 ? ms : 1000);
}

}  // namespace digital

#include "progress.h"

#include "uiservices.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QProgressDialog>
#include <QScreen>
#include <QStringList>
#include <QStyle>
#include <QTimer>

#include <algorithm>

namespace platform {

namespace {
// The longest the loop sleeps before it looks at the work again.
constexpr int kLookMs = 50;

// The dialog's text as its label shows it: each line shortened in the middle
// so that the dialog is at most `dialogWidth` wide.
QString FitText(const QString& text, const QProgressDialog& dlg, const QLabel& label, int dialogWidth) {
    const int margin = dlg.style()->pixelMetric(QStyle::PM_LayoutLeftMargin, nullptr, &dlg) +
                       dlg.style()->pixelMetric(QStyle::PM_LayoutRightMargin, nullptr, &dlg);
    // A few pixels for what the label's bounding box adds to the text's advance.
    const int width = std::max(dialogWidth - margin - 8, 0);
    QStringList lines = text.split(u'\n');
    for (QString& line : lines)
        line = label.fontMetrics().elidedText(line, Qt::ElideMiddle, width);
    return lines.join(u'\n');
}
}  // namespace

bool WaitWithProgress(QWidget* parent, const QString& text, const std::function<bool()>& done,
                      const std::function<int()>& permille, int showAfterMs) {
    // The parent may go while the loop runs; its window may be hidden or
    // closed meanwhile (a window that was hidden already is not watched).
    const QPointer<QWidget> parentAlive(parent);
    const QPointer<QWidget> parentWindow(parent && parent->window()->isVisible() ? parent->window() : nullptr);
    QElapsedTimer clock;
    clock.start();
    // Wakes the loop below while nothing else happens.
    QTimer look;
    look.start(kLookMs);
    QPointer<QProgressDialog> dlg;
    QProgressBar* bar = nullptr;
    bool shown = false;
    bool cancelled = false;
    while (!done()) {
        if ((parent && !parentAlive) || (parentWindow && !parentWindow->isVisible())) {
            cancelled = true;
            break;
        }
        if (!shown && clock.elapsed() >= showAfterMs) {
            shown = true;
            QWidget* owner = DialogOwner(parent);
            dlg = new QProgressDialog(owner);
            dlg->setWindowTitle(AppTitle());
            // Our own label: the text is fitted to the screen.
            auto* label = new QLabel(dlg);
            dlg->setLabel(label);
            const QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
            const int room = screen ? screen->availableGeometry().width() * 3 / 4 : kProgressMaxWidth;
            const QString fitted = FitText(text, *dlg, *label, std::min(kProgressMaxWidth, room));
            dlg->setLabelText(fitted);
            if (fitted != text)
                dlg->setToolTip(text);
            dlg->setCancelButtonText(QStringLiteral("取消"));
            // Our own bar: the dialog's value setter would run the event
            // loop itself.
            bar = new QProgressBar(dlg);
            bar->setRange(0, 1000);
            dlg->setBar(bar);
            dlg->setAutoReset(false);
            dlg->setAutoClose(false);
            dlg->setWindowModality(Qt::ApplicationModal);
            // 取消, Esc and the close box; Esc that comes before the dialog
            // is the active window rejects it without `canceled`.
            QObject::connect(dlg, &QProgressDialog::canceled, [&cancelled] { cancelled = true; });
            QObject::connect(dlg, &QDialog::finished, [&cancelled] { cancelled = true; });
            CenterOver(dlg, owner);
            dlg->show();
        }
        if (shown && (!dlg || !dlg->isVisible()))
            cancelled = true;   // gone with its owner, or hidden
        if (cancelled)
            break;
        if (bar)
            bar->setValue(std::clamp(permille ? permille() : 0, 0, 1000));
        QCoreApplication::processEvents(shown ? QEventLoop::WaitForMoreEvents
                                              : QEventLoop::WaitForMoreEvents | QEventLoop::ExcludeUserInputEvents);
    }
    if (dlg) {
        QObject::disconnect(dlg, nullptr, nullptr, nullptr);
        delete dlg.data();
    }
    return !cancelled;
}

}  // namespace platform

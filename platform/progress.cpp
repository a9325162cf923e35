#include "progress.h"

#include "uiservices.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QProgressBar>
#include <QProgressDialog>
#include <QTimer>

#include <algorithm>

namespace platform {

namespace {
// The longest the loop sleeps before it looks at the work again.
constexpr int kLookMs = 50;
}  // namespace

bool WaitWithProgress(QWidget* parent, const QString& text, const std::function<bool()>& done,
                      const std::function<int()>& permille, int showAfterMs) {
    // The parent may go while the loop runs.
    const QPointer<QWidget> parentAlive(parent);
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
        if (parent && !parentAlive) {
            cancelled = true;
            break;
        }
        if (!shown && clock.elapsed() >= showAfterMs) {
            shown = true;
            QWidget* owner = DialogOwner(parent);
            dlg = new QProgressDialog(owner);
            dlg->setWindowTitle(AppTitle());
            dlg->setLabelText(text);
            dlg->setCancelButtonText(QStringLiteral("取消"));
            // Our own bar: the dialog's value setter would run the event
            // loop itself.
            bar = new QProgressBar(dlg);
            bar->setRange(0, 1000);
            dlg->setBar(bar);
            dlg->setAutoReset(false);
            dlg->setAutoClose(false);
            dlg->setWindowModality(Qt::ApplicationModal);
            // 取消, Esc and the close box.
            QObject::connect(dlg, &QProgressDialog::canceled, [&cancelled] { cancelled = true; });
            CenterOver(dlg, owner);
            dlg->show();
        }
        if (shown && !dlg)
            cancelled = true;   // gone with its owner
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

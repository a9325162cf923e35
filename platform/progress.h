// A modal wait, with a progress dialog and its "取消" button, for work that
// runs on another thread while the windows stay drawn.
#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace platform {

// How long a wait runs before its progress dialog is shown.
inline constexpr int kProgressShowAfterMs = 500;

// On the user-interface thread: waits until done() holds, running the event
// loop meanwhile (painting, timers, posted and sent calls), so that the work
// runs elsewhere and every window keeps being drawn.  For the first
// showAfterMs nothing is shown and the user's input waits (it is delivered
// afterwards, as to a program that was busy); then a modal progress dialog
// over DialogOwner(parent), captioned AppTitle(), shows `text`, the progress
// (permille(): 0 to 1000) and a "取消" button.  True once done() holds;
// false as soon as the user cancels (取消, Esc, the close box) or the
// dialog's owner goes: stopping the work is then the caller's part.  done()
// and permille() run on the user-interface thread, at least every 50 ms.
bool WaitWithProgress(QWidget* parent, const QString& text, const std::function<bool()>& done,
                      const std::function<int()>& permille, int showAfterMs = kProgressShowAfterMs);

}  // namespace platform

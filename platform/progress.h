// A modal wait, with a progress dialog and its "取消" button, for work that
// runs on another thread while the windows stay drawn.
#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace platform {

// How long a wait runs before its progress dialog is shown.
inline constexpr int kProgressShowAfterMs = 500;
// The widest the progress dialog is (and never more than three quarters of
// its screen's available width): a longer line of its text is shortened in
// the middle ("...") and the whole text is the dialog's tool tip.
inline constexpr int kProgressMaxWidth = 600;

// On the user-interface thread: waits until done() holds, running the event
// loop meanwhile (painting, timers, posted and sent calls), so that the work
// runs elsewhere and every window keeps being drawn.  For the first
// showAfterMs nothing is shown and the user's input waits (it is delivered
// afterwards, as to a program that was busy); then a modal progress dialog
// over DialogOwner(parent), captioned AppTitle(), shows `text`, the progress
// (permille(): 0 to 1000) and a "取消" button.  True once done() holds;
// false as soon as the wait is cancelled: 取消, Esc (before or after the
// dialog is the active window), the close box, the dialog rejected or hidden
// by any other means, the parent's window hidden or closed (when it was
// shown as the wait began), or the parent gone.  Stopping the work is then
// the caller's part.  done() and permille() run on the user-interface thread,
// at least every 50 ms.
bool WaitWithProgress(QWidget* parent, const QString& text, const std::function<bool()>& done,
                      const std::function<int()>& permille, int showAfterMs = kProgressShowAfterMs);

}  // namespace platform

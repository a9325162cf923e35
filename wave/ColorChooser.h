// The colour dialog of the waveform dialogs, replaceable so that tests never
// block on a modal window.
//
//   if (const auto c = wave::ChooseColor(this, RGB(0, 0, 0))) m_crChannel[t] = *c;
//
// Without a replacement it is Qt's colour dialog over DialogOwner(parent);
// on the offscreen platform (tests that did not replace it) it answers
// "cancelled" at once.  User-interface thread only.
#pragma once

#include "wintypes.h"

#include <functional>
#include <optional>

class QWidget;

namespace wave {

// The chosen colour, or nothing when the dialog was cancelled.
std::optional<COLORREF> ChooseColor(QWidget* parent, COLORREF initial);

using ColorChooser = std::function<std::optional<COLORREF>(QWidget* parent, COLORREF initial)>;
// Installs a replacement (empty: the real dialog); returns the previous one.
ColorChooser SetColorChooser(ColorChooser chooser);

// Installs a replacement for a scope.
class ScopedColorChooser {
public:
    explicit ScopedColorChooser(ColorChooser chooser) : m_prev(SetColorChooser(std::move(chooser))) {}
    ~ScopedColorChooser() { SetColorChooser(std::move(m_prev)); }
    ScopedColorChooser(const ScopedColorChooser&) = delete;
    ScopedColorChooser& operator=(const ScopedColorChooser&) = delete;

private:
    ColorChooser m_prev;
};

}  // namespace wave

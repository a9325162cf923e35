// The colour dialog of the waveform dialogs (a trace colour), behind a
// chooser that tests replace so that no modal window waits for a user.
#pragma once

#include <wintypes.h>

#include <functional>
#include <optional>

class QWidget;

namespace wave {

// The chosen colour, or nothing when the dialog was not confirmed.
using ColorChooser = std::function<std::optional<COLORREF>(QWidget* owner, COLORREF initial)>;

// Shows the colour dialog over `owner` (Qt's own dialog unless replaced).
std::optional<COLORREF> ChooseColor(QWidget* owner, COLORREF initial);
// Fills a colour swatch (a static control) with `colour`.
void PaintSwatch(QWidget* swatch, COLORREF colour);
// Installs a chooser (empty: Qt's dialog again); returns the previous one.
ColorChooser SetColorChooser(ColorChooser chooser);

// Installs a chooser for a scope and puts the one before it back.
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

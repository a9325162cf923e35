/*
 * Colours come from an installed chooser held in a function-local static, and Qt's colour dialog
 * is used only when none is installed. ChooseColor tries the chooser first; on the offscreen
 * platform it answers nothing. SetColorChooser swaps the static and returns the one it held, which
 * ScopedColorChooser puts back.
 */
#include "ColorChoice.h"

#include <TitleTab.h>
#include <uiservices.h>

#include <QColorDialog>
#include <QGuiApplication>

namespace wave {

namespace {
ColorChooser& Chooser() {
    static ColorChooser chooser;
    return chooser;
}
}  // namespace

std::optional<COLORREF> ChooseColor(QWidget* owner, COLORREF initial) {
    if (const ColorChooser& c = Chooser()) return c(owner, initial);
    // On the offscreen platform (tests) nobody could answer: not confirmed.
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        qWarning("colour dialog on the offscreen platform, answered as not confirmed");
        return std::nullopt;
    }
    const QColor chosen = QColorDialog::getColor(ToQColor(initial), platform::DialogOwner(owner));
    if (!chosen.isValid()) return std::nullopt;
    return FromQColor(chosen);
}

void PaintSwatch(QWidget* swatch, COLORREF colour) {
    if (!swatch) return;
    QPalette pal = swatch->palette();
    pal.setColor(QPalette::Window, ToQColor(colour));
    swatch->setPalette(pal);
    // A plain widget fills its background with the Window colour only when auto-fill is on, so the
    // palette alone would show nothing.
    swatch->setAutoFillBackground(true);
    swatch->update();
}

ColorChooser SetColorChooser(ColorChooser chooser) {
    ColorChooser prev = std::move(Chooser());
    Chooser() = std::move(chooser);
    return prev;
}

}  // namespace wave

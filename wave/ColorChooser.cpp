/*
 * An installed chooser, held in a function-local static, answers first. Without one, the offscreen
 * platform answers cancelled at once; otherwise Qt's colour dialog runs and its colour is returned
 * as a COLORREF. SetColorChooser swaps the new chooser in with std::exchange.
 */
#include "ColorChooser.h"

#include "uiservices.h"

#include <QColorDialog>
#include <QGuiApplication>

#include <utility>

namespace wave {
namespace {

ColorChooser& Installed() {
    static ColorChooser chooser;
    return chooser;
}

}  // namespace

std::optional<COLORREF> ChooseColor(QWidget* parent, COLORREF initial) {
    if (Installed())
        return Installed()(parent, initial);
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        qWarning("colour dialog on the offscreen platform, answered as cancelled");
        return std::nullopt;
    }
    const QColor chosen = QColorDialog::getColor(QColor(GetRValue(initial), GetGValue(initial), GetBValue(initial)),
                                                 platform::DialogOwner(parent));
    // QColorDialog::getColor returns an invalid colour when the dialog is cancelled.
    if (!chosen.isValid())
        return std::nullopt;
    return RGB(chosen.red(), chosen.green(), chosen.blue());
}

ColorChooser SetColorChooser(ColorChooser chooser) { return std::exchange(Installed(), std::move(chooser)); }

}  // namespace wave

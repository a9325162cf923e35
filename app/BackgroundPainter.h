// Helpers of the dialogs that paint their own background in the
// application's background colour.
#pragma once

#include "ZavixDefs.h"

#include <QColor>

class QWidget;

inline QColor ColorRefToQColor(COLORREF c) {
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}
inline COLORREF QColorToColorRef(const QColor& c) {
    return RGB(c.red(), c.green(), c.blue());
}

// Fills the widget with the current background colour (OnPaint).
void PaintAppBackground(QWidget* w);
// Static texts of the dialog: black text on the background colour
// (OnCtlColor).  `except` keeps its own colours.
void ColorStaticTexts(QWidget* dialog, int exceptId = 0);

/*
 * Provides the painting half and the label half of a custom dialog background, both using
 * theApp.m_crBackground. A dialog calls PaintAppBackground from its paintEvent and
 * ColorStaticTexts once from OnInitDialog.
 */
#include "BackgroundPainter.h"

#include "Zavix.h"

#include <wnd.h>

#include <QLabel>
#include <QPainter>
#include <QPalette>

void PaintAppBackground(QWidget* w) {
    QPainter p(w);
    p.fillRect(w->rect(), ColorRefToQColor(theApp.m_crBackground));
}

void ColorStaticTexts(QWidget* dialog, int exceptId) {
    for (QLabel* label : dialog->findChildren<QLabel*>()) {
        // An exceptId of 0 skips no label.
        if (exceptId && CWnd::GetDlgCtrlID(label) == exceptId)
            continue;
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, Qt::black);
        pal.setColor(QPalette::Window, ColorRefToQColor(theApp.m_crBackground));
        label->setPalette(pal);
        // With auto-fill off, each label shows the colour painted by PaintAppBackground rather
        // than filling its own rectangle.
        label->setAutoFillBackground(false);
    }
}

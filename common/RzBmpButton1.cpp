/*
 * Sets up a button 20 pixels high with its own hover font colour, and draws a one-pixel frame over
 * what the base class paints.
 */
#include "common/RzBmpButton1.h"

#include "common/QtColor.h"

#include <QPainter>

namespace qm {

TRzBmpButton1::TRzBmpButton1(QWidget* parent) : THoverBmpButton(parent) {
    SetHiFontColor(Rgb(238, 183, 17));
    SetButtonBorder(TButtonBorder::bbSingle);
    resize(width(), 20);
    SetColor(clBtnFace);
}

void TRzBmpButton1::SetBorderColor(TColor color) {
    borderColor_ = color;
    update();
}

void TRzBmpButton1::Paint(QPainter& painter) {
    THoverBmpButton::Paint(painter);
    // Frame coordinates end at width - 1 and height - 1, the last pixels inside; the fifth point
    // closes the outline.
    const int right = width() - 1;
    const int bottom = height() - 1;
    const QPoint frame[] = {{0, 0}, {right, 0}, {right, bottom}, {0, bottom}, {0, 0}};
    painter.setPen(ToQColor(borderColor_));
    painter.drawPolyline(frame, 5);
}

} // namespace qm

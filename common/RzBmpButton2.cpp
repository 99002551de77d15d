/*
 * Adds an immediate repaint() to the base class's colour swap, which must come first so the new
 * colours are drawn.
 */
#include "common/RzBmpButton2.h"

namespace qm {

TRzBmpButton2::TRzBmpButton2(QWidget* parent) : THoverBmpButton(parent) {
    SetHiFontColor(clGray);
    SetColor(clRed);
    setCursor(Qt::PointingHandCursor);
}

void TRzBmpButton2::MouseEnter() {
    THoverBmpButton::MouseEnter();
    repaint();
}

void TRzBmpButton2::MouseLeave() {
    THoverBmpButton::MouseLeave();
    repaint();
}

} // namespace qm

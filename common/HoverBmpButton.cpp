/*
 * Swaps in the highlight colours on entry and puts the saved pair back on leave, dropping any
 * colours set in between.
 */
#include "common/HoverBmpButton.h"

namespace qm {

void THoverBmpButton::MouseEnter() {
    savedFontColor_ = FontColor();
    savedColor_ = Color();
    SetFontColor(hiFontColor_);
    SetColor(hiColor_);
}

void THoverBmpButton::MouseLeave() {
    SetFontColor(savedFontColor_);
    SetColor(savedColor_);
}

} // namespace qm

#pragma once
// A bitmap button that takes highlight colours while the mouse is over it.
#include "common/BmpButton.h"

namespace qm {

class THoverBmpButton : public TRzBmpButton {
    Q_OBJECT
public:
    using TRzBmpButton::TRzBmpButton;

    TColor HiColor() const { return hiColor_; }
    void SetHiColor(TColor color) { hiColor_ = color; }
    TColor HiFontColor() const { return hiFontColor_; }
    void SetHiFontColor(TColor color) { hiFontColor_ = color; }

protected:
    // Saves the font and button colours and shows the highlight colours.
    void MouseEnter() override;
    // Restores the colours saved on entry.
    void MouseLeave() override;

private:
    TColor hiColor_ = Rgb(146, 125, 116);
    TColor hiFontColor_ = clBlack;
    TColor savedColor_ = clNone;
    TColor savedFontColor_ = clNone;
};

} // namespace qm

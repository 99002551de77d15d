#pragma once
// The framed button of the dialogs: a one-pixel frame in BorderColor, highlight
// colours under the mouse.
#include "common/HoverBmpButton.h"

namespace qm {

class TRzBmpButton1 : public THoverBmpButton {
    Q_OBJECT
public:
    explicit TRzBmpButton1(QWidget* parent = nullptr);

    TColor BorderColor() const { return borderColor_; }
    void SetBorderColor(TColor color);

protected:
    void Paint(QPainter& painter) override;

private:
    TColor borderColor_ = clBlack;
};

} // namespace qm

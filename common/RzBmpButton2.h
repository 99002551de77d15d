#pragma once
// The borderless link-style button of the scheduler's main window: highlight colours
// under the mouse, repainted at once, and a hand cursor.
#include "common/HoverBmpButton.h"

namespace qm {

enum class TAlignment { taLeftJustify, taRightJustify, taCenter };

class TRzBmpButton2 : public THoverBmpButton {
    Q_OBJECT
public:
    explicit TRzBmpButton2(QWidget* parent = nullptr);

    // Kept with the window's design; painting does not use it.
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment alignment) { alignment_ = alignment; }

protected:
    void MouseEnter() override;
    void MouseLeave() override;

private:
    TAlignment alignment_ = TAlignment::taLeftJustify;
};

} // namespace qm

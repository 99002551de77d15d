#pragma once
// The framed button of the scheduler's dialogs, named as in the form.
#include "common/RzBmpButton1.h"

namespace qm {

inline TRzBmpButton1* DialogButton(QWidget* parent, const char* name, const char* caption) {
    auto* button = new TRzBmpButton1(parent);
    button->setObjectName(name);
    button->setText(caption);
    return button;
}

} // namespace qm

#pragma once
// The plain push button of the scheduler's dialogs: named as in the form, and never
// pressed by the Enter key unless made the default.
#include <QPushButton>

namespace qm {

inline QPushButton* DialogButton(QWidget* parent, const char* name, const char* caption) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setAutoDefault(false);
    return button;
}

} // namespace qm

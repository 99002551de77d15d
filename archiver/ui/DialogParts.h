#pragma once
// Pieces the archiver's dialogs share.
#include <QDialog>
#include <QPushButton>

namespace qm {

// A dialog that prepares its contents each time it is shown.
class TActivatedDialog : public QDialog {
public:
    using QDialog::QDialog;

protected:
    virtual void FormActivate() = 0;
    void showEvent(QShowEvent* event) override {
        QDialog::showEvent(event);
        FormActivate();
    }
};

// A button named name that Enter presses only when it is made the default.
inline QPushButton* NamedButton(const QString& caption, const char* name) {
    auto* button = new QPushButton(caption);
    button->setObjectName(name);
    button->setAutoDefault(false);
    return button;
}

} // namespace qm

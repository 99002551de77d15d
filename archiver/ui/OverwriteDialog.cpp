/*
 * Builds the question about an existing output file from an editable name, a tick box and three
 * buttons. The caller sets the name, runs exec() and then reads the name and the tick from the
 * public widgets.
 */
#include "archiver/ui/OverwriteDialog.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace qm {

TfrmOverwrite::TfrmOverwrite(QWidget* parent) : QDialog(parent) {
    setObjectName("frmOverwrite");
    setWindowTitle(QStringLiteral("File already exists... save?"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Output filename:")));
    Edit1 = new QLineEdit;
    Edit1->setObjectName("Edit1");
    Edit1->setMinimumWidth(380);
    layout->addWidget(Edit1);
    DontAskAgain = new QCheckBox(QStringLiteral("Don't ask again"));
    DontAskAgain->setObjectName("cbDontAskAgain");
    layout->addWidget(DontAskAgain);
    auto* buttons = new QDialogButtonBox;
    const auto add = [this, buttons](const QString& caption, const char* name, int result) {
        // Buttons with ActionRole emit neither accepted nor rejected, so the number passed to
        // done() is what exec() returns: 6 for Yes, 7 for No and 0 for Cancel.
        QPushButton* button = buttons->addButton(caption, QDialogButtonBox::ActionRole);
        button->setObjectName(name);
        connect(button, &QPushButton::clicked, this, [this, result] { done(result); });
        return button;
    };
    add(QStringLiteral("&Yes"), "btnYes", Yes)->setDefault(true);
    add(QStringLiteral("&No"), "btnNo", No);
    add(QStringLiteral("&Cancel"), "btnCancel", Rejected);
    layout->addWidget(buttons);
    auto* note = new QGroupBox(QStringLiteral("Developer Note(s)"));
    auto* noteText = new QLabel(QStringLiteral(
        "\"Don't ask again\" with Yes: all remaining existing files are overwritten without "
        "further prompts.\n\"Don't ask again\" with No: all remaining existing files are "
        "skipped without further prompts.\nEither way there is no chance to rename them."));
    noteText->setWordWrap(true);
    (new QVBoxLayout(note))->addWidget(noteText);
    layout->addWidget(note);
}

void TfrmOverwrite::showEvent(QShowEvent* event) {
    // The dialog can be shown many times; a tick left from an earlier question must not answer for
    // the next file.
    DontAskAgain->setChecked(false);
    QDialog::showEvent(event);
}

} // namespace qm

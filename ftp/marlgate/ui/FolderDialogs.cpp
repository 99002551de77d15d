/*
 * Builds two small modal dialogs, one asking for a new folder's name and one confirming a
 * deletion. The base constructor makes the layout and the two buttons; a derived constructor adds
 * its own widgets and calls Finish last, because that puts the buttons below them and locks the
 * size. A static function then runs the dialog as a local object and turns its result into a name
 * or a yes or no.
 */
#include "ftp/marlgate/ui/FolderDialogs.h"

#include "common/RzBmpButton1.h"
#include "common/SkinForm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace qm::marlgate {

FolderDialog::FolderDialog(QWidget* owner, const QString& caption, const QString& okCaption)
    : QDialog(owner), body_(new QVBoxLayout(this)) {
    setWindowTitle(caption);
    btnOK = new TRzBmpButton1(this);
    btnOK->setObjectName("btnOK");
    btnOK->setText(okCaption);
    btnCancel = new TRzBmpButton1(this);
    btnCancel->setObjectName("btnCancel");
    btnCancel->setText("&Cancel");
    for (auto* button : {btnOK, btnCancel}) {
        button->SetButtonBorder(TButtonBorder::bbSingle);
        button->setMinimumWidth(75);
    }
    connect(btnOK, &QAbstractButton::clicked, this, &FolderDialog::btnOKClick);
    connect(btnCancel, &QAbstractButton::clicked, this, &FolderDialog::btnCancelClick);
}

void FolderDialog::Finish() {
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    body_->addLayout(buttons);
    ApplySkin(this);
    // Comes after the skin, so the size hint counts what the skin changed. The width is at least
    // 300 and the height stays that of the hint: 220 by 110 becomes 300 by 110.
    setFixedSize(sizeHint().expandedTo(QSize(300, 0)));
}

TfrmNewFolder::TfrmNewFolder(QWidget* owner) : FolderDialog(owner, "New Folder", "&OK") {
    setObjectName("frmNewFolder");
    Body()->addWidget(new QLabel("New Folder name ", this));
    NewFolderName = new QLineEdit(this);
    NewFolderName->setObjectName("NewFolderName");
    Body()->addWidget(NewFolderName);
    Finish();
}

std::optional<QString> TfrmNewFolder::Ask(QWidget* owner) {
    TfrmNewFolder dialog(owner);
    // exec() only hides the dialog when it ends, so the edit can still be read afterwards.
    const int result = dialog.exec();
    // A name of blanks only is none; any other keeps its blanks.
    const QString name = dialog.NewFolderName->text();
    if (result != kModalOk || name.trimmed().isEmpty()) return std::nullopt;
    return name;
}

TfrmDelFolder::TfrmDelFolder(QWidget* owner) : FolderDialog(owner, "Delete Folder", "&Ok") {
    setObjectName("frmDelFolder");
    Body()->addWidget(new QLabel("Delete Folder", this));
    FolderName = new QLabel("Folder Name", this);
    FolderName->setObjectName("FolderName");
    Body()->addWidget(FolderName);
    Finish();
}

bool TfrmDelFolder::Confirm(QWidget* owner, const QString& folder) {
    TfrmDelFolder dialog(owner);
    dialog.FolderName->setText(folder);
    return dialog.exec() == kModalOk;
}

} // namespace qm::marlgate

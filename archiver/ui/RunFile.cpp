/*
 * Builds the run dialog's widgets in code and carries their values into the context's shared
 * runner. Activation asks the SelectedEntry hook for the name to run, Browse can fill the
 * parameter line, and OK writes archive, options and file spec before it accepts. Nothing is
 * extracted or started here.
 */
#include "archiver/ui/RunFile.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>

namespace qm {

TfrmRunFile::TfrmRunFile(ArchiverContext& context, QWidget* parent)
    : TActivatedDialog(parent), context_(context) {
    setObjectName("frmRunFile");
    setWindowTitle(QStringLiteral("Execute file"));
    setToolTip(QStringLiteral("Extracted files will be deleted when program exits."));
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("File to run:")), 0, 0);
    Edit1 = new QLineEdit;
    Edit1->setObjectName("Edit1");
    Edit1->setReadOnly(true);
    grid->addWidget(Edit1, 0, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Command Line:")), 1, 0);
    Edit2 = new QLineEdit;
    Edit2->setObjectName("Edit2");
    Edit2->setToolTip(QStringLiteral("Optional..."));
    grid->addWidget(Edit2, 1, 1);
    ButtonBrowse = NamedButton(QStringLiteral("&Browse..."), "ButtonBrowse");
    grid->addWidget(ButtonBrowse, 1, 2);
    auto* files = new QGroupBox(QStringLiteral("Files to EXTRACT for run"));
    auto* choice = new QHBoxLayout(files);
    rbAll = new QRadioButton(QStringLiteral("All"));
    rbAll->setObjectName("rbAll");
    rbSingle = new QRadioButton(QStringLiteral("Single"));
    rbSingle->setObjectName("rbSingle");
    // Radio buttons with one parent exclude each other, and the layout gives both to the group
    // box, so checking one settles the pair.
    rbSingle->setChecked(true);
    choice->addWidget(rbAll);
    choice->addWidget(rbSingle);
    grid->addWidget(files, 2, 0, 1, 2);
    cbRestoreDirs = new QCheckBox(QStringLiteral("Restore Directories"));
    cbRestoreDirs->setObjectName("cbRestoreDirs");
    cbRestoreDirs->setChecked(true);
    grid->addWidget(cbRestoreDirs, 2, 2);
    auto* buttons = new QHBoxLayout;
    ButtonOK = NamedButton(QStringLiteral("&Ok"), "ButtonOK");
    ButtonOK->setDefault(true);
    ButtonCancel = NamedButton(QStringLiteral("&Cancel"), "ButtonCancel");
    buttons->addStretch();
    buttons->addWidget(ButtonOK);
    buttons->addWidget(ButtonCancel);
    grid->addLayout(buttons, 3, 0, 1, 3);
    resize(440, 170);

    connect(ButtonOK, &QPushButton::clicked, this, [this] { ButtonOKClick(); });
    // Cancel leaves ZipRun1 as it was, since only the OK handler writes to it.
    connect(ButtonCancel, &QPushButton::clicked, this, [this] { reject(); });
    connect(ButtonBrowse, &QPushButton::clicked, this, [this] { ButtonBrowseClick(); });
}

void TfrmRunFile::FormActivate() {
    // Calling an unset std::function throws, so the hook is tested first; without it the name is
    // cleared.
    Edit1->setText(SelectedEntry ? SelectedEntry() : QString());
    // The last command line comes back selected, so typing replaces it.
    Edit2->setFocus();
    Edit2->selectAll();
}

void TfrmRunFile::ButtonBrowseClick() {
    const QString file = OpenDialog ? OpenDialog() : QString();
    // An empty result leaves the typed parameters alone; a chosen file replaces the whole line.
    if (!file.isEmpty()) Edit2->setText(file);
}

void TfrmRunFile::ButtonOKClick() {
    // A reference, so the settings land in the context's own runner and not in a copy.
    TZipRun& run = context_.ZipRun1;
    run.SetArchiveFile(context_.ArchiveFile().toStdString());
    run.UseStoredDirs = cbRestoreDirs->isChecked();
    // The runner splits the parameters into the program's argument vector.
    run.CommandLineParams = Edit2->text().toStdString();
    // The assignment replaces any earlier spec: All gives the one mask, Single the one name shown
    // in Edit1.
    run.FileSpec = {rbAll->isChecked() ? std::string("*.*") : Edit1->text().toStdString()};
    accept();
}

} // namespace qm

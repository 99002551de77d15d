/*
 * Asks where and how to extract, and turns the state of its widgets into a TExtractOptions. The
 * path box alone decides the target: choosing, creating or renaming a folder in the tree writes to
 * it, while typing in it does not move the tree. SelectedRows must be set before the dialog is
 * shown, because each showing picks the file choice from it. The dialog is accepted only for a
 * folder that exists or has just been made, and Options() and AllFiles() then read the widgets.
 */
#include "archiver/ui/ExtractDialog.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeView>

namespace qm {

TfrmExtract::TfrmExtract(QWidget* parent) : TActivatedDialog(parent) {
    setObjectName("frmExtract");
    setWindowTitle(QStringLiteral("Extract"));
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;

    model_ = new QFileSystemModel(this);
    model_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    model_->setRootPath(QStringLiteral("/"));
    // The model is read-only by default, and then the tree would open no editor for renaming a
    // folder or naming a new one.
    model_->setReadOnly(false);
    tree_ = new QTreeView;
    tree_->setObjectName("StShellTreeView1");
    tree_->setModel(model_);
    // Column 0 holds the name; the model's other columns are hidden so that the tree shows folder
    // names only.
    for (int column = 1; column < model_->columnCount(); ++column)
        tree_->hideColumn(column);
    tree_->setHeaderHidden(true);
    tree_->installEventFilter(this);
    connect(tree_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& index) { StShellTreeView1FolderSelected(index); });
    // A folder renamed in the tree is the target under its new name.
    connect(model_, &QFileSystemModel::fileRenamed, this,
            [this](const QString& path, const QString& oldName, const QString& newName) {
                // Comparing as QDir ignores a trailing slash: with "/tmp/a/" in the box, renaming
                // a to b in the tree still matches and the box becomes "/tmp/b". A box that names
                // another folder is left alone.
                if (QDir(Edit1_->text()) == QDir(QDir(path).filePath(oldName)))
                    Edit1_->setText(QDir(path).filePath(newName));
            });
    // Folders are read in the background: the chosen folder moves as the folders above
    // it fill, so it is brought into view again when its own parent has been read.
    connect(model_, &QFileSystemModel::directoryLoaded, this, [this](const QString& path) {
        const QModelIndex current = tree_->currentIndex();
        if (current.isValid() && QFileInfo(model_->filePath(current)).path() == path)
            tree_->scrollTo(current, QAbstractItemView::PositionAtCenter);
    });
    left->addWidget(new QLabel(QStringLiteral("Folders")));
    left->addWidget(tree_);

    Edit1_ = new QLineEdit;
    Edit1_->setObjectName("Edit1");
    auto* extractTo = new QLabel(QStringLiteral("Extract &To:"));
    extractTo->setBuddy(Edit1_);
    right->addWidget(extractTo);
    right->addWidget(Edit1_);

    ComboBox1_ = new QComboBox;
    ComboBox1_->setObjectName("ComboBox1");
    // The items must stand in the numeric order of TDateAttribute, because Options() casts the
    // chosen index straight to that type.
    ComboBox1_->addItems({"FileDate", "SystemDate", "MaxFileDate"});
    ComboBox1_->setCurrentIndex(daFileDate);
    auto* dates = new QHBoxLayout;
    dates->addWidget(new QLabel(QStringLiteral("DateAttribute:")));
    dates->addWidget(ComboBox1_);
    right->addLayout(dates);

    CheckBox1_ = new QCheckBox(QStringLiteral("&Restore original folders"));
    CheckBox1_->setObjectName("CheckBox1");
    CheckBox1_->setChecked(true);
    CheckBox2_ = new QCheckBox(QStringLiteral("&Confirm file overwrites"));
    CheckBox2_->setObjectName("CheckBox2");
    CheckBox2_->setChecked(true);
    CheckBox3_ = new QCheckBox(QStringLiteral("Restore File(s) Attribute"));
    CheckBox3_->setObjectName("CheckBox3");
    right->addWidget(CheckBox1_);
    right->addWidget(CheckBox2_);
    right->addWidget(CheckBox3_);

    auto* files = new QGroupBox(QStringLiteral(" Files "));
    auto* filesLayout = new QVBoxLayout(files);
    selectedFiles_ = new QRadioButton(QStringLiteral("&Selected Files"));
    selectedFiles_->setObjectName("rbSelectedFiles");
    allFiles_ = new QRadioButton(QStringLiteral("&All Files"));
    allFiles_->setObjectName("rbAllFiles");
    filesLayout->addWidget(selectedFiles_);
    filesLayout->addWidget(allFiles_);
    // The clicked signal comes from the user only, so the setChecked calls in this dialog do not
    // run the handler.
    connect(selectedFiles_, &QRadioButton::clicked, this, [this] { RadioGroup1Click(); });
    right->addWidget(files);
    right->addStretch();

    auto* buttons = new QHBoxLayout;
    auto* Button1 = NamedButton(QStringLiteral("&New Folder"), "Button1");
    Button1->setToolTip(QStringLiteral("Create new folder"));
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    auto* BitBtn1 = NamedButton(QStringLiteral("&Extract"), "BitBtn1");
    // NamedButton turns autoDefault off, so this is the one button that Enter presses from the
    // path box.
    BitBtn1->setDefault(true);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    auto* BitBtn2 = NamedButton(QStringLiteral("Cancel"), "BitBtn2");
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(Button1);
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    auto* panes = new QHBoxLayout;
    panes->addLayout(left, 1);
    panes->addLayout(right, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(panes);
    layout->addLayout(buttons);
    resize(560, 380);
}

// Moving the tree writes the model's path into the box through currentChanged, so the box is set
// last. It then holds folder exactly as given, even when the model finds no such folder and the
// tree has no current row.
void TfrmExtract::StartIn(const QString& folder) {
    const QModelIndex index = model_->index(folder);
    tree_->setCurrentIndex(index);
    tree_->scrollTo(index);
    Edit1_->setText(folder);
}

bool TfrmExtract::AllFiles() const {
    return allFiles_->isChecked();
}

TExtractOptions TfrmExtract::Options() const {
    TExtractOptions options;
    // The path is passed on as it stands in the box; the slash that BitBtn1Click adds is used only
    // for its own check and messages.
    options.Folder = Edit1_->text();
    options.UseStoredDirs = CheckBox1_->isChecked();
    options.DateAttribute = static_cast<TDateAttribute>(ComboBox1_->currentIndex());
    options.ConfirmOverwrites = CheckBox2_->isChecked();
    options.RestoreFileAttr = CheckBox3_->isChecked();
    return options;
}

// Runs at each showing. The scroll is repeated here because StartIn may have run before the tree
// had its final size. The file choice is set afresh from SelectedRows, while the date and check
// box choices keep what the last use left.
void TfrmExtract::FormActivate() {
    tree_->scrollTo(tree_->currentIndex(), QAbstractItemView::PositionAtCenter);
    (SelectedRows > 0 ? selectedFiles_ : allFiles_)->setChecked(true);
}

bool TfrmExtract::eventFilter(QObject* watched, QEvent* event) {
    // Enter that ends naming a folder in the tree reaches the tree from its editor: it
    // ends the naming only, never the dialog.
    if (watched == tree_ && event->type() == QEvent::KeyPress &&
        tree_->viewport()->isAncestorOf(QApplication::focusWidget())) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) return true;
    }
    return TActivatedDialog::eventFilter(watched, event);
}

void TfrmExtract::RadioGroup1Click() {
    // Selected Files cannot stay chosen when no row is selected: the click is undone by checking
    // the other button.
    if (SelectedRows == 0) allFiles_->setChecked(true);
}

void TfrmExtract::StShellTreeView1FolderSelected(const QModelIndex& index) {
    if (model_->isDir(index)) Edit1_->setText(model_->filePath(index));
}

void TfrmExtract::Button1Click() {
    const QModelIndex parent = tree_->currentIndex();
    if (!parent.isValid()) return;
    QString name = QStringLiteral("New Folder");
    const QDir folder(model_->filePath(parent));
    // Counts up to the first free name: if "New Folder" and "New Folder (2)" exist, the loop ends
    // with "New Folder (3)".
    for (int n = 2; folder.exists(name); ++n)
        name = QStringLiteral("New Folder (%1)").arg(n);
    const QModelIndex made = model_->mkdir(parent, name);
    // An invalid index means the folder could not be made, and the tree and the box stay as they
    // were.
    if (!made.isValid()) return;
    // The new folder is named by the user at once, where it can be seen.
    tree_->setCurrentIndex(made);
    // Making the folder current has already put its path in the box. The name typed next reaches
    // the box through fileRenamed.
    tree_->scrollTo(made);
    tree_->edit(made);
}

void TfrmExtract::BitBtn1Click() {
    if (Edit1_->text().isEmpty()) return;
    QString folder = Edit1_->text();
    // The slash goes on a local copy, so the messages show the path clearly as a folder and the
    // box is not changed.
    if (!folder.endsWith('/')) folder += '/';
    if (QFileInfo(folder).isDir()) {
        accept();
        return;
    }
    // A missing folder may be made here; No goes back to the box.
    if (QMessageBox::question(this, windowTitle(),
                              folder + QStringLiteral("\n\n ...not found. Create it?")) ==
        QMessageBox::Yes) {
        // mkpath also makes the missing folders above: for "/tmp/a/b/" with only "/tmp" present,
        // both a and b are created.
        if (QDir().mkpath(folder)) {
            accept();
            return;
        }
        QMessageBox::warning(this, windowTitle(),
                             folder + QStringLiteral("\n\n ...could not be created."));
    }
    // Reached after No and after a failed creation: the dialog stays open with the typed path
    // ready to be corrected.
    Edit1_->setFocus();
}

} // namespace qm

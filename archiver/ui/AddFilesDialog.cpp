/*
 * Builds the dialog for choosing files and options of an add, and puts the result into the
 * context's CurrentWriter; writing the archive is left to the caller. The controls are created
 * once, and FormActivate then resets the lists and settles the format. Picking a format swaps
 * CurrentWriter and refills the controls from the new writer. The compression method and the
 * password reach the writer as soon as they are chosen, while the other settings wait for
 * btnOKClick. ArchiveName must be set before activation, as it decides which formats are offered.
 */
#include "archiver/ui/AddFilesDialog.h"

#include "archive/core/ArchiveFormats.h"
#include "archiver/CommandComponents.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>

namespace qm {

namespace {

// TCompressMethod order.
const QStringList kMethodNames = {"Store",  "Deflate", "Fuse",    "Frozen5",  "Frozen6",
                                  "MsZip",  "Lzx",     "Quantum", "UUEncode", "XXEncode",
                                  "Base64", "Tarred",  "TarGzip"};
// The order the method box offers them in.
const TCompressMethod kOfferedMethods[] = {cmStore, cmDeflate, cmFuse, cmFrozen5, cmFrozen6,
                                           cmMsZip, cmQuantum, cmLzx,  cmTarred,  cmTarGzip};

// One format choice. Tag is both the index into radios_ and the key for finding a writer, while
// Type answers whether new archives of that kind can be made.
struct TFormatRadio {
    const char* Name;
    const char* Caption;
    int Tag;
    TArcType Type;
};
// The order here is the order on screen, three to a row: Bh, Cab, gZip, then Jar, Lha, Tar, then
// Zip, Arj, Zoo.
const TFormatRadio kFormats[] = {
    {"rbBh", "Bh", tagBh, atBh},         {"rbCab", "Cab", tagCab, atCab},
    {"rbGZip", "gZip", tagGZip, atGZip}, {"rbJar", "Jar", tagJar, atJar},
    {"rbLha", "Lha", tagLha, atLha},     {"rbTar", "Tar", tagTar, atTar},
    {"rbZip", "Zip", tagZip, atZip},     {"rbArj", "Arj", tagArj, atArj},
    {"rbZoo", "Zoo", tagZoo, atZoo}};

// The attribute boxes' members, in the order of the boxes.
const TarcFileAttr kAttrMembers[6] = {fsArchive, fsReadOnly,  fsHidden,
                                      fsSysFile, fsDirectory, fsZeroAttr};
// Runs parallel to kAttrMembers, so both must change together. ZeroAttr has to stay last because
// SetAttributeCtls handles just the first five.
const char* const kAttrCaptions[6] = {"Archive", "Read Only", "Hidden",
                                      "SysFile", "Directory", "ZeroAttr"};

// Shared by the button's first caption and by btnPasswordClick, which puts it back when no
// password is set.
const QString kUnprotected = QStringLiteral("&Password");

// A name written as a gzipped tar (.tar.gz, .tgz): only the tar writer in its gzip mode
// makes what such a name promises.
bool NamesGzippedTar(const QString& name) {
    const TArcTypeInfo* named = FindArcTypeByName(name.toStdString(), fcWrittenByName);
    // A name that matches no type gives null, which counts as not being a gzipped tar.
    return named && named->Type == atTarGZip;
}

// Adds the slash only when it is missing. An empty dir would turn into "/", the root, so callers
// fill in a folder first.
QString AppendDirTail(const QString& dir) {
    return dir.endsWith('/') ? dir : dir + '/';
}

// Asks until an answer is typed; false on Cancel.
bool AskPassword(QWidget* parent, const QString& title, const QString& prompt, QString& answer) {
    // OK on an empty line asks again, so an empty password never gets through and Cancel is the
    // way out without one.
    do {
        bool ok = false;
        answer = QInputDialog::getText(parent, title, prompt, QLineEdit::Password, {}, &ok);
        if (!ok) return false;
    } while (answer.isEmpty());
    return true;
}

// Button ids count from 0 in caption order. Callers cast the checked id straight to an enum, so
// captions must stand in the order of that enum's values.
QButtonGroup* RadioGroup(QGroupBox* box, const QStringList& captions, QWidget* owner) {
    auto* group = new QButtonGroup(owner);
    auto* layout = new QVBoxLayout(box);
    for (int i = 0; i < captions.size(); ++i) {
        auto* radio = new QRadioButton(captions[i]);
        group->addButton(radio, i);
        layout->addWidget(radio);
    }
    return group;
}

} // namespace

// mainTag is taken by reference because the chosen format is written back to it. It supplies the
// default for the next archive whose name does not settle the format, and it must outlive the
// dialog.
TfrmAddFiles::TfrmAddFiles(ArchiverContext& context, int& mainTag, QWidget* parent)
    : TActivatedDialog(parent), context_(context), mainTag_(mainTag) {
    setObjectName("frmAddFiles");
    setWindowTitle(QStringLiteral("Add File(s)"));
    CreateControls();
}

void TfrmAddFiles::CreateControls() {
    auto* grid = new QGridLayout(this);
    auto* menuBar = new QMenuBar(this);
    QMenu* file = menuBar->addMenu(QStringLiteral("&File"));
    file->addAction(QStringLiteral("&Select File(s)"), this, [this] { btnAddFilesClick(); });
    file->addAction(QStringLiteral("&Close"), this, &QDialog::reject);
    grid->setMenuBar(menuBar);

    auto* formats = new QGroupBox;
    auto* formatLayout = new QGridLayout(formats);
    int at = 0;
    for (const TFormatRadio& format : kFormats) {
        auto* radio = new QRadioButton(QString::fromLatin1(format.Caption));
        radio->setObjectName(format.Name);
        radios_[format.Tag] = radio;
        // clicked comes from the user and not from setChecked, so DefineCompressorClick can tick a
        // radio without calling itself.
        connect(radio, &QRadioButton::clicked, this,
                [this, tag = format.Tag] { DefineCompressorClick(tag); });
        formatLayout->addWidget(radio, at / 3, at % 3);
        ++at;
    }
    grid->addWidget(formats, 0, 0, 1, 2);

    auto* settings = new QGridLayout;
    ComboBox1_ = new QComboBox;
    ComboBox1_->setObjectName("ComboBox1");
    // activated is sent for the user's choices alone. A signal that also fires on filling the box
    // would write passing values back to the writer in SetCompressMethodState.
    connect(ComboBox1_, &QComboBox::activated, this, [this] { ComboBox1Change(); });
    ComboBox2_ = new QComboBox;
    ComboBox2_->setObjectName("ComboBox2");
    // The row number is cast to TStoredDirNames on OK and set from it on a format change, so these
    // names must keep the enum's order. The date box below works the same way.
    ComboBox2_->addItems({"sdNone", "sdAbsolute", "sdAbsoluteNoDrv", "sdAbsoluteNoRoot",
                          "sdRelative", "sdRelativeStoreStart", "sdExplorer"});
    ComboBox3_ = new QComboBox;
    ComboBox3_->setObjectName("ComboBox3");
    ComboBox3_->addItems({"FileDate", "SystemDate", "MaxFileDate"});
    settings->addWidget(new QLabel(QStringLiteral("Method:")), 0, 0);
    settings->addWidget(ComboBox1_, 0, 1);
    settings->addWidget(new QLabel(QStringLiteral("Stored Dirs:")), 1, 0);
    settings->addWidget(ComboBox2_, 1, 1);
    settings->addWidget(new QLabel(QStringLiteral("DateAttribute:")), 2, 0);
    settings->addWidget(ComboBox3_, 2, 1);
    grid->addLayout(settings, 0, 2);

    auto* switchBox = new QGroupBox(QStringLiteral("&Switch Property"));
    rgSwitch_ = RadioGroup(switchBox, {"swAdd", "swRefresh", "swMove"}, this);
    rgDeflateTypeBox_ = new QGroupBox(QStringLiteral("DeflateType"));
    rgDeflateTypeBox_->setObjectName("rgDeflateType");
    rgDeflateType_ =
        RadioGroup(rgDeflateTypeBox_, {"[S]uper fast", "[F]ast", "[N]ormal", "e[X]tra"}, this);
    // Set once here and not reset on activation or a format change, so the user's level lasts as
    // long as the dialog object.
    rgDeflateType_->button(dtDeflateN)->setChecked(true);
    grid->addWidget(switchBox, 1, 0);
    grid->addWidget(rgDeflateTypeBox_, 1, 1);

    auto* attrBox = new QGroupBox(QStringLiteral("A&ttribute"));
    auto* attrExBox = new QGroupBox(QStringLiteral("Attribute &Exclude"));
    auto* attrLayout = new QVBoxLayout(attrBox);
    auto* attrExLayout = new QVBoxLayout(attrExBox);
    for (int i = 0; i < 6; ++i) {
        attrBoxes_[i] = new QCheckBox(QString::fromLatin1(kAttrCaptions[i]));
        attrExBoxes_[i] = new QCheckBox(QString::fromLatin1(kAttrCaptions[i]));
        attrLayout->addWidget(attrBoxes_[i]);
        attrExLayout->addWidget(attrExBoxes_[i]);
    }
    // Ticks Archive, Read Only and ZeroAttr. The first two are soon overwritten from the writer,
    // but ZeroAttr is never loaded from it, so this is its real starting value.
    for (int ticked : {0, 1, 5})
        attrBoxes_[ticked]->setChecked(true);
    auto* attrColumn = new QHBoxLayout;
    attrColumn->addWidget(attrBox);
    attrColumn->addWidget(attrExBox);
    grid->addLayout(attrColumn, 1, 2);

    cbRecurseDirs_ = new QCheckBox(QStringLiteral("&Include sub-directories"));
    cbEncryptHeaders_ = new QCheckBox(QStringLiteral("&EncryptHeaders"));
    btnPassword_ = NamedButton(kUnprotected, "btnPassword");
    connect(btnPassword_, &QPushButton::clicked, this, [this] { btnPasswordClick(); });
    auto* options = new QHBoxLayout;
    options->addWidget(cbRecurseDirs_);
    options->addWidget(cbEncryptHeaders_);
    options->addWidget(btnPassword_);
    grid->addLayout(options, 2, 0, 1, 3);

    auto* masks = new QGridLayout;
    edtCurrentDir_ = new QLineEdit;
    edtCurrentDir_->setObjectName("edtCurrentDir");
    connect(edtCurrentDir_, &QLineEdit::editingFinished, this, [this] {
        // Changes the working directory of the whole process, on which default masks and other
        // relative names depend. Text that is no folder is ignored here but stays in the field.
        if (QFileInfo(edtCurrentDir_->text()).isDir()) QDir::setCurrent(edtCurrentDir_->text());
    });
    auto* selectDir = new QToolButton;
    selectDir->setText(QStringLiteral("..."));
    selectDir->setToolTip(QStringLiteral("Change directory..."));
    connect(selectDir, &QToolButton::clicked, this, [this] { btnSelectDirClick(); });
    edtFileSpec_ = new QLineEdit;
    edtFileSpec_->setObjectName("edtFileSpec");
    edtFileSpec_->setToolTip(QStringLiteral("Wildcards ok..."));
    // Lets eventFilter catch Return in this field before the dialog can take it as a press of its
    // default button.
    edtFileSpec_->installEventFilter(this);
    connect(edtFileSpec_, &QLineEdit::textChanged, this, [this] { EnableOkByList(); });
    auto* selectFiles = new QToolButton;
    selectFiles->setText(QStringLiteral("+"));
    selectFiles->setToolTip(QStringLiteral("Select files..."));
    connect(selectFiles, &QToolButton::clicked, this, [this] { btnAddFilesClick(); });
    masks->addWidget(new QLabel(QStringLiteral("Current Folder:")), 0, 0);
    masks->addWidget(edtCurrentDir_, 0, 1);
    masks->addWidget(selectDir, 0, 2);
    masks->addWidget(new QLabel(QStringLiteral("File(s):")), 1, 0);
    masks->addWidget(edtFileSpec_, 1, 1);
    masks->addWidget(selectFiles, 1, 2);

    lstFileSpec_ = new QListWidget;
    lstFileSpec_->setObjectName("lstFileSpec");
    lstFileSpec_->setToolTip(QStringLiteral("All FileSpecs MUST contain path..."));
    lstExcludeSpec_ = new QListWidget;
    lstExcludeSpec_->setObjectName("lstExcludeSpec");
    for (QListWidget* list : {lstFileSpec_, lstExcludeSpec_}) {
        list->setSelectionMode(QAbstractItemView::ExtendedSelection);
        list->installEventFilter(this);
        // Clicking a row copies its text to the field, so that it can be changed and added again;
        // the row itself stays in the list.
        connect(list, &QListWidget::itemClicked, this,
                [this](QListWidgetItem* item) { edtFileSpec_->setText(item->text()); });
    }
    // The two lists take turns on screen, and which one shows decides where VisibleList sends
    // additions and removals.
    lstExcludeSpec_->hide();
    masks->addWidget(lstFileSpec_, 2, 0, 1, 3);
    masks->addWidget(lstExcludeSpec_, 3, 0, 1, 3);
    grid->addLayout(masks, 3, 0, 1, 2);

    auto* editListBox = new QGroupBox(QStringLiteral("Edit List"));
    rgEditList_ = RadioGroup(editListBox, {"FileSpec", "ExcludeSpec"}, this);
    connect(rgEditList_, &QButtonGroup::idClicked, this, [this] { rgEditListClick(); });
    btnRemove_ = NamedButton(QStringLiteral("Remove"), "btnRemove");
    btnRemove_->setToolTip(QStringLiteral("Directory + FileSpec"));
    PopupMenu1_ = new QMenu(this);
    PopupMenu1_->addAction(QStringLiteral("Remove Selected"), this, [this] { RemoveSelected(); });
    PopupMenu1_->addAction(QStringLiteral("Remove All"), this, [this] { RemoveAll(); });
    // Opens the menu as the button goes down, at the mouse pointer. popup returns at once, and the
    // removal happens later through the menu's actions.
    connect(btnRemove_, &QPushButton::pressed, this,
            [this] { PopupMenu1_->popup(QCursor::pos()); });
    btnOK_ = NamedButton(QStringLiteral("&OK"), "btnOK");
    btnOK_->setEnabled(false);
    connect(btnOK_, &QPushButton::clicked, this, [this] { btnOKClick(); });
    auto* btnClose = NamedButton(QStringLiteral("&Cancel"), "btnClose");
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(editListBox);
    buttons->addWidget(btnRemove_);
    buttons->addStretch();
    buttons->addWidget(btnOK_);
    buttons->addWidget(btnClose);
    grid->addLayout(buttons, 3, 2);
}

bool TfrmAddFiles::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            AddTypedSpec();
            // The key is swallowed even when the field is empty. Passed on, it could press the
            // default button and close the dialog while masks are still being typed.
            return true;
        }
    } else if (event->type() == QEvent::FocusIn && watched == edtFileSpec_) {
        // Put off until the current events are done: when a mouse click brings the focus, the rest
        // of that click would clear a selection made right now.
        QTimer::singleShot(0, edtFileSpec_, &QLineEdit::selectAll);
    }
    return QDialog::eventFilter(watched, event);
}

// Brings the dialog to a known start each time it is activated, then picks the format in one of
// three ways: fixed by the open archive, limited to gzip and tar by a gzipped tar name, or free
// with a default taken from the name.
void TfrmAddFiles::FormActivate() {
    lstFileSpec_->clear();
    lstExcludeSpec_->clear();
    // Checking the button from code does not send idClicked, so the lists are shown and hidden by
    // hand in the next two lines.
    rgEditList_->button(0)->setChecked(true);
    lstFileSpec_->show();
    lstExcludeSpec_->hide();
    rgSwitch_->button(swAdd)->setChecked(true);
    setWindowTitle(ArchiveName);
    edtCurrentDir_->setText(QDir::currentPath());

    TCompBase* writer = context_.CurrentWriter;
    // A writer that already has an archive file means adding to that archive, whose format cannot
    // change.
    if (writer && !writer->ArchiveFile().empty()) {
        for (QRadioButton* radio : radios_)
            if (radio) radio->setEnabled(false);
        const int tag = TagForArcType(context_.ArcType());
        // The open archive's type has no choice here, so the dialog stays with every format off
        // and without a default mask.
        if (tag == 0) return;
        DefineCompressorClick(tag);
        radios_[tag]->setEnabled(true);
    } else if (NamesGzippedTar(ArchiveName)) {
        // Either of the two choices gives the gzip of the tar of the chosen files.
        for (const TFormatRadio& format : kFormats)
            radios_[format.Tag]->setEnabled(format.Tag == tagGZip || format.Tag == tagTar);
        DefineCompressorClick(tagTar);
    } else {
        // Formats that can be read but not written stay visible and are greyed out.
        for (const TFormatRadio& format : kFormats)
            radios_[format.Tag]->setEnabled(IsArcCompressable(format.Type));
        const int tag = TagForNewArchiveName(ArchiveName);
        // A name that settles the format wins: n.lzh gives tagLha. Otherwise 0 comes back and the
        // format used last is taken.
        DefineCompressorClick(tag != 0 ? tag : mainTag_);
    }
    // CurrentWriter cannot be null by now: either it was tested above or DefineCompressorClick has
    // just set it.
    rgDeflateTypeBox_->setEnabled(context_.CurrentWriter->CompressMethod() == cmDeflate);
    edtFileSpec_->setText(AppendDirTail(QDir::currentPath()) + QStringLiteral("*.txt"));
    edtFileSpec_->setFocus();
    edtFileSpec_->selectAll();
}

void TfrmAddFiles::DefineCompressorClick(int tag) {
    // Turns any call made during the update into a no-op, so a half-finished switch is not started
    // over.
    if (defining_) return;
    defining_ = true;
    // For a name like x.tgz both gzip and tar lead to the tar writer. tag itself is left alone, so
    // the radio the user picked stays ticked.
    const bool gzippedTar = (tag == tagGZip || tag == tagTar) && NamesGzippedTar(ArchiveName);
    TCompBase* writer = WriterForTag(context_, gzippedTar ? tagTar : tag);
    // A choice without a writer, such as Zoo, falls back to BH. The tag changes too, so that the
    // ticked radio and the remembered choice match the writer really used.
    if (!writer) {
        writer = &context_.BlakHole1;
        tag = tagBh;
    }
    // The tar writer is shared by plain and gzipped tars: the name sets its mode each time.
    if (writer == &context_.Tar1) writer->SetCompressMethod(gzippedTar ? cmTarGzip : cmTarred);
    // Must precede InitializeNewCompressComponent, which reads all its values from CurrentWriter.
    context_.CurrentWriter = writer;
    radios_[tag]->setChecked(true);
    InitializeNewCompressComponent();
    mainTag_ = tag;
    defining_ = false;
}

// Loads the controls from the new writer, dropping option changes not yet confirmed with OK. File
// masks are left as they are, so changing the format does not lose the files already listed.
void TfrmAddFiles::InitializeNewCompressComponent() {
    TCompBase& writer = *context_.CurrentWriter;
    SetAttributeCtls();
    SetCompressMethodState();
    cbRecurseDirs_->setChecked(writer.RecurseDirs);
    ComboBox2_->setCurrentIndex(writer.StoredDirNames);
    ComboBox3_->setCurrentIndex(writer.DateAttribute);
    // The group has buttons only up to swMove. For a higher value button() would return null and
    // the next line would crash, so the switch goes back to swAdd.
    if (writer.Switch > swMove) writer.Switch = swAdd;
    rgSwitch_->button(writer.Switch)->setChecked(true);
    // Unlike the file masks, the excludes belong to the writer: those of the previous format give
    // way to the ones this writer holds.
    lstExcludeSpec_->clear();
    for (const std::string& mask : writer.ExcludeSpec)
        lstExcludeSpec_->addItem(QString::fromStdString(mask));
    EnableOkByList();
    edtFileSpec_->setFocus();
    // Protection depends on the format, so the password button and the header box are each enabled
    // by the archive type's own abilities.
    btnPassword_->setEnabled(IsArcEncryptable(writer.ArcType()));
    cbEncryptHeaders_->setEnabled(ArcTypeHas(writer.ArcType(), fcHeaderEncryption));
}

void TfrmAddFiles::SetAttributeCtls() {
    const TCompBase& writer = *context_.CurrentWriter;
    // The zero-attribute boxes keep what was ticked: only the other five follow the writer.
    for (int i = 0; i < 5; ++i) {
        attrBoxes_[i]->setChecked(HasAttr(writer.Attributes, kAttrMembers[i]));
        attrExBoxes_[i]->setChecked(HasAttr(writer.AttributesEx, kAttrMembers[i]));
    }
}

void TfrmAddFiles::SetCompressMethodState() {
    const TCompBase& writer = *context_.CurrentWriter;
    ComboBox1_->clear();
    // SupportedMethods has one bit per enum value: MsZip is entry 5 of the names, so it is offered
    // when bit 1 << 5, or 32, is set. The cabinet writer thus shows Store, MsZip, Quantum and Lzx.
    for (TCompressMethod method : kOfferedMethods)
        if (writer.SupportedMethods & (1u << method)) ComboBox1_->addItem(kMethodNames[method]);
    const int method = writer.CompressMethod();
    // A method that is not offered, or has no name, gives -1 and leaves the box without a
    // selection instead of showing a wrong one.
    ComboBox1_->setCurrentIndex(
        method < kMethodNames.size() ? ComboBox1_->findText(kMethodNames[method]) : -1);
}

void TfrmAddFiles::ComboBox1Change() {
    TCompBase& writer = *context_.CurrentWriter;
    // The row number cannot be used, since the box holds a subset in another order: in a cabinet
    // Quantum is row 2, but its enum value is 7. An empty box gives -1 and changes nothing.
    const int method = static_cast<int>(kMethodNames.indexOf(ComboBox1_->currentText()));
    if (method >= 0) writer.SetCompressMethod(static_cast<TCompressMethod>(method));
    // Asks the writer rather than the box, so the deflate levels follow the method actually in
    // force.
    rgDeflateTypeBox_->setEnabled(writer.CompressMethod() == cmDeflate);
}

QListWidget* TfrmAddFiles::VisibleList() const {
    // isVisibleTo asks whether the list would show if the dialog did, so the answer also holds
    // while the dialog itself is not on screen.
    return lstExcludeSpec_->isVisibleTo(this) ? lstExcludeSpec_ : lstFileSpec_;
}

void TfrmAddFiles::EnableOkByList() {
    // Exclude masks do not count, because on their own they name nothing to add.
    btnOK_->setEnabled(lstFileSpec_->count() > 0 || !edtFileSpec_->text().isEmpty());
}

void TfrmAddFiles::AddTypedSpec() {
    const QString typed = edtFileSpec_->text();
    if (typed.isEmpty()) return;
    QListWidget* list = VisibleList();
    QString line = typed;
    // Only file masks need a folder; an exclude such as *.bak is kept as typed.
    if (list == lstFileSpec_) {
        // For "b.*" there is no slash, so the index is -1, the folder part is empty and the
        // current folder is used, giving /work/src/b.*. For "/work/docs/b.*" the folder is
        // /work/docs/ and the line comes out unchanged.
        const int slash = static_cast<int>(typed.lastIndexOf('/'));
        QString folder = typed.left(slash + 1);
        if (folder.isEmpty()) folder = edtCurrentDir_->text();
        if (folder.isEmpty()) folder = QDir::currentPath();
        line = AppendDirTail(folder) + typed.mid(slash + 1);
    }
    list->insertItem(0, line);
    list->clearSelection();
    list->item(0)->setSelected(true);
    edtFileSpec_->clear();
    EnableOkByList();
    edtFileSpec_->setFocus();
}

void TfrmAddFiles::btnAddFilesClick() {
    QString start = QFileInfo(edtFileSpec_->text()).fileName();
    if (start.isEmpty()) start = QStringLiteral("*.*");
    QFileDialog dialog(this, QStringLiteral("Select file(s) to add ( Ctrl+Click or Shift+Click )"),
                       edtCurrentDir_->text());
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setNameFilter(start);
    if (dialog.exec() == QDialog::Accepted) {
        QListWidget* list = VisibleList();
        for (const QString& file : dialog.selectedFiles()) {
            // Files already in the list are skipped, so choosing one twice does not list it twice.
            if (!list->findItems(file, Qt::MatchExactly).isEmpty()) continue;
            list->insertItem(0, file);
            list->item(0)->setSelected(true);
        }
    }
    // Happens after Cancel as well, so the typed mask is gone either way and OK then depends on
    // the list alone.
    edtFileSpec_->clear();
    EnableOkByList();
    edtFileSpec_->setFocus();
}

void TfrmAddFiles::btnSelectDirClick() {
    const QString folder = QFileDialog::getExistingDirectory(this, {}, edtCurrentDir_->text());
    if (folder.isEmpty()) return;
    // Setting the field's text from code does not send editingFinished, so the working directory
    // has to be changed here too.
    QDir::setCurrent(folder);
    edtCurrentDir_->setText(folder);
}

void TfrmAddFiles::RemoveSelected() {
    // Deleting an item also takes it out of its list. selectedItems returns a separate list of
    // pointers, so the loop is not upset by this.
    qDeleteAll(VisibleList()->selectedItems());
    EnableOkByList();
    edtFileSpec_->setFocus();
}

void TfrmAddFiles::RemoveAll() {
    if (QMessageBox::question(this, windowTitle(), QStringLiteral("Clear all?")) ==
        QMessageBox::Yes)
        VisibleList()->clear();
    EnableOkByList();
    edtFileSpec_->setFocus();
}

void TfrmAddFiles::rgEditListClick() {
    // Id 1 is the second caption, ExcludeSpec.
    const bool excludes = rgEditList_->checkedId() == 1;
    lstFileSpec_->setVisible(!excludes);
    lstExcludeSpec_->setVisible(excludes);
    edtFileSpec_->setFocus();
}

void TfrmAddFiles::btnPasswordClick() {
    TCompBase& writer = *context_.CurrentWriter;
    QString password, again;
    // Cancel in the first box skips the second, since && stops at the first false.
    bool given = AskPassword(this, QStringLiteral("Security Encryption..."),
                             QStringLiteral("Enter Password:"), password) &&
                 AskPassword(this, QStringLiteral("Verify Password..."),
                             QStringLiteral("Re-enter Password:"), again);
    if (given && password != again) {
        QMessageBox::information(
            this, windowTitle(),
            QStringLiteral("Password verification failed.\n\nPlease retry..."));
        given = false;
    }
    // Cancel and a mismatch both clear the password, even one set earlier, so the caption below
    // always tells whether the writer has one.
    writer.Password = given ? password.toStdString() : std::string();
    btnPassword_->setText(given ? QStringLiteral("PROTECTED") : kUnprotected);
}

void TfrmAddFiles::btnOKClick() {
    const QString typed = edtFileSpec_->text();
    QListWidget* list = VisibleList();
    // A mask still in the field counts without pressing Return, so the default mask can be
    // accepted with OK alone. It goes to the list on screen, unless it is already there.
    if (!typed.isEmpty() && list->findItems(typed, Qt::MatchExactly).isEmpty())
        list->insertItem(0, typed);
    edtFileSpec_->clear();
    // A write needs masks of its own: an empty list leaves the dialog open.
    if (lstFileSpec_->count() == 0) {
        EnableOkByList();
        return;
    }
    TCompBase& writer = *context_.CurrentWriter;
    writer.SetRootDir(edtCurrentDir_->text().toStdString());
    for (int i = 0; i < 6; ++i) {
        // All six boxes are written, ZeroAttr included, although only five were loaded from the
        // writer.
        writer.SetAttribute(kAttrMembers[i], attrBoxes_[i]->isChecked());
        writer.SetAttributeEx(kAttrMembers[i], attrExBoxes_[i]->isChecked());
    }
    writer.EncryptHeaders = cbEncryptHeaders_->isChecked();
    writer.RecurseDirs = cbRecurseDirs_->isChecked();
    // As other archivers do, a recursive add stores empty folders.
    writer.StoreEmptySubDirs = writer.RecurseDirs;
    writer.Switch = static_cast<TSwitch>(rgSwitch_->checkedId());
    // The writer can hold a value beyond the seven entries, which leaves the box at -1. Its
    // setting is then kept, where a cast of -1 would spoil it.
    if (ComboBox2_->currentIndex() >= 0)
        writer.StoredDirNames = static_cast<TStoredDirNames>(ComboBox2_->currentIndex());
    writer.DateAttribute = static_cast<TDateAttribute>(ComboBox3_->currentIndex());
    writer.DeflateType = static_cast<TDeflateType>(rgDeflateType_->checkedId());
    // Reads a list from top to bottom. New rows are inserted at the top, so the latest mask comes
    // first.
    const auto lines = [](const QListWidget& from) {
        std::vector<std::string> masks;
        for (int i = 0; i < from.count(); ++i)
            masks.push_back(from.item(i)->text().toStdString());
        return masks;
    };
    writer.FileSpec = lines(*lstFileSpec_);
    writer.ExcludeSpec = lines(*lstExcludeSpec_);
    // Comes last because it ends the dialog: whoever ran it finds the writer completely set.
    accept();
}

} // namespace qm

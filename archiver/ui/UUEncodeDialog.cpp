/*
 * Collects the settings for a UU or XX encoding and runs the encoder shared through context_.
 * Activation or the browse button proposes the file names, and OK checks them, copies the settings
 * into the encoder, closes the window and calls Encode. The method buttons write to the same
 * encoder at once, so its default extension outlasts the window's closing. Input and output are
 * compared before a run, since encoding a file onto itself would destroy it.
 */
#include "archiver/ui/UUEncodeDialog.h"

#include "archive/core/EngineNames.h"
#include "archiver/EncodedFiles.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QScopeGuard>

#include <sys/stat.h>

namespace qm {

namespace {

const QString kSameFile = QStringLiteral("Error: infile and outfile are the same");

QString WithExtension(const QString& name, const std::string& extension) {
    return QString::fromStdString(ReplaceExtension(name.toStdString(), extension));
}

} // namespace

// stat follows symbolic links, so a link to the input, or a second hard link to it, counts as the
// input.
bool SameFile(const QString& a, const QString& b) {
    struct stat sa {
    }, sb{};
    if (::stat(a.toLocal8Bit().constData(), &sa) == 0 &&
        ::stat(b.toLocal8Bit().constData(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    // Reached when either name cannot be examined, as with an output not written yet; links are
    // not resolved here.
    return QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath();
}

TfrmUUEncode::TfrmUUEncode(ArchiverContext& context, TArchiverPrompts& prompts, QWidget* parent)
    : TActivatedDialog(parent), context_(context), prompts_(prompts) {
    setObjectName("frmUUEncode");
    setWindowTitle(QStringLiteral("UUEncode / XXEncode"));
    setModal(false);
    auto* grid = new QGridLayout(this);
    const auto edit = [grid](int row, const QString& caption, const char* name) {
        auto* e = new QLineEdit;
        e->setObjectName(name);
        auto* label = new QLabel(caption);
        label->setBuddy(e);
        grid->addWidget(label, row, 0);
        grid->addWidget(e, row, 1);
        return e;
    };
    Edit1 = edit(0, QStringLiteral("Read File:"), "Edit1");
    BitBtn1 = NamedButton(QStringLiteral("..."), "BitBtn1");
    grid->addWidget(BitBtn1, 0, 2);
    Edit2 = edit(1, QStringLiteral("Write File:"), "Edit2");
    btnSelectDir = NamedButton(QStringLiteral("..."), "btnSelectDir");
    btnSelectDir->setToolTip(QStringLiteral("Change directory..."));
    grid->addWidget(btnSelectDir, 1, 2);
    Edit3 = edit(2, QStringLiteral("Max kbytes per file:"), "Edit3");
    // An emptied field is read as the same 0 in btnOKClick.
    Edit3->setText(QStringLiteral("0"));
    auto* method = new QGroupBox(QStringLiteral("Encode Method"));
    method->setObjectName("EncodeMethod1");
    auto* methods = new QHBoxLayout(method);
    rbUUencode = new QRadioButton(QStringLiteral("UUencode"));
    rbUUencode->setObjectName("rbUUencode");
    rbXXencode = new QRadioButton(QStringLiteral("XXencode"));
    rbXXencode->setObjectName("rbXXencode");
    rbUUencode->setChecked(true);
    methods->addWidget(rbUUencode);
    methods->addWidget(rbXXencode);
    grid->addWidget(method, 3, 0, 1, 3);
    cbWriteTable = new QCheckBox(QStringLiteral("Write Decode Table To File-header"));
    cbWriteTable->setObjectName("cbWriteTable");
    grid->addWidget(cbWriteTable, 4, 0, 1, 3);
    auto* buttons = new QHBoxLayout;
    btnOK = NamedButton(QStringLiteral("&OK"), "btnOK");
    btnOK->setDefault(true);
    // Edit1Change enables the button once an input name is present.
    btnOK->setEnabled(false);
    btnClose = NamedButton(QStringLiteral("&Cancel"), "btnClose");
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnClose);
    grid->addLayout(buttons, 5, 0, 1, 3);
    resize(440, 230);

    connect(Edit1, &QLineEdit::textChanged, this, [this] { Edit1Change(); });
    connect(Edit2, &QLineEdit::textChanged, this, [this] { Edit1Change(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(btnSelectDir, &QPushButton::clicked, this, [this] { btnSelectDirClick(); });
    // clicked fires for the user's clicks but not for setChecked, so building the window leaves
    // the encoder's default extension alone.
    connect(rbUUencode, &QRadioButton::clicked, this, [this] { EncodeMethod1Click(); });
    connect(rbXXencode, &QRadioButton::clicked, this, [this] { EncodeMethod1Click(); });
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(btnClose, &QPushButton::clicked, this, [this] { close(); });
}

// Without an open archive the fields keep what they had. Otherwise the input always follows the
// archive, while the output is proposed only when empty, so a typed name survives. With the
// default extension ".enc", "/a/b.zip" proposes "/a/b.enc".
void TfrmUUEncode::FormActivate() {
    const QString archive = context_.ArchiveFile();
    if (archive.isEmpty()) return;
    Edit1->setText(archive);
    if (Edit2->text().isEmpty())
        Edit2->setText(WithExtension(archive, context_.UUEncode1.DefaultExt()));
}

// Also called for changes to the output, though only the input decides.
void TfrmUUEncode::Edit1Change() {
    btnOK->setEnabled(!Edit1->text().isEmpty());
}

// With no OpenDialog set, the button behaves like a cancelled dialog.
void TfrmUUEncode::BitBtn1Click() {
    const QString file = OpenDialog
                             ? OpenDialog(QStringLiteral("Select file to encode..."), Edit1->text())
                             : QString();
    if (file.isEmpty()) return;
    Edit1->setText(file);
    Edit2->setText(WithExtension(file, ".ENC"));
    // Ignoring case matters when the input is already encoded: "a.enc" proposes "a.ENC", which
    // SameFile may take for another file. Clearing both fields also disables OK through
    // Edit1Change.
    if (Edit1->text().compare(Edit2->text(), Qt::CaseInsensitive) == 0 ||
        SameFile(Edit1->text(), Edit2->text())) {
        prompts_.Message(kSameFile);
        Edit1->clear();
        Edit2->clear();
    }
}

// Changes the current directory of the whole process, so relative names, a relative output among
// them, resolve against the input's folder from then on. An input without a slash changes nothing.
void TfrmUUEncode::btnSelectDirClick() {
    const QString folder = QFileInfo(Edit1->text()).path();
    if (Edit1->text().contains('/') && QFileInfo(folder).isDir()) QDir::setCurrent(folder);
}

// The extension is set before the name, because the encoder completes the name with it.
void TfrmUUEncode::EncodeMethod1Click() {
    context_.UUEncode1.SetDefaultExt(rbUUencode->isChecked() ? ".enc" : ".xxe");
    context_.UUEncode1.SetOutFilename(Edit2->text().toStdString());
}

// Each failed check returns before close(), leaving the window open for a correction.
void TfrmUUEncode::btnOKClick() {
    bool numeric = true;
    const QString size = Edit3->text().trimmed();
    // toInt clears numeric for text such as "12k" and for numbers too large for an int.
    const int kbytes = size.isEmpty() ? 0 : size.toInt(&numeric);
    if (!numeric) {
        prompts_.Message(QStringLiteral("'%1' is not a valid integer value").arg(Edit3->text()));
        return;
    }
    TUUEncode& encoder = context_.UUEncode1;
    encoder.SetArchiveFile(Edit1->text().toStdString());
    encoder.SetOutFilename(Edit2->text().toStdString());
    // The output is named as the encoder completes it (a default extension added).
    if (SameFile(Edit1->text(), QString::fromStdString(encoder.OutFilename()))) {
        prompts_.Message(kSameFile);
        return;
    }
    encoder.KBytesPerVolume = kbytes;
    encoder.WriteTableToFile = cbWriteTable->isChecked();
    encoder.SetCompressMethod(rbUUencode->isChecked() ? cmUUEncode : cmXXEncode);
    // The window goes away before the work starts. Encode still uses its members, so closing must
    // not destroy the object.
    close();
    Encode();
}

// Takes its settings from the encoder, where btnOKClick has put them.
void TfrmUUEncode::Encode() {
    int encoded = 0;
    {
        // The inner block ends the busy state and the hourglass before the result message waits
        // for the user.
        TBusyScope busy(context_, context_.UUEncode1);
        if (!busy) return;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
        context_.CurrentWriter = &context_.UUEncode1;
        try {
            encoded = context_.UUEncode1.Compress();
        } catch (const std::exception& error) {
            prompts_.Message(QString::fromStdString(error.what()));
            return;
        }
    }
    const QString target = QString::fromStdString(context_.UUEncode1.OutFilename());
    // Compress can also come back without an exception and with a count of 0, which gets its own
    // message.
    prompts_.Message(encoded > 0 ? EncodedIntoText(context_.UUEncode1.WrittenFiles())
                                 : QStringLiteral("Nothing was encoded into ") + target +
                                       QStringLiteral(" (see the error messages)."));
}

} // namespace qm

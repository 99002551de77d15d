/*
 * Lets the user test the open archive, or the entries that match a mask, and collects a line of
 * text per verdict. Activation fills the fields; OK, or Enter in the mask field, copies them into
 * ZipCheck1 and runs it. Results come back through the events that WireZipCheck1 connects once, at
 * construction: they feed the memo, the gauges, the lamp and verdicts_. A press on the lamp sets
 * the tester's cancel flag, which the closing event reads to choose the last status text.
 */
#include "archiver/ui/TestArchive.h"

#include "archive/core/EngineError.h"

#include <QApplication>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScopeGuard>

namespace qm {

namespace {

// Engine strings are std::string; fromStdString reads them as UTF-8.
QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

TfrmTestArchive::TfrmTestArchive(ArchiverContext& context, TEngineHandlers& handlers,
                                 TArchiverPrompts& prompts, QWidget* parent)
    : TActivatedDialog(parent), context_(context), handlers_(handlers), prompts_(prompts) {
    setObjectName("frmTestArchive");
    setWindowTitle(QStringLiteral("Validity test..."));
    auto* grid = new QGridLayout(this);
    const auto labelled = [grid](int row, const QString& caption, QLineEdit* edit,
                                 const char* name) {
        auto* label = new QLabel(caption);
        label->setBuddy(edit);
        edit->setObjectName(name);
        grid->addWidget(label, row, 0);
        grid->addWidget(edit, row, 1, 1, 3);
    };
    edtArchiveFile = new QLineEdit;
    edtArchiveFile->setReadOnly(true);
    labelled(0, QStringLiteral("&Archive File:"), edtArchiveFile, "edtArchiveFile");
    edtFileSpec = new QLineEdit(QStringLiteral("*.*"));
    labelled(1, QStringLiteral("F&ileSpec:"), edtFileSpec, "edtFileSpec");
    cbRecurseDirs = new QCheckBox(QStringLiteral("RecurseDirs"));
    cbRecurseDirs->setObjectName("cbRecurseDirs");
    cbRecurseDirs->setChecked(true);
    grid->addWidget(cbRecurseDirs, 2, 1);
    btnOK = NamedButton(QStringLiteral("&OK"), "btnOK");
    btnClose = NamedButton(QStringLiteral("&Close"), "btnClose");
    grid->addWidget(btnOK, 2, 2);
    grid->addWidget(btnClose, 2, 3);
    Memo1 = new QPlainTextEdit;
    Memo1->setObjectName("Memo1");
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    lines_ = new TBatchedLines(*Memo1);
    grid->addWidget(Memo1, 3, 0, 1, 4);
    auto* strip = new QHBoxLayout;
    StatusBar1 = new QLabel;
    StatusBar1->setObjectName("StatusBar1");
    StatusBar1->setFrameShape(QFrame::StyledPanel);
    // Long names neither widen the window nor lay it out again per entry.
    StatusBar1->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    strip->addWidget(StatusBar1, 1);
    // Going through the addresses of the members creates both gauges alike; the range of 0 to 100
    // fits the percentages OnProgress passes on.
    for (QProgressBar** gauge : {&Gauge1, &Gauge2}) {
        *gauge = new QProgressBar;
        (*gauge)->setRange(0, 100);
        (*gauge)->setMaximumWidth(90);
        strip->addWidget(*gauge);
    }
    Gauge1->setObjectName("Gauge1");
    Gauge2->setObjectName("Gauge2");
    pbxLed = new QLabel;
    pbxLed->setObjectName("pbxLed");
    pbxLed->setFixedSize(14, 14);
    pbxLed->setToolTip(QStringLiteral("Click when red to cancel operation"));
    // A QLabel has no clicked signal, so eventFilter picks the mouse press out of the lamp's
    // events.
    pbxLed->installEventFilter(this);
    strip->addWidget(pbxLed);
    grid->addLayout(strip, 4, 0, 1, 4);
    SetLedColor(false);
    resize(520, 360);

    edtFileSpec->installEventFilter(this);
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(btnClose, &QPushButton::clicked, this, [this] { reject(); });
    // Wired last, when the widgets and lines_ that the handlers use exist.
    WireZipCheck1();
}

// The handlers capture h by reference. That stays valid after this method returns, because h is
// itself a reference and the capture binds to the object behind handlers_, which must outlive this
// window.
void TfrmTestArchive::WireZipCheck1() {
    TZipCheck& check = ZipCheck1;
    TEngineHandlers& h = handlers_;
    check.OnStatus = [this](TZipCommon&, const std::string& fileName, bool pass) {
        Line(verdicts_.Verdict(Q(fileName), pass));
    };
    check.OnBegin = [this](TZipCommon&, const std::string& fileName, int, bool&) {
        StatusBar1->setText(QStringLiteral("Verifying:  ") + Q(fileName));
    };
    // Events are pumped at each progress step because the test runs inside btnOKClick; without
    // this a click on the lamp would wait until the run was over.
    check.OnProgress = [this](TZipCommon&, std::uint8_t byFile, std::uint8_t byArchive) {
        Gauge1->setValue(byFile);
        Gauge2->setValue(byArchive);
        progressPump_.ProcessEvents();
    };
    check.OnActivate = [this](TZipCommon&) { SetLedColor(true); };
    // The archive field is read back from the tester, since OnNextVolume and OnChangeArchive may
    // have changed or blanked it during the run.
    check.OnDeactivate = [this](TZipCommon&) {
        SetLedColor(false);
        StatusBar1->setText(ZipCheck1.GetCancel() ? QStringLiteral("User canceled...") : QString());
        edtArchiveFile->setText(Q(ZipCheck1.ArchiveFile()));
    };
    // The shared handler sees every error first. What remains is kept as the entry's reason: a
    // message "M" with the extended text "E" is stored as "M (E)".
    check.OnError = [this, &h](TZipCommon& sender, const std::string& fileName,
                               const std::string& extendedMsg, const std::string& volumeID,
                               int eCode) {
        h.ZipLister1Error(sender, fileName, extendedMsg, volumeID, eCode);
        // The archive's own errors are no entry's.
        if (fileName.empty() || fileName == sender.ArchiveFile()) return;
        QString reason = Q(std::string(MessageText(eCode)));
        if (!extendedMsg.empty()) reason += QStringLiteral(" (") + Q(extendedMsg) + ')';
        verdicts_.Error(Q(fileName), reason);
    };
    // These questions need nothing from this window, so they go straight to the shared handlers.
    check.OnGetPassword = Bind(h, &TEngineHandlers::UnZIP1GetPassword);
    check.OnFileExists = Bind(h, &TEngineHandlers::UnZIP1FileExists);
    check.OnGetZipFirstDisk = Bind(h, &TEngineHandlers::ZipLister1GetZipFirstDisk);
    check.OnGetZipNextDisk = Bind(h, &TEngineHandlers::ZipLister1GetZipNextDisk);
    check.OnGetZipLastDisk = Bind(h, &TEngineHandlers::ZipLister1GetZipLastDisk);
    // The handler may rewrite volumeName and set cancel, so both are read after it returns.
    check.OnNextVolume = [this, &h](TZipCommon& sender, std::string& volumeName,
                                    const std::string& volumeID, bool exists, bool& cancel) {
        h.ZipLister1NextVolume(sender, volumeName, volumeID, exists, cancel);
        edtArchiveFile->setText(exists || cancel ? QString() : Q(volumeName));
    };
    // Bit 1 stands for the local header; bits 2 and 4 must both be set to avoid the second
    // message. A headFlag of 7 prints neither message, 5 prints the second one, and 0 prints both.
    // Clearing cancel lets the test go on.
    check.OnCorruptZipHeader = [this](TZipCommon&, THeaderTypeState headFlag, bool& cancel) {
        Line(QStringLiteral("--> OnCorruptZipHeader Event <--"));
        if (!(headFlag & 1)) Line(QStringLiteral("LOCAL header missing or corrupt..."));
        if ((headFlag & 6) != 6) Line(QStringLiteral("Header error... (missing or corrupt)"));
        Line({});
        cancel = false;
    };
    check.OnNestedTarFile = [this](TZipCommon&, const std::string& fileName, bool& doUnTar) {
        const QString text = QStringLiteral("OnNestedTarFile Event (unit8)") + "\r\r" +
                             "File: " + Q(fileName) + "\r" + "Compressed file is a tar archive." +
                             "\r\r" + "Decompress and verify this archive?";
        // No tests the gzip layer alone.
        doUnTar = prompts_.Ask(text, TButtons::YesNo, true) == TAnswer::Yes;
    };
    check.OnChangeArchive = [this, &h](TZipCommon& sender, const std::string& archiveName,
                                       TArcType arcType) {
        h.UnGZIP1ChangeArchive(sender, archiveName, arcType);
        edtArchiveFile->setText(Q(archiveName));
        // The type follows from the reader the tester hands the tar to.
        ZipCheck1.StoreArchiveFile(archiveName);
    };
}

// The colour is repainted at once, not queued, because the event loop may not get a turn soon
// while a test runs. The "busy" property keeps the state readable from outside.
void TfrmTestArchive::SetLedColor(bool busy) {
    pbxLed->setProperty("busy", busy);
    pbxLed->setStyleSheet(QStringLiteral("background: %1; border-radius: 7px;")
                              .arg(busy ? QStringLiteral("#ff0000") : QStringLiteral("#008000")));
    pbxLed->repaint();
}

// The mask comes from the first source that has one: the selected entry, then the first mask of
// the main lister, then "*.*". A mask typed earlier is replaced.
void TfrmTestArchive::FormActivate() {
    lines_->Clear();
    Gauge1->setValue(0);
    Gauge2->setValue(0);
    const QString selected = SelectedEntry ? SelectedEntry() : QString();
    edtFileSpec->setText(!selected.isEmpty() ? selected
                                             : Q(context_.ZipLister1.FileSpec.empty()
                                                     ? std::string("*.*")
                                                     : context_.ZipLister1.FileSpec.front()));
    edtArchiveFile->setText(context_.ArchiveFile());
    edtFileSpec->setFocus();
}

// Returning true ends the event here. Enter in an empty mask field is not taken and goes on to the
// base class.
bool TfrmTestArchive::eventFilter(QObject* watched, QEvent* event) {
    if (watched == pbxLed && event->type() == QEvent::MouseButtonPress) {
        pbxLedClick();
        return true;
    }
    if (watched == edtFileSpec && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !edtFileSpec->text().isEmpty()) {
            btnOKClick();
            edtFileSpec->setFocus();
            edtFileSpec->selectAll();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// This only sets the flag; the closing status text comes from OnDeactivate once the tester stops.
void TfrmTestArchive::pbxLedClick() {
    StatusBar1->setText(QStringLiteral("Aborting..."));
    ZipCheck1.SetCancel(true);
}

// The busy scope is claimed before anything is touched, so a refused start leaves the window as it
// was. The restore guard is declared after it and therefore runs first: the pending lines are
// flushed and the buttons enabled before the busy state ends, on each way out below.
void TfrmTestArchive::btnOKClick() {
    TBusyScope busy(context_, ZipCheck1);
    if (!busy) return;
    Memo1->setCursor(Qt::WaitCursor);
    Gauge1->setValue(0);
    Gauge2->setValue(0);
    btnOK->setEnabled(false);
    btnClose->setEnabled(false);
    lines_->Clear();
    verdicts_.Clear();
    const auto restore = qScopeGuard([this] {
        lines_->Flush();
        Memo1->unsetCursor();
        edtFileSpec->setFocus();
        btnOK->setEnabled(true);
        btnClose->setEnabled(true);
    });
    ZipCheck1.Pump = context_.ZipLister1.Pump;
    // The whole field becomes one mask, replacing the list of the previous run.
    ZipCheck1.FileSpec = {edtFileSpec->text().toStdString()};
    ZipCheck1.RecurseDirs = cbRecurseDirs->isChecked();
    // Must come before the ArcType check below, which judges the archive named here.
    ZipCheck1.SetArchiveFile(edtArchiveFile->text().toStdString());
    if (IsArcDecompressable(ZipCheck1.ArcType())) {
        // A tar unpacked from a gzip goes to a folder of its own, never over another file.
        const QString folder = context_.NewPrivateFolder(QStringLiteral("test"));
        if (folder.isEmpty()) {
            prompts_.Message(QStringLiteral("No private folder could be made for the test."));
            return;
        }
        ZipCheck1.SetTempDir(folder.toStdString());
        ZipCheck1.Activate();
        // rmdir removes an empty folder only, so anything the test left behind stays.
        QDir().rmdir(folder);
        // Entries still without a final verdict are listed after the run; the guard then flushes
        // them to the memo.
        for (const QString& line : verdicts_.Unfinished())
            Line(line);
    } else
        prompts_.Message(Q(std::string(MessageText(msgUnsupportedArchiveType))));
}

} // namespace qm

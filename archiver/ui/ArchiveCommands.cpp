/*
 * Runs the archive list's commands by pairing the open archive's type, or for a new archive the
 * writer chosen in a dialog, with a reader or writer kept in the shared context. Commands check
 * the busy state and the selection first, then ask the user, prepare the component, run it inside
 * a busy scope and finally bring the window up to date. CurrentWriter and CurrentReader carry the
 * choice between steps and dialogs, so they must be set or cleared before a dialog opens or a run
 * starts. A run's count of -1 means that it was refused, which callers keep apart from 0, a run
 * that handled nothing.
 */
#include "archiver/ui/ArchiveCommands.h"

#include "archive/core/ArchiveFormats.h"
#include "archive/view/ZipView.h"
#include "archiver/ArchiveExtensions.h"
#include "archiver/ArchiveRows.h"
#include "archiver/CommandComponents.h"
#include "archiver/ExtractSettings.h"
#include "archiver/ReplacedArchive.h"
#include "archiver/ui/AddFilesDialog.h"
#include "archiver/ui/ArchiverDialogs.h"
#include "archiver/ui/ExtractDialog.h"
#include "archiver/ui/MainWindow.h"
#include "platform/DesktopTrash.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QStatusBar>

namespace qm {

namespace {

// The question offers to cancel, so Yes stops the extraction and only No lets it go on.
const QString kCabWarning = QStringLiteral(
    "If extracting more than a single file... because of CABs continuous compressed stream "
    "method, it is much faster to decompress all files from the archive and then delete from "
    "disk those you do not wish to keep.  For more info on CAB files, see the documentation on "
    "TUnCAB.\r\rCancel operation?");

// Keeps the current folder of the process for a scope.
class TCurrentFolder {
public:
    // The folder is read at construction and set again by the destructor, so every early return of
    // the enclosing function restores it.
    TCurrentFolder() : saved_(QDir::currentPath()) {}
    ~TCurrentFolder() { QDir::setCurrent(saved_); }
    TCurrentFolder(const TCurrentFolder&) = delete;
    TCurrentFolder& operator=(const TCurrentFolder&) = delete;

private:
    QString saved_;
};

} // namespace

// The add-files dialog keeps a reference to Tag, so the writer chosen last outlives one showing of
// the dialog but not this object. The window's actions must exist by now, because they are looked
// up by name here and nowhere later.
TArchiveCommands::TArchiveCommands(TfrmVornZipMain& window, ArchiverContext& context)
    : QObject(&window), window_(window), context_(context) {
    setObjectName("ArchiveCommands");
    addFiles_ = new TfrmAddFiles(context_, Tag, &window_);
    extract_ = new TfrmExtract(&window_);
    TArchiverPrompts& prompts = window_.Dialogs().Prompts;
    // The default handlers hold a reference to the window's prompts, not a copy. All three are
    // plain members, so a caller can replace them after construction and the commands then run
    // without message boxes.
    ShowMessage = [&prompts](const QString& text) { prompts.Message(text); };
    AskYesNo = [&prompts](const QString& text) {
        return prompts.Ask(text, TButtons::YesNo) == TAnswer::Yes;
    };
    AskNewArchiveName = [this] {
        QFileDialog dialog(&window_, QStringLiteral("New Archive..."), QDir::currentPath(),
                           ArchivesFilter());
        // AnyFile lets the user type a name that does not exist yet. A cancelled dialog yields an
        // empty string, which BitBtn2Click takes as the end of the command.
        dialog.setFileMode(QFileDialog::AnyFile);
        return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
    };

    // Two names may share one command, as the second copies of a menu item do. The popup menu and
    // the list's double click emit an item's triggered signal even while it is disabled, so each
    // command has to check the busy state and the selection itself.
    const struct {
        const char* Name;
        void (TArchiveCommands::*Command)();
    } actions[] = {{"mnuExtract1", &TArchiveCommands::mnuExtract1Click},
                   {"Extract1", &TArchiveCommands::mnuExtract1Click},
                   {"mnuAddFiles1", &TArchiveCommands::BitBtn3Click},
                   {"mnuAddFiles2", &TArchiveCommands::BitBtn3Click},
                   {"mnuDelete1", &TArchiveCommands::mnuDelete1Click},
                   {"mnuDelete2", &TArchiveCommands::mnuDelete1Click},
                   {"mnuNew1", &TArchiveCommands::BitBtn2Click},
                   {"mnuViewRun1", &TArchiveCommands::BitBtn5Click}};
    // A name without an action is skipped, which leaves that entry unconnected without any
    // message.
    for (const auto& action : actions)
        if (QAction* item = window_.Command(action.Name))
            connect(item, &QAction::triggered, this, action.Command);
}

// The view and context_.Rows are read by the same index, so both must list the entries in the same
// order. The result holds copies, which stay usable when the list changes during a dialog or a
// run.
std::vector<TArchiveRow> TArchiveCommands::SelectedRows() const {
    const TZipView& view = window_.ZipView1();
    std::vector<TArchiveRow> rows;
    for (int row = 0; row < context_.Rows.Count(); ++row)
        if (view.GetSelected(row)) rows.push_back(context_.Rows.Row(row));
    return rows;
}

bool TArchiveCommands::DefineCompressComponent() {
    // Clearing first means that a failure leaves no writer of an earlier archive behind. A true
    // result promises a non-null CurrentWriter, which the add and delete commands dereference
    // without another test.
    context_.CurrentWriter = nullptr;
    if (IsArcCompressable(context_.ArcType()))
        context_.CurrentWriter = WriterForArcType(context_, context_.ArcType());
    // A type written only as a new archive (gzip) has no writer that adds or deletes.
    if (!context_.CurrentWriter)
        ShowMessage(QStringLiteral("Compression not supported for this archive"));
    return context_.CurrentWriter != nullptr;
}

int TArchiveCommands::RunExtract(TUnBase& reader, std::vector<std::string> spec) {
    TBusyScope busy(context_, reader);
    if (!busy) return -1;
    // A reader without a pump of its own borrows the lister's; one that is already set stays.
    if (!reader.Pump) reader.Pump = context_.ZipLister1.Pump;
    reader.Entry.VolumeID.clear();
    reader.FileSpec = std::move(spec);
    // The run's own time is of no interest here.
    const TOnElapsedTime elapsed = std::exchange(reader.OnElapsedTime, nullptr);
    // What counts is the files that passed their check, not the entries begun: a
    // damaged entry is none of them, whatever the reader's own count says. Nor is a
    // folder's entry, for which the reader begins no file: its count of files begun
    // stands still from one verdict to the next.
    int extracted = 0;
    // For example, a good file raises FileCount from 0 to 1 and is counted; a folder leaves it at
    // 1 and is not; a damaged file raises it to 2 but fails its check, so the result is 1.
    int begun = 0;
    const TOnEnd end = reader.OnEnd;
    // The handler refers to local variables, so it must be taken off the reader before this
    // function returns. The earlier handler is copied into it and still hears of each entry.
    reader.OnEnd = [&extracted, &begun, &reader, end](TZipCommon& sender,
                                                      const std::string& fileName, bool crcPass) {
        const bool file = reader.FileCount != begun;
        begun = reader.FileCount;
        if (crcPass && file) ++extracted;
        if (end) end(sender, fileName, crcPass);
    };
    reader.Extract();
    reader.OnEnd = end;
    reader.OnElapsedTime = elapsed;
    return extracted;
}

// Takes a writer whose archive name, masks and switch are already set. The count is passed on
// unchanged, so a negative one may come from a refusal or from Compress itself.
int TArchiveCommands::RunWriter(TCompBase& writer) {
    TBusyScope busy(context_, writer);
    if (!busy) return -1;
    if (!writer.Pump) writer.Pump = context_.ZipLister1.Pump;
    window_.ApplicationBusy();
    const int count = writer.Compress();
    window_.ApplicationWaiting();
    return count;
}

void TArchiveCommands::ExtractFiles(QString& OutPath) {
    // Cleared before the first check, so that every early return leaves the caller an empty path.
    OutPath.clear();
    if (context_.ZipLister1.ArchiveFile().empty() || context_.Busy()) return;
    context_.CurrentWriter = nullptr;
    // The dialog is pointed at the archive's own folder only while no reader is current. After a
    // run has set CurrentReader, the folder the dialog holds is left alone.
    if (!context_.CurrentReader)
        extract_->StartIn(QFileInfo(context_.ArchiveFile()).absolutePath());
    // Declared before the dialog opens, so that a change of folder made by the dialog or by the
    // run is undone on all paths below.
    const TCurrentFolder keepFolder;
    const std::vector<TArchiveRow> selected = SelectedRows();
    extract_->SelectedRows = static_cast<int>(selected.size());
    if (extract_->exec() != QDialog::Accepted) return;
    if (!extract_->AllFiles() && selected.empty()) return;
    TUnBase* reader = ReaderForArcType(context_, context_.ArcType());
    if (!reader) {
        ShowMessage(QStringLiteral("Extract not supported for this filetype."));
        return;
    }
    context_.CurrentReader = reader;
    const TExtractOptions options = extract_->Options();
    PrepareReader(context_, *reader, options);
    // A copy of the lister's own masks, used when the whole archive is wanted instead of the
    // selected names.
    const auto all = context_.ZipLister1.FileSpec;

    window_.ApplicationBusy();
    window_.Dialogs().StartProgress();
    // Stays -1 when the user cancels at the warning, so no count is shown then; a run that
    // extracted nothing still reports 0.
    int count = -1;
    if (extract_->AllFiles()) {
        count = RunExtract(*reader, all);
    } else if (!ArcTypeHas(context_.ArcType(), fcContinuousStream) || !AskYesNo(kCabWarning)) {
        // Reached for types without a continuous stream, or after a No to the warning. The path is
        // worked out before the run, so it is no proof that the file was written.
        OutPath = LastRowPath(options.Folder, selected);
        count = RunExtract(*reader, StoredNames(selected));
    }
    window_.StatusBar1().clearMessage();
    window_.DisplayTotals(0);
    window_.ApplicationWaiting();
    if (count >= 0) ShowMessage(QStringLiteral("Files Extracted: %1").arg(count));
}

void TArchiveCommands::mnuExtract1Click() {
    QString outPath;
    ExtractFiles(outPath);
}

// Runs without dialogs or messages and leaves CurrentReader as it was, so a preview does not
// affect where the extract dialog starts.
QString TArchiveCommands::PreviewEntry(int row) {
    if (row < 0 || row >= context_.Rows.Count() || context_.Busy()) return {};
    TUnBase* reader = ReaderForArcType(context_, context_.ArcType());
    const QString folder = context_.PreviewFolder();
    if (!reader || folder.isEmpty()) return {};
    TExtractOptions options;
    options.Folder = folder;
    // Without stored folders the file lands directly in the preview folder, and without
    // confirmation an earlier preview of the same name is replaced with no question.
    options.UseStoredDirs = false;
    options.ConfirmOverwrites = false;
    PrepareReader(context_, *reader, options);
    const std::vector<TArchiveRow> rows = {context_.Rows.Row(row)};
    window_.ApplicationBusy();
    const int count = RunExtract(*reader, StoredNames(rows));
    window_.StatusBar1().clearMessage();
    window_.ApplicationWaiting();
    const QString path = LastRowPath(folder, rows);
    // Both tests are needed: the count shows that the entry passed its check, and the file test
    // that the reckoned path really names a file.
    return count > 0 && QFileInfo(path).isFile() ? path : QString();
}

void TArchiveCommands::ReRead(const QString& archive) {
    window_.RefreshList(archive);
}

void TArchiveCommands::BitBtn3Click() {
    if (context_.Busy()) return;
    const QString archive = context_.ArchiveFile();
    if (archive.isEmpty()) {
        ShowMessage(QStringLiteral("Open archive before adding files"));
        return;
    }
    if (!DefineCompressComponent()) return;
    TCompBase& writer = *context_.CurrentWriter;
    // The archive name and CurrentWriter are set before the dialog opens, since the dialog fills
    // in the masks and settings of that writer.
    writer.SetArchiveFile(archive.toStdString());
    addFiles_->ArchiveName = archive;
    if (addFiles_->exec() != QDialog::Accepted) return;
    // An accepted dialog without masks ends the command quietly, before the busy state is entered.
    if (writer.FileSpec.empty()) return;
    const int count = RunWriter(writer);
    if (count < 0) return;
    ShowMessage(QStringLiteral("Files added/revised: %1").arg(count));
    ReRead(archive);
}

void TArchiveCommands::mnuDelete1Click() {
    if (context_.Busy()) return;
    const QString archive = context_.ArchiveFile();
    const std::vector<TArchiveRow> selected = SelectedRows();
    if (selected.empty() || archive.isEmpty()) {
        ShowMessage(QStringLiteral("No files selected to delete"));
        return;
    }
    // The question comes first: after a No, CurrentWriter is untouched and no message about an
    // unsupported type appears.
    if (!AskYesNo(QStringLiteral("Delete selected file(s)?")) || !DefineCompressComponent()) return;
    TCompBase& writer = *context_.CurrentWriter;
    writer.SetArchiveFile(archive.toStdString());
    // The same writer also serves the add command, so its masks are set aside while only
    // DeleteNames selects entries. They are put back before the result is looked at, so a refused
    // run restores them too.
    const auto savedSpec = std::exchange(writer.FileSpec, {});
    writer.ExcludeSpec.clear();
    writer.DeleteNames = StoredNames(selected);
    writer.Switch = swDelete;
    const int count = RunWriter(writer);
    writer.DeleteNames.clear();
    writer.FileSpec = savedSpec;
    if (count > 0) ShowMessage(QStringLiteral("Deleted : %1 files").arg(count));
    if (count < 0) return;
    // A previewed entry may be gone from the archive: the viewer shows none after a delete.
    if (window_.ViewerShowsEntry()) window_.PanelView().ClearViewer();
    if (writer.ArchiveEmptied) {
        // An archive without entries is of no use: it goes where the user may still
        // fetch it back.
        const QString why = platform::MoveToDesktopTrash(archive);
        if (!why.isEmpty())
            ShowMessage(archive +
                        QStringLiteral(": the emptied archive could not be moved to "
                                       "the trash (") +
                        why + QStringLiteral(")."));
    }
    // Covers an emptied archive that went to the trash: there is nothing left to list. If the move
    // failed, the file still exists and is read again.
    if (!QFileInfo::exists(archive)) {
        window_.CloseArchive();
        return;
    }
    ReRead(archive);
}

// A free name returns true without a question. After a No the existing archive is already on
// display, so callers just return and must not reopen the previous one.
bool TArchiveCommands::KeepOrReplace(const QString& name) {
    if (!QFileInfo::exists(name) ||
        AskYesNo(QFileInfo(name).fileName() +
                 QStringLiteral(": already exists...\r\rOVERWRITE?\r(will be moved to the "
                                "Recycling Bin)")))
        return true;
    window_.DisplayFile(name);
    return false;
}

void TArchiveCommands::BitBtn2Click() {
    if (context_.Busy()) return;
    const QString chosen = AskNewArchiveName();
    if (chosen.isEmpty() || !KeepOrReplace(chosen)) return;
    // Copied before Close, because the name is needed to bring the old archive back when the
    // dialog is cancelled or nothing is written.
    const QString previous = context_.ArchiveFile();
    // The list and its strip hold nothing of the previous archive while the new one is
    // made.
    context_.Close();
    window_.ZipView1().Clear();
    window_.DisplayTotals(0);
    // With no writer set, the choice is left to the dialog; the dereference after it relies on an
    // accepted dialog having set CurrentWriter.
    context_.CurrentWriter = nullptr;
    context_.CurrentReader = nullptr;
    addFiles_->ArchiveName = chosen;
    if (addFiles_->exec() != QDialog::Accepted) {
        if (!previous.isEmpty()) ReRead(previous);
        return;
    }
    TCompBase& writer = *context_.CurrentWriter;
    writer.SetArchiveFile(chosen.toStdString());
    // The writer may have added its extension: that name is asked about too. A gzipped
    // tar is built under a tar name of its own and ends under the chosen name.
    const QString target =
        writer.ArcType() == atTarGZip ? chosen : QString::fromStdString(writer.ArchiveFile());
    // If "docs" was chosen and the writer made it "docs.zip", the second name gets its own check.
    // An unchanged name is not asked about twice.
    if (target != chosen && !KeepOrReplace(target)) return;
    int count = 0;
    bool cancelled = false;
    {
        // The old file must be out of the way before the writer starts. The inner block ends the
        // life of this object before any result is shown or an archive is opened.
        TReplacedArchive replaced(target);
        if (!replaced.MoveAside()) {
            ShowMessage(target +
                        QStringLiteral(": could not be moved aside; nothing was written."));
            return;
        }
        count = RunWriter(writer);
        // A cancelled new archive holds only some of the files asked for: it is not kept
        // under the name, and an old file of that name comes back.
        cancelled = context_.Cancelled();
        // Cancelled after three files, the count is 3: the partial file is removed and the count
        // becomes 0, so Finish is told of a failure. The removal comes first to free the name for
        // the old file.
        if (cancelled && count > 0) {
            QFile::remove(target);
            count = 0;
        }
        if (!replaced.Finish(count > 0))
            ShowMessage(QStringLiteral("The old archive could not be moved to the trash; it "
                                       "was kept as ") +
                        replaced.AsideName());
    }
    // A window closing meanwhile shows nothing more.
    if (window_.Closing()) return;
    if (cancelled)
        ShowMessage(QStringLiteral("User canceled: no archive was written to ") + target);
    if (count > 0) {
        ShowMessage(QStringLiteral("Files Compressed: %1").arg(count));
        window_.DisplayFile(target);
    } else if (!previous.isEmpty()) {
        // Nothing written: the archive open before comes back.
        window_.DisplayFile(previous);
    }
}

void TArchiveCommands::BitBtn5Click() {
    if (SelectedRows().empty() || context_.Busy()) return;
    // The run dialog prepares the runner: archive, entries, folders, parameters.
    TfrmRunFile& dialog = window_.Dialogs().frmRunFile;
    // The dialog runs before the busy scope is taken, so the scope is tested afterwards in case
    // another command has started meanwhile.
    if (dialog.exec() != QDialog::Accepted) return;
    TZipRun& runner = context_.ZipRun1;
    TBusyScope busy(context_, runner);
    if (!busy) return;
    if (!runner.Pump) runner.Pump = context_.ZipLister1.Pump;
    window_.ApplicationBusy();
    runner.Run(dialog.Edit1->text().toStdString());
    window_.ApplicationWaiting();
}

} // namespace qm

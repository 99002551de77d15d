/*
 * Answers the events that archive components raise while they run: it turns them into status text
 * and progress, error rows, or questions to the user. Replies travel back through the reference
 * parameters, through SetCancel on the sender, or through its ConfirmOverwrites setting. Several
 * handlers write a reply for one answer only and otherwise leave the value the engine passed in,
 * so that incoming value is part of the contract. Failed checksums and refused passwords are sent
 * through the same error handler as engine errors, and passwordCancelled_ links those two cases.
 */
#include "archiver/EngineHandlers.h"

#include "archive/core/ArchiveFormats.h"
#include "archive/core/EngineError.h"
#include "archiver/ArchiveRows.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace qm {

namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// The component's class name without its namespace ("TUnZip").
QString ClassName(const TZipCommon& component) {
    // typeid on a reference to a polymorphic object names its actual class, so a TUnZip passed as
    // TZipCommon still reports TUnZip.
    const char* mangled = typeid(component).name();
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> plain(
        abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    // Falls back to the raw name if demangling fails. The buffer comes from malloc, hence
    // std::free as the deleter above.
    QString name = QString::fromLatin1(status == 0 && plain ? plain.get() : mangled);
    // "qm::TUnZip" becomes "TUnZip"; with no colon lastIndexOf gives -1 and the name stays whole.
    return name.mid(name.lastIndexOf(':') + 1);
}

QString AttrText(TZipCommon& sender, int attr) {
    return Q(sender.GetAttrString(attr, '_')) + QStringLiteral("  (%1)").arg(attr);
}

} // namespace

namespace {

// The name an error row gives: an entry that a reader was writing or reading is named
// by its stored path, anything else by its file name.
QString ErrorEntryName(const TZipCommon& sender, const std::string& fileName) {
    const QString stored = Q(sender.Entry.FileName).replace('\\', '/');
    const QString named = Q(fileName).replace('\\', '/');
    // Only readers can qualify, and the reported file must be the current output file or match the
    // stored name with slashes unified. So "docs\\a.txt" reported for entry "docs/a.txt" gives the
    // full "docs/a.txt", while an archive path such as "/tmp/x.zip" gives "x.zip".
    const bool entry = dynamic_cast<const TUnBase*>(&sender) != nullptr && !stored.isEmpty() &&
                       !fileName.empty() && (fileName == sender.OutputName || named == stored);
    return entry ? stored : FileNamePart(Q(fileName));
}

} // namespace

QStringList ErrorRow(TZipCommon& sender, const std::string& fileName,
                     const std::string& extendedMsg, int eCode) {
    // The order is the column order of an error row: component, archive, entry, code, message,
    // detail. The first three are lower-cased; the messages keep their case.
    return {ClassName(sender).toLower(),
            Q(sender.ArchiveFile()).toLower(),
            ErrorEntryName(sender, fileName).toLower(),
            QString::number(eCode),
            Q(std::string(MessageText(eCode))),
            Q(extendedMsg)};
}

// Shortens a path until textWidth says it fits. With "/home/work/docs/a.txt" the tries are
// "/.../work/docs/a.txt", "/.../docs/a.txt" and "/.../a.txt"; after that the root goes as well and
// the file name loses characters from its left.
QString MinimizeName(const QString& name, int width,
                     const std::function<int(const QString&)>& textWidth) {
    if (textWidth(name) <= width) return name;
    const QString ellipsis = QStringLiteral("...");
    QStringList parts = name.split('/');
    // parts: root (possibly empty), folders..., file. Folders go first, from the left.
    const QString root = parts.takeFirst();
    // A name without '/' is its own root, so it serves as the file, the folder loop is skipped and
    // only trimming is left.
    const QString file = parts.isEmpty() ? root : parts.takeLast();
    while (!parts.isEmpty()) {
        parts.removeFirst();
        const QString candidate = QStringList{root, ellipsis}.join('/') + '/' +
                                  (parts.isEmpty() ? file : parts.join('/') + '/' + file);
        if (textWidth(candidate) <= width) return candidate;
    }
    QString tail = file;
    while (!tail.isEmpty() && textWidth(ellipsis + tail) > width)
        tail.remove(0, 1);
    // The ellipsis is returned even if it alone is wider than width, so the result is never empty.
    return ellipsis + tail;
}

QString ReplaceFileText(TZipCommon& sender, const std::string& fileName,
                        const std::string& newFilename, TDateTime date, TDateTime newDate,
                        std::uint32_t fileSize, std::uint32_t newFileSize, int attr, int newAttr) {
    // The leading QStringLiteral makes each following + a QString append; two plain literals could
    // not be added. Lines are parted by '\r', as in the other prompts.
    return QStringLiteral("REPLACE:\r   ") + Q(fileName) + "\r" + "   " +
           "Size: " + QString::number(fileSize) + "\r" + "   " + "Date: " + RowDateText(date) +
           "\r" + "   " + "Attr: " + AttrText(sender, attr) + "\r\r" + "WITH:" + "\r" + "   " +
           Q(newFilename) + "\r" + "   " + "Size: " + QString::number(newFileSize) + "\r" + "   " +
           "Date: " + RowDateText(newDate) + "\r" + "   " + "Attr: " + AttrText(sender, newAttr);
}

void TEngineHandlers::ZipLister1Error(TZipCommon& sender, const std::string& fileName,
                                      const std::string& extendedMsg, const std::string&,
                                      int eCode) {
    // Without a receiver in ErrorRows the error is dropped silently.
    if (ErrorRows) ErrorRows(ErrorRow(sender, fileName, extendedMsg, eCode));
}

void TEngineHandlers::UnZIP1Progress(TZipCommon&, std::uint8_t byFile, std::uint8_t byArchive) {
    status_.SetProgress(byFile, byArchive);
}

void TEngineHandlers::UnZIP1ElapsedTime(TZipCommon&, float) {}

void TEngineHandlers::UnZIP1Begin(TZipCommon&, const std::string& fileName, int, bool&) {
    status_.SimpleText(QStringLiteral("Extracting: ") + status_.FitName(Q(fileName)));
}

void TEngineHandlers::UnZIP1End(TZipCommon& sender, const std::string& fileName, bool crcPass) {
    // exchange reads and clears the flag in one step: a refused password hides the checksum error
    // of that one entry, already reported as cancelled, and the next entry's failure is reported
    // again.
    const bool cancelled = std::exchange(passwordCancelled_, false);
    if (!crcPass && !cancelled) ZipLister1Error(sender, fileName, {}, "0", msgFileFailsCrc);
}

void TEngineHandlers::UnZIP1FileExists(TZipCommon& sender, const std::string& fileName,
                                       std::string& newFilename, TOverwriteMode& overwriteMode) {
    QString name = Q(fileName);
    bool dontAskAgain = false;
    const TAnswer answer = prompts_.AskOverwrite(name, dontAskAgain);
    // Set whatever the answer, from the name as the prompt left it.
    newFilename = name.toStdString();
    // Cancel stops the whole run and leaves overwriteMode untouched; any other answer than Yes
    // skips just this file.
    if (answer == TAnswer::Cancel)
        sender.SetCancel(true);
    else
        overwriteMode = answer == TAnswer::Yes ? omOverwrite : omSkip;
    // Assigned on each call, so the choice made in the latest prompt decides whether the sender
    // asks again.
    sender.ConfirmOverwrites = !dontAskAgain;
}

void TEngineHandlers::UnZIP1GetPassword(TZipCommon& sender, const std::string& fileName,
                                        std::string& password, bool& tryAgain) {
    // The prompt starts from the password passed in, and a confirmed value replaces it. tryAgain
    // is not touched then, so the engine's own setting decides about another attempt.
    QString value = Q(password);
    if (prompts_.InputQuery(QStringLiteral("Enter password..."),
                            FileNamePart(Q(fileName)).toLower(), value, true))
        password = value.toStdString();
    else {
        tryAgain = false;
        // Tells UnZIP1End that the failed check to come was the user's choice, which is reported
        // here as msgUserCanceled instead.
        passwordCancelled_ = true;
        ZipLister1Error(sender, fileName, {}, "0", msgUserCanceled);
    }
}

void TEngineHandlers::UnZIP1Activate(TZipCommon&) {}

void TEngineHandlers::ZipLister1Activate(TZipCommon&) {
    status_.ApplicationBusy();
    // RefreshList only adds rows, so the list is asked to empty itself here; Zip1Activate, used
    // for writing, leaves it alone.
    status_.ClearList();
    status_.SimpleText({});
}

void TEngineHandlers::ZipLister1Deactivate(TZipCommon&) {
    status_.SimpleText({});
    status_.ApplicationWaiting();
}

void TEngineHandlers::ZipLister1NextVolume(TZipCommon&, std::string& volumeName,
                                           const std::string& volumeID, bool exists, bool& cancel) {
    cancel = false;
    // A volume that is already there needs no question: cancel is false and the name stays as
    // given.
    if (exists) return;
    QString value = Q(volumeName);
    if (prompts_.InputQuery(FileNamePart(value), QStringLiteral("Volume ID: ") + Q(volumeID), value,
                            false))
        volumeName = value.toStdString();
    else
        cancel = true;
}

void TEngineHandlers::AskDisk(const QString& text, bool& cancel) {
    prompts_.ProcessMessages();
    // Only Ok clears cancel. Any other answer keeps the incoming value, so the run stops on
    // refusal just when the engine passed true.
    if (prompts_.Ask(text, TButtons::OkCancel, true) == TAnswer::Ok) cancel = false;
}

void TEngineHandlers::ZipLister1GetZipFirstDisk(TZipCommon&, bool& cancel) {
    AskDisk(QStringLiteral("Insert FIRST disk of this archive set."), cancel);
}

void TEngineHandlers::ZipLister1GetZipNextDisk(TZipCommon&, const std::string& volumeName,
                                               bool& cancel) {
    AskDisk(QStringLiteral("Insert disk# : ") + Q(volumeName), cancel);
}

void TEngineHandlers::ZipLister1GetZipLastDisk(TZipCommon&, bool& cancel) {
    AskDisk(QStringLiteral("Insert LAST disk of this archive set."), cancel);
}

void TEngineHandlers::ZipLister1CorruptZipHeader(TZipCommon&, THeaderTypeState headFlag,
                                                 bool& cancel) {
    // Bit n is member n of the header states: 1 local, 2 central, 4 end record.
    if (headFlag & 6) return;
    // Asked only when neither bit 2 nor bit 4 is set: a state of 1 gets here, while 3 has already
    // returned, since 3 & 6 is 2, with cancel as the engine set it.
    if (prompts_.Ask(QStringLiteral("Header error... (missing or corrupt)\r\rContinue?"),
                     TButtons::YesNo, true) == TAnswer::Yes)
        cancel = false;
}

void TEngineHandlers::UnGZIP1NestedTarFile(TZipCommon&, const std::string& fileName,
                                           bool& doUnTar) {
    const QString text = QStringLiteral("OnNestedTarFile Event (main)") + "\r\r" +
                         "File: " + Q(fileName) + "\r" + "Compressed file is a tar archive." +
                         "\r\r" + "Decompress the tar archive?";
    // Assigned either way, so No overrides an incoming true.
    doUnTar = prompts_.Ask(text, TButtons::YesNo) == TAnswer::Yes;
}

void TEngineHandlers::UnGZIP1ChangeArchive(TZipCommon&, const std::string& archiveName,
                                           TArcType arcType) {
    // Recorded only for formats flagged fcHeldArchive; other changes of archive leave the recent
    // list as it is.
    if (ArcTypeHas(arcType, fcHeldArchive)) context_.RecentArchives.PutFirst(Q(archiveName));
}

void TEngineHandlers::Zip1Activate(TZipCommon&) {
    status_.SimpleText({});
    status_.StartProgress();
    status_.ApplicationBusy();
}

void TEngineHandlers::Zip1Deactivate(TZipCommon&) {
    status_.ApplicationWaiting();
    status_.DisplayTotals();
}

void TEngineHandlers::Zip1Begin(TZipCommon& sender, const std::string& fileName, int, bool&) {
    const auto* writer = dynamic_cast<const TCompBase*>(&sender);
    // The same event serves adding and deleting, so the writer's Switch picks the word. A sender
    // that is no TCompBase gives a null writer and reads as compressing.
    const bool deleting = writer && writer->Switch == swDelete;
    status_.SimpleText((deleting ? QStringLiteral("Deleting: ") : QStringLiteral("Compressing: ")) +
                       status_.FitName(Q(fileName)));
}

void TEngineHandlers::Zip1End(TZipCommon&, const std::string&, bool) {
    status_.SimpleText({});
}

void TEngineHandlers::Zip1RecurseDir(TZipCommon&, const std::string& directory) {
    status_.SimpleText(QStringLiteral("Scanning dir: ") + status_.FitName(Q(directory)));
}

void TEngineHandlers::Zip1DeleteFile(TZipCommon&, const std::string& fileName, int, int) {
    status_.SimpleText(QStringLiteral("Deleting: ") + Q(fileName));
}

void TEngineHandlers::Zip1FileScanStatus(TZipCommon&, const std::string&, int filesCount, double) {
    status_.SimpleText(QString::number(filesCount) + ' ');
}

void TEngineHandlers::Zip1NonWriteableArchive(TZipCommon&, const std::string& archiveFile,
                                              bool& writeToFile) {
    const QString text =
        Q(archiveFile) + " is ReadOnly, SysFile, or Hidden file...\r\r" + "Write to this file?";
    // Yes is the only answer that changes writeToFile; No relies on the value passed in.
    if (prompts_.Ask(text, TButtons::YesNo) == TAnswer::Yes) writeToFile = true;
}

void TEngineHandlers::Zip1ReplaceFile(TZipCommon& sender, const std::string& fileName,
                                      const std::string& newFilename, TDateTime date,
                                      TDateTime newDate, std::uint32_t fileSize,
                                      std::uint32_t newFileSize, int attr, int newAttr,
                                      bool& replace) {
    const QString text = ReplaceFileText(sender, fileName, newFilename, date, newDate, fileSize,
                                         newFileSize, attr, newAttr);
    if (prompts_.Ask(text, TButtons::YesNo) == TAnswer::Yes) replace = true;
}

void TEngineHandlers::Zip1RenameDupeFile(TZipCommon&, const std::string& fileName,
                                         std::string& newFilename, bool& rename) {
    prompts_.ProcessMessages();
    // The field starts with the existing name. Confirming sets newFilename and leaves rename as
    // passed; declining clears rename and leaves newFilename alone.
    QString value = Q(fileName);
    if (prompts_.InputQuery(QStringLiteral("OnRenameDupeFile event"),
                            QStringLiteral("File exists... rename existing file as:"), value,
                            false))
        newFilename = value.toStdString();
    else
        rename = false;
}

void TEngineHandlers::Zip1InsertDisk(TZipCommon&, const std::string& volumeName, bool& cancel) {
    if (prompts_.Ask(QStringLiteral("Insert disk# : ") + Q(volumeName), TButtons::OkCancel, true) ==
        TAnswer::Ok)
        cancel = false;
}

void TEngineHandlers::Zip1FileExists(TZipCommon& sender, const std::string& fileName, TDateTime,
                                     TOverwriteMode& overwriteMode) {
    const QString text =
        Q(fileName) + "\r\r" + "File already exists...\r\r" + "Overwrite this file?";
    // Yes and No settle this file. Cancel ends the run through the sender, and neither it nor the
    // last branch sets overwriteMode.
    switch (prompts_.Ask(text, TButtons::YesNoCancelIgnore)) {
    case TAnswer::Yes:
        overwriteMode = omOverwrite;
        break;
    case TAnswer::No:
        overwriteMode = omSkip;
        break;
    case TAnswer::Cancel:
        sender.SetCancel(true);
        break;
    default:
        // Turns off further questions for this sender; the current file follows the mode the
        // engine passed in.
        sender.ConfirmOverwrites = false;
        break;
    }
}

} // namespace qm

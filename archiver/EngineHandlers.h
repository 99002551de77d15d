#pragma once
// What the archiver answers to the events of its archive components: status texts and
// progress go to a status surface, questions to a prompts surface, errors become rows
// of the error list. Both surfaces are abstract so that the answers run headless.
#include "archiver/ArchiverContext.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <utility>

namespace qm {

enum class TAnswer { Yes, No, Ok, Cancel, Ignore };
enum class TButtons { YesNo, OkCancel, YesNoCancelIgnore };

// The questions and messages a command may put to the user. "\r" in a text is a line
// break.
class TArchiverPrompts {
public:
    virtual ~TArchiverPrompts() = default;
    // The overwrite dialog over fileName (editable); dontAskAgain receives its check box.
    // Yes, No or Cancel.
    virtual TAnswer AskOverwrite(QString& fileName, bool& dontAskAgain) = 0;
    // An input box; true for OK with value holding the text. masked hides what is typed.
    virtual bool InputQuery(const QString& title, const QString& prompt, QString& value,
                            bool masked) = 0;
    // A confirmation (information when information is set) with the given buttons.
    virtual TAnswer Ask(const QString& text, TButtons buttons, bool information = false) = 0;
    virtual void Message(const QString& text) = 0;
    // Handles what is pending before a question (repaints).
    virtual void ProcessMessages() = 0;
};

// The main window's status surface during a command.
class TArchiverStatus {
public:
    virtual ~TArchiverStatus() = default;
    // Both bars, repainted.
    virtual void SetProgress(int byFile, int byArchive) = 0;
    // Both bars at 0 and visible.
    virtual void StartProgress() = 0;
    // The status bar shows text alone (the panels come back when it is emptied).
    virtual void SimpleText(const QString& text) = 0;
    virtual void ApplicationBusy() = 0;
    virtual void ApplicationWaiting() = 0;
    virtual void ClearList() = 0;
    virtual void DisplayTotals() = 0;
    // name shortened with an ellipsis to fit the status bar.
    virtual QString FitName(const QString& name) = 0;
};

// The error list row of an engine error: class, archive, file, code, message, extended
// message.
QStringList ErrorRow(TZipCommon& sender, const std::string& fileName,
                     const std::string& extendedMsg, int eCode);

// name shortened to fit width as measured by textWidth: folders after the root are
// replaced by "..." from the left, then the file name is cut from its start.
QString MinimizeName(const QString& name, int width,
                     const std::function<int(const QString&)>& textWidth);

// The text of the replace question of a writer that meets an entry already stored.
QString ReplaceFileText(TZipCommon& sender, const std::string& fileName,
                        const std::string& newFilename, TDateTime date, TDateTime newDate,
                        std::uint32_t fileSize, std::uint32_t newFileSize, int attr, int newAttr);

class TEngineHandlers {
public:
    using TErrorSink = std::function<void(const QStringList& row)>;

    TEngineHandlers(ArchiverContext& context, TArchiverPrompts& prompts, TArchiverStatus& status)
        : context_(context), prompts_(prompts), status_(status) {}

    // Where error rows go; without one errors are dropped.
    TErrorSink ErrorRows;

    void ZipLister1Error(TZipCommon& sender, const std::string& fileName,
                         const std::string& extendedMsg, const std::string& volumeID, int eCode);
    void UnZIP1Progress(TZipCommon& sender, std::uint8_t byFile, std::uint8_t byArchive);
    void UnZIP1ElapsedTime(TZipCommon& sender, float elapsedTime);
    void UnZIP1Begin(TZipCommon& sender, const std::string& fileName, int count, bool& extract);
    void UnZIP1End(TZipCommon& sender, const std::string& fileName, bool crcPass);
    void UnZIP1FileExists(TZipCommon& sender, const std::string& fileName, std::string& newFilename,
                          TOverwriteMode& overwriteMode);
    void UnZIP1GetPassword(TZipCommon& sender, const std::string& fileName, std::string& password,
                           bool& tryAgain);
    void UnZIP1Activate(TZipCommon& sender);
    void ZipLister1Activate(TZipCommon& sender);
    void ZipLister1Deactivate(TZipCommon& sender);
    void ZipLister1NextVolume(TZipCommon& sender, std::string& volumeName,
                              const std::string& volumeID, bool exists, bool& cancel);
    void ZipLister1GetZipFirstDisk(TZipCommon& sender, bool& cancel);
    void ZipLister1GetZipNextDisk(TZipCommon& sender, const std::string& volumeName, bool& cancel);
    void ZipLister1GetZipLastDisk(TZipCommon& sender, bool& cancel);
    void ZipLister1CorruptZipHeader(TZipCommon& sender, THeaderTypeState headFlag, bool& cancel);
    void UnGZIP1NestedTarFile(TZipCommon& sender, const std::string& fileName, bool& doUnTar);
    void UnGZIP1ChangeArchive(TZipCommon& sender, const std::string& archiveName, TArcType arcType);
    void Zip1Activate(TZipCommon& sender);
    void Zip1Deactivate(TZipCommon& sender);
    void Zip1Begin(TZipCommon& sender, const std::string& fileName, int count, bool& extract);
    void Zip1End(TZipCommon& sender, const std::string& fileName, bool crcPass);
    void Zip1RecurseDir(TZipCommon& sender, const std::string& directory);
    void Zip1DeleteFile(TZipCommon& sender, const std::string& fileName, int count, int maxCount);
    void Zip1FileScanStatus(TZipCommon& sender, const std::string& fileName, int filesCount,
                            double filesSize);
    void Zip1NonWriteableArchive(TZipCommon& sender, const std::string& archiveFile,
                                 bool& writeToFile);
    void Zip1ReplaceFile(TZipCommon& sender, const std::string& fileName,
                         const std::string& newFilename, TDateTime date, TDateTime newDate,
                         std::uint32_t fileSize, std::uint32_t newFileSize, int attr, int newAttr,
                         bool& replace);
    void Zip1RenameDupeFile(TZipCommon& sender, const std::string& fileName,
                            std::string& newFilename, bool& rename);
    void Zip1InsertDisk(TZipCommon& sender, const std::string& volumeName, bool& cancel);
    void Zip1FileExists(TZipCommon& sender, const std::string& fileName, TDateTime fileDate,
                        TOverwriteMode& overwriteMode);

private:
    // OK sets cancel to false; otherwise it keeps what the component passed.
    void AskDisk(const QString& text, bool& cancel);

    ArchiverContext& context_;
    TArchiverPrompts& prompts_;
    TArchiverStatus& status_;
    // The password of the entry being read was cancelled: its failed end is the cancel's.
    bool passwordCancelled_ = false;
};

// Wires the events of the context's 22 components to handlers.
void WireArchiveComponents(TArchiveComponents& components, TEngineHandlers& handlers);

// A member handler as the std::function an event of a component holds.
template <typename... Args>
auto Bind(TEngineHandlers& handlers, void (TEngineHandlers::*handler)(TZipCommon&, Args...)) {
    return [&handlers, handler](TZipCommon& sender, Args... args) {
        (handlers.*handler)(sender, std::forward<Args>(args)...);
    };
}

} // namespace qm

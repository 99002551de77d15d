#pragma once
// The archive list's commands: Extract, Add files, Delete, New archive and View / Run,
// each run through the component that fits the open archive's type, one at a time.
#include "archiver/ArchiverContext.h"

#include <QObject>

#include <functional>

namespace qm {

class TfrmAddFiles;
class TfrmExtract;
class TfrmVornZipMain;

class TArchiveCommands : public QObject {
public:
    // Connects the commands to the window's actions and its archive list.
    TArchiveCommands(TfrmVornZipMain& window, ArchiverContext& context);

    // Shows an extracted file in the viewer; unset, a row click extracts nothing.
    std::function<void(const QString& path)> ShowInViewer;
    // Result messages and questions (message boxes over the window unless replaced).
    std::function<void(const QString& text)> ShowMessage;
    std::function<bool(const QString& text)> AskYesNo;
    // The name of a new archive, empty when cancelled ("New Archive..." unless replaced).
    std::function<QString()> AskNewArchiveName;

    bool DefineCompressComponent();
    // Extract through the dialog; OutPath names the last selected entry by the list's
    // reckoning (empty unless selected rows were extracted).
    void ExtractFiles(QString& OutPath);
    void mnuExtract1Click();
    void BitBtn3Click();
    void mnuDelete1Click();
    void BitBtn2Click();
    void BitBtn5Click();
    // Extracts only the entry of row, without its folder, into the private preview
    // folder: the path it got, or empty.
    QString PreviewEntry(int row);

    // The writer chosen last in the add-files dialog (the main window's tag).
    int Tag = 0;
    TfrmAddFiles& AddFilesDialog() { return *addFiles_; }
    TfrmExtract& ExtractDialog() { return *extract_; }

private:
    std::vector<TArchiveRow> SelectedRows() const;
    // Runs reader over spec inside the busy state: the number of files extracted, -1
    // when another command runs.
    int RunExtract(TUnBase& reader, std::vector<std::string> spec);
    // Runs the writer inside the busy state: Compress's count, -1 when refused.
    int RunWriter(TCompBase& writer);
    void ReRead(const QString& archive);
    // New archive over name: true when it does not exist or may be replaced; No lists it.
    bool KeepOrReplace(const QString& name);

    TfrmVornZipMain& window_;
    ArchiverContext& context_;
    TfrmAddFiles* addFiles_;
    TfrmExtract* extract_;
};

} // namespace qm

#pragma once
// The extract-and-run tool: extracts one entry (or the FileSpec entries) into a private
// temporary folder and opens it with the desktop's program for its type. The folder is
// made when the runner is made (mode 0700) and removed with it.
#include "archive/core/UnBase.h"
#include "archive/formats/check/RunLauncher.h"

#include <sys/types.h>

#include <string>

namespace qm {

enum TExecMethod { emExecuteNoWait, emExecuteAndWait };
enum TExecState { esNormal, esMinimized, esMaximized, esHidden };

// The show command a program is started with.
int ShowCommand(TExecState state);

class TZipRun : public TZipCommon {
public:
    TZipRun();
    ~TZipRun() override;

    // Extracts fileName (a stored name, relative, without "..") or the FileSpec entries
    // and opens fileName; always false.
    bool Run(const std::string& fileName);
    // Opens file with the desktop's program for its type, parameters given to that
    // program, in folder: the exit code (0 without waiting), -1 when the file is not a
    // plain file, no program is associated or it could not start.
    int Execute(const std::string& file, const std::string& params, const std::string& folder);

    // The temporary folder (empty when it could not be made).
    const std::string& TempFolder() const { return folder_; }

    TExecMethod ExecutionMethod = emExecuteAndWait;
    TExecState WindowState = esNormal;
    std::string CommandLineParams;

    // Handed to the reader as its OnActivate, OnDeactivate, OnBegin, OnEnd,
    // OnFileExists and OnProgress.
    TNotifyEvent OnExtractActivate, OnExtractDeactivate;
    TOnBegin OnExtractBegin;
    TOnEnd OnExtractEnd;
    TUnBase_OnFileExists OnExtractFileExists;
    TOnProgress OnExtractProgress;

    // Starts the program (LaunchProgram unless replaced).
    TExecLauncher Launcher;

private:
    void Configure(TUnBase& reader, const std::string& fileName);
    // The reader's events: the extract events, the errors, passwords and volumes.
    TComponentEvents ExtractEvents() const;
    void Extract(const std::string& fileName);
    // Removes the temporary folder when it is still the one made.
    void RemoveTempFolder();

    std::string folder_;
    dev_t folderDevice_ = 0;
    ino_t folderInode_ = 0;
};

} // namespace qm

/*
 * Extracts from an archive into a private temporary folder and opens the result with the
 * associated program. The constructor makes the folder and records its identity; Run vets the
 * name, Extract drives a reader of the runner's column, and Execute hands the request to Launcher.
 * The folder lives until the destructor, so files of several runs gather in it.
 */
#include "archive/formats/check/ZipRun.h"

#include "archive/core/EngineNames.h"
#include "archive/formats/check/CheckReaders.h"
#include "archive/formats/check/RemoveFolderTree.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

namespace qm {
namespace {

// A stored name that names a file inside the folder: relative and without "..".
bool StaysInside(const std::string& fileName) {
    // Backslashes are converted first so that they separate parts too. "a/../b" is refused
    // although it would end up inside, while "a..b" passes, since only a whole part counts.
    const std::filesystem::path path(BackslashToSlash(fileName));
    if (path.empty() || path.is_absolute()) return false;
    for (const auto& part : path)
        if (part == "..") return false;
    return true;
}

} // namespace

int ShowCommand(TExecState state) {
    switch (state) {
    case esMinimized:
        return 6;
    case esMaximized:
        return 3;
    case esHidden:
        return 0;
    case esNormal:
        break;
    }
    return 1;
}

TZipRun::TZipRun() {
    // Pump is read when a program is launched, so one set after construction is used. The lambda
    // holds this, so it must not outlive the runner.
    Launcher = [this](const TExecRequest& request) { return LaunchProgram(request, Pump); };
    std::string pattern = JoinPath(GetTempDir(), "arcXXXXXX");
    struct stat st {};
    // mkdtemp writes the real name over the X characters in place. folder_ is set only once the
    // identity is known; otherwise it stays empty and Run refuses.
    if (::mkdtemp(pattern.data()) && ::lstat(pattern.c_str(), &st) == 0) {
        folder_ = pattern;
        folderDevice_ = st.st_dev;
        folderInode_ = st.st_ino;
    }
}

TZipRun::~TZipRun() {
    try {
        RemoveTempFolder();
    } catch (...) {
    }
}

void TZipRun::RemoveTempFolder() {
    struct stat st {};
    // Device and inode must match those recorded at creation, so another folder now standing under
    // the same name is left alone.
    if (folder_.empty() || ::lstat(folder_.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        st.st_dev != folderDevice_ || st.st_ino != folderInode_)
        return;
    if (RemoveFolderTree(folder_) && OnRemoveTempfile) OnRemoveTempfile(*this, folder_);
}

void TZipRun::Configure(TUnBase& reader, const std::string& fileName) {
    reader.Settings() = Settings();
    // A FileSpec that is already filled is kept and fileName is not added. If fileName is then not
    // extracted, Execute finds no file and returns -1.
    if (reader.FileSpec.empty()) reader.FileSpec = {fileName};
    reader.Events() = ExtractEvents();
    reader.TUnBase::OnFileExists = OnExtractFileExists;
    reader.RestoreFileAttr = false;
    reader.SetArchiveFile(ArchiveFile());
    reader.SetExtractDir(folder_);
    reader.CancelPtr = CancelPtr;
    reader.Pump = Pump;
    reader.Prompt = Prompt;
}

// Built separately so that the reader gets the OnExtract handlers; the runner's own OnActivate and
// OnDeactivate are called by Extract.
TComponentEvents TZipRun::ExtractEvents() const {
    TComponentEvents events;
    events.OnActivate = OnExtractActivate;
    events.OnDeactivate = OnExtractDeactivate;
    events.OnBegin = OnExtractBegin;
    events.OnEnd = OnExtractEnd;
    events.OnProgress = OnExtractProgress;
    events.OnError = OnError;
    events.OnGetPassword = OnGetPassword;
    events.OnNextVolume = OnNextVolume;
    events.OnNestedTarFile = OnNestedTarFile;
    return events;
}

void TZipRun::Extract(const std::string& fileName) {
    std::unique_ptr<TUnBase> reader = MakeColumnReader(TCheckColumn::Runner, ArcType());
    if (!reader) return;
    if (OnActivate) OnActivate(*this);
    if (OnElapsedTime) Timer.Start();
    try {
        Configure(*reader, fileName);
        if (reader->Extract() > 0) {
            const std::string name = BackslashToSlash(fileName);
            // For "docs/a.txt" this gives docs/a.txt under folder_ with UseStoredDirs, and a.txt
            // directly under it without.
            const std::string file = JoinPath(
                folder_, UseStoredDirs ? name : std::filesystem::path(name).filename().string());
            // Launched inside the timed span, so with emExecuteAndWait the elapsed time includes
            // the program's run. The exit code is dropped.
            Execute(file, CommandLineParams, folder_);
        }
    } catch (const std::exception&) {
    }
    Timer.Stop();
    if (OnElapsedTime) OnElapsedTime(*this, Timer.ElapsedTime());
    if (OnDeactivate) OnDeactivate(*this);
}

bool TZipRun::Run(const std::string& fileName) {
    *CancelPtr = false;
    if (ArchiveFile().empty() || fileName.empty() || folder_.empty()) return false;
    if (!StaysInside(fileName)) {
        ReportError(fileName, {}, "0", msgInvalidFileName);
        return false;
    }
    try {
        Extract(fileName);
    } catch (const std::exception&) {
    }
    // The parameters serve one run; the early returns above leave them in place.
    CommandLineParams.clear();
    return false;
}

int TZipRun::Execute(const std::string& file, const std::string& params,
                     const std::string& folder) {
    struct stat st {};
    // lstat looks at the entry itself, so an extracted link is refused instead of its target being
    // opened.
    if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    TExecRequest request;
    request.argv = DesktopOpenArgv(file, params);
    if (request.argv.empty()) return -1;
    request.folder = folder;
    request.showCommand = ShowCommand(WindowState);
    request.wait = ExecutionMethod == emExecuteAndWait;
    return Launcher ? Launcher(request) : -1;
}

} // namespace qm

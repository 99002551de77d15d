#include "archive/core/UnBase.h"

#include "archive/core/Crc.h"
#include "archive/core/DateTime.h"
#include "archive/core/FileHandles.h"
#include "archive/core/LocalFiles.h"
#include "archive/core/LocalTimeMemo.h"
#include "archive/core/OutputPath.h"
#include "archive/core/Stream32.h"
#include "platform/Text.h"
#include "platform/Trash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <vector>

namespace qm {

using namespace platform;
namespace fs = std::filesystem;

namespace {

constexpr std::int32_t kBlockSize = 32768;
constexpr std::uint32_t kFileModeRead = 0x40;

bool PathExists(const std::string& name) {
    struct stat st {};
    return !name.empty() && ::lstat(name.c_str(), &st) == 0;
}

// The folder of a full output name.
std::string_view FolderOf(std::string_view name) {
    const std::size_t slash = name.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : name.substr(0, std::max<std::size_t>(slash, 1));
}

// The folders looked at belong to one run: a run starts and ends without them, however
// it ends.
struct CheckedFoldersOfRun {
    CheckedFoldersOfRun() { ForgetCheckedFolders(); }
    ~CheckedFoldersOfRun() { ForgetCheckedFolders(); }
    CheckedFoldersOfRun(const CheckedFoldersOfRun&) = delete;
    CheckedFoldersOfRun& operator=(const CheckedFoldersOfRun&) = delete;
};

// The permission bits an entry's attributes give. Unix hosts keep the mode of a file or
// folder in the high half (the set-id and sticky bits are not given back; a link's
// open bits are not given to the file holding its target); DOS hosts only the
// read-only bit, which a folder does not get, as it would lock its own entries out.
std::optional<mode_t> StoredMode(std::uint32_t attr, bool folder) {
    const std::uint32_t unixMode = attr >> 16;
    const std::uint32_t type = unixMode & S_IFMT;
    if (unixMode != 0 && (type == 0 || type == S_IFREG || type == S_IFDIR)) return unixMode & 0777;
    if (folder) return std::nullopt;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return ((attr & faReadOnly) ? 0444 : 0666) & ~mask;
}

} // namespace

bool EraseFile(const std::string& fileName, TDeleteOptions options) {
    if (!PathExists(fileName)) return false;
    if (options == doAllowUndo && InstalledTrash()) return InstalledTrash()->MoveToTrash(fileName);
    return ::unlink(fileName.c_str()) == 0;
}

std::string ShiftChars(bool subtract, std::string s, int delta) {
    for (char& c : s)
        c = static_cast<char>(static_cast<unsigned char>(c) + (subtract ? -delta : delta));
    return s;
}

TUnBase::TUnBase() {
    AsciiTranslation = false;
    DateAttribute = daFileDate;
    RecurseDirs = true;
}

int TUnBase::Extract() {
    return Run(omFile);
}

int TUnBase::Test() {
    return Run(omTest);
}

int TUnBase::Run(int outputMode) {
    TEngineBusyGuard busy;
    if (busy.Refused()) return 0;
    return RunUnguarded(outputMode);
}

int TUnBase::RunUnguarded(int outputMode) {
    SetCancel(false);
    const CheckedFoldersOfRun checkedFolders;
    // The run's dates are converted once per instant.
    const TLocalTimeMemo dates;
    ForgetAbsoluteExtractDir();
    OutputMode = outputMode;
    FileCount = 0;
    Counters = {};
    TotalPackedSize = TotalUnpackedSize = 0;
    MaxFileTime.reset();
    PasswordFailed = false;
    OutputContinues = false;
    Entry.Encrypted = false;
    ProgressProc = [this](int byFile, int byArchive) { ProgressPump(byFile, byArchive); };
    ExcludeSpec.clear();
    begunName_.clear();
    appendFrom_.clear();
    appendTo_.clear();
    folderModes_.clear();
    const std::string archiveName = ArchiveFile();
    try {
        if (archiveName.empty())
            RaiseError(TExceptClass::Raise, archiveName, {}, "0", msgFileNotFound);
        if (!PrepareDrive(archiveName, {})) return 0;
        if (OnActivate) OnActivate(*this);
        std::unique_ptr<TFileStream32> stream;
        if (!OpensItsOwnArchive(ArcType())) {
            int error = 0;
            stream = std::make_unique<TFileStream32>(archiveName, error, kFileModeRead);
            if (error != 0) {
                ReportError(archiveName, NotRegularDetail(archiveName), "0", msgErrorOpeningFile);
                if (OnDeactivate) OnDeactivate(*this);
                return 0;
            }
        }
        Password.clear();
        OutputName.clear();
        Timer.Start();
        if (!WritesTextLines(ArcType())) AsciiTranslation = false;
        try {
            ExtractIt(stream);
        } catch (...) {
        }
        DropStagedOutput();
        RestoreFolderModes();
        Timer.Stop();
        if (OnElapsedTime) OnElapsedTime(*this, static_cast<float>(Timer.ElapsedTime()));
        if (OnDeactivate) OnDeactivate(*this);
    } catch (...) {
    }
    StoreArchiveFile(archiveName);
    return FileCount;
}

bool TUnBase::BeginFile(bool isFolder) {
    if (isFolder) return true;
    // The timer stops while handlers answer; without them no clock is read.
    std::optional<TimerPause> pause;
    if (OnBegin || (OutputMode != omTest && ConfirmOverwrites)) pause.emplace(Timer);
    bool extract = true;
    if (OnBegin)
        OnBegin(*this, OutputMode == omTest ? StoredEntryName : OutputName, FileCount, extract);
    if (GetCancel() || !extract) return false;
    if (OutputMode == omTest) {
        ++FileCount;
        return true;
    }
    if (OutputMode == omAppend) {
        // A continuation whose first part this run did not write has nowhere to go:
        // the file of that name is someone else's.
        if (appendTo_.empty() || OutputName != appendFrom_) return false;
        OutputName = appendTo_;
        return true;
    }
    begunName_ = OutputName;
    if (ConfirmOverwrites) {
        OverwriteMode = omOverwrite;
        if (PathExists(OutputName)) {
            if (!OnFileExists) {
                ReportError(OutputName, "OnFileExists", "0", msgRequiredEventNotAssigned);
                OverwriteMode = omSkip;
            } else {
                do {
                    std::string newName;
                    OnFileExists(*this, OutputName, newName, OverwriteMode);
                    if (newName.empty() || EqualsNoCase(newName, OutputName)) break;
                    // The handler answers for the user: a full path stands as it is,
                    // a bare name goes below ExtractDir like a stored one.
                    if (fs::path(newName).is_absolute())
                        OutputName = fs::path(newName).lexically_normal().string();
                    else if (!SetOutputName(newName))
                        OverwriteMode = omSkip;
                } while (!GetCancel() && OverwriteMode != omSkip && PathExists(OutputName));
            }
            if (!GetCancel() && OverwriteMode == omOverwrite && PathExists(OutputName)) {
                const int attr = FileAttributes(OutputName);
                if ((attr & faReadOnly) && (attr & (faSysFile | faDirectory))) {
                    ReportError(OutputName, {}, "0", msgErrorWritingFile);
                    return false;
                }
            }
        }
    }
    if (GetCancel() || OverwriteMode != omOverwrite || OutputName.empty()) return false;
    ++FileCount;
    return true;
}

bool TUnBase::OpenOutput(FileHandle& handle) {
    handle = kInvalidHandle;
    // A continued file goes on in the file its part before was written to, still aside.
    const bool resumes = OutputMode == omAppend && staged_ && staged_->continues &&
                         staged_->target == OutputName;
    if (!resumes) DropStagedOutput();
    if (Entry.Encrypted && PasswordFailed) return true;
    if (OutputName.empty()) return false;
    if (OutputMode == omTest) return true;
    std::string staged;
    if (resumes) {
        staged = staged_->staged;
        handle = qm::OpenAppendFile(staged);
    } else if (OutputMode != omAppend &&
               MakeFoldersNoFollow(FolderOf(OutputName), AbsoluteExtractDir())) {
        handle = CreateStagedFile(OutputName, staged);
        if (handle != kInvalidHandle) {
            appendFrom_ = begunName_;
            appendTo_ = OutputName;
        }
    }
    if (handle == kInvalidHandle) {
        ReportError(OutputName, {}, "0", msgErrorOpeningFile);
        return false;
    }
    staged_ = StagedOutput{staged, OutputName, handle};
    return true;
}

void TUnBase::DropStagedOutput() {
    if (!staged_) return;
    if (!staged_->placed) {
        DropStagedFile(staged_->staged);
        // A file that failed takes no continuation.
        if (appendTo_ == staged_->target) appendTo_.clear();
    }
    ReleaseStagedOutput();
}

void TUnBase::ReleaseStagedOutput() {
    CloseHeldHandle();
    staged_.reset();
}

void TUnBase::CloseHeldHandle() {
    if (!staged_->held) return;
    CloseFileHandle(staged_->handle);
    staged_->held = false;
}

void TUnBase::DiscardOutput(FileHandle handle) {
    if (handle != kInvalidHandle) CloseOutput(handle);
    DropStagedOutput();
}

bool TUnBase::MakeOutputFolder() {
    return !OutputName.empty() &&
           MakeFoldersNoFollow(FolderOf(OutputName), AbsoluteExtractDir());
}

bool TUnBase::CreateStoredFolder(std::uint32_t attr) {
    if (OutputName.empty() || !MakeFoldersNoFollow(OutputName, AbsoluteExtractDir())) return false;
    // The extract folder itself (an entry "./") keeps the mode it has.
    if (OutputName == AbsoluteExtractDir()) return true;
    if (const auto mode = StoredMode(attr, true); mode && RestoreFileAttr)
        folderModes_.emplace_back(OutputName, *mode);
    return true;
}

void TUnBase::RestoreFolderModes() {
    // Given last, so that a folder locked for writing still took its entries.
    for (auto it = folderModes_.rbegin(); it != folderModes_.rend(); ++it) {
        struct stat st {};
        if (::lstat(it->first.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            ::chmod(it->first.c_str(), it->second);
    }
    folderModes_.clear();
}

std::int64_t TUnBase::UnStore(TStream32& source, FileHandle handle, std::int64_t packedSize,
                              bool encrypted, int crcKind) {
    // ARJ garbling is undone as the bytes are read, the zip cipher as they are written.
    const bool garbled = encrypted && UsesArjGarbling(ArcType());
    // One buffer serves the run's entries: a run of many small files pays no allocation
    // per file.
    if (!storeBuffer_) storeBuffer_ = std::make_unique_for_overwrite<std::uint8_t[]>(kBlockSize);
    std::uint8_t* const buffer = storeBuffer_.get();
    std::int64_t left = packedSize;
    while (left > 0) {
        const auto want = static_cast<std::int32_t>(std::min<std::int64_t>(left, kBlockSize));
        // Plain bytes the source holds are written from where they are: the output
        // routines change a block only to decipher it.
        std::int32_t got = want;
        std::uint8_t* block = encrypted ? nullptr : source.ReadHeld(got);
        if (!block) {
            block = buffer;
            got = source.Read(buffer, want);
        }
        if (got <= 0) break;
        left -= got;
        Counters.BytesLeft -= got;
        if (garbled) DecodeBuffer(true, block, got);
        DecryptAndWriteProc(handle, 1, got, crcKind, encrypted && !garbled, block);
        DoProgress(static_cast<double>(packedSize - left), Counters.ArchiveTotal,
                   static_cast<double>(packedSize));
        if (GetCancel()) break;
    }
    return left;
}

bool TUnBase::ExtractText(std::string text, std::uint32_t attr, std::int64_t unixTime,
                          int crcKind) {
    FileHandle handle = kInvalidHandle;
    if (!OpenOutput(handle)) {
        FailCheck(crcKind);
        return false;
    }
    bool written = true;
    try {
        DecryptAndWriteProc(handle, 0, static_cast<std::int32_t>(text.size()), crcKind, false,
                            text.data());
    } catch (const EngineError&) {
        // A write failure, already reported: the entry fails its check.
        written = false;
    }
    FinishOutputUnix(handle, attr, unixTime, Entry.FileName);
    if (!written) {
        FailCheck(crcKind);
        return false;
    }
    return CheckCrc(crcKind, Codec.Accumulator(crcKind));
}

void TUnBase::FinishOutput(FileHandle handle, std::uint32_t attr, std::uint32_t dosDate,
                           const std::string& storedName) {
    FinishOutputUnix(handle, attr, DosDateTimeToUnix(dosDate), storedName);
}

void TUnBase::FinishOutputUnix(FileHandle handle, std::uint32_t attr, std::int64_t unixTime,
                               const std::string& storedName) {
    if (!OutputWritesFile()) {
        OutputName = storedName;
        return;
    }
    const auto seconds = static_cast<std::time_t>(GetFileTime(unixTime));
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ::futimens(handle, times);
    if (RestoreFileAttr && attr != faArchive) ::fchmod(handle, *StoredMode(attr, false));
    // An unnamed output still waiting for its verdict stays open: closed, it would be gone.
    const bool keep = staged_ && staged_->staged.empty() && !staged_->placed && !staged_->failed;
    if (keep) staged_->held = true;
    const bool closed = CloseOutput(handle, keep);
    if (!closed) ReportError(OutputName, {}, "0", msgErrorClosingFile);
    if (!staged_) return;
    staged_->closed = true;
    // A file that could not be closed fails whatever verdict comes.
    if (!closed && !staged_->placed) staged_->spoiled = true;
    if (staged_->placed)
        ReleaseStagedOutput();
    else if (staged_->failed)
        DropStagedOutput();
}

bool TUnBase::CrcMatches(int kind, std::uint32_t storedCrc) {
    if (GetCancel()) return false;
    const std::uint32_t acc = Codec.Accumulator(kind);
    const std::uint32_t mask = kind == ckCrc16 ? 0xFFFFu : 0xFFFFFFFFu;
    return (storedCrc & mask) == (acc & mask) || (storedCrc & mask) == (~acc & mask);
}

bool TUnBase::SettleOutput(bool pass) {
    if (!staged_) return pass;
    if (staged_->spoiled) pass = false;
    if (pass && !staged_->placed) {
        // A continued output is reopened by name for its next part.
        const bool taken = OutputContinues
                               ? !staged_->staged.empty() ||
                                     NameStagedFile(staged_->handle, staged_->target, staged_->staged)
                               : PlaceStagedFile(staged_->staged, staged_->handle, staged_->target);
        if (taken) {
            staged_->placed = !OutputContinues;
            if (OutputContinues) CloseHeldHandle();
        } else {
            ReportError(staged_->target, {}, "0", msgErrorWritingFile);
            pass = false;
        }
    }
    staged_->failed = !pass;
    staged_->continues = pass && OutputContinues;
    if (staged_->closed && staged_->placed)
        ReleaseStagedOutput();
    else if (staged_->closed && staged_->failed)
        DropStagedOutput();
    return pass;
}

bool TUnBase::EntryVerdict(bool pass) {
    pass = SettleOutput(pass);
    if (OnEnd)
        OnEnd(*this, OutputName, pass);
    else if (!pass)
        ReportError(OutputName, {}, "0", msgFileFailsCrc);
    return pass;
}

bool TUnBase::TryPassword(const TEncryptionHeader& header) {
    if (CheckPassword(header)) return true;
    for (const std::string& candidate : Passwords) {
        Password = candidate;
        if (CheckPassword(header)) return true;
    }
    return false;
}

bool TUnBase::VerifyPassword(TStream32& source) {
    TimerPause pause(Timer);
    TEncryptionHeader header{};
    if (source.Read(header.data(), static_cast<std::int32_t>(header.size())) !=
        static_cast<std::int32_t>(header.size()))
        return false;
    if (TryPassword(header)) return true;
    if (!OnGetPassword) {
        ReportError(OutputName, "OnGetPassword", "0", msgRequiredEventNotAssigned);
        return false;
    }
    for (int attempt = 0; attempt < PasswordAttempts && !GetCancel(); ++attempt) {
        bool tryAgain = true;
        OnGetPassword(*this, OutputName, Password, tryAgain);
        if (!tryAgain) {
            ReportError(OutputName, {}, "0", msgInvalidPassword);
            return false;
        }
        if (CheckPassword(header)) {
            Passwords.insert(Passwords.begin(), Password);
            return true;
        }
        Password.clear();
        ReportError(OutputName, {}, "0", msgInvalidPassword);
    }
    return false;
}

void TUnBase::SkipProgress(std::int64_t packedSize) {
    Counters.BytesLeft -= static_cast<double>(packedSize);
    DoProgress(static_cast<double>(packedSize), Counters.ArchiveTotal,
               static_cast<double>(packedSize));
}

} // namespace qm

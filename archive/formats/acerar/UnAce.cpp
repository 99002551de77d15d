/*
 * Drives the ACE library for extraction and testing and turns its callbacks into the engine's
 * events. ExtractIt binds the library, then RunTest or RunExtract scans the headers for totals and
 * starts it. The library calls back through static functions that find the reader in Obj: State
 * follows an entry from EntryBegins to EntryEnds, and Request answers questions about existing
 * files, passwords and volumes. The flags of the current entry link these calls, and
 * EndUnfinishedEntry settles what the library left open.
 */
#include "archive/formats/acerar/UnAce.h"

#include "archive/core/EngineNames.h"
#include "archive/core/EntrySelection.h"
#include "archive/core/FileHandles.h"
#include "archive/core/LocalFiles.h"
#include "archive/formats/HeaderSource.h"
#include "archive/formats/acerar/AceHeader.h"
#include "platform/LibraryLoader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>

namespace qm {

using namespace platform::acelib;
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kCommentBufferSize = 8192;

TUnACE& Reader(AceCallbackData& d) {
    return *static_cast<TUnACE*>(d.Global->Obj);
}

// lstat looks at the link itself, so a symbolic link whose target is gone still counts as
// existing.
bool Exists(const std::string& name) {
    struct stat st {};
    return !name.empty() && ::lstat(name.c_str(), &st) == 0;
}

} // namespace

TAceLibrary BindAceLibrary() {
    TAceLibrary lib;
    const platform::ModuleHandle module = platform::LoadLibraryQuiet(kAceLibrary);
    lib.InitDll = platform::GetProc<AceInitDllFn>(module, "ACEInitDll");
    lib.Test = platform::GetProc<AceTestFn>(module, "ACETest");
    lib.Extract = platform::GetProc<AceExtractFn>(module, "ACEExtract");
    // All five entry points must be there, as a partial library is no library.
    lib.Loaded = lib.InitDll && lib.Test && lib.Extract &&
                 platform::GetProcAddress(module, "ACEReadArchiveData") &&
                 platform::GetProcAddress(module, "ACEList");
    return lib;
}

// The error_code form keeps a failed removal from throwing out of the destructor.
TUnACE::~TUnACE() {
    if (!privateDir_.empty()) {
        std::error_code ec;
        fs::remove_all(privateDir_, ec);
    }
}

void TUnACE::ExtractIt(std::unique_ptr<TFileStream32>& /*archive*/) {
    library_ = BindAceLibrary();
    if (!library_.Loaded) {
        FailWithoutLibrary();
        return;
    }
    volumeName_ = ArchiveFile();
    // The flags are cleared before the run because the first EntryBegins calls EndUnfinishedEntry,
    // which acts on them.
    placeholder_ = movedAside_ = existed_ = selected_ = unfinished_ = false;
    if (OutputIsFile())
        RunExtract(ArchiveFile());
    else
        RunTest(ArchiveFile());
    // No further entry begins after the last one, so one left without a result is settled here.
    EndUnfinishedEntry();
}

void TUnACE::FailWithoutLibrary() {
    static constexpr const char* kWhy = "not supported by this build";
    // Passing false lists the selected names without making any folder.
    ScanHeaders(false);
    if (selectedNames_.empty())
        RaiseError(TExceptClass::Raise, ArchiveFile(), kWhy, "0", msgAceLibraryNotFound);
    for (const std::string& name : selectedNames_) {
        if (GetCancel()) break;
        StoredEntryName = Entry.FileName = OutputName = name;
        ReportError(name, kWhy, "0", msgAceLibraryNotFound);
        // faArchive stands for no attributes to restore, so ReportEnd leaves the mode of a file at
        // that name alone.
        ReportEnd(false, faArchive);
    }
}

// Follows the headers until the first block that is not a file header, a failed read or a cancel.
// Each selected file adds to the totals that later drive the progress. Without a main header the
// totals stay 0 and no name is selected.
void TUnACE::ScanHeaders(bool createFolders) {
    int error = 0;
    TFileStream32 stream(ArchiveFile(), error, fmOpenRead | fmShareDenyNone);
    if (error != 0) RaiseError(TExceptClass::Raise, ArchiveFile(), {}, "0", msgErrorOpeningFile);
    const ReadAtFn readAt = StreamReadAt(stream);
    TotalPackedSize = TotalUnpackedSize = 0;
    entryCount_ = 0;
    selectedNames_.clear();
    TAceMainHeader main;
    if (!ReadAceMainHeader(readAt, ArchiveStart, main)) return;
    std::set<std::string> folders, holding;
    TAceFileHeader h;
    for (std::int64_t pos = main.FirstHeader;
         !GetCancel() && ReadAceFileHeader(readAt, pos, h) && h.IsFile(); pos = h.Next()) {
        const std::string name = TranslateFileName(h.FileName, TranslateOemChar);
        if (h.IsFolder()) {
            folders.insert(name);
            continue;
        }
        // Every file notes its parent, selected or not: "docs\a.txt" puts "docs" into holding, so
        // the stored folder "docs" is not made below.
        holding.insert(BackslashToSlash(fs::path(BackslashToSlash(name)).parent_path().string()));
        if (MatchesFileSpec(name, FileSpec, ExcludeSpec, RecurseDirs)) {
            ++entryCount_;
            selectedNames_.push_back(name);
            TotalPackedSize += h.PackedSize;
            TotalUnpackedSize += h.UnpackedSize;
            NoteFileDate(h.FileTime);
        }
    }
    if (!createFolders || !OutputIsFile() || !CreateStoredDirs) return;
    for (const std::string& folder : folders)
        if (!holding.count(BackslashToSlash(folder)) && SetOutputName(folder))
            CreateStoredFolder(0);
}

// Obj carries this reader to the static callbacks. The comment buffer is a member, so it outlives
// this call, and its size is given one short so that the last byte stays zero.
int TUnACE::AceInitLibrary() {
    comment_.assign(kCommentBufferSize, '\0');
    AceInitDllData init;
    init.GlobalData.Obj = this;
    init.GlobalData.CommentBuf = comment_.data();
    init.GlobalData.CommentBufSize = kCommentBufferSize - 1;
    const std::string temp = GetSystemTempDir();
    init.GlobalData.TempDir = temp.c_str();
    init.GlobalData.InfoCallback = InfoCallback;
    init.GlobalData.ErrorCallback = ErrorCallback;
    init.GlobalData.StateCallback = StateCallback;
    init.GlobalData.RequestCallback = RequestCallback;
    return library_.InitDll(init);
}

void TUnACE::RunTest(const std::string& archive) {
    ScanHeaders();
    if (AceInitLibrary() != 0) return;
    Counters.ArchiveTotal = Counters.BytesLeft = TotalUnpackedSize;
    DoProgress(0, Counters.ArchiveTotal, 0);
    AceTestData test;
    test.DecryptPassword = Password.c_str();
    library_.Test(archive.c_str(), test);
}

// The library is started before the scan, so that no empty folder is made when it refuses to
// start.
void TUnACE::RunExtract(const std::string& archive) {
    if (AceInitLibrary() != 0) return;
    ScanHeaders();
    Counters.ArchiveTotal = Counters.BytesLeft = TotalUnpackedSize;
    DoProgress(0, Counters.ArchiveTotal, 0);
    const std::string dest = ExtractDir();
    AceExtractData extract;
    extract.DestinationDir = dest.c_str();
    extract.ExcludePath = UseStoredDirs ? 0 : -1;
    extract.DecryptPassword = Password.c_str();
    library_.Extract(archive.c_str(), extract);
}

int TUnACE::InfoCallback(AceCallbackData& d) {
    TUnACE& r = Reader(d);
    if (r.GetCancel()) return kAceAbort;
    switch (d.Code) {
    case kAceInfoFileList:
        return d.Type == 3 ? kAceSkip : kAceContinue;
    case kAceInfoCountRestart:
        r.entryCount_ = 0;
        return kAceContinue;
    case kAceInfoCountEntry:
        ++r.entryCount_;
        return kAceContinue;
    default:
        return kAceSkip;
    }
}

// Every library error stops the run; a selected entry still open then gets its failure from
// EndUnfinishedEntry.
int TUnACE::ErrorCallback(AceCallbackData&) {
    return kAceAbort;
}

// An EngineError raised while handling the state becomes an abort answer here, so it does not
// unwind through the library's frames.
int TUnACE::StateCallback(AceCallbackData& d) {
    TUnACE& r = Reader(d);
    try {
        return r.State(d);
    } catch (const EngineError&) {
        return kAceAbort;
    }
}

int TUnACE::RequestCallback(AceCallbackData& d) {
    TUnACE& r = Reader(d);
    try {
        return r.Request(d);
    } catch (const EngineError&) {
        return kAceAbort;
    }
}

int TUnACE::State(AceCallbackData& d) {
    if (GetCancel()) return kAceAbort;
    switch (d.Code) {
    case kAceStateEntry:
        return EntryBegins(d);
    case kAceStateProgress:
        // A test has no output file, so the blocks of a selected entry go on with an invalid
        // handle.
        if (selected_ && d.Type == kAceOperationTest) {
            platform::FileHandle none = platform::kInvalidHandle;
            DecryptAndWriteProc(none, 0, static_cast<std::int32_t>(d.BlockSize), 0, false,
                                const_cast<void*>(d.Block));
        }
        // Blocks of entries passed over are subtracted too. With a total of 1000, a first block of
        // 300 leaves 700 and shows 300 done.
        Counters.BytesLeft -= static_cast<double>(d.BlockSize);
        DoProgress(Counters.ArchiveTotal - Counters.BytesLeft, Counters.ArchiveTotal,
                   d.UnpackedSize);
        return kAceContinue;
    case kAceStateResult:
        EntryEnds(d);
        return kAceContinue;
    default:
        return kAceContinue;
    }
}

// Settles the entry before, sets up Entry, and decides what the library finds at its target. A
// test stops after BeginFile; an extraction goes on to check the target path and may move a file
// aside or make a placeholder.
int TUnACE::EntryBegins(AceCallbackData& d) {
    EndUnfinishedEntry();
    const std::string name = TranslateFileName(d.FileName, TranslateOemChar);
    StoredEntryName = Entry.FileName = name;
    Entry.Date = DosDateToDateTime(d.FileTime);
    Entry.PackedSize = d.PackedSize;
    Entry.UnpackedSize = d.UnpackedSize;
    attributes_ = d.Attributes;
    selected_ = MatchesFileSpec(name, FileSpec, ExcludeSpec, RecurseDirs) &&
                !(d.Attributes & kAceAttrFolder);
    if (d.Type == kAceOperationTest) {
        OutputName = name;
        if (selected_ && !BeginFile(false)) selected_ = false;
        unfinished_ = selected_;
        return kAceContinue;
    }
    placeholder_ = movedAside_ = existed_ = false;
    // A name that would leave the extract folder is not written at all.
    if (!SetOutputName(name)) return kAceSkip;
    target_ = d.Target ? d.Target : "";
    const std::string expected = OutputName;
    // The library's own target must be the same place.
    if (fs::path(target_).lexically_normal() != fs::path(expected).lexically_normal()) {
        if (selected_) ReportError(name, {}, "0", msgInvalidFileName);
        // Marking the entry unfinished makes EndUnfinishedEntry report it as failed later, as the
        // skip answer gives no verdict.
        unfinished_ = selected_;
        return kAceSkip;
    }
    // Looked up before BeginFile, so it tells whether something stood at the target when the entry
    // began.
    existed_ = Exists(target_);
    if (selected_) {
        if (!BeginFile(false)) {
            selected_ = false;
        } else {
            unfinished_ = true;
            // The output has another name but the library still writes to target_, so the file
            // there must make way until EntryEnds.
            if (OutputName != target_ && existed_) {
                if (!MoveAside(target_)) return kAceSkip;
                movedAside_ = true;
                existed_ = false;
            }
        }
    }
    if (!selected_ && !existed_ && !(d.Attributes & kAceAttrFolder)) {
        // O_EXCL makes the open fail if the name has appeared meanwhile, so the placeholder is
        // always a new file and dropping it removes nothing else.
        const platform::FileHandle h = OpenRegularForWrite(target_, O_CREAT | O_EXCL);
        if (h == platform::kInvalidHandle) {
            ReportError(target_, {}, "0", msgErrorOpeningFile);
            return kAceSkip;
        }
        ::close(h);
        placeholder_ = true;
    }
    return kAceContinue;
}

// The private folder is made at first need and kept for later entries; mkdtemp replaces the six X
// in place. On false the caller skips the entry, which is later reported as failed.
bool TUnACE::MoveAside(const std::string& target) {
    if (privateDir_.empty()) {
        std::string dir = GetSystemTempDir() + "qm-ace-XXXXXX";
        if (!::mkdtemp(dir.data())) return false;
        privateDir_ = dir;
    }
    asideName_ = privateDir_ + "/" + fs::path(target).filename().string();
    return ::rename(target.c_str(), asideName_.c_str()) == 0;
}

void TUnACE::EntryEnds(AceCallbackData& d) {
    if (d.Type == kAceOperationTest) {
        if (selected_) ReportEnd(d.CrcOk, faArchive);
        return;
    }
    // A placeholder still here belongs to an entry passed over, so it is removed and nothing is
    // reported.
    if (DropPlaceholder()) return;
    if (!selected_) return;
    // The extracted file must leave the target before the user's file returns; the other way
    // round, the returning file would replace it.
    if (movedAside_) {
        ::rename(target_.c_str(), OutputName.c_str());
        PutBackAside();
    }
    ReportEnd(d.CrcOk, attributes_);
}

bool TUnACE::DropPlaceholder() {
    if (!placeholder_) return false;
    ::unlink(target_.c_str());
    placeholder_ = false;
    return true;
}

void TUnACE::PutBackAside() {
    if (!movedAside_) return;
    ::rename(asideName_.c_str(), target_.c_str());
    movedAside_ = false;
}

// Runs before each new entry and after the whole run. Each step depends on a flag that it clears,
// so a second call does nothing.
void TUnACE::EndUnfinishedEntry() {
    DropPlaceholder();
    PutBackAside();
    if (unfinished_) ReportEnd(false, attributes_);
}

void TUnACE::ReportEnd(bool ok, std::uint32_t attributes) {
    // Cleared first, so that an error raised by the handler below cannot lead to a second verdict
    // for the same entry.
    unfinished_ = false;
    if (OutputIsFile() && RestoreFileAttr && attributes != faArchive && Exists(OutputName) &&
        (attributes & faReadOnly))
        ::chmod(OutputName.c_str(), 0444);
    // With a handler the verdict goes there alone; the CRC error is reported only when none is
    // assigned.
    if (OnEnd)
        OnEnd(*this, OutputIsFile() ? OutputName : Entry.FileName, ok);
    else if (!ok)
        ReportError(OutputName, {}, "0", msgFileFailsCrc);
}

int TUnACE::Request(AceCallbackData& d) {
    if (d.Type == kAceRequestArchive && d.Code == kAceRequestNextVolume)
        return AskNextVolumeFor(d);
    if (d.Type != kAceRequestFile) return kAceAbort;
    if (d.Code == kAceRequestTargetExists) {
        // The question was caused by our own placeholder: remove it and refuse, and the unselected
        // entry is never written.
        if (DropPlaceholder()) return kAceSkip;
        if (selected_ && !existed_ && OverwriteMode == omOverwrite) {
            ::chmod(target_.c_str(), 0644);
            return kAceContinue;
        }
        return kAceSkip;
    }
    if (d.Code == kAceRequestPassword) return AskPassword(d);
    return kAceAbort;
}

int TUnACE::AskNextVolumeFor(AceCallbackData& d) {
    if (!OnNextVolume) {
        ReportError(ArchiveFile(), "OnNextVolume", "0", msgRequiredEventNotAssigned);
        return kAceAbort;
    }
    // Volume numbers count from 0 here, so a request for volume 1 builds the name with number 0.
    std::string name = BuildVolumeName(volumeName_, d.Volume - 1);
    if (!AskNextVolume(name, d.Volume)) return kAceAbort;
    // The closing zero needs a place too: a name of 259 characters fits a buffer of 260, one of
    // 260 does not.
    if (!d.Buffer || name.size() >= d.BufferSize) return kAceAbort;
    std::memcpy(d.Buffer, name.c_str(), name.size() + 1);
    // The name as answered becomes the base for the next volume's name.
    volumeName_ = name;
    return Exists(name) ? kAceContinue : kAceSkip;
}

// Asks the handler until it gives a password that is not empty, up to PasswordAttempts times. With
// 3 attempts, two empty answers just ask again and the third reports the entry as skipped and
// aborts.
int TUnACE::AskPassword(AceCallbackData& d) {
    if (!OnGetPassword) {
        ReportError(Entry.FileName, "OnGetPassword", "0", msgRequiredEventNotAssigned);
        return kAceAbort;
    }
    for (int attempt = 1; attempt <= PasswordAttempts; ++attempt) {
        bool go = true;
        OnGetPassword(*this, Entry.FileName, Password, go);
        if (!go || GetCancel()) {
            ReportError(Entry.FileName, {}, "0", msgInvalidPassword);
            return kAceAbort;
        }
        if (Password.empty()) {
            if (attempt == PasswordAttempts)
                ReportError(Entry.FileName, {}, "0", msgEntrySkippedPassword);
            continue;
        }
        if (!d.Buffer || d.BufferSize == 0) return kAceAbort;
        // One byte is kept for the closing zero, so a buffer of 50 takes at most 49 characters and
        // a longer password is cut.
        const std::size_t n = std::min(Password.size(), d.BufferSize - 1);
        std::memcpy(d.Buffer, Password.data(), n);
        d.Buffer[n] = '\0';
        return kAceContinue;
    }
    return kAceAbort;
}

} // namespace qm

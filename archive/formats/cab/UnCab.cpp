/*
 * Extracts cabinets by letting the cabinet library drive. ExtractIt walks the chain of cabinets,
 * and for each one runs the library twice over the entries: CountNotify sums the sizes of the
 * selected ones, then ExtractNotify opens outputs, takes decoded blocks through CabWrite and
 * closes them. Callbacks get the reader back from the user data and talk to each other through its
 * fields, chiefly output_, remaining_, previousRead_ and abort_. The library's own failures land
 * in error_, which CheckLibraryError turns into reports once the extracting run has returned.
 */
#include "archive/formats/cab/UnCab.h"

#include "archive/core/ArchiveFormats.h"
#include "archive/core/EngineNames.h"
#include "archive/core/EntrySelection.h"
#include "archive/formats/cab/CabNames.h"
#include "platform/Text.h"
#include "platform/cabinet/CabinetRecords.h"


#include <filesystem>
#include <set>

namespace qm {

using namespace platform::cabinet;
using platform::kInvalidHandle;
namespace fs = std::filesystem;

namespace {

constexpr int kActionSkip = 1;
constexpr int kActionExtract = 2;
constexpr std::uint16_t kCabAttrFolder = 0x10;

// The date goes in the high 16 bits and the time in the low ones: 0x5A21 and 0x6000 give
// 0x5A216000.
std::uint32_t DosDateOf(std::uint16_t date, std::uint16_t time) {
    return (std::uint32_t(date) << 16) | time;
}

// A bare file name gives an empty string, so joining folder and name again yields the same bare
// name.
std::string FolderOf(const std::string& name) {
    const std::string folder = fs::path(name).parent_path().string();
    return folder.empty() ? std::string() : AppendDirTail(folder);
}

// Copies text into a library buffer of size bytes; false when it does not fit.
bool CopyToBuffer(char* buffer, int size, const std::string& text) {
    // The comparison is >= to keep a byte for the terminator: a buffer of 256 takes at most 255
    // characters.
    if (!buffer || text.size() >= static_cast<std::size_t>(size)) return false;
    text.copy(buffer, text.size());
    buffer[text.size()] = '\0';
    return true;
}

// The user data was handed over as a TCabinetCaller pointer, so it must be cast back to that type
// first. TUnCab has two bases, and a direct cast from void* could give a wrong address.
TUnCab& Reader(FdiNotification& n) {
    return *static_cast<TUnCab*>(static_cast<TCabinetCaller*>(n.UserData));
}

bool ContinuedFromPrevious(std::uint16_t folder) {
    return folder == kFolderContinuedFromPrevious || folder == kFolderContinuedBoth;
}

} // namespace

ECabinetError::ECabinetError(int errorCode, int errorType)
    : EngineError(Unnumbered{}, "Cabinet error " + std::to_string(errorCode) + " (type " +
                                    std::to_string(errorType) + ")"),
      errorCode_(errorCode), errorType_(errorType) {}

TUnCab::TUnCab() : library_(BindFdiLibrary()) {}

TUnCab::~TUnCab() {
    if (context_) library_.Destroy(context_);
}

void TUnCab::ExtractIt(std::unique_ptr<TFileStream32>& /*archive*/) {
    library_ = BindFdiLibrary();
    // Without a loaded library the context cannot be used; clearing it also keeps the destructor
    // from calling Destroy.
    if (context_ && !library_.Loaded) context_ = nullptr;
    if (!library_.Loaded)
        RaiseError(TExceptClass::Raise, ArchiveFile(), {}, "0", msgCabinetLibraryNotFound);
    std::string current = ArchiveFile();
    abort_ = false;
    std::error_code ec;
    if (!fs::exists(current, ec)) return;
    // This call also creates the context. CopyCabinet uses context_ without checking it, so the
    // test must come before the first CountPass.
    if (!IsCabinet(current)) {
        ReportError(current, {}, "0", msgBadFileHeader);
        return;
    }
    previousRead_ = false;
    CountPass(current);
    // Canonical paths of the cabinets read so far. If a.cab names b.cab and b.cab names a.cab, the
    // second round finds a.cab here and reports a broken chain with volume 2 instead of looping.
    std::set<std::string> visited;
    for (int volume = 1;; ++volume) {
        visited.insert(fs::weakly_canonical(current, ec).string());
        // Set after the counting pass and just before extraction, so that CabinetInfo keeps the
        // first cabinet's data and ignores later notifications when the library moves on to
        // another cabinet by itself.
        takeCabinetInfo_ = true;
        nextName_.clear();
        CopyCabinet(current, ExtractNotify);
        CheckLibraryError();
        const bool cancelled = GetCancel() || error_.Flag != 0;
        if (cancelled || nextName_.empty()) break;
        // Only the file part of the stored name counts: the set lies in one folder.
        std::string next = FolderOf(current) + fs::path(BackslashToSlash(nextName_)).filename().string();
        // A cabinet that names itself as the next one ends the set quietly, without the broken
        // chain report.
        if (platform::EqualsNoCase(next, current)) break;
        if (visited.count(fs::weakly_canonical(next, ec).string())) {
            ReportError(ArchiveFile(), {}, std::to_string(volume), msgBrokenVolumeChain);
            break;
        }
        if (!AskNextVolume(next, volume)) break;
        // The entry cut between the next cabinet and this one was read with this one.
        previousRead_ = true;
        // CountPass adds to these totals, so they are cleared to make the progress of each cabinet
        // count from its own entries.
        TotalPackedSize = TotalUnpackedSize = 0;
        CountPass(next);
        current = next;
    }
}

bool TUnCab::CopyCabinet(const std::string& name, FdiNotify notify) {
    const std::string file = fs::path(name).filename().string();
    const std::string folder = FolderOf(name);
    return library_.Copy(context_, file.c_str(), folder.c_str(), 0, notify,
                         static_cast<TCabinetCaller*>(this));
}

bool TUnCab::IsCabinet(const std::string& name) {
    EnsureContext();
    int error = 0;
    const std::intptr_t handle = files_.Open(name, kOpenBinary, 0, error);
    if (handle == -1) {
        RaiseError(TExceptClass::Raise, name, {}, "0", msgErrorOpeningFile);
        return false;
    }
    platform::cabinet::CabinetInfo info;
    const bool isCabinet = library_.IsCabinet(context_, handle, info);
    if (files_.Close(handle, error) != 0)
        RaiseError(TExceptClass::Raise, name, {}, "0", msgErrorClosingFile);
    return isCabinet;
}

void TUnCab::EnsureContext() {
    if (context_) return;
    // The library gets the numeric value of CpuType less one, so the order of that enum matters
    // here.
    context_ = library_.Create(CallerCallbacks(), static_cast<TCabinetCaller*>(this),
                               static_cast<int>(CpuType) - 1, error_);
    if (!context_) CheckLibraryError();
}

void TUnCab::CountPass(const std::string& name) {
    takeCabinetInfo_ = false;
    CopyCabinet(name, CountNotify);
    Counters.ArchiveTotal = Counters.BytesLeft = TotalUnpackedSize;
}

std::string TUnCab::EntryName(const platform::cabinet::FdiNotification& n) const {
    return DecodeArchiveName(atCab, n.Name1, CabNameOrigin(n.Attributes), TranslateOemChar);
}

std::intptr_t TUnCab::CountNotify(FdiNotificationType type, FdiNotification& n) {
    TUnCab& r = Reader(n);
    if (r.GetCancel()) return -1;
    // Returning 0 for an entry tells the library to skip it, so this pass lists entries without
    // writing any. Entries already read with the previous cabinet are left out of the totals, as
    // ExtractNotify leaves them out too.
    if (type != fdintCopyFile || (r.previousRead_ && ContinuedFromPrevious(n.Folder))) return 0;
    const std::string name = r.EntryName(n);
    if (MatchesFileSpec(name, r.FileSpec, r.ExcludeSpec, r.RecurseDirs)) {
        r.TotalPackedSize += static_cast<double>(n.Size);
        r.TotalUnpackedSize += static_cast<double>(n.Size);
        r.NoteFileDate(DosDateOf(n.Date, n.Time));
    }
    return 0;
}

std::intptr_t TUnCab::ExtractNotify(FdiNotificationType type, FdiNotification& n) {
    TUnCab& r = Reader(n);
    // No exception may leave through the library.
    try {
        switch (type) {
        case fdintCabinetInfo:
            r.CabinetInfo(n.Name1, n.Name2, n.Name3 ? n.Name3 : "", n.SetID, n.CabinetIndex);
            return 0;
        case fdintCopyFile: {
            if (r.previousRead_ && ContinuedFromPrevious(n.Folder)) return 0;
            const int action = r.CopyFile(r.EntryName(n), n.Size, n.Date, n.Time, n.Attributes);
            if (r.abort_ || r.GetCancel()) return -1;
            if (action != kActionExtract) return 0;
            // The library takes 0 as skip and -1 as abort. When no file is written, 1 stands in as
            // the handle; CabWrite ignores the handle and uses output_ either way.
            return r.OutputIsFile() ? r.output_ : 1;
        }
        case fdintPartialFile:
            if (!(r.previousRead_ && ContinuedFromPrevious(n.Folder)))
                r.PartialFile(r.EntryName(n), n.Name2);
            return r.abort_ || r.GetCancel() ? -1 : 0;
        case fdintCloseFileInfo:
            r.CloseFileInfo(n.Date, n.Time, n.Attributes);
            return 1;
        case fdintNextCabinet: {
            std::string name = n.Name1, path = n.Name3;
            // The library opens whatever these buffers hold on return, so a chosen name or folder
            // too long for its buffer aborts the run rather than being cut short.
            if (!r.NextCabinet(name, path) || !CopyToBuffer(n.Name1, kPathBufferSize, name) ||
                !CopyToBuffer(n.Name3, kLocalPathBufferSize, path))
                return -1;
            return 0;
        }
        default:
            return r.abort_ || r.GetCancel() ? -1 : 0;
        }
    } catch (const EngineError&) {
        r.abort_ = true;
        return -1;
    }
}

void TUnCab::CabinetInfo(const std::string& nextCabinet, const std::string& nextDisk,
                         const std::string& cabinetPath, int setId, int cabinetIndex) {
    if (!takeCabinetInfo_) return;
    nextName_ = nextCabinet;
    nextDisk_ = nextDisk;
    nextPath_ = cabinetPath;
    nextSetId_ = setId;
    nextIndex_ = cabinetIndex;
    takeCabinetInfo_ = false;
}

int TUnCab::CopyFile(const std::string& name, std::int64_t size, std::uint16_t date,
                     std::uint16_t time, std::uint16_t attributes) {
    // Skip is the answer until the output is really open, so each early return below leaves the
    // entry unextracted.
    action_ = kActionSkip;
    if (GetCancel() || !MatchesFileSpec(name, FileSpec, ExcludeSpec, RecurseDirs)) return action_;
    remaining_ = fileSize_ = size;
    StoredEntryName = Entry.FileName = name;
    if (OutputIsFile()) {
        if (!SetOutputName(name)) return action_;
    } else {
        OutputName = name;
    }
    Entry.Date = DosDateToDateTime(DosDateOf(date, time));
    Entry.PackedSize = Entry.UnpackedSize = size;
    if ((attributes & kCabAttrFolder) || !BeginFile(false)) {
        SkipProgress(size);
        return action_;
    }
    if (!OpenOutput(output_)) {
        // ExtractNotify checks for cancelling right after CopyFile, so an output that cannot be
        // opened stops the whole run, not just this entry.
        SetCancel(true);
        return action_;
    }
    outputOpen_ = true;
    action_ = kActionExtract;
    return action_;
}

std::uint32_t TUnCab::CabWrite(std::intptr_t /*handle*/, const void* buffer, std::uint32_t count,
                               int& error) {
    if (GetCancel() || abort_) return static_cast<std::uint32_t>(-1);
    try {
        // With an entry of 100000 bytes, a first block of 32768 leaves 67232, and progress is
        // reported as 32768. CloseFileInfo passes the entry only if this ends at exactly 0.
        remaining_ -= count;
        Counters.BytesLeft -= count;
        DoProgress(static_cast<double>(fileSize_ - remaining_), Counters.ArchiveTotal,
                   static_cast<double>(fileSize_));
        // Cabinets hold no file CRC: the library checks the blocks, so none is summed.
        DecryptAndWriteProc(output_, 0, static_cast<std::int32_t>(count), ckCrc32, false,
                            const_cast<void*>(buffer));
    } catch (const EngineError&) {
        abort_ = true;
        error = -1;
        return static_cast<std::uint32_t>(-1);
    }
    error = 0;
    return GetCancel() ? static_cast<std::uint32_t>(-1) : count;
}

void TUnCab::CloseFileInfo(std::uint16_t date, std::uint16_t time, std::uint16_t attributes) {
    if (error_.Flag && error_.Code == fdieCorruptCabinet) {
        // The library could not decode this entry; it goes on with the next.
        error_ = {};
        ReportError(ArchiveFile(), Entry.FileName, "0", msgCorruptInput);
        AbandonOutput();
        return;
    }
    // The library checked the blocks; what is left is whether every byte came.
    const bool pass = action_ == kActionExtract && remaining_ == 0;
    // Cleared before finishing, so that if FinishOutput throws, a later AbandonOutput does not
    // touch this output again.
    outputOpen_ = false;
    FinishOutput(output_, attributes, DosDateOf(date, time), StoredEntryName);
    output_ = kInvalidHandle;
    EntryVerdict(pass);
}

void TUnCab::PartialFile(const std::string& name, const std::string& previousCabinet) {
    // Entries outside the selection are passed over silently. For the others no output was opened,
    // so the report and a failed end event are all that tells of them.
    if (GetCancel() || !MatchesFileSpec(name, FileSpec, ExcludeSpec, RecurseDirs)) return;
    StoredEntryName = Entry.FileName = name;
    ReportError(name, previousCabinet, "0", msgNeedsFirstCabinet);
    if (OnEnd) OnEnd(*this, name, false);
}

void TUnCab::AbandonOutput() {
    if (!outputOpen_) return;
    outputOpen_ = false;
    // A file the library gave up on is no copy of the entry: it is not left behind.
    EntryVerdict(false);
    DiscardOutput(output_);
    output_ = kInvalidHandle;
}

bool TUnCab::NextCabinet(std::string& name, std::string& path) {
    // An empty path means the folder of the archive itself. Only the file part of the stored name
    // is used, so folders written in the cabinet have no effect.
    std::string full = AppendDirTail(path.empty() ? FolderOf(ArchiveFile()) : path) +
                       fs::path(BackslashToSlash(name)).filename().string();
    if (!AskNextVolume(full, VolumeNumber)) {
        abort_ = true;
        return false;
    }
    name = fs::path(full).filename().string();
    path = FolderOf(full);
    return true;
}

void TUnCab::CheckLibraryError() {
    // Comes first because the library may have stopped in the middle of an entry without a closing
    // notification, leaving its output open.
    AbandonOutput();
    if (!error_.Flag) return;
    if (error_.Code == fdieUserAbort) {
        // Only abort_ is reset. The flag in error_ stays set, and ExtractIt reads it next to end
        // its loop.
        abort_ = false;
        return;
    }
    if (error_.Code == fdieCorruptCabinet) {
        ReportError(ArchiveFile(), Entry.FileName, "0", msgCorruptInput);
        return;
    }
    const ECabinetError e(error_.Code, error_.Type);
    ReportError(ArchiveFile(), e.what(), "0", msgUnknownError);
    throw e;
}

} // namespace qm

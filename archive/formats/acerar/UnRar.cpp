/*
 * Tests or extracts a RAR archive by driving the RAR library one entry at a time. ExtractIt binds
 * the library and hands over to ProcessArchive, which walks the headers for totals, then loops
 * over reading a header, deciding on the entry and having it decoded. While decoding, the library
 * calls back into the same object, so header_, operation_, selected_ and remaining_ must describe
 * the current entry before its data arrives. The blocks build up Codec.Crc32, which ReportEnd
 * compares with the header before the file at pending_ replaces the target.
 */
#include "archive/formats/acerar/UnRar.h"

#include "archive/core/ArchiveFormats.h"
#include "archive/core/Crc.h"
#include "archive/core/EngineNames.h"
#include "archive/core/EntrySelection.h"
#include "archive/core/FileHandles.h"
#include "archive/formats/HeaderSource.h"
#include "archive/formats/acerar/RarWalk.h"
#include "platform/LibraryLoader.h"
#include "platform/rarlib/RarBlocks.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace qm {

using namespace platform::rarlib;
using platform::kInvalidHandle;
namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kRarAttrFolderBit = 0x4000;
// The DOS folder attribute. It has the same value as the group-write bit of a Unix mode, so 0664
// (0x1B4) would match it; test it only when the host is not Unix.
constexpr std::uint32_t kAttrFolder = 0x10;
constexpr std::size_t kCommentBufferSize = 16384;

// Sets OpenResult as well as returning null, so a caller that checks either one sees the failure.
RarHandle NoOpen(RarOpenArchiveData& data) {
    data.OpenResult = rarOpenError;
    return nullptr;
}
int NoClose(RarHandle) {
    return 0;
}
int NoReadHeader(RarHandle, RarHeaderData&) {
    return rarEndArchive;
}
int NoProcessFile(RarHandle, int, const char*, const char*) {
    return rarBadData;
}
void NoSetCallback(RarHandle, RarCallback, void*) {}

// Closes the library's archive however the run ends.
class ArchiveScope {
public:
    ArchiveScope(const TRarLibrary& lib, RarHandle handle) : lib_(lib), handle_(handle) {}
    ~ArchiveScope() { lib_.CloseArchive(handle_); }
    ArchiveScope(const ArchiveScope&) = delete;
    ArchiveScope& operator=(const ArchiveScope&) = delete;

private:
    const TRarLibrary& lib_;
    RarHandle handle_;
};

} // namespace

TRarLibrary BindRarLibrary() {
    TRarLibrary lib;
    const platform::ModuleHandle module = platform::LoadLibraryQuiet(kRarLibrary);
    lib.OpenArchive = platform::GetProc<RarOpenArchiveFn>(module, "RAROpenArchive");
    lib.CloseArchive = platform::GetProc<RarCloseArchiveFn>(module, "RARCloseArchive");
    lib.ReadHeader = platform::GetProc<RarReadHeaderFn>(module, "RARReadHeader");
    lib.ProcessFile = platform::GetProc<RarProcessFileFn>(module, "RARProcessFile");
    lib.SetCallback = platform::GetProc<RarSetCallbackFn>(module, "RARSetCallback");
    // The binding counts only as a whole: with four of the five entry points found, Loaded is
    // still false and all of them are replaced, so no pointer stays null.
    lib.Loaded = lib.OpenArchive && lib.CloseArchive && lib.ReadHeader && lib.ProcessFile &&
                 lib.SetCallback;
    if (!lib.Loaded) lib = {false, NoOpen, NoClose, NoReadHeader, NoProcessFile, NoSetCallback};
    return lib;
}

// Codes without a case, rarAborted among them, give 0, and the caller settles what that means:
// ProcessArchive reports nothing for an entry but msgUnknownError for a failed open, and
// ReadNextHeader falls back to msgBadFileHeader.
int TUnRar::ErrorMessage(int code) {
    switch (code) {
    case rarEndArchive:
        return 25172;
    case rarNoMemory:
        return msgOutOfMemory;
    case rarBadData:
        return 25111;
    case rarBadArchive:
    case rarUnknownFormat:
        return msgUnsupportedArchiveType;
    case rarOpenError:
        return msgErrorOpeningFile;
    case rarCreateError:
    case rarWriteError:
        return msgErrorWritingFile;
    case rarCloseError:
        return msgErrorClosingFile;
    case rarReadError:
        return msgUnexpectedEnd;
    case rarBrokenVolumes:
        return 25135;
    case rarBadPassword:
        return msgInvalidPassword;
    case rarEncrypted:
        return msgPasswordProtected;
    default:
        return 0;
    }
}

void TUnRar::ExtractIt(std::unique_ptr<TFileStream32>& /*archive*/) {
    library_ = BindRarLibrary();
    volumeName_ = ArchiveFile();
    if (!library_.Loaded)
        RaiseError(TExceptClass::Raise, volumeName_, {}, "0", msgRarLibraryNotFound);
    // A missing library raises before this try and so reaches the caller; an EngineError from the
    // walk ends here, and the cleanup below still runs.
    try {
        ProcessArchive(volumeName_, !OutputIsFile());
    } catch (const EngineError&) {
    }
    DiscardPending();
}

void TUnRar::DiscardPending() {
    if (!pending_.empty()) ::unlink(pending_.c_str());
    pending_.clear();
}

bool TUnRar::FailsAlone(int result) {
    return result == rarEncrypted || result == rarBadPassword || result == rarBadData;
}

void TUnRar::ScanHeaders(const std::string& volume) {
    int error = 0;
    TFileStream32 stream(volume, error, fmOpenRead | fmShareDenyNone);
    if (error != 0) RaiseError(TExceptClass::Raise, volume, {}, "0", msgErrorOpeningFile);
    const ReadAtFn readAt = StreamReadAt(stream);
    // Only the first volume is read from ArchiveStart; later ones are read from offset 0.
    const std::int64_t start = volume == ArchiveFile() ? ArchiveStart : 0;
    // Other versions of the format are the library's to refuse.
    if (ReadRarSignature(readAt, start) != RarSignature::Rar4) return;
    RarArchiveHeader main;
    if (!ReadRarArchiveHeader(readAt, start + kRarMarkerSize, main))
        RaiseError(TExceptClass::Raise, volume, {}, "0", msgUnexpectedEnd);
    // The first block follows the marker and the archive header: offset 20 in a plain archive,
    // 1044 when 1024 bytes of program come first.
    std::int64_t pos = start + kRarMarkerSize + kRarArchiveHeaderSize;
    RarBlock b;
    RarBlockRead read = RarBlockRead::End;
    while (!GetCancel() && (read = ReadCheckedRarBlock(readAt, pos, b)) == RarBlockRead::Ok) {
        const std::int64_t next = b.Next();
        // Counts files by the same decoded name and filters that ProcessArchive uses to select
        // them. A block continued from the volume before is left out, so a file split over two
        // volumes counts once.
        if (b.HeadType == kRarFileBlock && !(b.HeadFlags & kRarSkipIfUnknown) && !b.IsFolder() &&
            !(b.HeadFlags & kRarSplitBefore) &&
            MatchesFileSpec(DecodeArchiveName(atRar, b.FileName, RarNameOrigin(b.HostOS, b.HeadFlags),
                                              TranslateOemChar),
                            FileSpec, ExcludeSpec, RecurseDirs)) {
            ++walkCount_;
            TotalPackedSize += b.PackedSize;
            TotalUnpackedSize += b.UnpackedSize;
            NoteFileDate(b.FileTime);
        }
        // A block that does not move the position forward would keep the loop here forever.
        if (next <= pos) break;
        pos = next;
    }
    ReportRarDamage(*this, pos, read);
}

void TUnRar::ProcessArchive(const std::string& volume, bool /*test*/) {
    selectedBytes_ = 0;
    walkCount_ = 0;
    TotalPackedSize = TotalUnpackedSize = 0;
    ScanHeaders(volume);
    selectedBytes_ = TotalUnpackedSize;
    // Zero tells OnData that no block has come yet; it then fills both in from selectedBytes_.
    Counters.ArchiveTotal = Counters.BytesLeft = 0;
    std::string comment(kCommentBufferSize, '\0');
    RarOpenArchiveData open;
    open.ArcName = volume.c_str();
    open.OpenMode = kRarOpenExtract;
    open.CmtBuf = comment.data();
    open.CmtBufSize = kCommentBufferSize;
    const RarHandle handle = library_.OpenArchive(open);
    if (open.OpenResult != 0 || !handle) {
        const int message = ErrorMessage(static_cast<int>(open.OpenResult));
        RaiseError(TExceptClass::Raise, volume, {}, "0", message ? message : msgUnknownError);
    }
    const ArchiveScope scope(library_, handle);
    // Must come before the first header is read, since the library asks for further volumes at
    // that point.
    library_.SetCallback(handle, Callback, this);
    header_ = {};
    if (!ReadFirstHeader(handle)) return;
    // Runs until as many files have passed as ScanHeaders counted, or the headers end. A failed
    // file is taken off FileCount: with two counted and one failed, the count stays at 1 and
    // reading goes on to the archive's end. The lower bound of 1 keeps the loop going when the
    // scan counted nothing.
    do {
        if (GetCancel()) break;
        remaining_ = header_.UnpSize;
        const std::string name = DecodeArchiveName(
            atRar, header_.FileName, RarNameOrigin(header_.HostOS, header_.Flags), TranslateOemChar);
        operation_ = kRarSkip;
        selected_ = false;
        StoredEntryName = Entry.FileName = name;
        bool named = true;
        if (OutputIsFile())
            named = SetOutputName(name);
        else
            OutputName = name;
        // A Unix host's attributes are a file mode, whose low bits are no DOS attributes.
        const bool unixHost = header_.HostOS == 3;
        const bool unixFolder = unixHost && (header_.FileAttr & kRarAttrFolderBit);
        const bool folder = !unixHost && (header_.FileAttr & kAttrFolder) != 0;
        int result = 0;
        if (named && !unixFolder && MatchesFileSpec(name, FileSpec, ExcludeSpec, RecurseDirs)) {
            Codec.Crc32 = kCrc32Start;
            Entry.Date = DosDateToDateTime(header_.FileTime);
            Entry.PackedSize = header_.PackSize;
            Entry.UnpackedSize = header_.UnpSize;
            Entry.Crc = header_.FileCRC;
            if (BeginFile(folder)) {
                selected_ = true;
                if (folder) {
                    result = ProcessEntry(handle, kRarTest);
                } else {
                    result = ProcessEntry(handle, OutputIsFile() ? kRarExtract : kRarTest);
                    if (result == 0 && !ReportEnd()) --FileCount;
                }
            } else {
                result = ProcessEntry(handle, kRarSkip);
            }
        } else {
            result = ProcessEntry(handle, kRarSkip);
        }
        // The temporary file goes before any handler runs. Only entries that BeginFile accepted
        // get a verdict and are taken off the count.
        if (result != 0) {
            DiscardPending();
            if (const int message = ErrorMessage(result)) ReportError(name, {}, "0", message);
            if (selected_ && !folder) {
                --FileCount;
                if (OnEnd) OnEnd(*this, OutputIsFile() ? OutputName : name, false);
            }
            if (!FailsAlone(result)) break;
        }
    } while (FileCount < std::max(1, walkCount_) && ReadNextHeader(handle));
}

int TUnRar::ReadNamedHeader(RarHandle handle) {
    for (;;) {
        const int result = library_.ReadHeader(handle, header_);
        if (result != rarNameTooLong) return result;
        // A name the library cannot hand over whole is never cut: the entry is left out
        // and the run fails.
        ReportError(ArchiveFile(), {}, "0", msgInvalidFileName);
    }
}

// An archive that ends before its first entry is reported as a bad header, unlike in
// ReadNextHeader. An abort stays silent, as when OnChangeVolume has already cancelled the run.
bool TUnRar::ReadFirstHeader(RarHandle handle) {
    const int result = ReadNamedHeader(handle);
    if (result == 0) return true;
    if (result != rarAborted) ReportError(ArchiveFile(), {}, "0", msgBadFileHeader);
    return false;
}

bool TUnRar::ReadNextHeader(RarHandle handle) {
    const int result = ReadNamedHeader(handle);
    if (result == 0) return true;
    // The library ends a walk that met damage with the entries before it, then the
    // damage.
    if (result != rarEndArchive) {
        const int message = result == rarAborted ? msgUserCanceled : ErrorMessage(result);
        ReportError(ArchiveFile(), {}, "0", message ? message : msgBadFileHeader);
    }
    return false;
}

int TUnRar::ProcessEntry(RarHandle handle, int operation) {
    // Set before the library is called, because OnData reads it while the entry decodes. For a
    // skipped entry it stays kRarSkip although the library is told to test, and that is how OnData
    // knows to drop the blocks.
    operation_ = operation;
    // Passing over an entry decodes it too, as the library only moves on that way.
    if (operation != kRarExtract) return library_.ProcessFile(handle, kRarTest, nullptr, nullptr);
    // The entry goes into a new file beside its target; the user's file stays as it
    // is until the entry has passed.
    if (!MakeOutputFolder()) return rarCreateError;
    // Staying in the target's folder keeps the later rename within one filesystem. For out/b this
    // is out/b.XXXXXX, whose X's mkstemp replaces in place.
    std::string temp = OutputName + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return rarCreateError;
    ::close(fd);
    pending_ = temp;
    return library_.ProcessFile(handle, kRarExtract, nullptr, pending_.c_str());
}

bool TUnRar::ReportEnd() {
    const std::uint32_t acc = Codec.Crc32;
    // The header holds the finished CRC, while Codec.Crc32 may hold the running value, which the
    // xor finishes. For an empty entry no block arrives, the value stays kCrc32Start, and the xor
    // gives 0, the CRC-32 of no data. A cancelled run fails whatever the CRC says.
    const bool pass = !GetCancel() && (acc == header_.FileCRC || (acc ^ kCrc32Start) == header_.FileCRC);
    if (operation_ == kRarExtract && !pending_.empty()) {
        // Emptied first, so a later DiscardPending does not touch a file already renamed or
        // removed.
        const std::string written = std::exchange(pending_, {});
        if (pass) {
            // Opened before the rename, as the descriptor follows the file to its new name.
            // O_NOFOLLOW refuses a link at the temporary path.
            const platform::FileHandle h = ::open(written.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
            const bool renamed = ::rename(written.c_str(), OutputName.c_str()) == 0;
            if (h != kInvalidHandle) {
                // A Unix mode moves to the upper 16 bits, as zip stores it: 0x81A4 becomes
                // 0x81A40000. DOS attributes stay in the low bits.
                const std::uint32_t mode = header_.HostOS == 3 ? header_.FileAttr << 16 : header_.FileAttr;
                FinishOutput(h, mode ? mode : static_cast<std::uint32_t>(faArchive), header_.FileTime, StoredEntryName);
            }
            if (!renamed) {
                ::unlink(written.c_str());
                ReportError(OutputName, {}, "0", msgErrorWritingFile);
            }
        } else {
            ::unlink(written.c_str());
        }
    }
    if (OnEnd)
        OnEnd(*this, OutputIsFile() ? OutputName : Entry.FileName, pass);
    else if (!pass)
        ReportError(OutputName, {}, "0", msgFileFailsCrc);
    return pass;
}

int TUnRar::Callback(unsigned message, void* userData, std::intptr_t p1, std::intptr_t p2) {
    auto& r = *static_cast<TUnRar*>(userData);
    // No exception may leave through the library.
    try {
        switch (message) {
        case rarChangeVolume:
            return r.OnChangeVolume(reinterpret_cast<char*>(p1));
        case rarProcessData:
            return r.OnData(reinterpret_cast<const void*>(p1), p2);
        case rarNeedPassword:
            return r.OnPassword(reinterpret_cast<char*>(p1), p2);
        default:
            return 0;
        }
    } catch (const EngineError&) {
        return -1;
    }
}

// The buffer arrives with the name the library proposes and takes the chosen one back. A name of
// kRarVolumeNameSize characters or more is refused, since its terminating zero would not fit.
int TUnRar::OnChangeVolume(char* buffer) {
    std::string name = buffer;
    if (OnNextVolume && AskNextVolume(name, ++VolumeNumber) &&
        name.size() < static_cast<std::size_t>(kRarVolumeNameSize)) {
        std::memcpy(buffer, name.c_str(), name.size() + 1);
        volumeName_ = name;
        // The library asks for every volume before the first entry, so the walk
        // adds each to the totals of the set.
        ScanHeaders(name);
        selectedBytes_ = TotalUnpackedSize;
        return 0;
    }
    DoProgress(100, 100, 100);
    if (!GetCancel()) SetCancel(true);
    return -1;
}

int TUnRar::OnData(const void* block, std::int64_t size) {
    if (GetCancel()) return -1;
    if (Counters.ArchiveTotal <= 0) {
        DoProgress(0, 0, 0);
        Counters.ArchiveTotal = Counters.BytesLeft = selectedBytes_;
    }
    if (operation_ == kRarSkip) return 0;
    const auto count = static_cast<std::int32_t>(size);
    // This condition is the opposite of the one before DecryptAndWriteProc, so a block takes just
    // one of the two ways.
    if (OutputIsFile() || OutputMode == omAppend) UpdateCrc(ckCrc32, block, count);
    if (selected_) {
        remaining_ -= size;
        Counters.BytesLeft -= static_cast<double>(size);
        DoProgress(static_cast<double>(header_.UnpSize - remaining_), Counters.ArchiveTotal,
                   static_cast<double>(header_.UnpSize));
    }
    if (!OutputIsFile() && OutputMode != omAppend) {
        platform::FileHandle none = kInvalidHandle;
        DecryptAndWriteProc(none, 1, count, ckCrc32, false, const_cast<void*>(block));
    }
    // Asked again because a handler may have cancelled during this block.
    return GetCancel() ? -1 : 0;
}

// Returns 0 whether or not a password was filled in; the library's result then decides the entry.
// A password already in Password is used without asking, so one answer serves later encrypted
// entries too.
int TUnRar::OnPassword(char* buffer, std::int64_t size) {
    if (!OnGetPassword) {
        ReportError(OutputName, {}, "0", msgInvalidPassword);
        return 0;
    }
    bool go = !Password.empty();
    if (!go) {
        OutputName = Entry.FileName;
        go = true;
        OnGetPassword(*this, OutputName, Password, go);
    }
    // The copy keeps its terminating zero within the buffer.
    if (go && size > 0) {
        // A 16-byte buffer takes at most 15 characters; a longer password is cut.
        const std::size_t n = std::min(Password.size(), static_cast<std::size_t>(size - 1));
        std::memcpy(buffer, Password.data(), n);
        buffer[n] = '\0';
    }
    return 0;
}

} // namespace qm

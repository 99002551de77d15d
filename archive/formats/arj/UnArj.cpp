/*
 * Extracts or tests an ARJ set one volume at a time. ExtractIt lets ArjCollect walk the headers of
 * the open volume, choose entries and add up their sizes, and ArjExtractAll then goes back to the
 * chosen offsets and decodes. When the last header read says that its file goes on, OpenNextVolume
 * replaces the stream and both passes run again. A split file's state outlives the volume in
 * withheld_, withheldOutput_ and partsPassed_, so its verdict waits for the last part. A garbled
 * entry whose CRC does not match may be tried again with a new password.
 */
#include "archive/formats/arj/UnArj.h"

#include "archive/codecs/ArjFastest.h"
#include "archive/core/ArchiveFormats.h"
#include "archive/core/Crc.h"
#include "archive/core/EngineNames.h"
#include "archive/core/EntrySelection.h"
#include "archive/formats/ComponentCodecs.h"
#include "archive/formats/ReaderCodecEntry.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>

namespace qm {

using platform::FileHandle;
using platform::kInvalidHandle;

namespace {

constexpr int kMaxPasswordAttempts = 10;
constexpr std::uint8_t kMinVersionUnsupported = 4;
constexpr std::uint8_t kFastest = 4;

// Restores the output mode an entry of a continued file changed.
class OutputModeScope {
public:
    explicit OutputModeScope(int& mode) : mode_(mode), saved_(mode) {}
    ~OutputModeScope() { mode_ = saved_; }
    OutputModeScope(const OutputModeScope&) = delete;
    OutputModeScope& operator=(const OutputModeScope&) = delete;

private:
    int& mode_;
    int saved_;
};

} // namespace

// walkPos_ starts at ArchiveStart for the first volume and at 0 for those opened later. An empty
// record list does not stop the loop, because a selected file may begin in a later volume.
void TUnArj::ExtractIt(std::unique_ptr<TFileStream32>& archive) {
    remembered_.clear();
    Password.clear();
    dialogCancelled_ = false;
    walkPos_ = ArchiveStart;
    volume_ = 0;
    continuing_ = false;
    withheld_.clear();
    partsPassed_ = true;
    while (archive && !GetCancel()) {
        TotalPackedSize = TotalUnpackedSize = 0;
        const std::vector<Record> records = ArjCollect(*archive);
        if (!records.empty()) ArjExtractAll(*archive, records);
        if (!continues_ || GetCancel() || !OpenNextVolume(archive)) break;
        walkPos_ = 0;
        ++volume_;
        continuing_ = true;
    }
    FailWithheld();
}

// Entry and OutputName may already describe the next entry when ArjExtractEntry calls this, so the
// withheld names are lent to EntryVerdict and the current ones put back. The exchange also empties
// withheld_, so a second call does nothing.
void TUnArj::FailWithheld() {
    if (withheld_.empty()) return;
    const std::string entry = std::exchange(Entry.FileName, std::exchange(withheld_, {}));
    const std::string output = std::exchange(OutputName, withheldOutput_);
    EntryVerdict(false);
    Entry.FileName = entry;
    OutputName = output;
    partsPassed_ = true;
}

bool TUnArj::OpenNextVolume(std::unique_ptr<TFileStream32>& archive) {
    // Closes the volume just read. After a refusal or a failed open the pointer is null, and the
    // false result ends the loop in ExtractIt.
    archive.reset();
    std::string name = BuildVolumeName(volumeBase_, VolumeNumber);
    if (!AskNextVolume(name, VolumeNumber)) return false;
    int error = 0;
    archive = std::make_unique<TFileStream32>(name, error, fmOpenRead | fmShareDenyNone);
    if (error == 0) return true;
    archive.reset();
    ReportError(name, {}, std::to_string(VolumeNumber), msgErrorOpeningFile);
    return false;
}

std::vector<TUnArj::Record> TUnArj::ArjCollect(TFileStream32& archive) {
    std::vector<Record> records;
    // Cleared first, so a volume whose main header cannot be read ends the set instead of
    // repeating the last volume's answer.
    continues_ = false;
    const ReadAtFn readAt = StreamReadAt(archive);
    TArjHeader h;
    // The main header comes first; the set's volumes are named after its name.
    if (ArjReadHeader(readAt, walkPos_, h) != HeaderRead::Ok) {
        ReportError(ArchiveFile(), {}, std::to_string(volume_), msgBadFileHeader);
        return records;
    }
    // Just the last part of the stored name is used: sets/vol.arj in an archive opened from /data
    // gives /data/vol.arj.
    const std::filesystem::path stored(BackslashToSlash(h.FileName));
    volumeBase_ =
        (std::filesystem::path(ArchiveFile()).parent_path() / stored.filename()).string();
    std::int64_t pos = h.DataPos;
    while (!GetCancel()) {
        const HeaderRead read = ArjReadHeader(readAt, pos, h);
        if (read == HeaderRead::End) break;
        if (read != HeaderRead::Ok) {
            // The entries gathered before the damage are still returned and extracted.
            ReportHeaderError(*this, pos, HeaderReadMessage(read), std::to_string(volume_));
            break;
        }
        // Set before the selection is tested, so the last header decides even when its entry is
        // not selected.
        continues_ = (h.Flags & kArjVolume) != 0;
        const std::string name = DecodeArchiveName(atArj, h.FileName, {h.HostOs, false}, TranslateOemChar);
        if (MatchesFileSpec(name, FileSpec, ExcludeSpec, RecurseDirs)) {
            // An entry that cannot be decoded is reported and fails in its turn.
            if (h.MinVersion >= kMinVersionUnsupported) {
                records.push_back({pos, h.AccessMode, msgArjVersionError});
            } else if (h.Method > kFastest || (h.Method == kFastest && h.ArchiverVersion == 1)) {
                // Method 5 is refused here, and method 4 when ArchiverVersion is 1; refused
                // entries add nothing to the totals.
                records.push_back({pos, h.AccessMode, msgUnsupportedMethod});
            } else {
                records.push_back({pos, h.AccessMode});
                TotalPackedSize += h.PackedSize;
                TotalUnpackedSize += h.UnpackedSize;
                NoteFileTime(h.UnixTime());
            }
        }
        pos = h.NextPos();
    }
    return records;
}

void TUnArj::ArjExtractAll(TFileStream32& archive, const std::vector<Record>& records) {
    Counters.ArchiveTotal = Counters.BytesLeft = TotalUnpackedSize;
    const ReadAtFn readAt = StreamReadAt(archive);
    for (const Record& record : records) {
        if (GetCancel()) break;
        TArjHeader h;
        if (ArjReadHeader(readAt, record.offset, h) != HeaderRead::Ok) {
            ReportError(ArchiveFile(), {}, std::to_string(volume_), msgBadFileHeader);
            break;
        }
        const std::string name = DecodeArchiveName(atArj, h.FileName, {h.HostOs, false}, TranslateOemChar);
        StoredEntryName = Entry.FileName = name;
        if (OutputIsFile()) {
            if (!SetOutputName(name)) continue;
        } else {
            OutputName = name;
        }
        Entry.Method = h.Method;
        Entry.PackedSize = h.PackedSize;
        Entry.UnpackedSize = h.UnpackedSize;
        Entry.Crc = h.FileCrc;
        Entry.Date = h.Date();
        if (record.refusal) {
            ReportError(name, {}, "0", record.refusal);
            FailCheck(ckCrc32);
            continue;
        }
        ArjExtractEntry(archive, h);
    }
}

// A remembered password is used without asking, so a caller that wants a new one clears
// remembered_ first. An empty answer with tryAgain set counts as a password, but the next garbled
// entry asks again.
bool TUnArj::ArjGetPassword(const TArjHeader& header) {
    TimerPause pause(Timer);
    Password = remembered_;
    bool ok = !Password.empty();
    if (!ok && OnGetPassword) {
        bool tryAgain = true;
        OnGetPassword(*this, OutputName, Password, tryAgain);
        ok = tryAgain;
        dialogCancelled_ = !tryAgain;
    } else if (!ok) {
        ReportError(OutputName, "OnGetPassword", "0", msgRequiredEventNotAssigned);
    }
    if (!ok) return false;
    // Kept before the shift, since PasswordModifier belongs to this header and the next one shifts
    // the plain password anew.
    remembered_ = Password;
    Password = ShiftChars(false, Password, header.PasswordModifier);
    return true;
}

void TUnArj::ArjExtractEntry(TFileStream32& archive, const TArjHeader& h) {
    const bool garbled = (h.Flags & kArjGarbled) != 0;
    const bool folderLike = h.FileType == aftFolder || h.FileType == aftLabel;
    Entry.Encrypted = garbled;
    OutputContinues = !folderLike && (h.Flags & kArjVolume) != 0;
    // Also restores the mode on the early returns below, so that omAppend does not reach the next
    // entry.
    const OutputModeScope mode(OutputMode);
    // Only the first entry of a continuing volume, when it is the continued part,
    // goes on at the end of the file the last volume began.
    const bool continued = std::exchange(continuing_, false) && (h.Flags & kArjExtFile);
    // The exchange spends continuing_ on the first entry handled. If that is not the awaited part,
    // the withheld file fails before this entry gets its own verdict.
    if (!continued) FailWithheld();
    if (continued && OutputMode == omFile) OutputMode = omAppend;
    const bool goesOn = (h.Flags & kArjVolume) && !folderLike;
    if (garbled && !PasswordFailed && !ArjGetPassword(h)) PasswordFailed = true;
    if (!BeginFile(folderLike)) {
        // ArjCollect counted this size in the totals, so it has to be passed over here.
        SkipProgress(h.UnpackedSize);
        return;
    }
    FileHandle handle = kInvalidHandle;
    if (!folderLike && !OpenOutput(handle)) {
        SkipProgress(h.UnpackedSize);
        FailCheck(ckCrc32);
        // The file has its verdict now, whatever part this was.
        withheld_.clear();
        partsPassed_ = true;
        return;
    }
    const bool skipped = garbled && PasswordFailed;
    // A retry with another password starts the output again from where this entry
    // began it: for a continued part, the end of the part before.
    const off_t start = handle != kInvalidHandle ? ::lseek(handle, 0, SEEK_END) : 0;
    // The first try counts: with PasswordAttempts 3 a garbled entry is decoded at most three
    // times, and 25 is cut to 10.
    int attemptsLeft = std::min(PasswordAttempts, kMaxPasswordAttempts);
    bool passed = false;
    for (;;) {
        Codec.Crc32 = kCrc32Start;
        if (skipped) {
            SkipProgress(h.UnpackedSize);
        } else {
            // An exception ends this attempt but not the run; the CRC comparison that follows
            // gives the result.
            try {
                DecodeData(archive, h, handle);
            } catch (...) {
            }
        }
        passed = CrcMatches(ckCrc32, h.FileCrc);
        // An earlier failed part fails the file: if part 2 of 3 fails, part 3 may match its own
        // CRC, yet EntryVerdict gets false.
        if (goesOn)
            SettleOutput(passed);
        else
            EntryVerdict(passed && partsPassed_);
        if (passed || !garbled) break;
        // Takes the failed try out of the count; it is put back below when another try follows, so
        // retries do not count a file twice.
        --FileCount;
        if (skipped || --attemptsLeft <= 0 || dialogCancelled_ || GetCancel()) break;
        remembered_.clear();
        if (!ArjGetPassword(h)) break;
        ++FileCount;
        // ftruncate leaves the file offset where it was, so without the seek the next try would
        // write past the new end.
        if (handle != kInvalidHandle && (::ftruncate(handle, start) != 0 ||
                                         ::lseek(handle, start, SEEK_SET) != start)) {
            ReportError(OutputName, {}, "0", msgErrorWritingFile);
            break;
        }
    }
    if (garbled && !passed) PasswordFailed = true;
    if (goesOn) {
        withheld_ = Entry.FileName;
        withheldOutput_ = OutputName;
        partsPassed_ = partsPassed_ && passed;
    } else {
        withheld_.clear();
        partsPassed_ = true;
    }
    if (!folderLike && !skipped) FinishOutputUnix(handle, faArchive, h.UnixTime(), StoredEntryName);
}

void TUnArj::DecodeData(TFileStream32& archive, const TArjHeader& h, FileHandle handle) {
    const bool garbled = (h.Flags & kArjGarbled) != 0;
    // A retry finds the stream moved by the try before, so the position is set again, and the
    // password starts over with it.
    archive.SetPosition(h.DataPos);
    Codec.ArjPasswordPos = 1;
    switch (h.FileType) {
    case aftBinary:
    case aftText:
        break;
    case aftFolder:
        Codec.Crc32 = 0;
        if (OutputIsFile() && CreateStoredDirs && UseStoredDirs && !CreateStoredFolder(h.AccessMode))
            ReportError(OutputName, {}, "0", msgErrorOpeningFile);
        return;
    case aftLabel:
        return;
    default:
        RaiseError(TExceptClass::Raise, OutputName, {}, "0", msgArjUnknownFileType);
        return;
    }
    CodecEntry entry{archive.Handle(), handle, h.PackedSize, h.UnpackedSize};
    if (h.Method == 0) {
        UnStore(archive, handle, h.PackedSize, garbled, ckCrc32);
    } else if (h.Method < kFastest) {
        LzhDecodeEntry(*this, {kLzhArj, ckCrc32, garbled}, entry);
    } else {
        // Method 4 is what remains here, since ArjCollect refuses higher ones.
        DecodeReaderEntry(*this, entry, ckCrc32, garbled,
                          [&](ByteSource& source, ByteSink& sink, CodecHooks& hooks) {
                              return ArjDecodeFastest(source, sink, h.UnpackedSize, hooks);
                          });
    }
}

} // namespace qm

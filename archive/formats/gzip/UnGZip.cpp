/*
 * Extracts or tests the one file inside a gzip or .Z archive. ExtractIt swaps in its own output
 * routine, reads the header into header_, entryName_ and modTime_, and then has the entry decoded.
 * The decoder's first block decides whether the content is a tar to hand on; that block and the
 * later ones go to the run's former output routine, a direct write or a queued write. The queue
 * has to be finished before the output file is, and the check value has to pass before a tar is
 * handed over. What the run changes in the base class's settings is put back at the end.
 */
#include "archive/formats/gzip/UnGZip.h"

#include "archive/core/ArchiveFormats.h"
#include "archive/core/Crc.h"
#include "archive/core/DateTime.h"
#include "archive/core/EngineNames.h"
#include "archive/core/EntrySelection.h"
#include "archive/core/HeaderList.h"
#include "archive/formats/ComponentCodecs.h"
#include "platform/Text.h"

#include <sys/stat.h>

#include <filesystem>

namespace qm {

using namespace platform;

namespace {

constexpr std::uint32_t kDateFallback = 0x00210020;

// Uses lstat, so a symbolic link whose target is gone still counts as an existing name.
bool PathExists(const std::string& name) {
    struct stat st {};
    return !name.empty() && ::lstat(name.c_str(), &st) == 0;
}

std::int64_t FileModTime(const std::string& fileName) {
    struct stat st {};
    if (::stat(fileName.c_str(), &st) != 0) return DosDateTimeToUnix(kDateFallback);
    return st.st_mtime;
}

} // namespace

TUnGZip::TUnGZip() = default;

void TUnGZip::ExtractIt(std::unique_ptr<TFileStream32>& archive) {
    if (!archive) return;
    savedOnEnd_ = OnEnd;
    savedOutputMode_ = OutputMode;
    savedOutput_ = DecryptAndWriteProc;
    // firstBlock_ is cleared before the call, so each entry has its first block inspected once;
    // ExtractEntry sets it again.
    DecryptAndWriteProc = [this](FileHandle& handle, int updateCrc, std::int32_t count,
                                 int crcKind, bool decrypt, void* buffer) {
        if (firstBlock_) {
            firstBlock_ = false;
            return NestedTarOutput(handle, updateCrc, count, crcKind, decrypt, buffer);
        }
        return WriteOutput(handle, updateCrc, count, crcKind, decrypt, buffer);
    };
    // Runs on the normal and the throwing path alike. A queue left behind by an exception is
    // dropped here, and the base class gets back the routine it had, not one bound to this run.
    const auto restore = [this] {
        queued_.reset();
        DecryptAndWriteProc = savedOutput_;
        OnEnd = savedOnEnd_;
        OutputMode = savedOutputMode_;
    };
    try {
        TUnBaseHeaderObj list;
        if (CollectEntries(*archive, list)) ExtractMatching(*archive, list);
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

bool TUnGZip::CollectEntries(TStream32& archive, TUnBaseHeaderObj& list) {
    TimerPause pause(Timer);
    if (GetCancel()) return false;
    if (!ReadGzipHeader(archive)) {
        ReportError(ArchiveFile(), {}, "0", msgBadFileHeader);
        return false;
    }
    if (!MatchesFileSpec(entryName_, FileSpec, ExcludeSpec, RecurseDirs)) return false;
    // The list record carries just the attribute. Name, time and sizes stay in members, so the
    // list's count is what ExtractMatching goes by.
    const TUnBaseHeaderObj::Record record{faArchive};
    if (!list.AddItem(record.data())) return false;
    NoteFileTime(modTime_);
    TotalPackedSize += static_cast<double>(Entry.PackedSize);
    TotalUnpackedSize += static_cast<double>(Entry.UnpackedSize);
    return true;
}

bool TUnGZip::ReadGzipHeader(TStream32& archive) {
    if (!ReadGzipFields(StreamReadAt(archive), ArchiveSize, header_)) return false;
    ArchiveSignature = header_.Signature;
    entryName_ = DecodeArchiveName(ArcType(), GzipEntryName(header_, ArchiveFile()), {}, TranslateOemChar);
    // A gzip time of 0 means that none was stored; the archive's own file time stands in, as it
    // does for a .Z file.
    modTime_ = header_.IsGzip() && header_.ModTime != 0 ? std::int64_t{header_.ModTime}
                                                        : FileModTime(ArchiveFile());
    Entry.PackedSize = ArchiveSize - header_.ExtraLength;
    // The gzip trailer counts the size modulo 2^32, so 5 GiB of content appears as 1 GiB. A .Z
    // file stores no size, and the archive's size is used.
    Entry.UnpackedSize = header_.IsGzip() ? header_.UncompressedSize : ArchiveSize;
    return true;
}

void TUnGZip::ExtractMatching(TFileStream32& archive, const TUnBaseHeaderObj& list) {
    // The one file inside: the gauges follow the bytes its decoder reads.
    Counters.ArchiveTotal = Counters.BytesLeft = static_cast<double>(DataLength());
    doUnTar_ = false;
    for (int i = 0; i < list.Count() && !GetCancel(); ++i) {
        if (OutputIsFile()) {
            if (!SetOutputName(entryName_)) continue;
        } else {
            OutputName = entryName_;
        }
        StoredEntryName = Entry.FileName = entryName_;
        Entry.Date = UnixSecondsToDateTime(modTime_);
        ExtractEntry(archive);
    }
}

void TUnGZip::ExtractEntry(TFileStream32& archive) {
    if (!BeginFile(false)) {
        SkipProgress(DataLength());
        return;
    }
    // Line ends are translated only in a member marked as text.
    const bool savedAscii = AsciiTranslation;
    // For example, flags 0x09 (text and name) keep translation on with extra flags 0 and turn it
    // off with extra flags 2. A .Z file has no text mark, so it is never translated.
    AsciiTranslation = AsciiTranslation && header_.IsGzip() && (header_.Flags & kGzipFlagText) &&
                       (header_.ExtraFlags & 0x02) == 0;
    doUnTar_ = false;
    firstBlock_ = true;
    FileHandle handle = kInvalidHandle;
    if (!OpenOutput(handle)) {
        AsciiTranslation = savedAscii;
        SkipProgress(DataLength());
        FailCheck(ckCrc32);
        return;
    }
    bool decoded = false;
    try {
        // An exception from the decoder counts as a failed decode, so the steps below still finish
        // the file and fail its check.
        decoded = DecodeEntry(archive, handle);
    } catch (const std::exception&) {
    }
    // Still set if the decoder delivered no block; doUnTar_ is then false from the reset above.
    firstBlock_ = false;
    // Must come before FinishOutputUnix, because the queue may still be writing to this handle. A
    // late write error also fails an entry that decoded well.
    if (!FinishQueuedOutput()) decoded = false;
    FinishOutputUnix(handle, faArchive, modTime_, entryName_);
    AsciiTranslation = savedAscii;
    bool pass = false;
    if (decoded)
        pass = CheckCrc(ckCrc32, header_.IsGzip() ? header_.Crc32 : Codec.Crc32);
    else
        FailCheck(ckCrc32);
    // Put back only after the check, since NestedTarOutput clears it for a tar that the tar reader
    // will report on.
    OnEnd = savedOnEnd_;
    // In a test run NestedTarTarget has switched OutputMode to a file, so this holds there too;
    // the mode is restored only after the hand-over.
    if (pass && doUnTar_ && OutputIsFile()) HandOverTar();
    OutputMode = savedOutputMode_;
}

std::int64_t TUnGZip::DataLength() const {
    // A gzip's count includes its trailer: a 1000-byte file whose header ends at 16 gives 984, the
    // last 8 being check value and size.
    return header_.IsGzip() ? ArchiveSize - header_.DataStart : ArchiveSize;
}

bool TUnGZip::DecodeEntry(TFileStream32& archive, FileHandle& handle) {
    CodecEntry entry;
    entry.Target = handle;
    if (header_.IsGzip()) {
        if (header_.Flags & kGzipFlagPassword) {
            ReportError(OutputName, {}, "0", msgPasswordProtected);
            return false;
        }
        archive.Seek64(header_.DataStart, soFromBeginning);
        entry.Source = archive.Handle();
        entry.PackedSize = static_cast<std::uint64_t>(DataLength());
        const bool done = GzipInflateEntry(*this, entry) == CodecStatus::Done;
        // The first block may have opened a file in a test run. The handle is copied back even
        // after a failure, so that ExtractEntry finishes that file.
        handle = entry.Target;
        // The inflater checked every member against its own trailer; the last one's
        // check value stands for the entry, whatever bytes follow it in the file.
        if (done) header_.Crc32 = ~Codec.Crc32;
        return done;
    }
    if (header_.Signature == kLzwSignature) {
        // The .Z decoder starts at byte 0 and reads the signature and flags itself.
        archive.Seek64(0, soFromBeginning);
        entry.Source = archive.Handle();
        entry.PackedSize = static_cast<std::uint64_t>(DataLength());
        const bool done = LzwDecodeEntry(*this, entry) == CodecStatus::Done;
        handle = entry.Target;
        return done;
    }
    ReportError(OutputName, {}, "0", msgUnsupportedMethod);
    return false;
}

std::int32_t TUnGZip::NestedTarOutput(FileHandle& handle, int updateCrc, std::int32_t count,
                                      int crcKind, bool decrypt, void* buffer) {
    // A tar header fills 512 bytes, so a first block of that size or less is not probed and is
    // treated as plain content.
    doUnTar_ = count > 512 &&
               ProbeArchiveFormat(atTar, {static_cast<const std::uint8_t*>(buffer),
                                          static_cast<std::size_t>(count)});
    if (doUnTar_) {
        if (OnNestedTarFile) {
            TimerPause pause(Timer);
            OnNestedTarFile(*this, entryName_, doUnTar_);
        } else {
            ReportError(OutputName, "OnNestedTarFile", "0", msgRequiredEventNotAssigned);
            doUnTar_ = false;
        }
    }
    // The tar reader needs a real file. If none can be opened, the entry goes on as an ordinary
    // test.
    if (doUnTar_ && !OutputIsFile()) doUnTar_ = NestedTarTarget(handle);
    if (doUnTar_) {
        OnEnd = nullptr;
        // Changing line ends would shift the tar's 512-byte blocks and damage binary content.
        AsciiTranslation = false;
    }
    return WriteOutput(handle, updateCrc, count, crcKind, decrypt, buffer);
}

std::int32_t TUnGZip::WriteOutput(FileHandle& handle, int updateCrc, std::int32_t count,
                                  int crcKind, bool decrypt, void* buffer) {
    if (!OutputIsFile()) return savedOutput_(handle, updateCrc, count, crcKind, decrypt, buffer);
    // Blocks that need translation or decryption, and empty ones, are written directly; the queue
    // takes bytes as they are.
    if (AsciiTranslation || decrypt || count <= 0)
        return DecryptAndWrite(handle, updateCrc, count, crcKind, decrypt, buffer);
    // Created with the first queued block, when NestedTarOutput has already settled which handle
    // the entry uses.
    if (!queued_) {
        queued_ = std::make_unique<QueuedFileWriter>(handle);
        queuedFailureSeen_ = false;
    }
    if (!queued_->Write(buffer, static_cast<std::size_t>(count))) {
        // Set before raising, because the call may throw; FinishQueuedOutput then does not report
        // the same failure again.
        queuedFailureSeen_ = true;
        RaiseWriteFailure(queued_->DiskFull());
        return 0; // cancelled: nothing is raised
    }
    if (updateCrc == 1) UpdateCrc(crcKind, buffer, count);
    return count;
}

bool TUnGZip::FinishQueuedOutput() {
    if (!queued_) return true;
    const bool written = queued_->Finish();
    // Read before the reset below destroys the writer.
    const bool full = queued_->DiskFull();
    queued_.reset();
    if (!written && !queuedFailureSeen_) {
        try {
            // The decoder has already returned, so the exception stops here and the false result
            // carries the failure to ExtractEntry.
            RaiseWriteFailure(full);
        } catch (const std::exception&) {
        }
    }
    return written;
}

bool TUnGZip::NestedTarTarget(FileHandle& handle) {
    if (!TUnBase::OnFileExists) {
        ReportError(OutputName, "OnFileExists", "0", msgRequiredEventNotAssigned);
        return false;
    }
    const std::string folder = GetTempDir();
    const auto inTemp = [&folder](const std::string& name) {
        // Keeps only the last path component, so "a\b/c.tar" becomes "c.tar" directly under the
        // temporary folder. Names given by the event handler are cut the same way.
        return JoinPath(folder, std::filesystem::path(BackslashToSlash(name)).filename().string());
    };
    OutputName = inTemp(entryName_);
    OverwriteMode = omOverwrite;
    // A new name is checked again in turn, so it cannot silently replace another file. An empty or
    // unchanged answer accepts the present name, and omSkip gives up the hand-over.
    while (!GetCancel() && PathExists(OutputName)) {
        std::string newName;
        TimerPause pause(Timer);
        TUnBase::OnFileExists(*this, OutputName, newName, OverwriteMode);
        if (OverwriteMode == omSkip) return false;
        if (newName.empty() || EqualsNoCase(newName, OutputName)) break;
        OutputName = inTemp(newName);
    }
    if (GetCancel()) return false;
    // OpenOutput has to see file mode. If it fails, the run's own mode returns, so later blocks go
    // to savedOutput_.
    OutputMode = omFile;
    if (!OpenOutput(handle)) {
        OutputMode = savedOutputMode_;
        return false;
    }
    return true;
}

void TUnGZip::HandOverTar() {
    const std::string tarFile = OutputName;
    if (!PathExists(tarFile)) {
        ReportError(tarFile, {}, "0", msgErrorOpeningFile);
        return;
    }
    const TArchiveFormat* format = FindArchiveFormat(atTar);
    const std::unique_ptr<TUnBase> reader =
        format && format->MakeReader ? format->MakeReader(atTar) : nullptr;
    if (!reader) return;
    TUnBase& tar = *reader;
    tar.SetArchiveFile(tarFile);
    // The type is checked again after the file is set, and anything but a tar ends the hand-over.
    if (tar.ArcType() != atTar) return;
    StoreArcType(atTar);
    tar.Settings() = Settings();
    tar.Events() = Events();
    // The tar runs inside this run, which reports its own start, end and time.
    tar.OnActivate = tar.OnDeactivate = nullptr;
    tar.OnElapsedTime = nullptr;
    tar.TUnBase::OnFileExists = TUnBase::OnFileExists;
    tar.OnEnd = savedOnEnd_;
    tar.SetExtractDir(ExtractDir());
    tar.Pump = Pump;
    tar.CancelPtr = CancelPtr;
    tar.Prompt = Prompt;
    // Uses the saved mode, since OutputMode may have been switched to a file just to hold the tar:
    // a test run tests the tar's entries, any other run extracts them.
    const int handled = tar.RunWithin(savedOutputMode_ == omTest ? omTest : omFile);
    if (handled > 0 && OnChangeArchive) OnChangeArchive(*this, tarFile, atTar);
}

} // namespace qm

/*
 * Carries an archive run from settings to the finished file. Compress resets the state, and
 * DoCompress opens the streams, has the format load the old directory and hands the header list to
 * ProcessFiles, which settles each item by its action. CommitRun then finishes the archive and,
 * for a move, erases the sources. Old entries are not copied at once: CopyEntry queues
 * neighbouring byte ranges in copyFrom_, copyCount_ and copyEnd_, so FlushCopies must run before
 * anything else is written to the target. The counters FilesCompressed and EntriesDeleted decide
 * whether the new archive is kept.
 */
#include "archive/core/CompBase.h"

#include "archive/core/DeflateCoders.h"
#include "archive/core/EngineNames.h"
#include "archive/core/EntrySelection.h"
#include "archive/core/LocalFiles.h"
#include "archive/core/LocalTimeMemo.h"
#include "archive/core/MemoryStream32.h"
#include "archive/core/UnBase.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <new>
#include <strings.h>

namespace qm {

namespace fs = std::filesystem;

namespace {

// The entries written here keep their names' case: a name given whole selects only
// itself.
constexpr bool kNamesKeepCase = true;

// The longest common folder of the masks' folders (case-insensitive), cut back to a
// whole folder.
std::string CommonFolder(const std::vector<std::string>& lines) {
    // The slash stays in the result: "a/b/c.txt" gives "a/b/", and a name without a slash gives an
    // empty folder.
    const auto folderOf = [](const std::string& line) {
        const size_t slash = line.rfind('/');
        return slash == std::string::npos ? std::string() : line.substr(0, slash + 1);
    };
    std::string common;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string folder = folderOf(lines[i]);
        if (i == 0) {
            common = folder;
            continue;
        }
        size_t n = 0;
        const size_t limit = std::min(common.size(), folder.size());
        while (n < limit && std::tolower(static_cast<unsigned char>(common[n])) ==
                                std::tolower(static_cast<unsigned char>(folder[n])))
            ++n;
        common.resize(n);
        common = folderOf(common);
    }
    return common;
}

} // namespace

// The streams of one run: the new archive (a temporary file, or memory) and the old
// archive.
struct TCompBase::RunStreams {
    std::unique_ptr<TTempFileStream> file;
    std::unique_ptr<TMemoryStream32> memory;
    std::unique_ptr<TFileStream32> old;
    // One of file and memory must exist before this is called; DoCompress makes one of them
    // according to CompressionMethod.
    TStream32& Target() {
        return file ? static_cast<TStream32&>(*file) : static_cast<TStream32&>(*memory);
    }
    // Drops the new archive; the old one stays as it was.
    void Discard() {
        old.reset();
        if (file) {
            // Cleared before Close, because Close is the step that would otherwise give the
            // temporary file the archive's name.
            file->CommitWord = 0;
            file->Close();
        }
        file.reset();
        memory.reset();
    }
};

TCompBase::TCompBase() {
    StoreArcType(atBh);
}

// Defined here because deflater_ owns a TDeflater, which the header only declares; unique_ptr
// needs the complete type to destroy it.
TCompBase::~TCompBase() = default;

TDeflater& TCompBase::Deflater() {
    if (!deflater_) deflater_ = std::make_unique<TDeflater>();
    return *deflater_;
}

void TCompBase::SetCompressMethod(TCompressMethod value) {
    const int bit = static_cast<int>(value);
    // The range test comes first so that the shift stays within 16 bits. With SupportedMethods
    // 0x0101 the values 0 and 8 are taken; 3 is ignored without a report and the earlier method
    // stays. Nothing is accepted while SupportedMethods is 0.
    if (bit >= 0 && bit < 16 && (SupportedMethods & (1u << bit))) compressMethod_ = value;
}

bool TCompBase::DeleteSelects(const std::string& name) const {
    if (Switch != swDelete) return false;
    return DeleteNames.empty() ? MatchesSpecList(name, FileSpec, ExcludeSpec, kNamesKeepCase)
                               : MatchesLiteralName(name, DeleteNames);
}

// Only adds bits and clears none, so flags should come in with bits 1 and 2 unset. 0x0800 with
// dtDeflateX gives 0x0802; dtDeflateN leaves it at 0x0800.
std::uint16_t TCompBase::DeflateFlags(std::uint16_t flags) const {
    switch (DeflateType) {
    case dtDeflateS:
        return static_cast<std::uint16_t>(flags | 6);
    case dtDeflateF:
        return static_cast<std::uint16_t>(flags | 4);
    case dtDeflateX:
        return static_cast<std::uint16_t>(flags | 2);
    case dtDeflateN:
        break;
    }
    return flags;
}

void TCompBase::ReportUnsupportedOperation() {
    ReportError(ArchiveFile(), {}, "0", msgUnsupportedArchiveType);
}

bool TCompBase::RefusePassword() {
    // Delete and read runs pack no new entries, so a password left set does not stop them even for
    // a type without encryption.
    if (Password.empty() || Switch == swDelete || Switch == swRead ||
        IsArcEncryptable(ArcType()))
        return false;
    ReportError(ArchiveFile(), "encryption", "0", msgUnsupportedArchiveType);
    return true;
}

int TCompBase::LoadComments() {
    ReportUnsupportedOperation();
    return 0;
}

// Leaves both strings as the caller passed them and, unlike the other comment defaults, reports
// nothing.
void TCompBase::GetFileComment(int, std::string&, std::string&) {}

void TCompBase::SetFileComment(int, const std::string&) {
    ReportUnsupportedOperation();
}

void TCompBase::GetArchiveComment(std::string&) {
    ReportUnsupportedOperation();
}

void TCompBase::SetArchiveComment(const std::string&) {
    ReportUnsupportedOperation();
}

void TCompBase::CommitComments() {
    ReportUnsupportedOperation();
}

int TCompBase::Compress() {
    TEngineBusyGuard busy;
    if (busy.Refused()) return 0;
    OutputMode = omFile;
    if (ArchiveFile().empty() || RefusePassword()) return 0;
    if (!CheckSettings() || GetCancel()) return 0;
    // The run's dates are converted once per instant.
    const TLocalTimeMemo dates;
    TCompHeaderObj headerList;
    headerList.Init();
    // Points at a local of this call, so it is valid only during the run and is set back to null
    // below, after the catch, on success and failure alike.
    HeaderList = &headerList;
    ownFiles_.clear();
    int result = 0;
    try {
        DoCompress(headerList);
        result = Switch == swDelete ? EntriesDeleted : FilesCompressed;
    } catch (...) {
        // An exception from DoCompress ends here; the caller sees only the result 0.
        result = 0;
    }
    HeaderList = nullptr;
    MoveList.clear();
    return result;
}

bool TCompBase::CheckSettings() {
    FilesCompressed = EntriesDeleted = EntriesMarked = EntryCount = FileCount = 0;
    ArchiveEmptied = false;
    deletedSoFar_ = 0;
    Counters = {};
    TotalPackedSize = TotalUnpackedSize = 0;
    // Has to be set before the run starts: EraseMoved calls it without testing it.
    ProgressProc = [this](int byFile, int byArchive) { ProgressPump(byFile, byArchive); };
    MaxFileTime.reset();
    ArchiveWritten = false;
    SomethingToDo = false;
    MoveList.clear();
    // A cancel left over from an earlier run must not stop this one. The GetCancel test in
    // Compress that follows therefore sees only a cancel made during the rest of these checks.
    SetCancel(false);
    const std::string folder = fs::path(ArchiveFile()).parent_path().string();
    // A bare name such as "a.zip" has no parent path, so the current folder is prepared instead.
    if (!PrepareDrive(ArchiveFile(), folder.empty() ? "." : folder)) return false;
    // Without masks there is no common folder to work out, and DefaultDir stays as the caller set
    // it.
    if (FileSpec.empty()) return true;
    if (Switch == swDelete) {
        DefaultDir.clear();
    } else if (StoredDirNames == sdExplorer_Auto) {
        DefaultDir = CommonFolder(FileSpec);
    } else if (StoredDirNames == sdExplorer_UserDefineDefaultDir && DefaultDir.empty()) {
        ReportError(ArchiveFile(), "DefaultDir", "0", msgRequiredPropertyNotAssigned);
        return false;
    }
    return true;
}

bool TCompBase::ReadNextHeader(std::string& name, TStream32& stream, bool central) {
    // A format ends the listing by leaving NextHeaderPos at 0 or below, or by returning false from
    // ReadHeader.
    return NextHeaderPos > 0 && ReadHeader(stream, name, central);
}

void TCompBase::ListArchive() {
    if (!OnRead) {
        ReportError(ArchiveFile(), "OnRead", "0", msgRequiredEventNotAssigned);
        return;
    }
    int error = 0;
    TFileStream32 stream(ArchiveFile(), error, fmOpenRead | fmShareDenyNone);
    if (error != 0) {
        ReportError(ArchiveFile(), {}, "0", msgErrorOpeningFile);
        return;
    }
    std::string name;
    bool central = false;
    if (!ReadFirstHeader(name, stream, central)) return;
    int count = 0;
    // The first header is already loaded, hence the test at the end. A cancel made inside OnRead
    // stops the listing before another header is read. The count passed to the handler starts at
    // 1.
    do {
        PrepareEntryRead(name);
        ++count;
        OnRead(*this, CurrentHeaderPos, count);
    } while (!GetCancel() && ReadNextHeader(name, stream, central));
}

void TCompBase::DoCompress(TCompHeaderObj& headerList) {
    const std::string archive = ArchiveFile();
    std::error_code ec;
    NewArchive = !fs::exists(archive, ec);
    // Reading ends before the timer and OnActivate, so a listing raises neither OnActivate nor
    // OnDeactivate. An archive that does not exist lists nothing and reports nothing here.
    if (Switch == swRead) {
        if (!NewArchive) ListArchive();
        return;
    }
    if (Switch == swDelete && NewArchive) {
        ReportError(archive, {}, "0", msgNothingToDo);
        return;
    }
    if (!NewArchive && !CanWriteArchive(archive)) return;
    Timer.Start();
    if (OnActivate) OnActivate(*this);
    RunStreams streams;
    // Pairs OnDeactivate with the OnActivate above. Both the normal end and failed call it, so the
    // elapsed time is given after an error too.
    const auto endRun = [this] {
        if (OnDeactivate) OnDeactivate(*this);
        Timer.Stop();
        if (OnElapsedTime) OnElapsedTime(*this, Timer.ElapsedTime());
    };
    // The run ends without touching the archive; code 0: already reported.
    const auto failed = [&](int code) {
        streams.Discard();
        if (code != 0) ReportError(archive, {}, "0", code);
        // Compress returns one of these counters, so files packed before the error must not be
        // counted.
        FilesCompressed = EntriesDeleted = 0;
        endRun();
    };
    try {
        if (CompressionMethod == cmTempFile) {
            // An archive bound for removable disks is spread from TempDir: it must not
            // take room on the disk it is written to.
            const bool removable =
                DiskManager.DriveType == static_cast<int>(platform::DriveKind::Removable);
            streams.file = std::make_unique<TTempFileStream>(
                &Counters, fmCreate, archive, GetTempDir(),
                [this](TStream32& s) { TempFileProgress(s); },
                removable ? tpTempDir : tpBesideTarget);
            streams.file->Pump = Pump;
            streams.file->DeleteOptions = static_cast<std::uint16_t>(DeleteOptions);
            // A new archive that no source is erased for is flushed by the system in
            // its time; one that replaces an archive or stands for erased files is on
            // the disk before it takes the target's name.
            streams.file->FlushBeforeRename = !NewArchive || Switch == swMove;
            if (!streams.file->IsValid()) throw EFOpenError(msgErrorOpeningFile, archive);
            NoteOwnFile(streams.file->FileName().string());
        } else {
            streams.memory = std::make_unique<TMemoryStream32>();
        }
        // Noted before ProcessFiles scans the disk, since the archive may lie in the very folder
        // being packed.
        NoteOwnFile(archive);
        TStream32& target = streams.Target();
        ArchiveSize = 0;
        ArchiveStart = 0;
        if (!NewArchive) {
            int error = 0;
            streams.old = std::make_unique<TFileStream32>(archive, error,
                                                          fmOpenRead | fmShareDenyWrite);
            if (error != 0) throw EFOpenError(msgErrorOpeningFile, archive);
            ArchiveSize = streams.old->GetSize();
            // An existing file of zero bytes skips the directory reading and gets its entries as a
            // new archive would, though NewArchive stays false.
            if (ArchiveSize > 0) {
                // DeleteSelects hands ExcludeSpec to the mask test, so it is emptied before
                // ReadDirectory marks the entries: FileSpec alone then decides. The property stays
                // empty after the run.
                if (Switch == swDelete) ExcludeSpec.clear();
                ReadDirectory(*streams.old, headerList);
                // A self-extractor's program part stays in front of the entries.
                if (ArchiveStart > 0) {
                    streams.old->SetPosition(0);
                    target.CopyFrom(*streams.old, nullptr, {}, ArchiveStart);
                }
                // With no old entries there is nothing to copy, and a size of 0 makes the call
                // below pass a null old stream.
                if (headerList.Count() == 0) ArchiveSize = 0;
            }
        }
        ProcessFiles(ArchiveSize > 0 ? streams.old.get() : nullptr, target, headerList);
        // A cancelled refresh or delete would lose old entries that were waiting.
        const bool keepOld = GetCancel() && (Switch == swRefresh || Switch == swDelete);
        // Other operations are committed even when cancelled: ProcessFiles goes on copying the old
        // entries after a cancel, so the archive holds them and the new files finished so far.
        if ((FilesCompressed > 0 || EntriesDeleted > 0) && !keepOld) {
            CommitRun(streams, headerList);
        } else {
            // ProcessFiles clears SomethingToDo when it ends early, so its message is not given
            // twice.
            if (!GetCancel() && SomethingToDo) ReportError(archive, {}, "0", msgNothingToDo);
            FilesCompressed = EntriesDeleted = 0;
            streams.Discard();
        }
        endRun();
    } catch (const EWriteError& e) {
        failed(e.ECode() == msgDiskFull ? msgDiskFull : msgErrorWritingFile);
    } catch (const EFOpenError&) {
        failed(msgErrorOpeningFile);
    } catch (const EReadError&) {
        // The old archive ended before an entry did (it changed during the run).
        failed(msgUpdateFailed);
    } catch (...) {
        failed(0);
        throw;
    }
}

void TCompBase::CommitRun(RunStreams& streams, TCompHeaderObj& headerList) {
    TStream32& target = streams.Target();
    TDirectoryResult result = drWritten;
    // In a delete run the list holds the old entries: with 5 in the list, 5 deletions call
    // WriteEmptyArchive, while 4 leave one entry and call WriteDirectory.
    const bool emptied = Switch == swDelete && EntriesDeleted == headerList.Count();
    if (emptied)
        WriteEmptyArchive(target);
    else
        result = WriteDirectory(target, headerList);
    // An archive built in memory exists only where the format wrote it out itself:
    // otherwise nothing was written, and no moved file may be erased.
    if (result == drFailed || (streams.memory && result != drElsewhere)) {
        streams.Discard();
        FilesCompressed = EntriesDeleted = 0;
        return;
    }
    // The old archive is closed first because the Close below puts the new file under the same
    // name, and Windows may refuse to replace a file that is still open.
    streams.old.reset();
    if (streams.file) {
        // The format has already written the archive itself, so the temporary file is dropped
        // instead of taking the target's name.
        if (result == drElsewhere) streams.file->CommitWord = 0;
        streams.file->Close();
        streams.file.reset();
    }
    streams.memory.reset();
    ArchiveEmptied = emptied;
    ReportEntries(headerList);
    FinishWrittenArchive();
    std::error_code ec;
    // Sources are erased only when a file is really found under the archive's name, after the new
    // one was put in place.
    if (fs::exists(ArchiveFile(), ec)) {
        ArchiveWritten = true;
        if (Switch == swMove) {
            // Verified: the move list comes from a second scan, which takes only the
            // files the archive now holds unchanged.
            if (VerifyBeforeDelete) ScanFiles(headerList);
            EraseMoved();
        }
    }
}

// Tells OnDeleteFile only of files that were really erased. The index is the position in MoveList,
// from 0, so a file that could not be erased leaves a gap in the numbers.
void TCompBase::EraseMoved() {
    ProgressProc(0, 0);
    const int count = static_cast<int>(MoveList.size());
    for (int i = 0; i < count; ++i)
        if (EraseFile(MoveList[static_cast<size_t>(i)], DeleteOptions) && OnDeleteFile)
            OnDeleteFile(*this, MoveList[static_cast<size_t>(i)], i, count);
}

// Tests each line alone against the whole list, without exclusions. A miss is only reported and
// does not end the run: with "a.txt" and "b.txt" asked for and only "a.txt" stored, "b.txt" is
// reported and "a.txt" is still deleted.
void TCompBase::ReportUnmatchedDeletes(TCompHeaderObj& headerList) {
    const bool literal = !DeleteNames.empty();
    for (const std::string& line : literal ? DeleteNames : FileSpec) {
        bool matched = false;
        for (int i = 0; i < headerList.Count() && !matched; ++i) {
            const std::string& name = headerList.Item(i).Name;
            matched = literal ? MatchesLiteralName(name, {line})
                              : MatchesSpecList(name, {line}, {}, kNamesKeepCase);
        }
        if (!matched) ReportError(line, {}, "0", msgFileNotFound);
    }
}

void TCompBase::ProcessFiles(TStream32* old, TStream32& target, TCompHeaderObj& headerList) {
    // ScanFiles adds the disk's files to the list. A delete needs no scan, since ReadDirectory has
    // already marked its entries caLeaveOut.
    if (Switch != swDelete)
        ScanFiles(headerList);
    else
        ReportUnmatchedDeletes(headerList);
    const bool nothing = Switch == swDelete ? EntriesMarked == 0 : !SomethingToDo;
    if (GetCancel() || nothing) {
        if (nothing && !GetCancel()) ReportError(ArchiveFile(), {}, "0", msgNothingToDo);
        SomethingToDo = false;
        // Both counters are still 0 at this point, so DoCompress discards the new archive and the
        // old one remains.
        headerList.ClearItems();
        return;
    }
    Timer.Start();
    EntriesDeleted = 0;
    deletedSoFar_ = 0;
    copyCount_ = 0;
    for (int i = 0; i < headerList.Count(); ++i) {
        TCompHeaderItem& item = headerList.Item(i);
        CurrentIndex = i;
        EntryCount = i + 1;
        CurrentInfo = item.Info;
        GetFileInfo(item, CurrentInfo);
        // Old entries are copied whatever happens; a cancel drops only the new files
        // still waiting.
        switch (item.Info.Action) {
        case caCompress: {
            // The queued old bytes belong before this entry. Written later, they would land behind
            // it and not at the offsets the format has recorded for them.
            if (old) FlushCopies(*old, target);
            if (GetCancel() ||
                ((item.Info.Attr & faDirectory) && !StoreEmptySubDirs)) {
                item.Info.Action = caLeaveOut;
                // The old entry was held back for this new one; as the new one is not written, the
                // old one is copied in its place.
                if (item.Replaces >= 0 && old) CopyEntry(*old, target, headerList.Item(item.Replaces));
                break;
            }
            const std::int64_t before = target.GetSize();
            bool done = false;
            CompressFile(target, i, done, headerList);
            if (done) {
                ++FilesCompressed;
                // Folders are never listed for erasing here. With VerifyBeforeDelete the list
                // stays empty until the second scan in CommitRun.
                if (Switch == swMove && !VerifyBeforeDelete && !(item.Info.Attr & faDirectory))
                    MoveList.push_back(item.SourcePath);
                // The replaced entry counts as deleted only once its successor is complete, so
                // EntriesDeleted also grows in runs that replace files.
                if (item.Replaces >= 0) LeaveOut(headerList.Item(item.Replaces));
            } else {
                // An unfinished entry never stays in the archive.
                target.SetSize64(before);
                // The position must go back along with the size, because CopyEntry takes the start
                // of its next run from it. If the entry began at 1000 and 300 bytes were written,
                // both return to 1000.
                target.SetPosition(before);
                item.Info.Action = caLeaveOut;
                if (item.Replaces >= 0 && old) CopyEntry(*old, target, headerList.Item(item.Replaces));
            }
            break;
        }
        case caCopy:
            if (old) CopyEntry(*old, target, item);
            break;
        case caLeaveOut:
            // An entry marked ReplacedLater is settled by the new item whose Replaces points to
            // it, through LeaveOut or CopyEntry; counting it here as well would count it twice.
            if (!item.ReplacedLater) LeaveOut(item);
            break;
        case caRename:
            if (old) {
                // RenameEntry is given the streams directly, so the queue is emptied first and the
                // old stream is set to the entry's start.
                FlushCopies(*old, target);
                old->SetPosition(item.Info.Offset);
                RenameEntry(*old, target, headerList, i);
            }
            break;
        }
    }
    // The last run of copies is still waiting when the list ends; it has to be written before
    // CommitRun adds the directory.
    if (old) FlushCopies(*old, target);
    Timer.Stop();
}

// Queues an old entry, joining it to the run before it when their bytes touch. Take entries at 0
// (100 bytes), 100 (50) and 200 (30), with the target at 0. The first two make one run of 150
// bytes. The third does not start at 150, so that run is flushed and a new one begins at 200; its
// new offset is 150, and copyEnd_ becomes 180.
void TCompBase::CopyEntry(TStream32& old, TStream32& target, TCompHeaderItem& item) {
    item.Info.Action = caCopy;
    // The format records the entry's new offset in the item.
    const std::int64_t from = item.Info.Offset;
    if (copyCount_ == 0) copyEnd_ = target.GetPosition();
    // copyEnd_ is where the entry will begin, not where the target stands now, since earlier
    // copies may still be queued.
    const std::int64_t count = GetEntryCopySize(old, copyEnd_, item);
    if (count <= 0) RaiseError(TExceptClass::Raise, ArchiveFile(), item.Name, "0", msgUpdateFailed);
    if (copyCount_ > 0 && copyFrom_ + copyCount_ != from) {
        const std::int64_t end = copyEnd_;
        FlushCopies(old, target);
        copyEnd_ = end;
    }
    if (copyCount_ == 0) copyFrom_ = from;
    copyCount_ += count;
    copyEnd_ += count;
}

void TCompBase::FlushCopies(TStream32& old, TStream32& target) {
    if (copyCount_ == 0) return;
    const std::int64_t count = copyCount_;
    // Cleared before the copy, so that an exception cannot leave the same bytes queued for a
    // second write.
    copyCount_ = 0;
    old.SetPosition(copyFrom_);
    // A short copy means the old archive gave fewer bytes than its entries claim. Raising here
    // keeps a truncated archive from being committed.
    if (target.CopyFrom(old, nullptr, {}, count) != count)
        RaiseError(TExceptClass::Raise, ArchiveFile(), {}, "0", msgUpdateFailed);
}

void TCompBase::LeaveOut(TCompHeaderItem& item) {
    item.Info.Action = caLeaveOut;
    ++EntriesDeleted;
    // Raised before the event, so OnDeleteFile counts from 1 here, while EraseMoved counts from 0.
    ++deletedSoFar_;
    if (OnDeleteFile) OnDeleteFile(*this, item.Name, deletedSoFar_, EntriesMarked);
}

} // namespace qm

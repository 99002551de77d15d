#include "archive/formats/tar/UnTar.h"

#include "archive/core/ArchiveFormats.h"
#include "archive/core/Crc.h"
#include "archive/core/DateTime.h"
#include "archive/core/EngineNames.h"
#include "archive/core/EntrySelection.h"
#include "archive/core/HeaderList.h"
#include "archive/core/ReadWindow.h"
#include "archive/core/Stream32.h"
#include "archive/formats/HeaderSource.h"
#include "archive/formats/tar/TarReport.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <limits>
#include <string_view>
#include <vector>

namespace qm {

using namespace platform;

namespace {

// Headers lie an entry apart: a small window serves small entries without copying
// much for large ones.
constexpr std::size_t kHeaderWindow = 16384;
// The extraction reads the archive front to back through a window of this size.
constexpr std::size_t kExtractWindow = 65536;

// The archive as the extraction reads it: headers and the data of small entries out
// of the window, the rest of an entry's data straight from the archive into the
// caller's buffer (a read takes what the window holds, or goes past it). Walking the
// entries in order, the archive is read front to back without a seek.
class TarBlocks : public TStream32 {
public:
    explicit TarBlocks(TStream32& archive) : archive_(archive), window_(archive, kExtractWindow) {}

    std::int32_t Read(void* buffer, std::int32_t count) override {
        const std::size_t held = window_.Held();
        if (held > 0)
            return window_.Read(buffer, static_cast<std::int32_t>(std::min<std::size_t>(held, count)));
        if (count < static_cast<std::int32_t>(kExtractWindow / 2)) return window_.Read(buffer, count);
        const std::int64_t at = window_.GetPosition();
        if (archive_.Seek64(at, soFromBeginning) != at) return 0;
        const std::int32_t got = std::max(archive_.Read(buffer, count), 0);
        window_.Seek64(at + got, soFromBeginning);
        return got;
    }
    // Held bytes, and small reads from a window read anew; a large read is left to Read.
    std::uint8_t* ReadHeld(std::int32_t& count) override {
        if (window_.Held() == 0 && count >= static_cast<std::int32_t>(kExtractWindow / 2)) return nullptr;
        return window_.ReadHeld(count);
    }
    std::int32_t Write(const void*, std::int32_t) override { return -1; }
    std::int64_t Seek64(std::int64_t offset, int origin) override { return window_.Seek64(offset, origin); }
    // Reads at absolute offsets, for the header walk.
    ReadAtFn ReadAt() { return StreamReadAt(window_); }

private:
    TStream32& archive_;
    TReadWindow window_;
};

} // namespace

TUnTar::TUnTar() = default;

void TUnTar::ExtractIt(std::unique_ptr<TFileStream32>& archive) {
    if (!archive) return;
    TUnBaseHeaderObj list;
    links_.Clear();
    if (TarCollect(*archive, list) > 0) TarExtractAll(*archive, list);
}

int TUnTar::TarCollect(TStream32& archive, TUnBaseHeaderObj& list) {
    TReadWindow window(archive, kHeaderWindow);
    const ReadAtFn readAt = StreamReadAt(window);
    TarEntry entry;
    // A name is decoded here only when a mask tests it.
    const bool everyName = SelectsEveryName(FileSpec, ExcludeSpec, RecurseDirs);
    for (std::int64_t at = ArchiveStart;
         !GetCancel() && ReportTarRead(*this, entry, ReadTarEntry(readAt, at, entry));
         at = entry.Next()) {
        if (!everyName &&
            !MatchesFileSpec(DecodeArchiveName(atTar, entry.Name, {}, TranslateOemChar), FileSpec,
                             ExcludeSpec, RecurseDirs))
            continue;
        if (entry.IsHardLink()) links_.Needed(entry.LinkName);
        TUnBaseHeaderObj::Record record{};
        record[0] = entry.IsFolder() ? faDirectory : faArchive;
        const auto offset = static_cast<std::uint64_t>(entry.ExtentStart);
        std::memcpy(record.data() + 1, &offset, sizeof offset);
        if (!list.AddItem(record.data())) break;
        NoteFileTime(entry.ModTime);
        TotalPackedSize += static_cast<double>(entry.Size);
        TotalUnpackedSize += static_cast<double>(entry.RealSize());
    }
    return list.Count();
}

void TUnTar::TarExtractAll(TStream32& file, const TUnBaseHeaderObj& list) {
    Counters.ArchiveTotal = Counters.BytesLeft = TotalUnpackedSize;
    TarBlocks archive(file);
    const ReadAtFn readAt = archive.ReadAt();
    for (int i = 0; i < list.Count() && !GetCancel(); ++i) {
        std::uint64_t offset = 0;
        std::memcpy(&offset, list.GetItem(i).data() + 1, sizeof offset);
        TarEntry entry;
        if (!ReportTarRead(*this, entry, ReadTarEntry(readAt, static_cast<std::int64_t>(offset), entry)))
            break;
        std::string name = DecodeArchiveName(atTar, entry.Name, {}, TranslateOemChar);
        if (entry.IsFolder() && NamesNoPath(name)) continue;
        while (!name.empty() && name.back() == '\\')
            name.pop_back();
        if (OutputIsFile()) {
            if (!SetOutputName(name)) continue;
        } else {
            OutputName = name;
        }
        StoredEntryName = Entry.FileName = name;
        Entry.PackedSize = static_cast<std::int64_t>(
            std::min<std::uint64_t>(entry.Size, std::numeric_limits<std::int64_t>::max()));
        Entry.UnpackedSize = static_cast<std::int64_t>(
            std::min<std::uint64_t>(entry.RealSize(), std::numeric_limits<std::int64_t>::max()));
        Entry.Date = TarDateTime(entry.ModTime);
        TarExtractEntry(archive, readAt, entry, name);
    }
}

void TUnTar::TarExtractEntry(TStream32& archive, const ReadAtFn& readAt, const TarEntry& entry,
                             const std::string& name) {
    Codec.Crc32 = kCrc32Start;
    if (entry.IsFolder()) {
        if (OutputIsFile() && CreateStoredDirs && UseStoredDirs && !CreateStoredFolder(faDirectory)) {
            ReportError(name, {}, "0", msgErrorOpeningFile);
            FailCheck(ckCrc32);
            return;
        }
        CheckCrc(ckCrc32, Codec.Crc32);
        return;
    }
    // A hard link's file is a copy of its target's, which this run must have written:
    // without it nothing is written, rather than a file without the data.
    TarEntry target;
    if (entry.IsHardLink()) {
        const auto at = links_.Find(entry.LinkName);
        if (!at || ReadTarEntry(readAt, *at, target) != TarRead::Entry) {
            ReportError(name, entry.LinkName, "0", msgFileNotFound);
            SkipProgress(Entry.PackedSize);
            FailCheck(ckCrc32);
            return;
        }
        Entry.UnpackedSize = static_cast<std::int64_t>(
            std::min<std::uint64_t>(target.RealSize(), std::numeric_limits<std::int64_t>::max()));
    }
    const TarEntry& content = entry.IsHardLink() ? target : entry;
    if (!BeginFile(false)) {
        SkipProgress(Entry.PackedSize);
        return;
    }
    if (content.IsSymLink()) {
        if (ExtractText(content.LinkName, faArchive, entry.ModTime, ckCrc32))
            links_.Written(entry.Name, content.ExtentStart);
        return;
    }
    FileHandle handle = kInvalidHandle;
    if (!OpenOutput(handle)) {
        SkipProgress(Entry.PackedSize);
        FailCheck(ckCrc32);
        return;
    }
    std::int64_t left = 1;
    try {
        left = content.IsSparse ? TarUnSparse(archive, handle, content)
                                : TarUnStore(archive, handle, content);
    } catch (const std::exception&) {
        left = -1; // the write failure is reported already
    }
    FinishOutputUnix(handle, faArchive, entry.ModTime, name);
    // Tar data carries no CRC: the entry passes when every byte of it was copied.
    if (left == 0) {
        if (CheckCrc(ckCrc32, Codec.Crc32)) links_.Written(entry.Name, content.ExtentStart);
        return;
    }
    if (left > 0 && !GetCancel()) ReportError(name, {}, "0", msgUnexpectedEnd);
    FailCheck(ckCrc32);
}

std::int64_t TUnTar::TarUnStore(TStream32& archive, FileHandle handle, const TarEntry& entry) {
    const auto size = static_cast<std::int64_t>(
        std::min<std::uint64_t>(entry.Size, std::numeric_limits<std::int64_t>::max()));
    if (archive.Seek64(entry.DataStart(), soFromBeginning) != entry.DataStart()) return size;
    return UnStore(archive, handle, size, false, 0);
}

std::int64_t TUnTar::TarUnSparse(TStream32& archive, FileHandle handle, const TarEntry& entry) {
    // The runs are stored one after the other. A hole is made by growing the file past
    // it, never written: the file takes no more disk than its runs.
    std::int64_t packedAt = entry.DataStart() + static_cast<std::int64_t>(entry.Sparse.MapBytes);
    std::uint64_t done = 0;
    auto hole = [&](std::uint64_t upTo) {
        const std::uint64_t size = upTo - done;
        done = upTo;
        if (size == 0) return true;
        // A hole is bytes of the file as much as a run: the whole-archive progress counts it.
        Counters.BytesLeft -= static_cast<double>(size);
        DoProgress(static_cast<double>(done), Counters.ArchiveTotal,
                   static_cast<double>(entry.Sparse.RealSize));
        if (handle == kInvalidHandle) return true;
        const std::int64_t at = SeekFileHandle(handle, 0, SEEK_END);
        if (at < 0 ||
            size > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max() - at))
            return false;
        const std::int64_t end = at + static_cast<std::int64_t>(size);
        return TruncateFileHandle(handle, end) && SeekFileHandle(handle, end, SEEK_SET) == end;
    };
    auto holeFailed = [&] {
        ReportError(OutputName, {}, "0", msgErrorWritingFile);
        return std::int64_t{-1};
    };
    for (const TarSparseRun& run : entry.Sparse.Runs) {
        if (GetCancel()) return 1;
        if (!hole(run.Offset)) return holeFailed();
        const auto size = static_cast<std::int64_t>(run.Size);
        if (archive.Seek64(packedAt, soFromBeginning) != packedAt) return 1;
        if (UnStore(archive, handle, size, false, 0) != 0) return 1;
        packedAt += size;
        done += run.Size;
    }
    if (!hole(entry.Sparse.RealSize)) return holeFailed();
    return GetCancel() ? 1 : 0;
}

} // namespace qm

#include "archive/formats/tar/UnTar.h"

#include "archive/core/Crc.h"
#include "archive/core/DateTime.h"
#include "archive/core/EngineNames.h"
#include "archive/core/EntrySelection.h"
#include "archive/core/HeaderList.h"
#include "archive/core/ReadWindow.h"
#include "archive/core/Stream32.h"
#include "archive/formats/HeaderSource.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <limits>
#include <string_view>

namespace qm {

using namespace platform;

namespace {

// Headers lie an entry apart: a small window serves small entries without copying
// much for large ones.
constexpr std::size_t kHeaderWindow = 16384;

// A folder entry such as "./" names the target folder itself.
bool NamesNoPath(const std::string& name) {
    for (std::size_t at = 0; at <= name.size();) {
        const std::size_t end = std::min(name.find('\\', at), name.size());
        const std::string_view segment(name.data() + at, end - at);
        if (!segment.empty() && segment != ".") return false;
        at = end + 1;
    }
    return true;
}

void ReportTooLong(TUnBase& reader, TarRead read) {
    if (read == TarRead::TooLong) reader.ReportError(reader.ArchiveFile(), {}, "0", msgBadFileHeader);
}

} // namespace

TUnTar::TUnTar() = default;

void TUnTar::ExtractIt(std::unique_ptr<TFileStream32>& archive) {
    if (!archive) return;
    TUnBaseHeaderObj list;
    if (TarCollect(*archive, list) > 0) TarExtractAll(*archive, list);
}

int TUnTar::TarCollect(TStream32& archive, TUnBaseHeaderObj& list) {
    TReadWindow window(archive, kHeaderWindow);
    const ReadAtFn readAt = StreamReadAt(window);
    TarEntry entry;
    TarRead read = TarRead::End;
    for (std::int64_t at = ArchiveStart;
         !GetCancel() && (read = ReadTarEntry(readAt, at, entry)) == TarRead::Entry;
         at = entry.Next()) {
        const std::string name = TranslateFileName(entry.Name, TranslateOemChar);
        if (!MatchesFileSpec(name, FileSpec, ExcludeSpec, RecurseDirs)) continue;
        TUnBaseHeaderObj::Record record{};
        record[0] = entry.IsFolder() ? faDirectory : faArchive;
        const auto offset = static_cast<std::uint64_t>(entry.ExtentStart);
        std::memcpy(record.data() + 1, &offset, sizeof offset);
        if (!list.AddItem(record.data())) break;
        MaxFileDate = std::max(MaxFileDate, TarDosDate(entry.ModTime()));
        TotalPackedSize += static_cast<double>(entry.Size);
        TotalUnpackedSize += static_cast<double>(entry.Size);
    }
    ReportTooLong(*this, read);
    return list.Count();
}

void TUnTar::TarExtractAll(TStream32& archive, const TUnBaseHeaderObj& list) {
    Counters.ArchiveTotal = Counters.BytesLeft = TotalUnpackedSize;
    const ReadAtFn readAt = StreamReadAt(archive);
    for (int i = 0; i < list.Count() && !GetCancel(); ++i) {
        std::uint64_t offset = 0;
        std::memcpy(&offset, list.GetItem(i).data() + 1, sizeof offset);
        TarEntry entry;
        const TarRead read = ReadTarEntry(readAt, static_cast<std::int64_t>(offset), entry);
        if (read != TarRead::Entry) {
            ReportTooLong(*this, read);
            break;
        }
        std::string name = TranslateFileName(entry.Name, TranslateOemChar);
        if (entry.IsFolder() && NamesNoPath(name)) continue;
        while (!name.empty() && name.back() == '\\')
            name.pop_back();
        if (OutputIsFile()) {
            if (!SetOutputName(name)) continue;
        } else {
            OutputName = name;
        }
        StoredEntryName = Entry.FileName = name;
        Entry.PackedSize = Entry.UnpackedSize = static_cast<std::int64_t>(
            std::min<std::uint64_t>(entry.Size, std::numeric_limits<std::int64_t>::max()));
        Entry.Date = DosDateTimeToDateTime(TarDosDate(entry.ModTime()));
        TarExtractEntry(archive, entry, name);
    }
}

void TUnTar::TarExtractEntry(TStream32& archive, const TarEntry& entry, const std::string& name) {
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
    if (!BeginFile(false)) {
        SkipProgress(Entry.PackedSize);
        return;
    }
    FileHandle handle = kInvalidHandle;
    if (!OpenOutput(handle)) {
        SkipProgress(Entry.PackedSize);
        FailCheck(ckCrc32);
        return;
    }
    std::int64_t left = Entry.PackedSize;
    try {
        if (archive.Seek64(entry.DataStart(), soFromBeginning) == entry.DataStart())
            left = UnStore(archive, handle, Entry.PackedSize, false, 0);
    } catch (const std::exception&) {
        left = -1; // the write failure is reported already
    }
    FinishOutput(handle, faArchive, TarDosDate(entry.ModTime()), name);
    // Tar data carries no CRC: the entry passes when every byte of it was copied.
    if (left == 0) {
        CheckCrc(ckCrc32, Codec.Crc32);
        return;
    }
    if (left > 0 && !GetCancel()) ReportError(name, {}, "0", msgUnexpectedEnd);
    FailCheck(ckCrc32);
}

} // namespace qm

/*
 * A run makes two passes over the archive. The first follows the chain of directory entries, keeps
 * the offsets of those that match the file specs and sums their sizes. The second reads each kept
 * entry again, copies its fields into Entry and decodes its data. The totals must be complete
 * before the second pass, which starts its progress counters from them. Damage met in the first
 * pass is reported, and the entries found before it are still extracted.
 */
#include "archive/formats/zoo/UnZoo.h"

#include "archive/codecs/ZooLzw.h"
#include "archive/core/Crc.h"
#include "archive/core/EngineNames.h"
#include "archive/core/EntrySelection.h"
#include "archive/formats/ComponentCodecs.h"
#include "archive/formats/ReaderCodecEntry.h"

#include <algorithm>

namespace qm {

using platform::FileHandle;
using platform::kInvalidHandle;

void TUnZoo::ExtractIt(std::unique_ptr<TFileStream32>& archive) {
    if (!archive) return;
    const std::vector<std::int64_t> offsets = ZooCollect(*archive);
    if (!offsets.empty()) ZooExtractAll(*archive, offsets);
}

std::vector<std::int64_t> TUnZoo::ZooCollect(TFileStream32& archive) {
    std::vector<std::int64_t> offsets;
    const ReadAtFn readAt = StreamReadAt(archive);
    TZooArchiveHeader header;
    HeaderRead read = ZooReadArchiveHeader(readAt, header);
    // The archive header is at 0; its damage is reported there.
    std::int64_t pos = read == HeaderRead::Ok ? header.FirstEntryPos : 0;
    TZooEntry e;
    // The condition stores each result in read, so after the loop read and pos tell how and where
    // the walk ended. A closing entry or a cancel leaves Ok.
    for (; read == HeaderRead::Ok && !GetCancel() && (read = ZooReadEntry(readAt, pos, e)) == HeaderRead::Ok &&
           !e.IsClosing();
         pos = e.NextEntryPos) {
        const std::string name = TranslateFileName(e.FileName, TranslateOemChar);
        if (MatchesFileSpec(name, FileSpec, ExcludeSpec, RecurseDirs)) {
            offsets.push_back(pos);
            TotalPackedSize += e.PackedSize;
            TotalUnpackedSize += e.UnpackedSize;
            NoteFileDate(e.DosDateTime());
        }
        // Without this stop, an entry pointing back to an earlier one would be walked forever. The
        // entry itself has already been collected.
        if (!e.ChainGoesOn()) break;
    }
    if (const int message = HeaderReadMessage(read)) ReportHeaderError(*this, pos, message);
    return offsets;
}

void TUnZoo::ZooExtractAll(TFileStream32& archive, const std::vector<std::int64_t>& offsets) {
    Counters.ArchiveTotal = Counters.BytesLeft = TotalUnpackedSize;
    const ReadAtFn readAt = StreamReadAt(archive);
    for (const std::int64_t offset : offsets) {
        TZooEntry e;
        if (GetCancel() || ZooReadEntry(readAt, offset, e) != HeaderRead::Ok || e.IsClosing()) break;
        const std::string name = TranslateFileName(e.FileName, TranslateOemChar);
        StoredEntryName = Entry.FileName = name;
        if (OutputIsFile()) {
            if (!SetOutputName(name)) continue;
        } else {
            OutputName = name;
        }
        Entry.Method = e.Method;
        Entry.PackedSize = e.PackedSize;
        Entry.UnpackedSize = e.UnpackedSize;
        Entry.Crc = e.FileCrc;
        Entry.Date = DosDateToDateTime(e.DosDateTime());
        ZooExtractEntry(archive, e, name);
    }
}

void TUnZoo::ZooExtractEntry(TFileStream32& archive, const TZooEntry& e, const std::string& name) {
    // A skipped entry still counts its unpacked size as progress, because the totals include it.
    if (!BeginFile(false)) {
        SkipProgress(e.UnpackedSize);
        return;
    }
    Codec.Crc16 = kCrc16Start;
    FileHandle handle = kInvalidHandle;
    if (!OpenOutput(handle)) {
        SkipProgress(e.UnpackedSize);
        FailCheck(ckCrc16);
        return;
    }
    archive.SetPosition(e.DataPos);
    CodecEntry entry{archive.Handle(), handle, e.PackedSize, e.UnpackedSize};
    // Set where the entry must fail whatever its CRC. An unknown method decodes nothing, so the
    // CRC keeps its start value, which could equal the stored one.
    bool refused = false;
    try {
        switch (e.Method) {
        case 0:
            UnStore(archive, handle, e.PackedSize, false, ckCrc16);
            break;
        case 1: {
            const CodecStatus status = DecodeReaderEntry(
                *this, entry, ckCrc16, false,
                [&](ByteSource& source, ByteSink& sink, CodecHooks& hooks) {
                    return ZooDecodeLzw(source, sink, e.UnpackedSize, hooks);
                });
            refused = status == CodecStatus::BadData;
            if (refused) ReportError(name, {}, "0", msgDecompressionError);
            break;
        }
        case 2:
            LzhDecodeEntry(*this, {kLzhZoo, ckCrc16, false}, entry);
            break;
        default:
            // Set before the error is raised, so that it holds when control leaves through the
            // catch.
            refused = true;
            RaiseError(TExceptClass::Raise, name, {}, "0", msgUnsupportedMethod);
        }
    } catch (...) {
        // Reported where it arose; the entry's check fails below.
    }
    // Reached after a decoding error too, as the catch lets control run on to here.
    FinishOutput(handle, faArchive, e.DosDateTime(), name);
    if (refused)
        FailCheck(ckCrc16);
    else
        CheckCrc(ckCrc16, e.FileCrc);
}

} // namespace qm

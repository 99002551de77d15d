/*
 * Extracts or tests ARC entries in two passes over the headers. ArcCollect walks them from
 * ArchiveStart, keeps the offset and name of the selected entries and sums their sizes;
 * ArcExtractAll reads each header again at its offset and hands it to ArcExtractEntry, which
 * decodes the data and settles the check. The progress counters need the full total before the
 * first entry starts, hence the split. Codec.Crc16 is shared with the decoding step: it is reset
 * before and compared after.
 */
#include "archive/formats/arc/UnArc.h"

#include "archive/codecs/ArcDecoders.h"
#include "archive/core/Crc.h"
#include "archive/core/EntrySelection.h"
#include "archive/formats/ReaderCodecEntry.h"

#include <algorithm>

namespace qm {

using platform::FileHandle;
using platform::kInvalidHandle;

namespace {

constexpr int msgIncorrectBits = 25134;
constexpr int msgInvalidDecodeTree = 25152;

// The message of data a decoder refused; 0 for none.
int FaultMessage(ArcFault fault) {
    // There is no default label, so a compiler can warn when a new fault is not listed here.
    switch (fault) {
    case ArcFault::BadTree:
        return msgInvalidDecodeTree;
    case ArcFault::BadCode:
        return msgDecompressionError;
    case ArcFault::StackOverflow:
        return msgStackOverflow;
    case ArcFault::BadBitCount:
        return msgIncorrectBits;
    case ArcFault::None:
        break;
    }
    return 0;
}

} // namespace

void TUnArc::ExtractIt(std::unique_ptr<TFileStream32>& archive) {
    if (!archive) return;
    const std::vector<Record> records = ArcCollect(*archive);
    if (!records.empty()) ArcExtractAll(*archive, records);
}

std::vector<TUnArc::Record> TUnArc::ArcCollect(TFileStream32& archive) {
    std::vector<Record> records;
    const ReadAtFn readAt = StreamReadAt(archive);
    std::string prefix;
    TArcHeader h;
    // Stays End when the walk is cancelled before the first header, so that no message is reported
    // below.
    HeaderRead read = HeaderRead::End;
    std::int64_t pos = ArchiveStart;
    for (; !GetCancel() && (read = ArcReadHeader(readAt, pos, h)) == HeaderRead::Ok &&
           h.Method < kArcEndOfFolder;
         pos = h.NextPos()) {
        // Must run for folder headers too, before they are skipped: it is the one call here that
        // can add a folder to prefix for the entries after it.
        std::string name = ArcEntryName(h, prefix, TranslateOemChar);
        if (h.IsFolder() || !MatchesFileSpec(name, FileSpec, ExcludeSpec, RecurseDirs)) continue;
        records.push_back({pos, std::move(name)});
        TotalPackedSize += h.PackedSize;
        TotalUnpackedSize += h.UnpackedSize;
        NoteFileDate(h.DosDateTime());
    }
    // pos moves on only after a good header, so it still points at the one that failed. Entries
    // collected before it are returned and extracted all the same.
    if (const int message = HeaderReadMessage(read)) ReportHeaderError(*this, pos, message);
    return records;
}

void TUnArc::ArcExtractAll(TFileStream32& archive, const std::vector<Record>& records) {
    Counters.ArchiveTotal = Counters.BytesLeft = TotalUnpackedSize;
    const ReadAtFn readAt = StreamReadAt(archive);
    for (const Record& record : records) {
        if (GetCancel()) break;
        TArcHeader h;
        if (ArcReadHeader(readAt, record.offset, h) != HeaderRead::Ok) break;
        StoredEntryName = Entry.FileName = record.name;
        if (OutputIsFile()) {
            if (!SetOutputName(record.name)) continue;
        } else {
            OutputName = record.name;
        }
        Entry.Method = h.Method;
        Entry.PackedSize = h.PackedSize;
        Entry.UnpackedSize = h.UnpackedSize;
        Entry.Crc = h.FileCrc;
        Entry.Date = DosDateToDateTime(h.DosDateTime());
        ArcExtractEntry(archive, h, record.name);
    }
}

void TUnArc::ArcExtractEntry(TFileStream32& archive, const TArcHeader& h,
                             const std::string& name) {
    // Checked before any output is opened, so an unsupported method leaves no file. Progress still
    // moves by the entry's size, and the entry still gets its failed verdict.
    if (!ArcMethodDecoded(h.Method)) {
        ReportError(name, {}, "0", msgUnsupportedMethod);
        SkipProgress(h.UnpackedSize);
        FailCheck(ckCrc16);
        return;
    }
    if (!BeginFile(false)) {
        SkipProgress(h.UnpackedSize);
        return;
    }
    Codec.Crc16 = kCrc16Start;
    FileHandle handle = kInvalidHandle;
    if (!OpenOutput(handle)) {
        SkipProgress(h.UnpackedSize);
        FailCheck(ckCrc16);
        return;
    }
    // CodecEntry is given a handle and sizes but no offset, so the stream must already stand at
    // the entry's data.
    archive.SetPosition(h.DataPos);
    CodecEntry entry{archive.Handle(), handle, h.PackedSize, h.UnpackedSize};
    ArcDecodeResult result;
    try {
        result = DecodeReaderEntry(*this, entry, ckCrc16, false,
                                   [&](ByteSource& source, ByteSink& sink, CodecHooks& hooks) {
                                       return ArcDecode(h.Method, source, sink, h.UnpackedSize,
                                                        hooks);
                                   });
    } catch (...) {
        // A write failure, already reported: the entry fails its check.
        result.status = CodecStatus::WriteFailed;
    }
    const int message = FaultMessage(result.fault);
    if (message != 0) ReportError(name, {}, "0", message);
    FinishOutput(handle, faArchive, h.DosDateTime(), name);
    // Refused data fails whatever its CRC says: a crafted CRC could match the part
    // decoded before.
    if (message != 0)
        FailCheck(ckCrc16);
    else
        CheckCrc(ckCrc16, h.FileCrc);
}

} // namespace qm

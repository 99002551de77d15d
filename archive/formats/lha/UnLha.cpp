/*
 * Extraction and testing take two passes over the headers. LhaCollect walks from the first header
 * until the end, an unreadable header or a cancel, notes the offset and name of the selected
 * entries and adds up their sizes. LhaExtractAll then parses each noted header again, fills Entry
 * from it and hands over to LhaExtractEntry, which sorts out links and folders and leaves file
 * data to LhaDecode. The totals have to be complete before the second pass, because its progress
 * counters start from them.
 */
#include "archive/formats/lha/UnLha.h"

#include "archive/core/Crc.h"
#include "archive/core/EntrySelection.h"
#include "archive/formats/ComponentCodecs.h"

#include <algorithm>

namespace qm {

using platform::FileHandle;
using platform::kInvalidHandle;

namespace {

// The fourth character of the method id decides, '5' for -lh5-. LhaDecode treats whatever it has
// no case for as -lh6-, so a character added here needs its own case there.
bool IsDecodedMethod(char method) {
    return method == '0' || method == '1' || method == '4' || method == '5' || method == '6' ||
           method == 'd';
}

} // namespace

void TUnLha::ExtractIt(std::unique_ptr<TFileStream32>& archive) {
    if (!archive) return;
    const std::vector<Record> records = LhaCollect(*archive);
    if (!records.empty()) LhaExtractAll(*archive, records);
}

std::vector<TUnLha::Record> TUnLha::LhaCollect(TFileStream32& archive) {
    std::vector<Record> records;
    const ReadAtFn readAt = StreamReadAt(archive);
    TLhaHeader h;
    for (std::int64_t pos = LhaFirstHeader(readAt, ArchiveStart); !GetCancel(); pos = h.NextPos) {
        const LhaRead read = LhaParseHeader(readAt, pos, h);
        // Entries collected before a bad header are kept and still extracted; LhaRead::End stops
        // the walk without an error.
        if (read == LhaRead::Bad) ReportHeaderError(*this, pos, msgBadFileHeader);
        if (read != LhaRead::Ok) break;
        std::string name = LhaEntryName(h, TranslateOemChar);
        // A folder is named by its path, without the separator that ends it.
        if (h.IsFolder() && !name.empty() && name.back() == '\\') name.pop_back();
        if (!MatchesFileSpec(name, FileSpec, ExcludeSpec, RecurseDirs)) continue;
        records.push_back({pos, std::move(name)});
        TotalPackedSize += h.DataSize;
        TotalUnpackedSize += h.UnpackedSize;
        NoteFileTime(h.UnixTime());
    }
    return records;
}

void TUnLha::LhaExtractAll(TFileStream32& archive, const std::vector<Record>& records) {
    // BytesLeft covers the selected entries alone; LhaExtractEntry passes the unpacked size of an
    // entry it turns away to SkipProgress.
    Counters.ArchiveTotal = Counters.BytesLeft = TotalUnpackedSize;
    const ReadAtFn readAt = StreamReadAt(archive);
    for (const Record& record : records) {
        TLhaHeader h;
        if (GetCancel() || LhaParseHeader(readAt, record.offset, h) != LhaRead::Ok) break;
        StoredEntryName = Entry.FileName = record.name;
        if (OutputIsFile()) {
            if (!SetOutputName(record.name)) continue;
        } else {
            OutputName = record.name;
        }
        Entry.Method = static_cast<unsigned char>(h.MethodId.size() > 3 ? h.MethodId[3] : 0);
        Entry.PackedSize = h.DataSize;
        Entry.UnpackedSize = h.UnpackedSize;
        Entry.Crc = h.FileCrc;
        Entry.Date = h.Date();
        LhaExtractEntry(archive, h);
    }
}

void TUnLha::LhaExtractEntry(TFileStream32& archive, const TLhaHeader& h) {
    const char method = h.Method();
    // The CRC state is shared by the entries, so it has to start anew here.
    Codec.Crc16 = kCrc16Start;
    if (!IsDecodedMethod(method)) {
        ReportError(Entry.FileName, {}, "0", msgUnsupportedMethod);
        SkipProgress(h.UnpackedSize);
        FailCheck(ckCrc16);
        return;
    }
    if (!BeginFile(h.IsFolder())) {
        SkipProgress(h.UnpackedSize);
        return;
    }
    // Links come with the folder method -lhd- too, so they are sorted out before the folder
    // branch.
    if (h.IsLink()) {
        LhaExtractLink(h);
        return;
    }
    if (h.IsFolder()) {
        if (OutputIsFile() && CreateStoredDirs && UseStoredDirs && !CreateStoredFolder(h.Attribute))
            ReportError(OutputName, {}, "0", msgErrorOpeningFile);
        CheckCrc(ckCrc16, h.FileCrc);
        return;
    }
    FileHandle handle = kInvalidHandle;
    if (!OpenOutput(handle)) {
        SkipProgress(h.UnpackedSize);
        FailCheck(ckCrc16);
        return;
    }
    bool decoded = false;
    try {
        decoded = LhaDecode(archive, h, handle);
    } catch (const EngineError&) {
        // A write failure, already reported: the entry fails its check.
    }
    // Runs after a refused or broken decode as well, so the opened handle is finished before the
    // verdict.
    FinishOutputUnix(handle, h.Attribute, h.UnixTime(), Entry.FileName);
    if (decoded)
        CheckCrc(ckCrc16, h.FileCrc);
    else
        FailCheck(ckCrc16);
}

void TUnLha::LhaExtractLink(const TLhaHeader& h) {
    // Level-0 headers keep DOS paths: a backslash stands between folders as 0xFF does.
    std::string target = h.LinkTarget();
    // A target of ..\file1 is written as ../file1.
    std::replace_if(
        target.begin(), target.end(), [](char c) { return c == '\xFF' || c == '\\'; }, '/');
    // The header's CRC is of no data: the target written is the whole entry.
    ExtractText(std::move(target), h.Attribute, h.UnixTime(), ckCrc16);
}

bool TUnLha::LhaDecode(TFileStream32& archive, const TLhaHeader& h, FileHandle handle) {
    // No offset is passed on below, so the stream has to stand at the data before a decoder
    // starts.
    archive.SetPosition(h.DataPos);
    CodecEntry entry{archive.Handle(), handle, h.DataSize, h.UnpackedSize};
    switch (h.Method()) {
    case '0':
        // With 9 bytes of data and an unpacked size of 5, five bytes are copied and the entry
        // still fails, since the sizes differ.
        return UnStore(archive, handle, std::min(h.DataSize, h.UnpackedSize), false, ckCrc16) == 0 &&
               h.DataSize == h.UnpackedSize;
    case '1':
        return Lh1DecodeEntry(*this, entry) == CodecStatus::Done;
    case '4':
        return LzhDecodeEntry(*this, {kLzhLh4, ckCrc16, false}, entry) == CodecStatus::Done;
    case '5':
        return LzhDecodeEntry(*this, {kLzhLh5, ckCrc16, false}, entry) == CodecStatus::Done;
    default:
        return LzhDecodeEntry(*this, {kLzhLh6, ckCrc16, false}, entry) == CodecStatus::Done;
    }
}

} // namespace qm

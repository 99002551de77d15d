/*
 * Creates and updates LHA archives. Old entries are parsed into a header list whose items carry a
 * TLzh record as raw bytes. A new file gets a provisional header, then its packed or stored data,
 * then the same header again with the final size and CRC; header_ holds the entry in progress
 * between these steps. Renamed entries get a new header in front of their copied data, and a
 * single zero byte closes the archive.
 */
#include "archive/formats/lha/Lha.h"

#include "archive/core/ArchiveFormats.h"
#include "archive/core/Crc.h"
#include "archive/core/EngineNames.h"
#include "archive/core/EngineUtils.h"
#include "archive/core/LocalFiles.h"
#include "archive/formats/ComponentCodecs.h"

#include <algorithm>
#include <cstring>

namespace qm {
namespace {

// An item whose header bytes do not have the record's exact size gives an all-zero record, so
// callers get zero sizes and date instead of stray memory.
TLzh RecordOf(const TCompHeaderItem& item) {
    TLzh r{};
    if (item.Header.size() == sizeof r) std::memcpy(&r, item.Header.data(), sizeof r);
    return r;
}

void StoreRecord(TCompHeaderItem& item, const TLzh& r) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(&r);
    item.Header.assign(p, p + sizeof r);
}

// The packed size comes from DataSize, not from the header's PackedSize, so DataSize must be set
// before this is called.
TLzh RecordFromHeader(const TLhaHeader& h) {
    TLzh r{};
    std::memcpy(r.MethodId, h.MethodId.data(), std::min<std::size_t>(h.MethodId.size(), 5));
    r.Attribute = h.Attribute;
    r.HeaderLevel = h.HeaderLevel;
    r.FileCrc = h.FileCrc;
    r.PackedSize = h.DataSize;
    r.UnpackedSize = h.UnpackedSize;
    r.FileDate = h.DosDateTime();
    return r;
}

// A stored name in the form level-0 headers use: '\' between folders.
std::string LhaStoredName(const std::string& name, bool translateOem) {
    std::string out = EncodeArchiveName(atLha, name, translateOem);
    std::replace(out.begin(), out.end(), '/', '\\');
    return out;
}

// Sets the name of a header of level 1 or 2: the file name apart, the folder (0xFF
// between folders) in a folder header; the UTF-16 names, which readers take first, go;
// other extended headers stay.
void SetExtendedName(TLhaHeader& h, const std::string& stored) {
    // The cut keeps the last separator with the folder: "docs\a\x.txt" gives the file name "x.txt"
    // and the folder "docs\a\", stored with 0xFF in place of both backslashes.
    const std::size_t cut = stored.find_last_of('\\');
    const std::string folder = cut == std::string::npos ? std::string() : stored.substr(0, cut + 1);
    h.FileName = cut == std::string::npos ? stored : stored.substr(cut + 1);
    std::string path = folder;
    std::replace(path.begin(), path.end(), '\\', '\xFF');
    auto& ext = h.Extended;
    ext.erase(std::remove_if(ext.begin(), ext.end(),
                             [](const TLhaExtHeader& e) {
                                 return e.ExtType == kLhaExtFolder ||
                                        e.ExtType == kLhaExtUtf16Name ||
                                        e.ExtType == kLhaExtUtf16Folder;
                             }),
              ext.end());
    // An existing name header is updated in place, because otherwise it would still hold the old
    // name. A level-2 header without one gains it; a level-1 header then relies on FileName alone.
    const auto name = std::find_if(ext.begin(), ext.end(),
                                   [](const TLhaExtHeader& e) { return e.ExtType == kLhaExtName; });
    if (name != ext.end())
        name->ExtData = h.FileName;
    else if (h.HeaderLevel == 2)
        ext.push_back({kLhaExtName, h.FileName});
    if (!path.empty()) ext.push_back({kLhaExtFolder, path});
}

} // namespace

TLha::TLha() {
    SupportedMethods = (1u << cmStore) | (1u << cmFrozen5) | (1u << cmFrozen6);
    SetCompressMethod(cmFrozen6);
    SetDefaultExt(".LHA");
    StoreArcType(atLha);
}

// The argument is ignored: this class handles one archive type, whatever the caller asks for.
void TLha::SetArcType(TArcType) {
    StoreArcType(atLha);
    AddDefaultExt();
}

// Starts at the first header LhaFirstHeader finds, which need not be at offset 0, and follows
// NextPos from entry to entry until the parser reports the end.
void TLha::ReadDirectory(TStream32& old, TCompHeaderObj& headerList) {
    EntriesMarked = 0;
    const ReadAtFn readAt = StreamReadAt(old);
    ArchiveStart = LhaFirstHeader(readAt, 0);
    TLhaHeader h;
    for (std::int64_t pos = ArchiveStart;; pos = h.NextPos) {
        const LhaRead read = LhaParseHeader(readAt, pos, h);
        if (read == LhaRead::End) break;
        // An entry cut short or a header that cannot be read is not copied blindly.
        if (read == LhaRead::Bad || h.NextPos > old.GetSize()) {
            RefuseUpdate({});
        }
        const std::string name = BackslashToSlash(LhaEntryName(h, TranslateOemChar));
        // The copy length runs from this header to the next one, so header and data can later be
        // copied as one piece.
        const int index = AddOldItem(headerList, name, pos, h.NextPos - pos);
        StoreRecord(headerList.Item(index), RecordFromHeader(h));
    }
}

void TLha::GetFileInfo(const TCompHeaderItem& item, TCompFileInfo& info) {
    const TLzh r = RecordOf(item);
    info.Date = r.FileDate;
    info.Attr = r.Attribute;
    info.PackedSize = r.PackedSize;
    info.UnpackedSize = r.UnpackedSize;
}

// The record is read, changed and stored back, so the method, header level and CRC, which
// TCompFileInfo does not supply here, survive.
void TLha::SetFileInfo(TCompHeaderItem& item, const TCompFileInfo& info) {
    TLzh r = RecordOf(item);
    r.FileDate = info.Date;
    r.Attribute = static_cast<std::uint8_t>(info.Attr);
    r.PackedSize = info.PackedSize;
    r.UnpackedSize = info.UnpackedSize;
    StoreRecord(item, r);
}

// Writes header_ at a given place. CompressStream calls it twice for a file, and the second header
// must be as long as the first or it would run into the data; only sizes, CRC and a method id of
// equal length change in between.
void TLha::WriteHeader(TStream32& target, std::int64_t at) {
    const std::string bytes = LhaWriteHeader(header_);
    target.SetPosition(at);
    target.WriteBuffer(bytes.data(), static_cast<std::int32_t>(bytes.size()));
}

bool TLha::CompressStream(TStream32& target, int index, TCompHeaderObj& headerList) {
    TCompHeaderItem& item = headerList.Item(index);
    const bool folder = (item.Info.Attr & faDirectory) != 0;
    header_ = {};
    header_.FileName = LhaStoredName(folder ? AppendDirTail(item.StoredName) : item.StoredName,
                                     TranslateOemChar);
    // Byte 0xFF is a folder separator to LHA readers, this engine's included.
    if (header_.FileName.size() > kLhaMaxLevel0Name ||
        header_.FileName.find('\xFF') != std::string::npos) {
        ReportError(item.Name, {}, "0", msgInvalidFileName);
        return false;
    }
    header_.FileDate = GetFileDate(item.Info.Date);
    header_.Attribute = static_cast<std::uint8_t>(item.Info.Attr);
    // The checksum runs per entry, so it starts afresh here.
    Codec.Crc16 = kCrc16Start;
    Entry.Encrypted = false;
    const std::int64_t headerAt = target.GetPosition();
    if (folder) {
        // A folder gets an entry of its own only when that option is on and the folder is empty; a
        // folder with files shows up through their names.
        if (!StoreEmptySubDirs || !DirIsEmpty(item.SourcePath)) return false;
        header_.MethodId = "-lhd-";
        header_.Attribute = faDirectory;
        WriteHeader(target, headerAt);
        BuildCentralHeader(index, item.Info.Attr, headerList);
        return true;
    }
    int error = 0;
    TFileStream32 source(item.SourcePath, error, fmOpenRead | fmShareDenyNone);
    if (error != 0) throw EFOpenError(msgErrorOpeningFile, item.SourcePath);
    source.Pump = Pump;
    // Files of 4 GiB or more were left out when scanned.
    const std::int64_t size = source.GetSize();
    Counters.CurrentFileSize = static_cast<double>(size);
    header_.UnpackedSize = static_cast<std::uint32_t>(size);
    // An empty file is stored, as there is nothing to pack.
    const bool store = size == 0 || CompressMethod() == cmStore || StoredType(item.Name);
    header_.MethodId = store ? "-lh0-" : CompressMethod() == cmFrozen5 ? "-lh5-" : "-lh6-";
    WriteHeader(target, headerAt);
    const std::int64_t dataAt = target.GetPosition();
    // UnpackedSize was taken when the source was opened, so an entry whose source changed size
    // meanwhile is not accepted.
    if (!WriteData(source, target, dataAt) || !SourceKeptSize(source, size, item.SourcePath))
        return false;
    const std::int64_t end = target.GetSize();
    // The data length is what lies behind the header: data starting at 1030 in a target that ends
    // at 1530 gives 500.
    header_.DataSize = header_.PackedSize = static_cast<std::uint32_t>(end - dataAt);
    header_.FileCrc = static_cast<std::uint16_t>(Codec.Crc16);
    WriteHeader(target, headerAt);
    // Rewriting the header left the position in front of the data; the next entry has to follow
    // the end.
    target.SetPosition(end);
    BuildCentralHeader(index, item.Info.Attr, headerList);
    return true;
}

// Writes the data by the method in header_ and falls back to storing when packing does not pay.
// The encoder works on file handles, so the target must be a handle stream.
bool TLha::WriteData(TFileStream32& source, TStream32& target, std::int64_t dataAt) {
    if (header_.Method() == '0') return StoreData(source, target, dataAt);
    auto* file = dynamic_cast<THandleStream32*>(&target);
    if (!file) RaiseWriteError();
    CodecEntry entry{source.Handle(), file->Handle(), header_.UnpackedSize, 0};
    const LzhEncodeParams& params = header_.Method() == '5' ? kLzhEncodeLh5 : kLzhEncodeLh6;
    const CodecStatus status = LzhEncodeEntry(*this, params, ckCrc16, false, entry);
    // Packed data must be strictly smaller: 100 bytes that pack to 100 are stored instead.
    if (status == CodecStatus::Done && target.GetSize() - dataAt < header_.UnpackedSize) return true;
    if (status != CodecStatus::Done && status != CodecStatus::Unpackable) return false;
    // The id is changed before storing, so that the header written afterwards names the method
    // really used.
    header_.MethodId = "-lh0-";
    return StoreData(source, target, dataAt);
}

// Cuts off what a packing attempt may have written after dataAt and rewinds the source, so the
// stored copy begins at its first byte.
bool TLha::StoreData(TStream32& source, TStream32& target, std::int64_t dataAt) {
    target.SetSize64(dataAt);
    target.SetPosition(dataAt);
    source.SetPosition(0);
    return StoreFile(source, target, ckCrc16);
}

// Writes nothing to the archive: it keeps the finished header as the item's record, which
// ReportEntries reads later.
void TLha::BuildCentralHeader(int index, int, TCompHeaderObj& headerList) {
    header_.DataSize = header_.PackedSize;
    StoreRecord(headerList.Item(index), RecordFromHeader(header_));
}

void TLha::EndFile() {
    if (OnEnd) OnEnd(*this, OutputName, Codec.Crc16 == header_.FileCrc);
}

// An unchanged entry is copied whole, header included, so its size is the length noted by
// ReadDirectory.
std::int64_t TLha::GetEntryCopySize(TStream32&, std::int64_t newOffset, TCompHeaderItem& item) {
    item.Info.Offset = newOffset;
    return item.Info.CopyLength;
}

// Parses the old header again, changes only the name and appends the new header and the untouched
// packed data to the target.
void TLha::RenameEntry(TStream32& source, TStream32& target, TCompHeaderObj& headerList, int index) {
    TCompHeaderItem& item = headerList.Item(index);
    TLhaHeader h;
    if (LhaParseHeader(StreamReadAt(source), item.Info.Offset, h) != LhaRead::Ok) RaiseWriteError();
    const std::string stored = LhaStoredName(item.StoredName, TranslateOemChar);
    if (h.HeaderLevel == 0)
        h.FileName = stored;
    else
        SetExtendedName(h, stored);
    const std::string bytes = LhaWriteHeader(h);
    // An empty result means that no header could be made for this name, which is reported before
    // the update is broken off.
    if (bytes.empty()) {
        ReportError(item.Name, {}, "0", msgInvalidFileName);
        RaiseWriteError();
    }
    const std::int64_t at = target.GetSize();
    target.SetPosition(at);
    target.WriteBuffer(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    source.SetPosition(h.DataPos);
    if (h.DataSize > 0 && target.CopyFrom(source, nullptr, {}, h.DataSize) != h.DataSize)
        RaiseWriteError();
    item.Info.Offset = at;
    // The new header may differ in length: one of 33 bytes before 500 bytes of data makes 533,
    // whatever the old entry took.
    item.Info.CopyLength = static_cast<std::int64_t>(bytes.size()) + h.DataSize;
}

// LHA has no central directory; a zero where the next header's size would stand marks the end.
TDirectoryResult TLha::WriteDirectory(TStream32& target, TCompHeaderObj&) {
    const char end = 0;
    target.SetPosition(target.GetSize());
    target.WriteBuffer(&end, 1);
    return drWritten;
}

void TLha::ReportEntries(TCompHeaderObj& headerList) {
    TotalPackedSize = TotalUnpackedSize = 0;
    for (int i = 0; i < headerList.Count(); ++i) {
        const TCompHeaderItem& item = headerList.Item(i);
        if (item.Info.Action == caLeaveOut) continue;
        const TLzh r = RecordOf(item);
        // Sizes are added before the filter below, so entries kept from the old archive count in
        // the totals although they are not reported.
        TotalPackedSize += r.PackedSize;
        TotalUnpackedSize += r.UnpackedSize;
        if (Switch == swDelete || item.Info.Action != caCompress) continue;
        if (!OnRead) return;
        // The method number is the character code of the id's fourth character: "-lh6-" gives '6',
        // which is 54.
        const int method = static_cast<unsigned char>(r.MethodId[3]);
        Entry.FileName = item.Name;
        Entry.VersionMadeBy = Entry.VersionNeeded = 0;
        Entry.PackedSize = r.PackedSize;
        Entry.UnpackedSize = r.UnpackedSize;
        Entry.Crc = r.FileCrc;
        Entry.Encrypted = false;
        Entry.Method = method;
        Entry.MethodName = GetMethodName(method, 0);
        Entry.Attr = r.Attribute;
        Entry.InternalAttr = faArchive;
        Entry.Ratio = CompressionRatio(r.PackedSize, r.UnpackedSize);
        if (r.FileDate > 0) Entry.Date = DosDateToDateTime(r.FileDate);
        Entry.Comment.clear();
        OnRead(*this, item.Info.Offset, i);
    }
}

} // namespace qm

/*
 * Rewrites zip and jar archives: the old archive is read into a header list, its entries are
 * copied, renamed, left out or joined by newly compressed ones, and a new central directory is
 * written behind them. Each list item carries a plain central record as raw bytes, which the
 * methods unpack, change and store back. An entry's offset in that record is final only once the
 * entry has its place in the target, so the directory has to be written last. Old archives are
 * read through the end record when one is found, otherwise by following the local headers from the
 * start. Whatever does not fit the 32-bit offsets and 16-bit counts of the plain format is refused
 * by an exception.
 */
#include "archive/formats/zip/Zip.h"

#include "archive/core/ArchiveFormats.h"
#include "archive/core/EngineNames.h"
#include "archive/core/EngineUtils.h"
#include "archive/core/ReadWindow.h"
#include "archive/formats/zip/DiskSpan.h"
#include "archive/formats/zip/ZipDetect.h"
#include "archive/formats/zip/ZipHeaderCodec.h"
#include "platform/Volumes.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace qm {

namespace {

// Offsets are stored in 32 bits and entry counts in 16. The writer creates no Zip64 records, so
// these are hard limits, tested before a value is narrowed for writing.
constexpr std::int64_t kMaxOffset = 0xFFFFFFFFll;
constexpr int kMaxEntries = 0xFFFF;
// An end record and the longest comment after it.
constexpr std::int64_t kEndSearch = 22 + 0xFFFF;
constexpr std::uint16_t kVersion = 20;
constexpr std::size_t kDirectoryWindow = 65536;
constexpr std::size_t kLocalWindow = 8192;
constexpr std::uint32_t kZip64LocatorSig = ZipSig('P', 'K', 6, 7);

template <typename Record> std::vector<std::uint8_t> RecordBytes(const Record& r) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(&r);
    return {p, p + sizeof r};
}

// A Header of any other size, such as an item that has no record yet, gives an all-zero record
// instead of a partial one.
TZipCentralHeader CentralOf(const TCompHeaderItem& item) {
    TZipCentralHeader c{};
    if (item.Header.size() == sizeof c) std::memcpy(&c, item.Header.data(), sizeof c);
    return c;
}

void StoreCentral(TCompHeaderItem& item, const TZipCentralHeader& c) {
    item.Header = RecordBytes(c);
}

// A failed seek or short read gives an empty string, which looks the same as a request for 0
// bytes. A caller that must tell them apart compares the size, as FindEndRecord does.
std::string ReadBytes(TStream32& s, std::int64_t at, std::int64_t length) {
    std::string bytes(static_cast<size_t>(length), '\0');
    if (s.Seek64(at, soFromBeginning) != at ||
        s.Read(bytes.data(), static_cast<std::int32_t>(length)) != length)
        bytes.clear();
    return bytes;
}

// The length of the data descriptor at `at` that ends an entry with flag bit 3, or -1.
// Sizes are 64 bits wide after a local header with a Zip64 block.
std::int64_t DescriptorLength(TStream32& s, std::int64_t at, const TZipCentralHeader& c,
                              bool wideSizes) {
    std::uint32_t words[3] = {};
    if (s.Seek64(at, soFromBeginning) != at || s.Read(words, 12) != 12) return -1;
    const std::int64_t sizes = wideSizes ? 16 : 8;
    // With the leading marker the descriptor is marker, CRC and two sizes: 4 + 4 + 8 = 16 bytes,
    // or 24 with wide sizes. Without it the lengths are 12 and 20. For wide sizes words[2] is the
    // low half of the packed size. Both CRC and size must agree with the directory, since the
    // marker is optional and proves nothing alone.
    if (words[0] == kZipSpanMarker && words[1] == c.Crc32 && words[2] == c.PackedSize)
        return 8 + sizes;
    if (words[0] == c.Crc32 && words[1] == c.PackedSize) return 4 + sizes;
    return -1;
}

} // namespace

TZip::TZip() {
    SupportedMethods = (1u << cmStore) | (1u << cmDeflate);
    SetCompressMethod(cmDeflate);
    SetDefaultExt(".ZIP");
    StoreArcType(atZip);
}

// The requested type is ignored: this class writes zip archives only, and TJar does the same for
// its own type.
void TZip::SetArcType(TArcType) {
    StoreArcType(atZip);
    AddDefaultExt();
}

// The TZip constructor has already run and set the zip extension and type; both are replaced here,
// while its methods stay in force.
TJar::TJar() {
    SetDefaultExt(".JAR");
    StoreArcType(atJar);
}

void TJar::SetArcType(TArcType) {
    StoreArcType(atJar);
    AddDefaultExt();
}

// Does not return: after reporting the error it throws, so the checks that call it need no return
// of their own and the code behind them may rely on the tested condition.
void TZip::Refuse(const std::string& detail) {
    RaiseError(TExceptClass::Raise, ArchiveFile(), detail, "0", msgUpdateFailed);
    throw E_RAISE(msgUpdateFailed, ArchiveFile());
}

// Reads the last 65557 bytes at most (22 for the record, 65535 for its comment) and searches them
// backwards, so the candidate nearest the end of the file wins. A file shorter than 22 bytes never
// enters the loop. On success the record is left, deciphered, in the detection data, where
// ReadCentralDirectory and ReadFirstHeader pick it up.
bool TZip::FindEndRecord(TStream32& old, std::int64_t& endAt) {
    const std::int64_t size = old.GetSize();
    const std::int64_t block = std::min(kEndSearch, size);
    const std::string tail = ReadBytes(old, size - block, block);
    if (static_cast<std::int64_t>(tail.size()) != block) return false;
    for (std::int64_t i = block - 22; i >= 0; --i) {
        TZipEndOfCentralDir end{};
        std::memcpy(&end, tail.data() + i, sizeof end);
        bool enciphered = false;
        if (tail[static_cast<size_t>(i)] != 'P' ||
            ClassifyZipSignature(end.Signature, zrEnd, enciphered) != zrEnd)
            continue;
        // Must precede the comment check, which reads a field of the record.
        if (enciphered) DecipherZipHeader(Codec.Keys, &end, zrEnd);
        // The comment must end within the file.
        if (i + 22 + end.CommentLength > block) continue;
        ZipDetection(ArchiveDetail).EndRecord = end;
        endAt = size - block + i;
        return true;
    }
    return false;
}

void TZip::ReadDirectory(TStream32& old, TCompHeaderObj& headerList) {
    removedBytes_ = 0;
    EntriesMarked = 0;
    ArchiveStart = 0;
    std::int64_t endAt = 0;
    if (FindEndRecord(old, endAt))
        ReadCentralDirectory(old, endAt, headerList);
    else
        ReadLocalHeaders(old, headerList);
    // The directory walk stops at this limit by itself; the test here also covers the walk over
    // local headers.
    if (headerList.Count() > kMaxEntries) Refuse("65535");
}

void TZip::ReadCentralDirectory(TStream32& old, std::int64_t endAt, TCompHeaderObj& headerList) {
    const TZipEndOfCentralDir end = ZipDetection(ArchiveDetail).EndRecord;
    // Only a directory that lies with all its entries on a single volume can be rewritten.
    if (EndNeedsZip64(end) || end.DiskNumber != 0 || end.CentralDirDisk != 0) Refuse({});
    headerList.ArchiveComment = ReadBytes(old, endAt + 22, end.CommentLength);
    // Zip64 records between the directory and the end record (written by tools that
    // did not know the sizes in advance) are dropped with the old end record.
    std::int64_t dirEnd = endAt;
    std::uint32_t locator[5] = {};
    // The locator counts only if it stands directly before the end record, its offset has a zero
    // high half, and at least 56 bytes for the Zip64 end record fit between that offset and the
    // locator. Otherwise the directory is taken to end at the end record.
    if (endAt >= 20 + 56 && old.Seek64(endAt - 20, soFromBeginning) == endAt - 20 &&
        old.Read(locator, 20) == 20 && locator[0] == kZip64LocatorSig && locator[3] == 0 &&
        locator[2] + std::int64_t{56} <= endAt - 20)
        dirEnd = locator[2];
    // The directory is placed by counting back from its end, not by its recorded offset, so data
    // put in front of the archive does no harm. With a recorded offset of 5000 and a directory
    // found at 6000, the shift is 1000 and is added to each local header offset below. A negative
    // shift is refused.
    const std::int64_t dirAt = dirEnd - static_cast<std::int64_t>(end.CentralDirSize);
    if (dirAt < 0 || dirAt < end.CentralDirOffset) Refuse({});
    const std::int64_t offsetShift = dirAt - end.CentralDirOffset;
    ZipDetection(ArchiveDetail).OffsetShift = offsetShift;
    // Starts at the directory and is lowered to the smallest local header offset during the walk,
    // so it ends at the first entry, behind any leading data.
    ArchiveStart = dirAt;
    commentDirAt_ = end.CentralDirOffset == dirAt ? dirAt : -1;
    // Room for the old entries and a quarter as many new ones: a list that grows moves
    // (and so touches) every item.
    const auto entries = static_cast<int>(std::min<std::int64_t>(end.TotalEntries, (dirEnd - dirAt) / 46));
    headerList.Reserve(entries + entries / 4 + 16);
    std::int64_t at = dirAt;
    int records = 0;
    std::string raw;
    TZipKeys keys;
    // The directory and the local headers each through a window of their own.
    TReadWindow directory(old, kDirectoryWindow);
    TReadWindow locals(old, kLocalWindow);
    while (at < dirEnd) {
        directory.SetPosition(at);
        TZipCentralHeader c{};
        bool enciphered = false;
        if (!ReadZipHeader(directory, c, zrCentral, raw, keys, &enciphered) || CentralNeedsZip64(c))
            Refuse({});
        // Name, extra field and comment follow the fixed 46 bytes in this order. The sum is
        // checked against the directory's end before the variable parts are read.
        const std::int64_t next = at + 46 + c.NameLength + c.ExtraLength + c.CommentLength;
        if (next > dirEnd) Refuse({});
        const std::string extra = ReadBytes(directory, at + 46 + c.NameLength, c.ExtraLength);
        const std::string comment =
            ReadBytes(directory, at + 46 + c.NameLength + c.ExtraLength, c.CommentLength);
        if (HasExtraBlock(extra, kZip64ExtraId)) Refuse({});
        if (++records > kMaxEntries) Refuse("65535");
        // The entry's local header and data lie whole before the directory.
        const std::int64_t local = c.LocalHeaderOffset + offsetShift;
        TZipLocalHeader l{};
        std::string localName;
        locals.SetPosition(local);
        // A local header that names another entry would be copied with the wrong bounds.
        if (!ReadZipHeader(locals, l, zrLocal, localName, keys) || localName != raw) Refuse(raw);
        // Becomes the number of bytes to copy for the entry. A 5-byte name, no extra field and 100
        // packed bytes make 135; a 16-byte descriptor raises that to 151. The sizes come from the
        // directory record because a local header with a descriptor may not hold them.
        std::int64_t length = 30 + l.NameLength + l.ExtraLength + std::int64_t{c.PackedSize};
        if (c.Flags & kFlagDataDescriptor) {
            const bool wide = HasExtraBlock(ReadBytes(locals, local + 30 + l.NameLength, l.ExtraLength),
                                            kZip64ExtraId);
            const std::int64_t descriptor = DescriptorLength(locals, local + length, c, wide);
            if (descriptor < 0) Refuse(raw);
            length += descriptor;
        }
        if (local + length > dirAt) Refuse(raw);
        ArchiveStart = std::min(ArchiveStart, local);
        // Taken from the strings really read, so that the record and the bytes kept beside it
        // agree.
        c.ExtraLength = static_cast<std::uint16_t>(extra.size());
        c.CommentLength = static_cast<std::uint16_t>(comment.size());
        AddOldEntry(headerList, c, raw, local, length, enciphered, extra);
        TCompHeaderItem& item = headerList.Item(headerList.Count() - 1);
        item.Info.Extra = extra;
        // AddOldEntry has just settled the action, so this has to follow it. Comments of entries
        // that are left out are not kept.
        if (item.Info.Action != caLeaveOut) item.Info.Comment = comment;
        at = next;
    }
    if (records != end.TotalEntries && !(end.TotalEntries == 0xFFFF && records > 0xFFFF)) Refuse({});
}

// Each entry must begin exactly where the one before it ended, starting at offset 0. The walk
// stops at the first thing that is not a local header, and the archive is accepted only if that
// point is the end of the file and at least one entry was found.
void TZip::ReadLocalHeaders(TStream32& old, TCompHeaderObj& headerList) {
    const std::int64_t size = old.GetSize();
    std::int64_t at = 0;
    std::string raw;
    TZipKeys keys;
    while (at + 30 <= size) {
        old.SetPosition(at);
        TZipLocalHeader l{};
        bool enciphered = false;
        if (!ReadZipHeader(old, l, zrLocal, raw, keys, &enciphered)) break;
        // Without a directory the sizes of such an entry are unknown.
        if ((l.Flags & kFlagDataDescriptor) || SizesNeedZip64(l)) Refuse(raw);
        const std::int64_t length = 30 + l.NameLength + l.ExtraLength + std::int64_t{l.PackedSize};
        if (at + length > size) Refuse(raw);
        // No directory exists, so a central record is built from the local header for the later
        // steps, which work on central records alone.
        TZipCentralHeader c = CentralFromLocal(l);
        c.VersionMadeBy = kVersion;
        c.LocalHeaderOffset = static_cast<std::uint32_t>(at);
        std::string extra = ReadBytes(old, at + 30 + l.NameLength, l.ExtraLength);
        AddOldEntry(headerList, c, raw, at, length, enciphered, extra);
        // Moved only after AddOldEntry, which reads the same string through a view to work out the
        // name.
        headerList.Item(headerList.Count() - 1).Info.Extra = std::move(extra);
        at += length;
    }
    // Anything but a run of whole entries is not an archive this writer may rewrite.
    if (headerList.Count() == 0 || at != size) Refuse({});
}

// Keeps two names: the converted one for matching and display, and the raw bytes as StoredName, so
// that the new directory repeats exactly the name in the copied local header. Info.Offset is the
// true position in the old file, shift included. Entries chosen for deletion stay in the list as
// caLeaveOut and count towards removedBytes_ instead of the copy total.
void TZip::AddOldEntry(TCompHeaderObj& headerList, TZipCentralHeader c, const std::string& raw,
                       std::int64_t offset, std::int64_t length, bool enciphered,
                       std::string_view extra) {
    const std::string name =
        BackslashToSlash(ZipEntryName(raw, c.Flags, c.VersionMadeBy, TranslateOemChar, extra));
    TCompFileInfo info;
    info.Offset = offset;
    info.CopyLength = length;
    info.HeaderEnciphered = enciphered;
    info.Action = caCopy;
    if (DeleteSelects(name)) {
        info.Action = caLeaveOut;
        ++EntriesMarked;
        removedBytes_ += length;
    } else {
        Counters.ArchiveTotal += static_cast<double>(length);
    }
    c.NameLength = static_cast<std::uint16_t>(raw.size());
    const int index = headerList.AddItem(info, name, 0, 0, nullptr);
    TCompHeaderItem& item = headerList.Item(index);
    item.StoredName = raw;
    StoreCentral(item, c);
}

// Sets NextHeaderPos, from which ReadHeader continues, so it must run before ReadHeader is called
// for further entries. It also settles whether central or local headers are walked. An empty
// directory starts at the end record itself and gives false.
bool TZip::ReadFirstHeader(std::string& name, TStream32& stream, bool& central) {
    std::int64_t endAt = 0;
    central = FindEndRecord(stream, endAt);
    NextHeaderPos = central ? endAt - ZipDetection(ArchiveDetail).EndRecord.CentralDirSize : 0;
    if (central && NextHeaderPos == endAt) return false;
    return ReadHeader(stream, name, central);
}

// Reads the header at NextHeaderPos and moves that position on: past the record in a directory,
// past the packed data as well among local headers. On failure the position and the name stay as
// they were.
bool TZip::ReadHeader(TStream32& stream, std::string& name, bool central) {
    std::string raw;
    TZipKeys keys;
    CurrentHeaderPos = NextHeaderPos;
    stream.SetPosition(NextHeaderPos);
    if (central) {
        if (!ReadZipHeader(stream, CentralHeader, zrCentral, raw, keys)) return false;
        const TZipCentralHeader& c = CentralHeader;
        NextHeaderPos += 46 + c.NameLength + c.ExtraLength + c.CommentLength;
        name = ZipEntryName(raw, c.Flags, c.VersionMadeBy, TranslateOemChar);
    } else {
        if (!ReadZipHeader(stream, LocalHeader, zrLocal, raw, keys)) return false;
        const TZipLocalHeader& l = LocalHeader;
        NextHeaderPos += 30 + l.NameLength + l.ExtraLength + std::int64_t{l.PackedSize};
        // A local header has no field for the version it was made by, hence the 0.
        name = ZipEntryName(raw, l.Flags, 0, TranslateOemChar);
    }
    Entry.FileName = name;
    return true;
}

void TZip::GetFileInfo(const TCompHeaderItem& item, TCompFileInfo& info) {
    const TZipCentralHeader c = CentralOf(item);
    info.Date = c.DosDateTime;
    info.Attr = static_cast<int>(c.ExternalAttr);
    info.PackedSize = c.PackedSize;
    info.UnpackedSize = c.UnpackedSize;
}

// Changes only these four fields; method, CRC, flags and offset survive because the stored record
// is unpacked first and packed again.
void TZip::SetFileInfo(TCompHeaderItem& item, const TCompFileInfo& info) {
    TZipCentralHeader c = CentralOf(item);
    c.DosDateTime = info.Date;
    c.PackedSize = info.PackedSize;
    c.UnpackedSize = info.UnpackedSize;
    c.ExternalAttr = static_cast<std::uint32_t>(info.Attr);
    StoreCentral(item, c);
}

// A provisional header: CRC, packed size and flags are still zero, and the method is assumed to be
// deflate until CompleteLocalHeader knows the result.
void TZip::InitLocalHeader(const TCompFileInfo& info) {
    local_ = {};
    local_.Signature = ZipSignature(zrLocal, info.HeaderEnciphered);
    local_.VersionNeeded = kVersion;
    local_.DosDateTime = GetFileDate(info.Date);
    local_.UnpackedSize = info.UnpackedSize;
    local_.Method = 8;
}

void TZip::CompressFile(TStream32& target, int index, bool& done, TCompHeaderObj& headerList) {
    done = false;
    InitLocalHeader(headerList.Item(index).Info);
    // Storing also goes through the deflate settings, so the type is chosen before the base class
    // takes over.
    if (CompressMethod() == cmStore) DeflateType = dtDeflateS;
    TCompBase::CompressFile(target, index, done, headerList);
}

void TZip::CompleteLocalHeader(std::uint32_t unpackedSize, std::uint32_t packedSize) {
    // With no input the CRC register still holds its start value, whereas the CRC of empty data is
    // 0. Codec.Crc32 itself is corrected because EndFile compares it with the header.
    if (unpackedSize == 0 && Codec.Crc32 == kCrc32Start) Codec.Crc32 = 0;
    local_.Signature = kZipLocalSig;
    local_.ExtraLength = 0;
    local_.NameLength = static_cast<std::uint16_t>(CurrentStoredName.size());
    local_.UnpackedSize = unpackedSize;
    local_.Crc32 = Codec.Crc32;
    local_.Flags = Entry.Encrypted ? kFlagEncrypted : 0;
    if (MethodCode == 8)
        local_.Flags = DeflateFlags(local_.Flags);
    else
        local_.Method = 0;
    local_.Flags |= NameFlags(CurrentStoredName);
    local_.PackedSize = packedSize;
    // The copy must be taken before enciphering: BuildCentralHeader derives the directory record
    // from it and EndFile reads its CRC.
    plainLocal_ = local_;
    if (HeaderList && HeaderList->Item(CurrentIndex).Info.HeaderEnciphered) {
        TZipKeys keys;
        local_.Signature = ZipSignature(zrLocal, true);
        // The signature is set first, then header and name are enciphered in that order with the
        // same keys. The name is changed in place, so its length and flags had to be taken from it
        // earlier.
        EncipherZipHeader(keys, &local_, zrLocal);
        EncipherZipName(keys, CurrentStoredName.data(), CurrentStoredName.size());
    }
}

void TZip::BuildCentralHeader(int index, int attr, TCompHeaderObj& headerList) {
    TCompHeaderItem& item = headerList.Item(index);
    // Tested before the offset is narrowed to 32 bits below.
    if (item.Info.Offset > kMaxOffset) Refuse(item.Name);
    TZipCentralHeader c = CentralFromLocal(plainLocal_);
    c.VersionMadeBy = kVersion;
    c.InternalAttr = 1;
    c.ExternalAttr = static_cast<std::uint32_t>(attr);
    MarkNameHost(c, item.StoredName, (attr & faDirectory) != 0);
    c.LocalHeaderOffset = static_cast<std::uint32_t>(item.Info.Offset);
    StoreCentral(item, c);
}

void TZip::EndFile() {
    if (OnEnd) OnEnd(*this, OutputName, Codec.Crc32 == plainLocal_.Crc32);
}

// Here at is the entry's new position in the target. It replaces Info.Offset, so a caller that
// still needs the old position must take it before this call. The result is the length of the
// whole entry, from local header to descriptor.
std::int64_t TZip::GetEntryCopySize(TStream32&, std::int64_t at, TCompHeaderItem& item) {
    // The entry's local header and length were checked when the directory was read.
    if (at > kMaxOffset) Refuse(item.Name);
    TZipCentralHeader c = CentralOf(item);
    c.LocalHeaderOffset = static_cast<std::uint32_t>(at);
    StoreCentral(item, c);
    item.Info.Offset = at;
    return item.Info.CopyLength;
}

// Expects source to stand at the entry's local header and StoredName to hold the new name. Only
// header and name are written anew; the extra field, data and descriptor are copied unchanged.
void TZip::RenameEntry(TStream32& source, TStream32& target, TCompHeaderObj& headerList, int index) {
    TCompHeaderItem& item = headerList.Item(index);
    const std::int64_t at = target.GetSize();
    if (at > kMaxOffset) Refuse(item.Name);
    TZipLocalHeader l{};
    std::string oldName;
    TZipKeys keys;
    bool enciphered = false;
    if (!ReadZipHeader(source, l, zrLocal, oldName, keys, &enciphered)) RaiseWriteError();
    // Must be worked out before NameLength is overwritten. With a copy length of 135 and a 5-byte
    // name, 100 bytes remain; a new name of 9 bytes then gives a new copy length of 139.
    const std::int64_t rest = item.Info.CopyLength - 30 - l.NameLength;
    item.StoredName = EncodeArchiveName(ArcType(), item.StoredName, TranslateOemChar);
    l.NameLength = static_cast<std::uint16_t>(item.StoredName.size());
    // The UTF-8 flag described the old name, so it is cleared and set again as the new name
    // requires. The other flags still describe the copied data.
    l.Flags = static_cast<std::uint16_t>((l.Flags & ~kFlagUtf8Name) | NameFlags(item.StoredName));
    std::string bytes;
    AppendZipHeader(bytes, l, zrLocal, item.StoredName, enciphered);
    target.SetPosition(at);
    target.WriteBuffer(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    // (A count of 0 would copy the whole source.)
    if (rest > 0 && target.CopyFrom(source, nullptr, {}, rest) != rest) RaiseWriteError();
    TZipCentralHeader c = CentralOf(item);
    c.NameLength = l.NameLength;
    c.Flags = l.Flags;
    MarkNameHost(c, item.StoredName, (c.ExternalAttr & faDirectory) != 0);
    c.LocalHeaderOffset = static_cast<std::uint32_t>(at);
    StoreCentral(item, c);
    item.Info.Offset = at;
    item.Info.CopyLength = 30 + l.NameLength + rest;
}

// An archive without entries is just an end record, and the old archive comment is carried over
// into it.
void TZip::WriteEmptyArchive(TStream32& target) {
    TCompHeaderObj none;
    none.ArchiveComment = HeaderList ? HeaderList->ArchiveComment : std::string();
    WriteCentralDirectory(target, none);
}

// The directory's size and count are known before anything is written; its records then
// go out through one buffer, a block at a time.
void TZip::WriteCentralDirectory(TStream32& target, const TCompHeaderObj& headerList) {
    const std::int64_t dirAt = target.GetSize();
    std::int64_t dirSize = 0;
    int written = 0;
    for (int i = 0; i < headerList.Count(); ++i) {
        const TCompHeaderItem& item = headerList.Item(i);
        // Both passes must skip the same items, or the size and count in the end record would not
        // match the records written.
        if (item.Info.Action == caLeaveOut) continue;
        if (++written > kMaxEntries) Refuse("65535");
        dirSize += static_cast<std::int64_t>(sizeof(TZipCentralHeader) + item.StoredName.size() +
                                             item.Info.Extra.size() + item.Info.Comment.size());
    }
    if (dirAt > kMaxOffset || dirAt + dirSize > kMaxOffset) Refuse({});
    target.SetPosition(dirAt);
    std::string block;
    // Enough to avoid reallocation: the block holds fewer than 65536 bytes when a record is begun,
    // and a record adds at most 46 bytes and three parts of 65535. The end record with its comment
    // fits as well.
    block.reserve(kDirectoryWindow + sizeof(TZipCentralHeader) + 3 * 0xFFFF);
    for (int i = 0; i < headerList.Count(); ++i) {
        const TCompHeaderItem& item = headerList.Item(i);
        if (item.Info.Action == caLeaveOut) continue;
        TZipCentralHeader c = CentralOf(item);
        // The lengths are set afresh from the strings about to be written, as the stored record
        // may date from before a change to them.
        c.NameLength = static_cast<std::uint16_t>(item.StoredName.size());
        c.ExtraLength = static_cast<std::uint16_t>(item.Info.Extra.size());
        c.CommentLength = static_cast<std::uint16_t>(item.Info.Comment.size());
        AppendZipHeader(block, c, zrCentral, item.StoredName, item.Info.HeaderEnciphered);
        block += item.Info.Extra;
        block += item.Info.Comment;
        if (block.size() >= kDirectoryWindow) {
            target.WriteBuffer(block.data(), static_cast<std::int32_t>(block.size()));
            block.clear();
        }
    }
    TZipEndOfCentralDir end{};
    end.Signature = kZipEndSig;
    end.EntriesOnDisk = end.TotalEntries = static_cast<std::uint16_t>(written);
    end.CentralDirSize = static_cast<std::uint32_t>(dirSize);
    end.CentralDirOffset = static_cast<std::uint32_t>(dirAt);
    // A longer archive comment is cut to 65535 bytes, and the append below uses this same length.
    end.CommentLength = static_cast<std::uint16_t>(std::min<size_t>(headerList.ArchiveComment.size(), 0xFFFF));
    block.append(reinterpret_cast<const char*>(&end), sizeof end);
    block.append(headerList.ArchiveComment, 0, end.CommentLength);
    target.WriteBuffer(block.data(), static_cast<std::int32_t>(block.size()));
    ZipDetection(ArchiveDetail).EndRecord = end;
}

// The complete archive, directory included, is written to target first; for a removable drive it
// is then spread over disks from there. Success in that case is drElsewhere, as the result does
// not lie in target.
TDirectoryResult TZip::WriteDirectory(TStream32& target, TCompHeaderObj& headerList) {
    ProgressProc(0, 0);
    WriteCentralDirectory(target, headerList);
    if (DiskManager.DriveType == static_cast<int>(platform::DriveKind::Removable))
        return SpreadArchive(target);
    return drWritten;
}

TDirectoryResult TZip::SpreadArchive(TStream32& archive) {
    TDiskSpanObj span(*this, archive, ArchiveFile());
    span.OnInsertDisk = OnInsertDisk;
    span.OnClearDisk = OnClearDisk;
    span.OnDiskSpanFileExists = OnDiskSpanFileExists;
    span.LeaveSpaceOnFirstDisk = LeaveSpaceOnFirstDisk;
    return span.WriteArchive() ? drElsewhere : drFailed;
}

// Sums the sizes of all entries kept, but raises OnRead only for those newly compressed, and not
// at all in a delete run. When every entry was deleted the totals stay 0.
void TZip::ReportEntries(TCompHeaderObj& headerList) {
    TotalPackedSize = TotalUnpackedSize = 0;
    if (Switch == swDelete && EntriesDeleted == headerList.Count()) return;
    for (int i = 0; i < headerList.Count(); ++i) {
        const TCompHeaderItem& item = headerList.Item(i);
        if (item.Info.Action == caLeaveOut) continue;
        const TZipCentralHeader c = CentralOf(item);
        Entry.FileName = item.Name;
        TotalPackedSize += c.PackedSize;
        TotalUnpackedSize += c.UnpackedSize;
        if (Switch == swDelete || item.Info.Action != caCompress) continue;
        if (!OnRead) return;
        CentralHeader = c;
        Entry.VersionMadeBy = c.VersionMadeBy;
        Entry.VersionNeeded = c.VersionNeeded;
        Entry.Encrypted = (c.Flags & kFlagEncrypted) != 0;
        // An encrypted entry begins with a 12-byte encryption header that is not part of the
        // file's data, so 112 stored bytes are reported as 100. The test keeps the unsigned
        // subtraction from wrapping. The totals and the ratio use the full size.
        Entry.PackedSize = Entry.Encrypted && c.PackedSize > 11 ? c.PackedSize - 12 : c.PackedSize;
        Entry.UnpackedSize = c.UnpackedSize;
        Entry.Crc = c.Crc32;
        Entry.MethodName = GetMethodName(c.Method, c.Flags);
        Entry.Method = c.Method;
        Entry.Attr = static_cast<int>(c.ExternalAttr);
        Entry.InternalAttr = c.InternalAttr;
        Entry.Ratio = CompressionRatio(c.PackedSize, c.UnpackedSize);
        if (c.DosDateTime > 0) Entry.Date = DosDateToDateTime(c.DosDateTime);
        Entry.Comment.clear();
        OnRead(*this, item.Info.Offset, i);
    }
}

} // namespace qm

/*
 * Writes and updates BH archives on top of the general writer base. ReadDirectory turns the
 * entries of an old archive into items, each keeping its header as bytes, which HeaderOf and
 * StoreHeader decode and encode. For a new entry InitLocalHeader starts header_, the data are
 * deflated by the base or fused here, CompleteLocalHeader fills in sizes, CRC and method, and
 * BuildCentralHeader stores the result on the item. local_ mirrors the fixed 37 bytes of header_
 * for writing, so SyncLocal has to follow a change to header_.
 */
#include "archive/formats/bh/BlakHole.h"

#include "archive/core/ArchiveFormats.h"
#include "archive/core/CoderStreams.h"
#include "archive/core/Crc.h"
#include "archive/core/EngineNames.h"
#include "archive/core/EngineUtils.h"
#include "archive/formats/ComponentCodecs.h"
#include "archive/formats/bh/BhWalk.h"

#include <cstring>

namespace qm {
namespace {

// The header an item keeps: its bytes as written, name included; a new item's
// zeros read as a fresh header.
TBhHeader HeaderOf(const TCompHeaderItem& item) {
    const auto* data = item.Header.data();
    const std::size_t size = item.Header.size();
    const ReadAtFn readAt = [data, size](std::int64_t offset, void* buffer, std::size_t count) {
        // Acts like a file read past its end: 0 bytes there, and a short count where the kept
        // bytes run out.
        if (offset < 0 || std::size_t(offset) >= size) return std::size_t{0};
        const std::size_t n = std::min(count, size - std::size_t(offset));
        std::memcpy(buffer, data + offset, n);
        return n;
    };
    TBhHeader h;
    // A failed read may leave some fields filled, so the header is reset as a whole.
    if (BhReadHeader(readAt, 0, h) != HeaderRead::Ok) h = {};
    h.Offset = 0;
    return h;
}

void StoreHeader(TCompHeaderItem& item, const TBhHeader& h) {
    const std::string bytes = BhWriteHeader(h);
    item.Header.assign(bytes.begin(), bytes.end());
}

} // namespace

TBlakHole::TBlakHole() {
    SupportedMethods = (1u << cmDeflate) | (1u << cmFuse);
    SetCompressMethod(cmDeflate);
    SetDefaultExt(".BH");
    StoreArcType(atBh);
}

// The requested type is ignored: whatever is asked for, the writer produces a plain BH archive.
void TBlakHole::SetArcType(TArcType) {
    StoreArcType(atBh);
    AddDefaultExt();
}

void TBlakHole::ReadDirectory(TStream32& old, TCompHeaderObj& headerList) {
    EntriesMarked = 0;
    ArchiveStart = 0;
    const ReadAtFn readAt = StreamReadAt(old);
    TBhHeader h;
    // h still describes the entry just added when the loop steps on, so NextPos leads to the
    // header behind its packed data.
    for (std::int64_t pos = 0;; pos = h.NextPos()) {
        const HeaderRead read = BhReadHeader(readAt, pos, h);
        // BhReadHeader checks the header alone; the end of the packed data has to be compared with
        // the file size here.
        if (read == HeaderRead::End) break;
        // A damaged archive, or an entry cut short, is not copied blindly.
        if (read != HeaderRead::Ok || h.NextPos() > old.GetSize()) {
            RefuseUpdate({});
        }
        const std::string name = BackslashToSlash(DecodeArchiveName(atBh, h.FileName, {}, TranslateOemChar));
        // The length spans header, name, extra data and packed data, so that an unchanged entry
        // can be copied as one block.
        const int index = AddOldItem(headerList, name, pos, h.NextPos() - pos);
        headerList.Item(index).StoredName = h.FileName;
        StoreHeader(headerList.Item(index), h);
    }
}

void TBlakHole::GetFileInfo(const TCompHeaderItem& item, TCompFileInfo& info) {
    const TBhHeader h = HeaderOf(item);
    info.Date = h.FileDate;
    info.Attr = h.Attribute;
    info.PackedSize = h.PackedSize;
    info.UnpackedSize = h.UnpackedSize;
}

// Decodes the kept header, changes four fields and encodes it again, so method, flags, CRC and
// name survive.
void TBlakHole::SetFileInfo(TCompHeaderItem& item, const TCompFileInfo& info) {
    TBhHeader h = HeaderOf(item);
    h.FileDate = info.Date;
    h.Attribute = static_cast<std::uint16_t>(info.Attr);
    h.PackedSize = info.PackedSize;
    h.UnpackedSize = info.UnpackedSize;
    StoreHeader(item, h);
}

// Copies the fixed 37 bytes only; the name behind them in bytes is written separately from
// CurrentStoredName.
void TBlakHole::SyncLocal() {
    const std::string bytes = BhWriteHeader(header_);
    std::memcpy(local_.data(), bytes.data(), local_.size());
}

// Clearing header_ and fused_ keeps the name, CRC and method of the previous entry out of this
// one. The name length is therefore 0 until CompleteLocalHeader sets the name.
void TBlakHole::InitLocalHeader(const TCompFileInfo& info) {
    header_ = {};
    header_.FileDate = GetFileDate(info.Date);
    header_.Attribute = static_cast<std::uint16_t>(info.Attr);
    header_.UnpackedSize = info.UnpackedSize;
    header_.Method = 8;
    fused_ = false;
    SyncLocal();
}

void TBlakHole::CompressFile(TStream32& target, int index, bool& done, TCompHeaderObj& headerList) {
    done = false;
    InitLocalHeader(headerList.Item(index).Info);
    TCompBase::CompressFile(target, index, done, headerList);
}

bool TBlakHole::CompressStream(TStream32& target, int index, TCompHeaderObj& headerList) {
    TCompHeaderItem& item = headerList.Item(index);
    // BH names say nothing of their encoding: one whose bytes are no UTF-8 would read
    // back as code page 437, another name.
    const std::string stored = EncodeArchiveName(atBh, item.StoredName, TranslateOemChar);
    // 65535 - 37 leaves 65498 bytes as the longest name that the two-byte TotalHeaderSize can
    // cover.
    if (item.StoredName.size() > 0xFFFF - kBhFixedSize ||
        DecodeArchiveText(atBh, stored, {}, TranslateOemChar) != item.StoredName) {
        ReportError(item.Name, {}, "0", msgInvalidFileName);
        return false;
    }
    // Folders have no data to fuse and take the base path even when fusing is chosen.
    if (CompressMethod() != cmFuse || (item.Info.Attr & faDirectory))
        return TCompBase::CompressStream(target, index, headerList);
    if (!FuseStream(target, item)) return false;
    BuildCentralHeader(index, item.Info.Attr, headerList);
    return true;
}

// Writes a provisional header, then the data, then goes back to write the finished header over the
// first one. The name has the same length both times, so the data stay where they are. A false
// return leaves the entry unfinished in the target.
bool TBlakHole::FuseStream(TStream32& target, TCompHeaderItem& item) {
    int error = 0;
    TFileStream32 source(item.SourcePath, error, fmOpenRead | fmShareDenyNone);
    if (error != 0) throw EFOpenError(msgErrorOpeningFile, item.SourcePath);
    source.Pump = Pump;
    // The LZH encoder works on file handles, so a target without one cannot be used.
    auto* file = dynamic_cast<THandleStream32*>(&target);
    if (!file) RaiseWriteError();
    const std::int64_t size = source.GetSize();
    Counters.CurrentFileSize = static_cast<double>(size);
    // An empty file is left unencrypted even with a password set, and so gets no encryption
    // header.
    Entry.Encrypted = size > 0 && !Password.empty();
    CurrentStoredName = EncodeArchiveName(atBh, item.StoredName, TranslateOemChar);
    const std::int64_t headerAt = target.GetPosition();
    const auto writeHeader = [&] {
        target.SetPosition(headerAt);
        target.WriteBuffer(local_.data(), static_cast<std::int32_t>(local_.size()));
        target.WriteBuffer(CurrentStoredName.data(), static_cast<std::int32_t>(CurrentStoredName.size()));
    };
    writeHeader();
    const std::int64_t dataAt = target.GetPosition();
    // The encryption header's check byte comes from the CRC of the whole file.
    std::uint32_t crc = 0;
    // Rewinds the source as well, because the CRC pass or the attempt at fusing has already read
    // from it.
    const auto writeCryptHeader = [&] {
        const TEncryptionHeader header = MakeEncryptionHeader(Codec.Keys, Password, crc);
        target.SetPosition(dataAt);
        target.WriteBuffer(header.data(), static_cast<std::int32_t>(header.size()));
        source.SetPosition(0);
    };
    if (Entry.Encrypted) {
        TCoderInfo info;
        info.Pump = Pump;
        // The CRC pass is an additional read of the source; restoring BytesLeft keeps it out of
        // the run's progress.
        const double left = Counters.BytesLeft;
        crc = ~GetStreamCrc(source, info, CancelPtr, {});
        Counters.BytesLeft = left;
        if (GetCancel()) return false;
        writeCryptHeader();
    }
    // Taken after the encryption header, so the size test below compares the fused data alone with
    // the file.
    const std::int64_t codeAt = target.GetPosition();
    Codec.Crc32 = kCrc32Start;
    CodecEntry entry{source.Handle(), file->Handle(), static_cast<std::uint64_t>(size), 0};
    const CodecStatus status = LzhEncodeEntry(*this, kLzhEncodeBhFuse, ckCrc32, Entry.Encrypted, entry);
    if (status != CodecStatus::Done && status != CodecStatus::Unpackable) return false;
    Codec.Crc32 = ~Codec.Crc32;
    // An encrypted file of 1000 bytes fused to 990 is kept, with a PackedSize of 1002; fused to
    // 1000 it has gained nothing and is stored, with a PackedSize of 1012.
    fused_ = status == CodecStatus::Done && target.GetSize() - codeAt < size;
    if (!fused_) {
        // Stored instead, under a fresh encryption header: the keys moved on while
        // fusing.
        crc = Codec.Crc32;
        // PackedSize is worked out from the end of the target, so left-over fused bytes would be
        // counted if they were not cut off first.
        target.SetSize64(dataAt);
        if (Entry.Encrypted)
            writeCryptHeader();
        else
            source.SetPosition(0);
        target.SetPosition(target.GetSize());
        if (!StoreFile(source, target)) return false;
        // CompleteLocalHeader takes the CRC from Codec, so the finished value is put back after
        // storing.
        Codec.Crc32 = crc;
    }
    if (!SourceKeptSize(source, size, item.SourcePath)) return false;
    const std::int64_t end = target.GetSize();
    CompleteLocalHeader(static_cast<std::uint32_t>(size), static_cast<std::uint32_t>(end - dataAt));
    writeHeader();
    // The header was rewritten further up in the target; the position returns to the end of the
    // entry.
    target.SetPosition(end);
    return true;
}

void TBlakHole::CompleteLocalHeader(std::uint32_t unpackedSize, std::uint32_t packedSize) {
    // With no data the CRC may still hold its start value, while the CRC-32 of nothing is 0.
    if (unpackedSize == 0 && Codec.Crc32 == kCrc32Start) Codec.Crc32 = 0;
    header_.FileName = CurrentStoredName;
    header_.UnpackedSize = unpackedSize;
    header_.ExtraLength = 0;
    header_.FileCrc = Codec.Crc32;
    header_.Flags = Entry.Encrypted ? kBhEncrypted : 0;
    header_.Method = fused_ ? 3 : MethodCode == 8 ? 8 : 0;
    // A stored entry and an unencrypted fused one skip this step and keep the flags set above.
    if (header_.Method != 0 && (header_.Method == 8 || Entry.Encrypted))
        header_.Flags = static_cast<std::uint8_t>(DeflateFlags(header_.Flags));
    header_.PackedSize = packedSize;
    SyncLocal();
}

void TBlakHole::BuildCentralHeader(int index, int, TCompHeaderObj& headerList) {
    StoreHeader(headerList.Item(index), header_);
}

void TBlakHole::EndFile() {
    if (OnEnd) OnEnd(*this, OutputName, Codec.Crc32 == header_.FileCrc);
}

// No header field holds a position in the archive, so moving an entry changes only the item's
// offset.
std::int64_t TBlakHole::GetEntryCopySize(TStream32&, std::int64_t newOffset, TCompHeaderItem& item) {
    item.Info.Offset = newOffset;
    return item.Info.CopyLength;
}

// Writes a new header with the new name at the end of the target, then copies extra data and
// packed data from the source as they stand, without decoding them.
void TBlakHole::RenameEntry(TStream32& source, TStream32& target, TCompHeaderObj& headerList,
                            int index) {
    TCompHeaderItem& item = headerList.Item(index);
    TBhHeader h;
    if (BhReadHeader(StreamReadAt(source), item.Info.Offset, h) != HeaderRead::Ok) RaiseWriteError();
    const std::int64_t rest = std::int64_t(h.ExtraLength) + h.PackedSize;
    // Must be worked out before the name changes, as DataPos depends on its length. An entry at
    // 100 with a 5-byte name and 4 extra bytes has DataPos 146, so the copy starts at 142, where
    // the extra data begin.
    const std::int64_t from = h.DataPos() - h.ExtraLength;
    h.FileName = EncodeArchiveName(atBh, item.StoredName, TranslateOemChar);
    // The subtraction cannot fall below zero: BhReadHeader accepted the entry, so 37 + ExtraLength
    // fits in 65535.
    if (h.FileName.size() > 0xFFFF - kBhFixedSize - h.ExtraLength) {
        ReportError(item.Name, {}, "0", msgInvalidFileName);
        RaiseWriteError();
    }
    const std::string bytes = BhWriteHeader(h);
    const std::int64_t at = target.GetSize();
    target.SetPosition(at);
    target.WriteBuffer(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    source.SetPosition(from);
    if (rest > 0 && target.CopyFrom(source, nullptr, {}, rest) != rest) RaiseWriteError();
    // The item now describes the copy in the target; the old offset was needed until the header
    // had been read.
    item.Info.Offset = at;
    item.Info.CopyLength = static_cast<std::int64_t>(bytes.size()) + rest;
    StoreHeader(item, h);
}

void TBlakHole::ReportEntries(TCompHeaderObj& headerList) {
    TotalPackedSize = TotalUnpackedSize = 0;
    for (int i = 0; i < headerList.Count(); ++i) {
        const TCompHeaderItem& item = headerList.Item(i);
        if (item.Info.Action == caLeaveOut) continue;
        const TBhHeader h = HeaderOf(item);
        // The total counts encryption headers too, whereas FillBhEntry reports each entry's packed
        // size without them.
        TotalPackedSize += h.PackedSize;
        TotalUnpackedSize += h.UnpackedSize;
        if (Switch == swDelete || item.Info.Action != caCompress) continue;
        if (!OnRead) return;
        Entry.FileName = item.Name;
        FillBhEntry(Entry, *this, h);
        if (h.FileDate > 0) Entry.Date = DosDateToDateTime(h.FileDate);
        Entry.Comment.clear();
        OnRead(*this, item.Info.Offset, i);
    }
}

} // namespace qm

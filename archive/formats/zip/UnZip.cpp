#include "archive/formats/zip/UnZip.h"

#include "archive/core/Crc.h"
#include "archive/core/DeflateCoders.h"
#include "archive/core/EngineNames.h"
#include "archive/core/EntrySelection.h"
#include "archive/core/MemoryStream32.h"
#include "archive/core/ReadWindow.h"
#include "archive/formats/zip/ZipExplodeEntry.h"
#include "archive/formats/zip/ZipLegacyEntry.h"

#include <algorithm>
#include <vector>

namespace qm {

using namespace platform;

namespace {

constexpr std::int32_t kBlockSize = 32768;
constexpr std::size_t kDirectoryWindow = 65536;
// Local headers lie an entry apart: a small window serves the small entries without
// copying much for the large ones.
constexpr std::size_t kLocalHeaderWindow = 8192;
constexpr std::uint16_t kFlagEncrypted = 0x0001;

template <typename Record> bool ReadRecord(TStream32& s, Record& r) {
    return s.Read(&r, sizeof r) == static_cast<std::int32_t>(sizeof r);
}

// Reads a record of kind at the stream's position, deciphering it and then its name
// when the record is enciphered. False when it is not a record of that kind.
template <typename Record>
bool ReadHeader(TStream32& s, Record& r, int kind, std::string& name, TZipKeys& keys) {
    if (!ReadRecord(s, r)) return false;
    bool enciphered = false;
    if (ClassifyZipSignature(r.Signature, kind, enciphered) != kind) return false;
    if (enciphered) DecipherZipHeader(keys, &r, kind);
    name.assign(r.NameLength, '\0');
    if (s.Read(name.data(), r.NameLength) != r.NameLength) return false;
    if (enciphered) DecipherZipName(keys, name.data(), name.size());
    return true;
}

bool IsFolderName(const std::string& name) {
    return !name.empty() && (name.back() == '/' || name.back() == '\\');
}

} // namespace

// An entry's packed bytes as the decoders read them: reads end at the entry's packed
// end, so that a small entry costs a small read rather than a full input block. Past
// that end it reads on as the archive does (an entry found through its local header
// whose sizes follow the data has a packed size of 0 here). On a spread archive the
// bytes that a volume lacks are read from the start of the next one.
class TUnZip::EntryInput : public TStream32 {
public:
    EntryInput(TUnZip& reader, std::unique_ptr<TFileStream32>& archive, std::int64_t packedSize)
        : reader_(reader), archive_(archive), left_(std::max<std::int64_t>(packedSize, 0)) {}
    std::int32_t Read(void* buffer, std::int32_t count) override {
        if (left_ > 0) count = static_cast<std::int32_t>(std::min<std::int64_t>(count, left_));
        auto* bytes = static_cast<std::uint8_t*>(buffer);
        std::int32_t done = 0;
        while (archive_) {
            const std::int32_t got = archive_->Read(bytes + done, count - done);
            if (got > 0) done += got;
            if (left_ > 0) left_ = std::max<std::int64_t>(left_ - std::max(got, 0), 0);
            if (done == count || left_ == 0 || !reader_.spread_ ||
                !reader_.ChangeVolume(archive_, reader_.volumeInDrive_ + 1, left_, true))
                break;
        }
        return done;
    }
    std::int32_t Write(const void*, std::int32_t) override { return -1; }
    std::int64_t Seek64(std::int64_t offset, int origin) override {
        return archive_ ? archive_->Seek64(offset, origin) : -1;
    }
    FileHandle Handle() const { return archive_ ? archive_->Handle() : kInvalidHandle; }

private:
    TUnZip& reader_;
    std::unique_ptr<TFileStream32>& archive_;
    std::int64_t left_;
};

void TUnZip::AddItem(std::vector<Item>& items, Item item) {
    const TZipCentralHeader& c = item.central;
    MaxFileDate = std::max(MaxFileDate, std::uint32_t{c.DosDateTime});
    TotalPackedSize += c.PackedSize - ((c.Flags & kFlagEncrypted) ? 12 : 0);
    TotalUnpackedSize += c.UnpackedSize;
    items.push_back(std::move(item));
}

std::vector<TUnZip::Item> TUnZip::SelectFromDirectory(TStream32& source, std::int64_t offset) {
    std::vector<Item> items;
    TZipKeys keys;
    // The directory and the local headers are walked through windows of their own.
    TReadWindow directory(source, kDirectoryWindow);
    TReadWindow locals(source, kLocalHeaderWindow);
    while (!GetCancel()) {
        directory.SetPosition(offset);
        Item item{};
        std::string raw;
        if (!ReadHeader(directory, item.central, zrCentral, raw, keys)) break;
        const TZipCentralHeader& c = item.central;
        offset += 46 + c.NameLength + c.ExtraLength + c.CommentLength;
        item.name = TranslateFileName(raw, TranslateOemChar && !(c.Flags & 0x0800));
        if (!MatchesFileSpec(item.name, FileSpec, ExcludeSpec, RecurseDirs)) continue;
        // The local headers of a spread archive lie on other volumes.
        TZipLocalHeader probe{};
        bool enciphered = false;
        if (!spread_) locals.SetPosition(c.LocalHeaderOffset);
        if (!spread_ && (!ReadRecord(locals, probe) ||
                         ClassifyZipSignature(probe.Signature, zrLocal, enciphered) != zrLocal)) {
            ReportError(item.name, {}, "0", msgBadFileHeader);
            continue;
        }
        AddItem(items, std::move(item));
    }
    return items;
}

// Without a usable directory the entries are found by walking the local headers;
// each gets a directory record made from its local header.
std::vector<TUnZip::Item> TUnZip::SelectFromLocalHeaders(TFileStream32& archive) {
    std::vector<Item> items;
    if (OnCorruptZipHeader) {
        bool cancel = true;
        OnCorruptZipHeader(*this, HeaderState, cancel);
        if (cancel) return items;
    }
    TZipKeys keys;
    TReadWindow headers(archive, kLocalHeaderWindow);
    std::int64_t offset = ArchiveStart;
    std::uint32_t marker = 0;
    headers.SetPosition(offset);
    if (ReadRecord(headers, marker) && marker == kZipSpanMarker) offset += 4;
    while (!GetCancel()) {
        headers.SetPosition(offset);
        TZipLocalHeader l{};
        std::string raw;
        if (!ReadHeader(headers, l, zrLocal, raw, keys)) break;
        Item item{};
        item.central.Flags = l.Flags;
        item.central.Method = l.Method;
        item.central.DosDateTime = l.DosDateTime;
        item.central.Crc32 = l.Crc32;
        item.central.PackedSize = l.PackedSize;
        item.central.UnpackedSize = l.UnpackedSize;
        item.central.LocalHeaderOffset = static_cast<std::uint32_t>(offset);
        offset += 30 + static_cast<std::int64_t>(l.NameLength) + l.ExtraLength + l.PackedSize;
        item.name = TranslateFileName(raw, TranslateOemChar && !(l.Flags & 0x0800));
        if (item.name.empty() || !MatchesFileSpec(item.name, FileSpec, ExcludeSpec, RecurseDirs))
            continue;
        AddItem(items, std::move(item));
    }
    return items;
}

void TUnZip::ExtractIt(std::unique_ptr<TFileStream32>& stream) {
    // A spread archive is read from its last volume on: the end record is there.
    spread_ = ArcType() == atZipMV;
    if (spread_) {
        DiskSpann.Init(*this);
        if (!DiskSpann.OpenVolume(stream)) return;
        volumeInDrive_ = EndOfCentralDir.DiskNumber + 1;
    }
    if (!stream) return;
    std::vector<Item> items;
    if (HeaderState == 1) {
        TimerPause pause(Timer);
        items = SelectFromLocalHeaders(*stream);
    } else if (spread_ && EndOfCentralDir.CentralDirDisk != EndOfCentralDir.DiskNumber) {
        const std::unique_ptr<TStream32> directory = ReadSpreadDirectory(stream);
        if (!directory) return;
        TimerPause pause(Timer);
        items = SelectFromDirectory(*directory, 0);
    } else {
        TimerPause pause(Timer);
        items = SelectFromDirectory(*stream, EndOfCentralDir.CentralDirOffset);
    }
    Counters.ArchiveTotal = Counters.BytesLeft = TotalPackedSize;
    for (const Item& item : items) {
        if (GetCancel()) break;
        const TZipCentralHeader& c = item.central;
        if (spread_ && !ChangeVolume(stream, c.DiskNumberStart + 1, c.LocalHeaderOffset, false))
            break;
        ExtractEntry(stream, item);
    }
}

std::unique_ptr<TStream32> TUnZip::ReadSpreadDirectory(std::unique_ptr<TFileStream32>& archive) {
    const TZipEndOfCentralDir end = EndOfCentralDir;
    if (!ChangeVolume(archive, end.CentralDirDisk + 1, end.CentralDirOffset, false)) return nullptr;
    archive->SetPosition(end.CentralDirOffset);
    auto directory = std::make_unique<TMemoryStream32>();
    EntryInput input(*this, archive, end.CentralDirSize);
    std::vector<std::uint8_t> buffer(kBlockSize);
    for (std::int64_t left = end.CentralDirSize; left > 0 && !GetCancel();) {
        const std::int32_t got = input.Read(
            buffer.data(), static_cast<std::int32_t>(std::min<std::int64_t>(left, kBlockSize)));
        if (got <= 0) break;
        directory->WriteBuffer(buffer.data(), got);
        left -= got;
    }
    if (GetCancel()) return nullptr;
    directory->SetPosition(0);
    return directory;
}

bool TUnZip::ChangeVolume(std::unique_ptr<TFileStream32>& archive, int volume,
                          std::int64_t checkOffset, bool continuesEntry) {
    if (GetCancel()) return false;
    if (archive && volume == volumeInDrive_ && !continuesEntry) return true;
    DiskSpann.VolumeNumber = volume;
    DiskSpann.CheckOffset = checkOffset;
    DiskSpann.ContinuesEntry = continuesEntry;
    if (!DiskSpann.OpenVolume(archive)) return false;
    volumeInDrive_ = volume;
    return true;
}

std::int32_t TUnZip::ReadBlock(FileHandle handle, void* buffer, std::int32_t count, bool decrypt,
                               int crcKind) {
    if (!spannedInput_) return TUnBase::ReadBlock(handle, buffer, count, decrypt, crcKind);
    const std::int32_t got = count > 0 ? std::max(spannedInput_->Read(buffer, count), 0) : 0;
    DecodeBuffer(decrypt, buffer, got);
    UpdateCrc(crcKind, buffer, got);
    return got;
}

void TUnZip::ExtractEntry(std::unique_ptr<TFileStream32>& stream, const Item& item) {
    const TZipCentralHeader& c = item.central;
    TZipKeys keys;
    std::string raw;
    // The stream may change to another volume while the entry is read.
    stream->SetPosition(c.LocalHeaderOffset);
    if (!ReadHeader(*stream, local_, zrLocal, raw, keys)) {
        ReportError(item.name, {}, "0", msgBadFileHeader);
        return;
    }
    stream->Seek64(local_.ExtraLength, soFromCurrent);
    const std::string localName = TranslateFileName(raw, TranslateOemChar && !(c.Flags & 0x0800));
    // The central name is the one that was selected: a different local name changes
    // nothing about where the entry goes.
    if (localName != item.name) ReportError(item.name, localName, "0", msgLocalNameDiffers);
    StoredEntryName = item.name;
    EntryFileName = item.name;
    EntryEncrypted = (c.Flags & kFlagEncrypted) != 0;
    std::uint32_t attr = c.ExternalAttr;
    if (ArcType() == atJar || ArcType() == atJarExe)
        attr = IsFolderName(item.name) ? faDirectory : faArchive;
    const bool isFolder = (attr & faDirectory) != 0 || IsFolderName(item.name);
    if (OutputIsFile()) {
        std::string target = item.name;
        while (IsFolderName(target))
            target.pop_back();
        if (!SetOutputName(target)) return;
    } else {
        OutputName = item.name;
    }
    if (!BeginFile(isFolder)) {
        SkipProgress(c.PackedSize);
        return;
    }
    // With sizes after the data the local CRC field is 0, or for an encrypted entry
    // written to a pipe it carries the time of the check byte: the CRC is the central
    // one.
    if ((local_.Crc32 == 0 || (local_.Flags & kFlagDataDescriptor)) && c.PackedSize != 0)
        local_.Crc32 = c.Crc32;
    Codec.Crc32 = kCrc32Start;
    if (isFolder) {
        // Without stored folders a folder entry names the extract folder itself.
        if (OutputIsFile() && CreateStoredDirs && UseStoredDirs) {
            if (!CreateStoredFolder(attr)) {
                ReportError(item.name, {}, "0", msgErrorOpeningFile);
                FailCheck(ckCrc32);
                return;
            }
        }
        Codec.Crc32 = c.Crc32;
        CheckCrc(ckCrc32, c.Crc32);
        return;
    }
    EntryInput input(*this, stream, c.PackedSize);
    if (EntryEncrypted) {
        if (c.PackedSize < 12) {
            ReportError(item.name, {}, "0", msgBadFileHeader);
            --FileCount;
            FailCheck(ckCrc32);
            return;
        }
        if (PasswordFailed || !VerifyPassword(input)) {
            if (!PasswordFailed) PasswordFailed = true;
            --FileCount;
            ReportError(item.name, {}, "0", msgEntrySkippedPassword);
            SkipProgress(c.PackedSize);
            OutputName = item.name;
            FailCheck(ckCrc32);
            return;
        }
    }
    FileHandle handle = kInvalidHandle;
    if (!OpenOutput(handle)) {
        ReportError(item.name, {}, "0", msgErrorOpeningFile);
        SkipProgress(c.PackedSize);
        FailCheck(ckCrc32);
        return;
    }
    Codec.Crc32 = kCrc32Start;
    bool decoded = false;
    try {
        decoded = Decode(input, handle, c, item.name);
    } catch (...) {
        if (OutputIsFile()) CloseOutput(handle);
        throw;
    }
    Codec.Crc32 ^= 0xFFFFFFFFu;
    FinishOutput(handle, attr, local_.DosDateTime, item.name);
    if (decoded)
        CheckCrc(ckCrc32, local_.Crc32);
    else
        FailCheck(ckCrc32);
}

bool TUnZip::Decode(EntryInput& input, FileHandle handle, const TZipCentralHeader& c,
                    const std::string& name) {
    const bool encrypted = (c.Flags & kFlagEncrypted) != 0;
    const std::int64_t packed = c.PackedSize - (encrypted ? 12 : 0);
    // The legacy decoders read through the input routine, which takes the entry's
    // bytes across volumes from input.
    struct SpannedRead {
        TUnZip& reader;
        SpannedRead(TUnZip& r, EntryInput& in) : reader(r) {
            if (reader.spread_) reader.spannedInput_ = &in;
        }
        ~SpannedRead() { reader.spannedInput_ = nullptr; }
    };
    const auto codecEntry = [&] {
        return CodecEntry{input.Handle(), handle, std::uint64_t(std::max<std::int64_t>(packed, 0)),
                          c.UnpackedSize};
    };
    switch (c.Method) {
    case 0:
        UnStore(input, handle, packed, encrypted);
        return true;
    case 1:
    case 2:
    case 3:
    case 4:
    case 5: {
        CodecEntry entry = codecEntry();
        const SpannedRead spanned(*this, input);
        DecodeLegacyZipEntry(*this, c.Method, encrypted, entry, name);
        return true;
    }
    case 6: {
        CodecEntry entry = codecEntry();
        const SpannedRead spanned(*this, input);
        return ExplodeZipEntry(*this, c.Flags, encrypted, entry, name);
    }
    case 8: {
        TCoderInfo info;
        info.Encrypted = encrypted;
        info.Codec = &Codec;
        info.Cancel = CancelPtr;
        TDecompressStream inflater(input, -15, info);
        std::vector<std::uint8_t> buffer(kBlockSize);
        std::int64_t left = c.UnpackedSize;
        while (left > 0 && !GetCancel()) {
            if (Pump) Pump->ProcessEvents();
            const auto want = static_cast<std::int32_t>(std::min<std::int64_t>(left, kBlockSize));
            const std::int32_t got = inflater.Read(buffer.data(), want);
            if (got <= 0) break;
            DecryptAndWriteProc(handle, 1, got, ckCrc32, false, buffer.data());
            left -= got;
            DoProgress(static_cast<double>(c.UnpackedSize - left), Counters.ArchiveTotal,
                       static_cast<double>(c.UnpackedSize));
        }
        Counters.BytesLeft -= static_cast<double>(packed);
        return true;
    }
    default:
        ReportError(name, {}, "0", msgUnsupportedMethod);
        return false;
    }
}

bool TUnZip::CheckPassword(const TEncryptionHeader& header) {
    return CheckEncryptionHeader(Codec.Keys, header, local_.Flags, local_.Crc32,
                                 static_cast<std::uint16_t>(local_.DosDateTime & 0xFFFF), Password);
}

} // namespace qm

#include "archive/formats/zip/UnZip.h"

#include "archive/codecs/MemoryInflate.h"
#include "archive/core/Crc.h"
#include "archive/core/DeflateCoders.h"
#include "archive/core/EngineNames.h"
#include "archive/core/EntrySelection.h"
#include "archive/core/MemoryStream32.h"
#include "archive/core/ReadWindow.h"
#include "archive/formats/zip/ZipDescriptor.h"
#include "archive/formats/zip/ZipExplodeEntry.h"
#include "archive/formats/zip/ZipHeaderCodec.h"
#include "archive/formats/zip/ZipLegacyEntry.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace qm {

using namespace platform;

namespace {

constexpr std::int32_t kBlockSize = 32768;
constexpr std::size_t kDirectoryWindow = 65536;
// Local headers lie an entry apart: a small window serves the small entries without
// copying much for the large ones.
constexpr std::size_t kLocalHeaderWindow = 8192;
// Entries are read through a window of this size; a larger entry is read directly.
constexpr std::size_t kEntryWindow = 65536;

// The window for the directory's walk over the local headers: an entry's window where
// the entries average under 1 KiB, so that one read serves dozens of them.
std::size_t LocalWalkWindow(const TZipEndOfCentralDir& end) {
    const bool tiny = end.TotalEntries > 0 && end.CentralDirOffset / end.TotalEntries < 1024;
    return tiny ? kEntryWindow : kLocalHeaderWindow;
}
// The record codec is shared with the lister and the writer.
template <typename Record> bool ReadRecord(TStream32& s, Record& r) {
    return ReadZipRecord(s, r);
}

template <typename Record>
bool ReadHeader(TStream32& s, Record& r, int kind, std::string& name, TZipKeys& keys) {
    return ReadZipHeader(s, r, kind, name, keys);
}

bool IsFolderName(const std::string& name) {
    return !name.empty() && (name.back() == '/' || name.back() == '\\');
}

// Whether a stored name in ASCII is name in the engine's form; false (not known) for
// other stored names.
bool SameStoredName(std::string_view raw, std::string_view name) {
    if (raw.size() != name.size()) return false;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (static_cast<unsigned char>(c) >= 0x80 || (c == '/' ? '\\' : c) != name[i]) return false;
    }
    return true;
}

// The methods the reader decodes: stored, shrunk, reduced, imploded, deflated.
bool IsDecodedMethod(std::uint16_t method) {
    return method <= 6 || method == 8;
}

// Reads an extra field of length bytes at the stream's position into extra.
bool ReadExtra(TStream32& s, std::uint16_t length, std::string& extra) {
    extra.resize(length);
    return s.Read(extra.data(), length) == length;
}

// The records of a directory one after the other, read through a window, each with
// its extra field; its name is decoded when asked for.
class DirectoryRecords {
public:
    DirectoryRecords(TStream32& source, std::int64_t offset, bool translateOem)
        : window_(source, kDirectoryWindow), offset_(offset), translateOem_(translateOem) {}
    // Reads the next record; false at the directory's end.
    bool Next() {
        window_.SetPosition(offset_);
        Central = {};
        named_ = false;
        if (!ReadHeader(window_, Central, zrCentral, raw_, keys_)) return false;
        offset_ += 46 + Central.NameLength + Central.ExtraLength + Central.CommentLength;
        ExtraRead = ReadExtra(window_, Central.ExtraLength, Extra);
        return true;
    }
    const std::string& Name() {
        if (!named_)
            name_ = ZipEntryName(raw_, Central.Flags, Central.VersionMadeBy, translateOem_,
                                 ExtraRead ? Extra : "");
        named_ = true;
        return name_;
    }
    // Whether the name is empty, decoding it only where a Unicode Path block may
    // replace the stored one.
    bool NameEmpty() {
        return (raw_.empty() || HasExtraBlock(kUnicodePathExtraId)) && Name().empty();
    }
    bool HasExtraBlock(std::uint16_t id) const { return ExtraRead && qm::HasExtraBlock(Extra, id); }

    TZipCentralHeader Central{};
    std::string Extra;
    bool ExtraRead = false;

private:
    TReadWindow window_;
    std::int64_t offset_;
    bool translateOem_;
    TZipKeys keys_;
    std::string raw_, name_;
    bool named_ = false;
};

} // namespace

// Finds the first span that reaches into the next one (by start) or, for the last, into
// the directory. Writers list the entries in their order in the archive: while the
// spans come in that order only the latest is held. A span that comes out of order
// is only noted; the spans must then all be gathered, sorted and given again.
class TUnZip::SpanOrder {
public:
    void Add(const Span& span) {
        if (unordered_) return;
        if (any_ && span.start < last_.start) {
            unordered_ = true;
            return;
        }
        if (any_ && !overlapAt_ && last_.end > span.start) overlapAt_ = span.start;
        last_ = span;
        any_ = true;
    }
    bool Unordered() const { return unordered_; }
    // Whether a span overlaps; next: where the span it reaches into begins (none: the
    // directory, which begins at directoryStart).
    bool Overlap(std::int64_t directoryStart, std::optional<std::int64_t>& next) const {
        next = overlapAt_;
        return overlapAt_ || (any_ && last_.end > directoryStart);
    }

private:
    Span last_{};
    bool any_ = false, unordered_ = false;
    std::optional<std::int64_t> overlapAt_;
};

// An entry's packed bytes as the decoders read them: reads end at the entry's packed
// end, so that a small entry costs a small read rather than a full input block. Past
// that end it reads on as the archive does (an entry found through its local header
// whose sizes follow the data has a packed size of 0 here). A small entry is read from
// the run's window of the archive. On a spread archive the bytes that a volume lacks
// are read from the start of the next one.
class TUnZip::EntryInput : public TStream32 {
public:
    EntryInput(TUnZip& reader, std::unique_ptr<TFileStream32>& archive, std::int64_t packedSize,
               TStream32* window = nullptr)
        : reader_(reader), archive_(archive), window_(window),
          left_(std::max<std::int64_t>(packedSize, 0)) {}
    std::int32_t Read(void* buffer, std::int32_t count) override {
        if (left_ > 0) count = static_cast<std::int32_t>(std::min<std::int64_t>(count, left_));
        auto* bytes = static_cast<std::uint8_t*>(buffer);
        std::int32_t done = 0;
        while (archive_) {
            const std::int32_t got = Source().Read(bytes + done, count - done);
            if (got > 0) done += got;
            if (left_ > 0) left_ = std::max<std::int64_t>(left_ - std::max(got, 0), 0);
            if (done == count || left_ == 0 || window_ || !reader_.spread_ ||
                !reader_.ChangeVolume(archive_, reader_.volumeInDrive_ + 1, left_, true))
                break;
        }
        return done;
    }
    std::int32_t Write(const void*, std::int32_t) override { return -1; }
    std::int64_t Seek64(std::int64_t offset, int origin) override {
        return archive_ ? Source().Seek64(offset, origin) : -1;
    }
    FileHandle Handle() const { return archive_ ? archive_->Handle() : kInvalidHandle; }
    bool Windowed() const { return window_ != nullptr; }

private:
    TStream32& Source() { return window_ ? *window_ : static_cast<TStream32&>(*archive_); }

    TUnZip& reader_;
    std::unique_ptr<TFileStream32>& archive_;
    TStream32* window_;
    std::int64_t left_;
};

void TUnZip::CountItem(const TZipCentralHeader& c) {
    NoteFileDate(std::uint32_t{c.DosDateTime});
    TotalPackedSize += c.PackedSize - ((c.Flags & kFlagEncrypted) ? 12 : 0);
    TotalUnpackedSize += c.UnpackedSize;
}

void TUnZip::KeepItem(std::vector<Item>& items, const TZipCentralHeader& c,
                      const std::string& name, bool unicodePath) {
    items.push_back({c, static_cast<std::uint32_t>(names_.size()),
                     static_cast<std::uint32_t>(name.size()), unicodePath});
    names_ += name;
}

std::vector<TUnZip::Item> TUnZip::SelectedItems(TStream32& source, std::int64_t offset) {
    std::vector<Item> items;
    WalkDirectory(source, offset, [this, &items](const TZipCentralHeader& c, const std::string& name,
                                           bool unicodePath) {
        KeepItem(items, c, name, unicodePath);
    });
    return items;
}

bool TUnZip::WalkDirectory(TStream32& source, std::int64_t offset, const TakeEntry& take) {
    const bool first = !take;
    const TZipEndOfCentralDir& end = Found().EndRecord;
    // The spans of every entry, selected or not: a zip bomb's records share data.
    SpanOrder spans;
    if (first) noLocal_.clear();
    DirectoryRecords records(source, offset, TranslateOemChar);
    TReadWindow locals(source, LocalWalkWindow(end));
    // The first walk decodes a name only where it reports it or tests it against a mask.
    const bool everyName = SelectsEveryName(FileSpec, ExcludeSpec, RecurseDirs);
    std::size_t count = 0;
    while (!GetCancel() && records.Next()) {
        ++count;
        const TZipCentralHeader& c = records.Central;
        if (first && (CentralNeedsZip64(c) || records.HasExtraBlock(kZip64ExtraId))) {
            ReportError(ArchiveFile(), records.Name(), "0", msg64BitHeader);
            return false;
        }
        if (records.NameEmpty()) {
            if (first) ReportError(ArchiveFile(), {}, "0", msgInvalidFileName);
            continue;
        }
        // The local headers of a spread archive lie on other volumes. A later walk
        // knows from the first which records have none.
        Span span{};
        const bool local =
            first ? spread_ || LocalSpan(locals, c, span)
                  : !std::binary_search(noLocal_.begin(), noLocal_.end(), count - 1);
        if (first && local && !spread_) spans.Add(span);
        if (!(first && everyName) &&
            !MatchesFileSpec(records.Name(), FileSpec, ExcludeSpec, RecurseDirs))
            continue;
        if (!local) {
            if (first) {
                ReportError(records.Name(), {}, "0", msgBadFileHeader);
                noLocal_.push_back(count - 1);
            }
            continue;
        }
        if (first)
            CountItem(c);
        else
            take(c, records.Name(), records.HasExtraBlock(kUnicodePathExtraId));
    }
    if (!first) return true;
    // The walk ends at the end record: a record of another kind before all the
    // directory's entries were read is damage.
    if (!GetCancel() && count < end.TotalEntries)
        ReportError(ArchiveFile(), {}, "0", msgBadFileHeader);
    return !Overlaps(spans, source, offset);
}

bool TUnZip::LocalSpan(TStream32& locals, const TZipCentralHeader& c, Span& span) {
    TZipLocalHeader probe{};
    bool enciphered = false;
    span.start = c.LocalHeaderOffset + Found().OffsetShift;
    locals.SetPosition(span.start);
    if (!ReadRecord(locals, probe) ||
        ClassifyZipSignature(probe.Signature, zrLocal, enciphered) != zrLocal)
        return false;
    // An enciphered header's lengths are the directory's.
    const std::int64_t lengths = enciphered ? c.NameLength + c.ExtraLength
                                            : probe.NameLength + probe.ExtraLength;
    span.end = span.start + 30 + lengths + c.PackedSize;
    return true;
}

bool TUnZip::Overlaps(const SpanOrder& walked, TStream32& source, std::int64_t offset) {
    SpanOrder sorted;
    if (walked.Unordered()) {
        std::vector<Span> spans = AllSpans(source, offset);
        std::sort(spans.begin(), spans.end(),
                  [](const Span& a, const Span& b) { return a.start < b.start; });
        for (const Span& span : spans)
            sorted.Add(span);
    }
    std::optional<std::int64_t> next;
    const std::int64_t directoryStart = Found().EndRecord.CentralDirOffset + Found().OffsetShift;
    if (!(walked.Unordered() ? sorted : walked).Overlap(directoryStart, next)) return false;
    // Named by the selected entry that lies at the next span, when there is one.
    std::string name;
    if (next)
        WalkDirectory(source, offset, [&](const TZipCentralHeader& c, const std::string& n, bool) {
            if (c.LocalHeaderOffset + Found().OffsetShift == *next) name = n;
        });
    ReportError(ArchiveFile(), name, "0", msgCorruptInput);
    return true;
}

std::vector<TUnZip::Span> TUnZip::AllSpans(TStream32& source, std::int64_t offset) {
    std::vector<Span> spans;
    DirectoryRecords records(source, offset, TranslateOemChar);
    TReadWindow locals(source, LocalWalkWindow(Found().EndRecord));
    Span span{};
    while (!GetCancel() && records.Next())
        if (!records.NameEmpty() && LocalSpan(locals, records.Central, span)) spans.push_back(span);
    return spans;
}

// Without a usable directory the entries are found by walking the local headers;
// each gets a directory record made from its local header (and from its data
// descriptor when its sizes follow the data).
std::vector<TUnZip::Item> TUnZip::SelectFromLocalHeaders(TFileStream32& archive) {
    std::vector<Item> items;
    if (OnCorruptZipHeader) {
        bool cancel = true;
        OnCorruptZipHeader(*this, Found().HeaderState, cancel);
        if (cancel) return items;
    } else {
        ReportError(ArchiveFile(), "OnCorruptZipHeader", "0", msgRequiredEventNotAssigned);
    }
    TZipKeys keys;
    TReadWindow headers(archive, kLocalHeaderWindow);
    const std::int64_t size = archive.GetSize();
    std::int64_t offset = ArchiveStart;
    std::uint32_t marker = 0;
    headers.SetPosition(offset);
    if (ReadRecord(headers, marker) && marker == kZipSpanMarker) offset += 4;
    std::string raw, extra;
    while (!GetCancel()) {
        headers.SetPosition(offset);
        TZipLocalHeader l{};
        if (!ReadHeader(headers, l, zrLocal, raw, keys)) break;
        const bool extraRead = ReadExtra(headers, l.ExtraLength, extra);
        const std::string name =
            ZipEntryName(raw, l.Flags, 0, TranslateOemChar, extraRead ? extra : "");
        if (SizesNeedZip64(l) || (extraRead && HasExtraBlock(extra, kZip64ExtraId))) {
            ReportError(ArchiveFile(), name, "0", msg64BitHeader);
            return {};
        }
        TZipCentralHeader c = CentralFromLocal(l);
        c.LocalHeaderOffset = static_cast<std::uint32_t>(offset);
        const std::int64_t dataStart = offset + 30 + l.NameLength + l.ExtraLength;
        offset = dataStart + l.PackedSize;
        if (l.Flags & kFlagDataDescriptor) {
            TZipDataDescriptor d;
            if (!FindDataDescriptor(archive, dataStart, size, d)) {
                ReportError(name, {}, "0", msgBadFileHeader);
                break;
            }
            c.Crc32 = d.Crc32;
            c.PackedSize = d.PackedSize;
            c.UnpackedSize = d.UnpackedSize;
            offset = d.Next;
        }
        if (name.empty()) {
            ReportError(ArchiveFile(), {}, "0", msgInvalidFileName);
            continue;
        }
        if (MatchesFileSpec(name, FileSpec, ExcludeSpec, RecurseDirs)) {
            CountItem(c);
            KeepItem(items, c, name, false);
        }
    }
    return items;
}

void TUnZip::ExtractIt(std::unique_ptr<TFileStream32>& stream) {
    // A spread archive is read from its last volume on: the end record is there.
    spread_ = ArcType() == atZipMV;
    if (spread_) {
        DiskSpann.Init(*this);
        if (!DiskSpann.OpenVolume(stream)) return;
        volumeInDrive_ = Found().EndRecord.DiskNumber + 1;
    }
    if (!stream) return;
    if (Found().Zip64) {
        ReportError(ArchiveFile(), {}, "0", msg64BitHeader);
        return;
    }
    names_.clear();
    std::vector<Item> items;
    const std::int64_t directoryAt = Found().EndRecord.CentralDirOffset + Found().OffsetShift;
    // The directory of an archive on one volume is walked again as its entries are
    // decoded; the other ways select the entries first.
    const bool walkAgain = Found().HeaderState != 1 && !spread_;
    if (Found().HeaderState == 1) {
        TimerPause pause(Timer);
        items = SelectFromLocalHeaders(*stream);
    } else if (spread_ && Found().EndRecord.CentralDirDisk != Found().EndRecord.DiskNumber) {
        const std::unique_ptr<TStream32> directory = ReadSpreadDirectory(stream);
        if (!directory) return;
        TimerPause pause(Timer);
        if (WalkDirectory(*directory, 0)) items = SelectedItems(*directory, 0);
    } else {
        TimerPause pause(Timer);
        if (!WalkDirectory(*stream, directoryAt)) return;
        if (spread_) items = SelectedItems(*stream, directoryAt);
    }
    Counters.ArchiveTotal = Counters.BytesLeft = TotalPackedSize;
    std::unique_ptr<TReadWindow> window;
    if (!spread_) window = std::make_unique<TReadWindow>(*stream, kEntryWindow);
    inflated_.resize(kBlockSize);
    if (walkAgain) {
        WalkDirectory(*stream, directoryAt,
                      [&](const TZipCentralHeader& c, const std::string& name, bool unicodePath) {
                          ExtractEntry(stream, window.get(), c, name, unicodePath);
        });
        return;
    }
    for (const Item& item : items) {
        if (GetCancel()) break;
        const TZipCentralHeader& c = item.central;
        if (spread_ && !ChangeVolume(stream, c.DiskNumberStart + 1, c.LocalHeaderOffset, false))
            break;
        ExtractEntry(stream, window.get(), c, NameOf(item), item.unicodePath);
    }
}

std::unique_ptr<TStream32> TUnZip::ReadSpreadDirectory(std::unique_ptr<TFileStream32>& archive) {
    const TZipEndOfCentralDir end = Found().EndRecord;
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

void TUnZip::ExtractEntry(std::unique_ptr<TFileStream32>& stream, TStream32* window,
                          const TZipCentralHeader& c, const std::string& name,
                          bool centralUnicodePath) {
    TZipKeys keys;
    std::string raw;
    // The stream may change to another volume while the entry is read.
    TStream32& headers = window ? *window : static_cast<TStream32&>(*stream);
    headers.SetPosition(c.LocalHeaderOffset + Found().OffsetShift);
    if (!ReadHeader(headers, local_, zrLocal, raw, keys)) {
        ReportError(name, {}, "0", msgBadFileHeader);
        return;
    }
    // The central name is the one that was selected: a different local name changes
    // nothing about where the entry goes. Where either header carries a Unicode Path,
    // its legacy names are only the writer's fallback and may differ.
    const std::int64_t extraStart = headers.Seek64(0, soFromCurrent);
    std::string extra;
    const bool unicodePath =
        centralUnicodePath || (!SameStoredName(raw, name) &&
                             ReadExtra(headers, local_.ExtraLength, extra) &&
                             HasExtraBlock(extra, kUnicodePathExtraId));
    const std::int64_t dataStart = headers.Seek64(extraStart + local_.ExtraLength, soFromBeginning);
    if (!unicodePath && !SameStoredName(raw, name)) {
        const std::string localName =
            ZipEntryName(raw, c.Flags, c.VersionMadeBy, TranslateOemChar);
        if (localName != name) ReportError(name, localName, "0", msgLocalNameDiffers);
    }
    StoredEntryName = name;
    Entry.FileName = name;
    Entry.Encrypted = (c.Flags & kFlagEncrypted) != 0;
    std::uint32_t attr = c.ExternalAttr;
    if (ArcType() == atJar || ArcType() == atJarExe)
        attr = IsFolderName(name) ? faDirectory : faArchive;
    const bool isFolder = (attr & faDirectory) != 0 || IsFolderName(name);
    if (OutputIsFile()) {
        std::string target = name;
        while (IsFolderName(target))
            target.pop_back();
        if (!SetOutputName(target)) return;
    } else {
        OutputName = name;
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
                ReportError(name, {}, "0", msgErrorOpeningFile);
                FailCheck(ckCrc32);
                return;
            }
        }
        Codec.Crc32 = c.Crc32;
        CheckCrc(ckCrc32, c.Crc32);
        return;
    }
    // Nothing is opened or asked for an entry that cannot be decoded (an AES entry is
    // one: its method says so before its encryption does).
    if (!IsDecodedMethod(c.Method)) {
        ReportError(name, {}, "0", msgUnsupportedMethod);
        --FileCount;
        SkipProgress(c.PackedSize);
        FailCheck(ckCrc32);
        return;
    }
    // Small stored or deflated entries come from the window; the others, and the
    // legacy decoders, which read through the archive's handle, from the archive.
    const bool fromWindow = window && (c.Method == 0 || c.Method == 8) &&
                            c.PackedSize <= kEntryWindow / 2;
    if (window && !fromWindow) stream->SetPosition(dataStart);
    EntryInput input(*this, stream, c.PackedSize, fromWindow ? window : nullptr);
    if (Entry.Encrypted) {
        if (c.PackedSize < 12) {
            ReportError(name, {}, "0", msgBadFileHeader);
            --FileCount;
            FailCheck(ckCrc32);
            return;
        }
        if (PasswordFailed || !VerifyPassword(input)) {
            if (!PasswordFailed) PasswordFailed = true;
            --FileCount;
            ReportError(name, {}, "0", msgEntrySkippedPassword);
            SkipProgress(c.PackedSize);
            OutputName = name;
            FailCheck(ckCrc32);
            return;
        }
    }
    FileHandle handle = kInvalidHandle;
    // OpenOutput reports its own failure.
    if (!OpenOutput(handle)) {
        SkipProgress(c.PackedSize);
        FailCheck(ckCrc32);
        return;
    }
    Codec.Crc32 = kCrc32Start;
    bool decoded = false;
    try {
        decoded = Decode(input, handle, c, name);
    } catch (...) {
        if (OutputIsFile()) DiscardOutput(handle);
        throw;
    }
    Codec.Crc32 ^= 0xFFFFFFFFu;
    FinishOutput(handle, attr, local_.DosDateTime, name);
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
        if (input.Windowed() && c.UnpackedSize <= kBlockSize)
            return InflateWhole(input, handle, packed, c.UnpackedSize, encrypted);
        TCoderInfo info;
        info.Encrypted = encrypted;
        info.Codec = &Codec;
        info.Cancel = CancelPtr;
        TDecompressStream inflater(input, -15, info);
        std::int64_t left = c.UnpackedSize;
        while (left > 0 && !GetCancel()) {
            if (Pump) Pump->ProcessEvents();
            // A whole block is asked for even near the end: with room for the longest
            // match inflate takes its fast path. What lies past the entry's size is
            // not written.
            const std::int32_t got = static_cast<std::int32_t>(std::min<std::int64_t>(
                inflater.Read(inflated_.data(), kBlockSize), left));
            if (got <= 0) break;
            DecryptAndWriteProc(handle, 1, got, ckCrc32, false, inflated_.data());
            left -= got;
            DoProgress(static_cast<double>(c.UnpackedSize - left), Counters.ArchiveTotal,
                       static_cast<double>(c.UnpackedSize));
        }
        Counters.BytesLeft -= static_cast<double>(packed);
        return true;
    }
    default: // not a decoded method: ExtractEntry passed it over
        return false;
    }
}

bool TUnZip::InflateWhole(EntryInput& input, FileHandle handle, std::int64_t packed,
                          std::uint32_t unpacked, bool encrypted) {
    packedBlock_.resize(static_cast<std::size_t>(std::max<std::int64_t>(packed, 0)));
    const std::int32_t read = std::max(
        input.Read(packedBlock_.data(), static_cast<std::int32_t>(packedBlock_.size())), 0);
    if (encrypted) Codec.Keys.DecryptBuffer(packedBlock_.data(), static_cast<std::size_t>(read));
    // Damaged data write nothing: the check fails.
    const std::int64_t got = InflateInMemory(packedBlock_.data(), static_cast<std::size_t>(read),
                                             inflated_.data(), unpacked);
    if (got > 0)
        DecryptAndWriteProc(handle, 1, static_cast<int>(got), ckCrc32, false, inflated_.data());
    Counters.BytesLeft -= static_cast<double>(packed);
    DoProgress(unpacked, Counters.ArchiveTotal, unpacked);
    return true;
}

bool TUnZip::CheckPassword(const TEncryptionHeader& header) {
    return CheckEncryptionHeader(Codec.Keys, header, local_.Flags, local_.Crc32,
                                 static_cast<std::uint16_t>(local_.DosDateTime & 0xFFFF), Password);
}

} // namespace qm

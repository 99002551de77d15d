// The lister's walks of the zip family: through the central directory when the
// detection found one, else through the local headers.
#include "archive/core/EngineNames.h"
#include "archive/core/EngineUtils.h"
#include "archive/core/EntrySelection.h"
#include "archive/core/ZipDescriptor.h"
#include "archive/core/ZipLister.h"

#include <cstdio>

namespace qm {

// Chooses the walk through headerSize_ and header_: central records when HeaderState has the bit
// of value 2, else local headers. A return before that leaves headerSize_ at 0, so nothing is
// listed.
void TZipLister::PrepareZip() {
    records_ = 0;
    damageReported_ = false;
    if (ArcType() == atZipMV) {
        // Only the last volume is read: the directory is there.
        DiskSpann.Init(*this);
        window_.reset(); // over the stream that the volume question replaces
        if (!DiskSpann.OpenVolume(stream_)) return;
        // The earlier size belonged to the stream opened before this volume, so it is read again.
        walkSize_ = endPosition_ = stream_->GetSize();
        position_ = ArchiveStart;
        OpenWindow();
    }
    if (Zip64Records) {
        ReportError(ArchiveFile(), {}, "0", msg64BitHeader);
        return;
    }
    if ((HeaderState & 2) == 0 || (HeaderState & 4) == 0) {
        if (OnCorruptZipHeader) {
            // A handler that leaves cancel alone stops the listing. Without a handler its absence
            // is reported and the walk goes on.
            bool cancel = true;
            {
                TimerPause pause(Timer);
                OnCorruptZipHeader(*this, HeaderState, cancel);
            }
            if (cancel) return;
        } else {
            ReportError(ArchiveFile(), "OnCorruptZipHeader", "0", msgRequiredEventNotAssigned);
        }
    }
    if ((HeaderState & 2) == 0) {
        HeaderState = 1;
        std::uint32_t marker = 0;
        // A spanning marker may stand before the first local header; position_ moves past its 4
        // bytes only when they match.
        if (ReadAt(position_, &marker, 4) == 4 && marker == kZipSpanMarker) position_ += 4;
        headerSize_ = sizeof(TZipLocalHeader);
        // Activate reads each header straight into this member, where ZipLocalStep finds its
        // fields.
        header_ = reinterpret_cast<std::uint8_t*>(&LocalHeader);
    } else {
        headerSize_ = sizeof(TZipCentralHeader);
        header_ = reinterpret_cast<std::uint8_t*>(&CentralHeader);
    }
}

namespace {

// The values that local headers and central records share. The listing shows the
// packed size without the 12-byte encryption header.
template <typename Record> void FillShared(TZipCommon& c, const Record& h) {
    c.EntryDate = c.DosDateToDateTime(h.DosDateTime);
    // An encrypted entry stored with 112 bytes shows 100. The test against 11 keeps a smaller size
    // from going below zero.
    c.EntryPackedSize = (h.Flags & 1) && h.PackedSize > 11 ? h.PackedSize - 12 : h.PackedSize;
    c.EntryUnpackedSize = h.UnpackedSize;
    c.EntryRatio = CompressionRatio(h.PackedSize, h.UnpackedSize);
    c.EntryMethod = h.Method;
    c.EntryVersionNeeded = h.VersionNeeded;
    c.EntryCrc = h.Crc32;
    c.EntryEncrypted = (h.Flags & 1) != 0;
}

// Bit 11 of the flags: the name is stored in UTF-8, not in code page 437.
constexpr std::uint16_t kFlagUtf8Name = 0x0800;

bool IsFolderName(const std::string& name) {
    return !name.empty() && (name.back() == '/' || name.back() == '\\');
}

} // namespace

// headerSize_ tells a central walk from a local one. A cancelled walk may rightly stop early, and
// damage already reported is not reported again.
void TZipLister::FinishZipWalk() {
    // A directory that ends before it held the entries its end record counts.
    if (headerSize_ == sizeof(TZipCentralHeader) && ArcType() != atZipMV && !GetCancel() &&
        !damageReported_ && records_ < EndOfCentralDir.TotalEntries)
        ReportError(ArchiveFile(), {}, "0", msgBadFileHeader);
}

// When this returns true it has reported the entry and ended the walk; the caller must return at
// once, since setting position_ again could resume it.
bool TZipLister::RefusedZip64(bool needed, std::int64_t extraAt, std::uint16_t extraLength) {
    std::string extra(extraLength, '\0');
    extra.resize(ReadAt(extraAt, extra.data(), extra.size()));
    if (!needed && !HasExtraBlock(extra, kZip64ExtraId)) return false;
    ReportError(ArchiveFile(), EntryFileName, "0", msg64BitHeader);
    damageReported_ = true;
    EndWalk();
    return true;
}

void TZipLister::TakeZipName(const std::string& name, std::uint16_t flags) {
    // A UTF-8 name must not pass through the archive type's decoding rule, which SetOutputName
    // applies.
    if (flags & kFlagUtf8Name)
        EntryFileName = SlashToBackslash(name);
    else
        SetOutputName(name);
}

void TZipLister::ZipCentralStep() {
    bool enciphered = false;
    if (ClassifyZipSignature(CentralHeader.Signature, zrCentral, enciphered) != zrCentral) {
        // Another signature is the normal end of the directory. It counts as damage when no file
        // was listed or fewer records were read than the end record states.
        if (FileCount == 0 || records_ < EndOfCentralDir.TotalEntries) {
            ReportError(ArchiveFile(), {}, "0", msgBadFileHeader);
            damageReported_ = true;
        }
        EndWalk();
        return;
    }
    // Includes folders and unselected entries, unlike FileCount, because it is compared with the
    // total in the end record.
    ++records_;
    // Has to come before the flags and lengths below are used, as they are part of the enciphered
    // record.
    if (enciphered) DecipherZipHeader(Codec.Keys, &CentralHeader, zrCentral);
    const TZipCentralHeader& h = CentralHeader;
    const std::string name = ReadName(position_, h.NameLength, enciphered);
    const bool folder = (h.ExternalAttr & faDirectory) != 0 || IsFolderName(name);
    if (folder)
        EntryFileName = name;
    else
        TakeZipName(name, h.Flags);
    if (RefusedZip64(CentralNeedsZip64(h), position_ + h.NameLength, h.ExtraLength)) return;
    if (OnReadFile) OnReadFile(*this, EntryFileName);
    if (ArcType() != atZipMV && (HeaderState & 1) == 0)
        ReportError(EntryFileName, {}, "0", msgBadFileHeader);
    const std::int64_t commentAt =
        position_ + std::int64_t{h.NameLength} + std::int64_t{h.ExtraLength};
    if (h.CommentLength > 0) ReadCommentAt(commentAt, h.CommentLength);
    // Name, extra field and comment follow the record: from position 1046 with lengths 8, 4 and
    // 10, the comment starts at 1058 and the next record at 1068.
    const std::int64_t next = commentAt + h.CommentLength;
    // A nameless entry cannot be selected by a mask; it is listed and reported.
    if (name.empty()) ReportError(ArchiveFile(), {}, "0", msgInvalidFileName);

    if ((name.empty() || MatchesFileSpec(EntryFileName, FileSpec, ExcludeSpec, RecurseDirs)) &&
        (!folder || ShowEmptyDirs)) {
        if (!folder) {
            // Raised before the report because OnRead is given FileCount; folders are listed
            // without being counted.
            ++FileCount;
            AddToTotals(h.PackedSize, h.UnpackedSize);
        }
        ReportEntry(h.LocalHeaderOffset + OffsetShift, [&] {
            FillShared(*this, h);
            EntryIsFolder = folder;
            EntryMethodName = (h.ExternalAttr & (faDirectory | faVolumeID)) != 0 || folder
                                  ? std::string()
                                  : GetMethodName(h.Method, h.Flags);
            EntryVersionMadeBy = h.VersionMadeBy;
            EntryAttr = static_cast<int>(h.ExternalAttr & 0xFFFF);
            EntryInternalAttr = h.InternalAttr;
            if (ArcType() == atZipMV) {
                char volume[32];
                // The stored disk number counts from 0, so 0 gives "PKBACK# 001".
                std::snprintf(volume, sizeof volume, "PKBACK# %.3d", h.DiskNumberStart + 1);
                EntryVolumeID = volume;
            }
        });
    }
    position_ = next;
}

void TZipLister::ZipLocalStep() {
    bool enciphered = false;
    if (ClassifyZipSignature(LocalHeader.Signature, zrLocal, enciphered) != zrLocal) {
        // The first other signature ends the walk and is an error only if no file was counted
        // before it.
        if (FileCount == 0) ReportError(ArchiveFile(), {}, "0", msgBadFileHeader);
        EndWalk();
        return;
    }
    if (enciphered) DecipherZipHeader(Codec.Keys, &LocalHeader, zrLocal);
    TZipLocalHeader& h = LocalHeader;
    const std::string name = ReadName(position_, h.NameLength, enciphered);
    TakeZipName(name, h.Flags);
    const std::int64_t extraAt = position_ + h.NameLength;
    if (RefusedZip64(SizesNeedZip64(h), extraAt, h.ExtraLength)) return;
    if (OnReadFile) OnReadFile(*this, EntryFileName);
    const std::int64_t dataStart = extraAt + h.ExtraLength;
    std::int64_t next = dataStart + h.PackedSize;
    // Sizes after the data: the descriptor gives them and where the next entry begins.
    if (h.Flags & kFlagDataDescriptor) {
        TZipDataDescriptor d;
        // Without the descriptor the start of the next entry is unknown, so the walk cannot go on.
        if (!window_ || !FindDataDescriptor(*window_, dataStart, walkSize_, d)) {
            ReportError(EntryFileName, {}, "0", msgBadFileHeader);
            EndWalk();
            return;
        }
        // Written back into the header, because the totals and FillShared take the sizes from
        // there.
        h.Crc32 = d.Crc32;
        h.PackedSize = d.PackedSize;
        h.UnpackedSize = d.UnpackedSize;
        next = d.Next;
    }
    const bool folder = IsFolderName(name);
    if (MatchesSpecList(EntryFileName, FileSpec, ExcludeSpec) && (!folder || ShowEmptyDirs)) {
        if (!folder) {
            ++FileCount;
            AddToTotals(h.PackedSize, h.UnpackedSize);
        }
        // position_ is already past the header, so the entry's offset is the start saved by
        // Activate.
        ReportEntry(headerStart_, [&] {
            FillShared(*this, h);
            EntryIsFolder = folder;
            EntryMethodName = folder ? std::string() : GetMethodName(h.Method, h.Flags);
            // A local header holds no made-by version and no attributes, so the needed version
            // stands in and the attributes are 0.
            EntryVersionMadeBy = h.VersionNeeded;
            EntryAttr = 0;
            EntryInternalAttr = 0;
        });
    }
    position_ = next;
}

} // namespace qm

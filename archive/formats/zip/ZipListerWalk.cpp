#include "archive/formats/zip/ZipListerWalk.h"

#include "archive/core/EngineNames.h"
#include "archive/core/EngineUtils.h"
#include "archive/core/EntrySelection.h"
#include "archive/core/ZipLister.h"
#include "archive/formats/zip/DiskSpann.h"
#include "archive/formats/zip/ZipDescriptor.h"
#include "archive/formats/zip/ZipDetect.h"
#include "archive/formats/zip/ZipHeaderCodec.h"

#include <cstdio>

namespace qm {
namespace {

// The values that local headers and central records share. The listing shows the
// packed size without the 12-byte encryption header.
template <typename Record>
void FillShared(TArchiveEntry& e, const TZipCommon& c, const Record& h) {
    e.Date = c.DosDateToDateTime(h.DosDateTime);
    e.PackedSize = (h.Flags & 1) && h.PackedSize > 11 ? h.PackedSize - 12 : h.PackedSize;
    e.UnpackedSize = h.UnpackedSize;
    e.Ratio = CompressionRatio(h.PackedSize, h.UnpackedSize);
    e.Method = h.Method;
    e.VersionNeeded = h.VersionNeeded;
    e.Crc = h.Crc32;
    e.Encrypted = (h.Flags & 1) != 0;
}

// The entry name from a zip record and its extra field. Local headers tell no host
// (versionMadeBy 0).
void TakeZipName(TZipLister& l, const std::string& name, std::uint16_t flags, int versionMadeBy,
                 std::string_view extra) {
    l.Entry.FileName = ZipEntryName(name, flags, versionMadeBy, l.TranslateOemChar, extra);
}

std::string ReadExtraAt(TZipLister& l, std::int64_t extraAt, std::uint16_t extraLength) {
    std::string extra(extraLength, '\0');
    extra.resize(l.ReadAt(extraAt, extra.data(), extra.size()));
    return extra;
}

bool IsFolderName(const std::string& name) {
    return !name.empty() && (name.back() == '/' || name.back() == '\\');
}

void ReportDamage(TZipLister& l) {
    if (!l.damageReported_) l.ReportError(l.ArchiveFile(), {}, "0", msgBadFileHeader);
    l.damageReported_ = true;
}

// Reports an entry that needs Zip64 records (needed, or a Zip64 block in the extra
// field at extraAt) and ends the walk: true then.
bool RefusedZip64(TZipLister& l, bool needed, std::string_view extra) {
    if (!needed && !HasExtraBlock(extra, kZip64ExtraId)) return false;
    l.ReportError(l.ArchiveFile(), l.Entry.FileName, "0", msg64BitHeader);
    l.damageReported_ = true;
    l.EndWalk();
    return true;
}

// The records the walk reads its headers into, and the volume questions of a spread
// archive.
struct ZipWalkState {
    TZipLocalHeader Local{};
    TZipCentralHeader Central{};
    TDiskSpannObj DiskSpann;
};

ZipWalkState& WalkRecords(TZipLister& l) { return std::any_cast<ZipWalkState&>(l.WalkState); }

TZipDetection& Found(TZipLister& l) { return ZipDetection(l.ArchiveDetail); }

// The entry name of a record, deciphered when its header was.
std::string ReadZipName(TZipLister& l, std::size_t length, bool enciphered) {
    std::string name = l.ReadName(l.position_, length);
    if (enciphered) DecipherZipName(l.Codec.Keys, name.data(), name.size());
    return name;
}

void ZipCentralStep(TZipLister& l) {
    TZipCentralHeader& h = WalkRecords(l).Central;
    bool enciphered = false;
    if (ClassifyZipSignature(h.Signature, zrCentral, enciphered) != zrCentral) {
        // A record of another kind before the directory's entries were all read; the end
        // record ends an empty one.
        const bool emptyEnd = l.recordsRead_ == 0 && Found(l).EndRecord.TotalEntries == 0 &&
                              ClassifyZipSignature(h.Signature, zrEnd, enciphered) == zrEnd;
        if ((l.FileCount == 0 && !emptyEnd) || l.recordsRead_ < Found(l).EndRecord.TotalEntries)
            ReportDamage(l);
        l.EndWalk();
        return;
    }
    ++l.recordsRead_;
    if (enciphered) DecipherZipHeader(l.Codec.Keys, &h, zrCentral);
    const std::string name = ReadZipName(l, h.NameLength, enciphered);
    const bool folder = (h.ExternalAttr & faDirectory) != 0 || IsFolderName(name);
    const std::string extra = ReadExtraAt(l, l.position_ + h.NameLength, h.ExtraLength);
    if (folder)
        l.Entry.FileName = ZipNameText(name, h.Flags, h.VersionMadeBy, l.TranslateOemChar, extra);
    else
        TakeZipName(l, name, h.Flags, h.VersionMadeBy, extra);
    if (RefusedZip64(l, CentralNeedsZip64(h), extra)) return;
    if (l.OnReadFile) l.OnReadFile(l, l.Entry.FileName);
    if (l.ArcType() != atZipMV && (Found(l).HeaderState & 1) == 0)
        l.ReportError(l.Entry.FileName, {}, "0", msgBadFileHeader);
    const std::int64_t commentAt =
        l.position_ + std::int64_t{h.NameLength} + std::int64_t{h.ExtraLength};
    if (h.CommentLength > 0) l.ReadCommentAt(commentAt, h.CommentLength);
    const std::int64_t next = commentAt + h.CommentLength;
    // A nameless entry cannot be selected by a mask; it is listed and reported.
    if (name.empty()) l.ReportError(l.ArchiveFile(), {}, "0", msgInvalidFileName);

    if ((name.empty() || MatchesFileSpec(l.Entry.FileName, l.FileSpec, l.ExcludeSpec, l.RecurseDirs)) &&
        (!folder || l.ShowEmptyDirs)) {
        if (!folder) {
            ++l.FileCount;
            l.AddToTotals(h.PackedSize, h.UnpackedSize);
        }
        l.ReportEntry(h.LocalHeaderOffset + Found(l).OffsetShift, [&](TArchiveEntry& e) {
            FillShared(e, l, h);
            e.IsFolder = folder;
            e.MethodName = (h.ExternalAttr & (faDirectory | faVolumeID)) != 0 || folder
                                    ? std::string()
                                    : l.GetMethodName(h.Method, h.Flags);
            e.VersionMadeBy = h.VersionMadeBy;
            e.Attr = static_cast<int>(h.ExternalAttr & 0xFFFF);
            e.InternalAttr = h.InternalAttr;
            if (l.ArcType() == atZipMV) {
                char volume[32];
                std::snprintf(volume, sizeof volume, "PKBACK# %.3d", h.DiskNumberStart + 1);
                e.VolumeID = volume;
            }
        });
    }
    l.position_ = next;
    // The walk stops before a record that would end at the end of the file: a
    // directory that ends there with fewer records than its end record counts is cut.
    // (Only the last volume of a spread archive is read.)
    if (l.ArcType() != atZipMV && !l.GetCancel() &&
        l.position_ + static_cast<std::int64_t>(l.headerSize_) >= l.walkSize_ &&
        l.recordsRead_ < Found(l).EndRecord.TotalEntries)
        ReportDamage(l);
}

void ZipLocalStep(TZipLister& l) {
    TZipLocalHeader& h = WalkRecords(l).Local;
    bool enciphered = false;
    if (ClassifyZipSignature(h.Signature, zrLocal, enciphered) != zrLocal) {
        if (l.FileCount == 0) l.ReportError(l.ArchiveFile(), {}, "0", msgBadFileHeader);
        l.EndWalk();
        return;
    }
    if (enciphered) DecipherZipHeader(l.Codec.Keys, &h, zrLocal);
    const std::string name = ReadZipName(l, h.NameLength, enciphered);
    const std::int64_t extraAt = l.position_ + h.NameLength;
    const std::string extra = ReadExtraAt(l, extraAt, h.ExtraLength);
    TakeZipName(l, name, h.Flags, 0, extra);
    if (RefusedZip64(l, SizesNeedZip64(h), extra)) return;
    if (l.OnReadFile) l.OnReadFile(l, l.Entry.FileName);
    const std::int64_t dataStart = extraAt + h.ExtraLength;
    std::int64_t next = dataStart + h.PackedSize;
    // Sizes after the data: the descriptor gives them and where the next entry begins.
    if (h.Flags & kFlagDataDescriptor) {
        TZipDataDescriptor d;
        if (!l.window_ || !FindDataDescriptor(*l.window_, dataStart, l.walkSize_, d)) {
            l.ReportError(l.Entry.FileName, {}, "0", msgBadFileHeader);
            l.EndWalk();
            return;
        }
        h.Crc32 = d.Crc32;
        h.PackedSize = d.PackedSize;
        h.UnpackedSize = d.UnpackedSize;
        next = d.Next;
    }
    const bool folder = IsFolderName(name);
    if (MatchesSpecList(l.Entry.FileName, l.FileSpec, l.ExcludeSpec) && (!folder || l.ShowEmptyDirs)) {
        if (!folder) {
            ++l.FileCount;
            l.AddToTotals(h.PackedSize, h.UnpackedSize);
        }
        l.ReportEntry(l.headerStart_, [&](TArchiveEntry& e) {
            FillShared(e, l, h);
            e.IsFolder = folder;
            e.MethodName = folder ? std::string() : l.GetMethodName(h.Method, h.Flags);
            e.VersionMadeBy = h.VersionNeeded;
        });
    }
    l.position_ = next;
}

} // namespace

void PrepareZipWalk(TZipLister& l) {
    ZipWalkState& state = l.WalkState.emplace<ZipWalkState>();
    if (l.ArcType() == atZipMV) {
        // Only the last volume is read: the directory is there.
        state.DiskSpann.Init(l);
        l.window_.reset(); // over the stream that the volume question replaces
        if (!state.DiskSpann.OpenVolume(l.stream_)) return;
        l.walkSize_ = l.endPosition_ = l.stream_->GetSize();
        l.position_ = l.ArchiveStart;
        l.OpenWindow();
    }
    // The detail is read anew after each event: a handler may detect the archive again.
    if (Found(l).Zip64) {
        l.ReportError(l.ArchiveFile(), {}, "0", msg64BitHeader);
        return;
    }
    if ((Found(l).HeaderState & 2) == 0 || (Found(l).HeaderState & 4) == 0) {
        if (l.OnCorruptZipHeader) {
            bool cancel = true;
            {
                TimerPause pause(l.Timer);
                l.OnCorruptZipHeader(l, Found(l).HeaderState, cancel);
            }
            if (cancel) return;
        } else {
            l.ReportError(l.ArchiveFile(), "OnCorruptZipHeader", "0", msgRequiredEventNotAssigned);
        }
    }
    if ((Found(l).HeaderState & 2) == 0) {
        Found(l).HeaderState = 1;
        std::uint32_t marker = 0;
        if (l.ReadAt(l.position_, &marker, 4) == 4 && marker == kZipSpanMarker) l.position_ += 4;
        l.headerSize_ = sizeof(TZipLocalHeader);
        l.header_ = reinterpret_cast<std::uint8_t*>(&state.Local);
    } else {
        l.headerSize_ = sizeof(TZipCentralHeader);
        l.header_ = reinterpret_cast<std::uint8_t*>(&state.Central);
    }
}

void ZipWalkStep(TZipLister& l) {
    if (l.headerSize_ == sizeof(TZipCentralHeader))
        ZipCentralStep(l);
    else
        ZipLocalStep(l);
}

} // namespace qm

#include "archive/formats/arj/ArjWalk.h"

#include "archive/core/ArchiveFormats.h"
#include "archive/core/EngineUtils.h"
#include "archive/formats/ListerWalkSteps.h"
#include "archive/formats/arj/ArjHeader.h"

#include <any>
#include <array>

namespace qm {
namespace {

struct ArjWalkState {
    // The main header of the volume being read marks a multi-volume archive.
    bool volumeFlag = false;
    // The frame reads the id and the size; the step reads the header whole.
    std::array<std::uint8_t, 4> head{};
};

// Opens the next volume and reads its main header and the entry header after it;
// false when the walk cannot go on (refused: the cancel flag is set).
bool NextVolumePart(TZipLister& lister, ArjWalkState& state, TArjHeader& part) {
    if (!OpenListerNextVolume(lister)) return false;
    const ReadAtFn readAt = ListerReadAt(lister);
    TArjHeader main;
    if (ArjReadHeader(readAt, 0, main) != HeaderRead::Ok ||
        ArjReadHeader(readAt, main.DataPos, part) != HeaderRead::Ok) {
        lister.ReportError(lister.Entry.VolumeID, {}, "0", msgBadFileHeader);
        return false;
    }
    state.volumeFlag = (main.Flags & kArjVolume) != 0;
    return true;
}

// The frame stops where too little is left for a header, the end marker's place: the
// header after an entry is read here, so that a missing end marker or an entry whose
// data runs past the end is reported.
void EndAtDamage(TZipLister& lister, std::int64_t next) {
    TArjHeader after;
    const int message = HeaderReadMessage(ArjReadHeader(ListerReadAt(lister), next, after));
    if (message == 0) return;
    ReportHeaderError(lister, next, message);
    lister.EndWalk();
}

} // namespace

void PrepareArjWalk(TZipLister& lister) {
    auto& state = lister.WalkState.emplace<ArjWalkState>();
    RestartVolumeNaming(lister);
    TArjHeader main;
    if (ArjReadHeader(ListerReadAt(lister), lister.ArchiveStart, main) != HeaderRead::Ok)
        lister.RaiseError(TExceptClass::Raise, lister.ArchiveFile(), {}, "0", msgBadFileHeader);
    state.volumeFlag = (main.Flags & kArjVolume) != 0;
    lister.position_ = main.DataPos;
    lister.headerSize_ = state.head.size();
    lister.header_ = state.head.data();
}

void ArjWalkStep(TZipLister& lister) {
    auto& state = std::any_cast<ArjWalkState&>(lister.WalkState);
    TArjHeader h;
    const HeaderRead read = ArjReadHeader(ListerReadAt(lister), lister.headerStart_, h);
    if (read != HeaderRead::Ok) {
        if (read != HeaderRead::End)
            ReportHeaderError(lister, lister.headerStart_, HeaderReadMessage(read));
        lister.EndWalk();
        return;
    }
    lister.TakeStoredName(h.FileName, {h.HostOs, false});
    AnnounceName(lister);
    // Begun in an earlier volume of the set: listed with its first part. Its later
    // parts are passed over, so that the entries after it are listed.
    const bool begunEarlier = state.volumeFlag && (h.Flags & kArjExtFile);
    std::int64_t packed = h.PackedSize;
    std::int64_t unpacked = h.UnpackedSize;
    std::int64_t next = h.NextPos();
    if (h.Flags & kArjVolume) {
        TArjHeader part;
        for (part.Flags = h.Flags; part.Flags & kArjVolume;) {
            if (!NextVolumePart(lister, state, part)) {
                lister.EndWalk();
                return;
            }
            packed += part.PackedSize;
            unpacked += part.UnpackedSize;
        }
        lister.TakeStoredName(part.FileName, {part.HostOs, false});
        next = part.NextPos();
    }
    if (begunEarlier) {
        lister.position_ = next;
        EndAtDamage(lister, next);
        return;
    }
    const auto fill = [&](TArchiveEntry& e) {
        e.Date = h.Date();
        e.VersionMadeBy = h.ArchiverVersion;
        e.VersionNeeded = h.MinVersion;
        e.PackedSize = packed;
        e.UnpackedSize = unpacked;
        e.Crc = h.FileCrc;
        e.Encrypted = (h.Flags & kArjGarbled) != 0;
        e.Method = h.Method;
        e.IsFolder = h.FileType == aftFolder;
        e.MethodName = lister.GetMethodName(h.Method, 0);
        e.Attr = e.InternalAttr = h.AccessMode;
        e.Ratio = CompressionRatio(packed, unpacked);
    };
    if (h.FileType == aftFolder)
        ReportFolder(lister, h.Offset, fill);
    else
        CountAndReport(lister, packed, unpacked, h.Offset, fill);
    lister.position_ = next;
    EndAtDamage(lister, next);
}

} // namespace qm

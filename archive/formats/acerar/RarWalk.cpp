#include "archive/formats/acerar/RarWalk.h"

#include "archive/core/EngineNames.h"
#include "archive/core/EngineUtils.h"
#include "archive/formats/HeaderDamage.h"
#include "archive/formats/ListerWalkSteps.h"
#include "platform/rarlib/RarBlocks.h"

#include <any>
#include <array>

namespace qm {

using namespace platform::rarlib;

namespace {

constexpr std::int64_t kRarFirstBlock = kRarMarkerSize + kRarArchiveHeaderSize;

struct RarWalkState {
    std::int64_t runningPacked = 0;
    std::array<std::uint8_t, kRarBlockSize> head{};
};

// The listing's attributes: Unix modes become the folder or the archive bit.
int ListedAttributes(const RarBlock& b) {
    if (b.HostOS == 3) return (b.FileAttributes & 0x4000) ? 0x10 : 0x20;
    return static_cast<int>(b.FileAttributes);
}

// Opens the next volume and moves past its archive header; false when the walk ends.
bool NextVolume(TZipLister& lister) {
    if (!OpenListerNextVolume(lister)) return false;
    RarArchiveHeader main;
    if (!ReadRarArchiveHeader(ListerReadAt(lister), kRarMarkerSize, main))
        lister.RaiseError(TExceptClass::Raise, lister.ArchiveFile(), {}, "0", msgUnexpectedEnd);
    lister.position_ = kRarFirstBlock;
    return true;
}

} // namespace

void ReportRarDamage(TZipCommon& component, std::int64_t offset, RarBlockRead read) {
    if (read == RarBlockRead::Bad) ReportHeaderError(component, offset, msgBadFileHeader);
    if (read == RarBlockRead::Cut) ReportHeaderError(component, offset, msgUnexpectedEnd);
}

void PrepareRarWalk(TZipLister& lister) {
    auto& state = lister.WalkState.emplace<RarWalkState>();
    RestartVolumeNaming(lister);
    lister.position_ = lister.ArchiveStart + kRarFirstBlock;
    lister.headerSize_ = state.head.size();
    lister.header_ = state.head.data();
    // Other versions of the format hold no blocks this walk can read: said once.
    if (ReadRarSignature(ListerReadAt(lister), lister.ArchiveStart) != RarSignature::Rar4) {
        lister.ReportError(lister.ArchiveFile(), {}, "0", msgUnsupportedArchiveType);
        lister.EndWalk();
    }
}

void RarWalkStep(TZipLister& lister) {
    auto& state = std::any_cast<RarWalkState&>(lister.WalkState);
    RarBlock b;
    const RarBlockRead read = ReadCheckedRarBlock(ListerReadAt(lister), lister.headerStart_, b);
    if (read != RarBlockRead::Ok || lister.GetCancel()) {
        ReportRarDamage(lister, lister.headerStart_, read);
        lister.EndWalk();
        return;
    }
    const std::int64_t next = b.Next();
    if ((b.HeadFlags & kRarSkipIfUnknown) || b.HeadType != kRarFileBlock) {
        lister.position_ = next;
        return;
    }
    lister.TakeStoredName(b.FileName, RarNameOrigin(b.HostOS, b.HeadFlags));
    AnnounceName(lister);
    const int attributes = ListedAttributes(b);
    const bool folder = (attributes & 0x10) != 0;
    if (folder) lister.Entry.FileName = AppendDirTail(lister.Entry.FileName);
    state.runningPacked =
        (b.HeadFlags & kRarSplitBefore) ? state.runningPacked + b.PackedSize : b.PackedSize;
    if (!folder && (b.HeadFlags & kRarSplitAfter)) {
        // Listed with its last part, from the next volume.
        if (!NextVolume(lister)) lister.EndWalk();
        return;
    }
    const std::int64_t packed = state.runningPacked;
    const auto fill = [&](TArchiveEntry& e) {
        e.Date = lister.DosDateToDateTime(b.FileTime);
        e.VersionMadeBy = b.UnpackVersion;
        e.PackedSize = packed;
        e.UnpackedSize = b.UnpackedSize;
        e.Crc = b.FileCrc;
        e.Encrypted = (b.HeadFlags & kRarEncrypted) != 0;
        e.Method = b.Method;
        e.IsFolder = folder;
        e.MethodName = lister.GetMethodName(b.Method, 0);
        e.Attr = attributes;
        e.Ratio = CompressionRatio(packed, b.UnpackedSize);
    };
    if (folder)
        ReportFolder(lister, b.Offset, fill);
    else
        CountAndReport(lister, packed, b.UnpackedSize, b.Offset, fill);
    lister.position_ = next;
    // The frame stops where too little is left for a block: what stands after the
    // entry is read here, so that damage there or data running past the end is reported.
    RarBlock after;
    const RarBlockRead following = ReadCheckedRarBlock(ListerReadAt(lister), next, after);
    if (following == RarBlockRead::Bad || following == RarBlockRead::Cut) {
        ReportRarDamage(lister, next, following);
        lister.EndWalk();
    }
}

} // namespace qm

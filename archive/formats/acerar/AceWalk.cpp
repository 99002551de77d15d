/*
 * Walks the file headers of an ACE archive for the lister, following entries into further volumes.
 * PrepareAceWalk puts the walk's state into WalkState and sets position_ to the first file header;
 * it must run before AceWalkStep, which casts that state back. Each step reads the header at
 * headerStart_, reports or counts it, and leaves position_ at the next one.
 */
#include "archive/formats/acerar/AceWalk.h"

#include "archive/core/EngineUtils.h"
#include "archive/formats/ListerWalkSteps.h"
#include "archive/formats/acerar/AceHeader.h"

#include <any>
#include <array>

namespace qm {
namespace {

struct AceWalkState {
    TAceMainHeader main;
    std::int64_t runningPacked = 0;
    std::array<std::uint8_t, kAceFileHeaderSize> head{};
};

// Opens the next volume and moves to its first file header; false when the walk ends.
bool NextVolume(TZipLister& lister, AceWalkState& state) {
    if (!OpenListerNextVolume(lister)) return false;
    // A next volume is read from byte 0, while the first one starts at ArchiveStart, which may lie
    // behind a program.
    if (!ReadAceMainHeader(ListerReadAt(lister), 0, state.main)) return false;
    lister.position_ = state.main.FirstHeader;
    return true;
}

} // namespace

void PrepareAceWalk(TZipLister& lister) {
    auto& state = lister.WalkState.emplace<AceWalkState>();
    RestartVolumeNaming(lister);
    if (!ReadAceMainHeader(ListerReadAt(lister), lister.ArchiveStart, state.main)) return;
    lister.position_ = state.main.FirstHeader;
    lister.headerSize_ = state.head.size();
    // header_ points into the state held by WalkState, so that state must stay in place during the
    // walk.
    lister.header_ = state.head.data();
}

void AceWalkStep(TZipLister& lister) {
    auto& state = std::any_cast<AceWalkState&>(lister.WalkState);
    TAceFileHeader h;
    if (!ReadAceFileHeader(ListerReadAt(lister), lister.headerStart_, h) || !h.IsFile()) {
        lister.EndWalk();
        return;
    }
    TakeName(lister, h.FileName);
    lister.position_ = h.Next();
    const bool laterPart = (h.HeadFlags & kAceContinuedFromPrevious) != 0;
    // A first part of 700 bytes sets the sum to 700 and a later part of 300 makes it 1000; the
    // next new entry starts over.
    state.runningPacked = laterPart ? state.runningPacked + h.PackedSize : h.PackedSize;
    const std::int64_t packed = state.runningPacked;
    const auto fill = [&](TArchiveEntry& e) {
        e.Date = lister.DosDateToDateTime(h.FileTime);
        e.VersionMadeBy = e.VersionNeeded = state.main.VersionCreated;
        e.PackedSize = packed;
        e.UnpackedSize = h.UnpackedSize;
        e.Crc = h.FileCrc;
        e.Encrypted = (h.HeadFlags & kAcePassword) != 0;
        e.Method = h.Method();
        e.IsFolder = h.IsFolder();
        e.MethodName = lister.GetMethodName(h.Method(), 0);
        e.Attr = static_cast<int>(h.FileAttributes);
        e.InternalAttr = static_cast<int>(h.FileAttributes & 0xFFFF);
        e.Ratio = CompressionRatio(packed, h.UnpackedSize);
    };
    if (h.IsFolder()) {
        ReportFolder(lister, h.Offset, fill);
    } else if (!laterPart) {
        CountAndReport(lister, packed, h.UnpackedSize, h.Offset, fill);
    } else if (SelectedEntry(lister)) {
        // A later part adds its packed bytes; the entry was counted with its first.
        lister.AddToTotals(h.PackedSize, 0);
    }
    // This comes last because it replaces the position_ set from Next() with the new volume's
    // first header.
    if ((h.HeadFlags & kAceContinuesInNext) && !NextVolume(lister, state)) lister.EndWalk();
}

} // namespace qm

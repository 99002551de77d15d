#include "archive/formats/bh/BhWalk.h"

#include "archive/core/EngineUtils.h"
#include "archive/formats/ListerWalkSteps.h"
#include "archive/formats/bh/BhHeader.h"

#include <any>
#include <array>

namespace qm {
namespace {

// The frame reads the signature; the step reads the header whole.
using BhWalkState = std::array<std::uint8_t, 4>;

} // namespace

void FillBhEntry(TArchiveEntry& entry, const TZipCommon& component, const TBhHeader& h) {
    entry.VersionMadeBy = h.VersionMajor;
    entry.VersionNeeded = h.VersionMinor;
    entry.PackedSize = h.DataSize();
    entry.UnpackedSize = h.UnpackedSize;
    entry.Crc = h.FileCrc;
    entry.Encrypted = h.Encrypted();
    entry.Method = h.Method;
    entry.MethodName = component.GetMethodName(h.Method, h.Flags);
    entry.Attr = entry.InternalAttr = h.Attribute;
    entry.Ratio = CompressionRatio(h.PackedSize, h.UnpackedSize);
}

void PrepareBhWalk(TZipLister& lister) {
    auto& state = lister.WalkState.emplace<BhWalkState>();
    lister.headerSize_ = state.size();
    lister.header_ = state.data();
}

void BhWalkStep(TZipLister& lister) {
    TBhHeader h;
    const HeaderRead read = BhReadHeader(ListerReadAt(lister), lister.headerStart_, h);
    if (read != HeaderRead::Ok) {
        if (const int message = HeaderReadMessage(read)) ReportHeaderError(lister, lister.headerStart_, message);
        lister.EndWalk();
        return;
    }
    TakeName(lister, h.FileName);
    const auto fill = [&](TArchiveEntry& e) {
        FillBhEntry(e, lister, h);
        e.Date = lister.DosDateToDateTime(h.FileDate);
        e.IsFolder = h.IsFolder();
    };
    if (h.IsFolder())
        ReportFolder(lister, h.Offset, fill);
    else
        CountAndReport(lister, h.PackedSize, h.UnpackedSize, h.Offset, fill);
    lister.position_ = h.NextPos();
    // The frame stops where too little is left for a header: what stands after the
    // entry is read here, so that damage there or data running past the end is reported.
    TBhHeader after;
    if (const int message = HeaderReadMessage(BhReadHeader(ListerReadAt(lister), lister.position_, after))) {
        ReportHeaderError(lister, lister.position_, message);
        lister.EndWalk();
    }
}

} // namespace qm

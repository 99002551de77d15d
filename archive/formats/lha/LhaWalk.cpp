#include "archive/formats/lha/LhaWalk.h"

#include "archive/core/EngineUtils.h"
#include "archive/formats/ListerWalkSteps.h"
#include "archive/formats/lha/LhaHeader.h"

#include <algorithm>
#include <any>
#include <array>

namespace qm {
namespace {

// The frame reads the first byte; the step reads the header whole.
using LhaWalkState = std::array<std::uint8_t, 1>;

} // namespace

void PrepareLhaWalk(TZipLister& lister) {
    auto& state = lister.WalkState.emplace<LhaWalkState>();
    lister.position_ = LhaFirstHeader(ListerReadAt(lister), lister.ArchiveStart);
    lister.headerSize_ = state.size();
    lister.header_ = state.data();
}

void LhaWalkStep(TZipLister& lister) {
    TLhaHeader h;
    const LhaRead read = LhaParseHeader(ListerReadAt(lister), lister.headerStart_, h);
    if (read != LhaRead::Ok) {
        if (read == LhaRead::Bad) ReportHeaderError(lister, lister.headerStart_, msgBadFileHeader);
        lister.EndWalk();
        return;
    }
    // OnReadFile sees the name alone; the folder joins it after.
    lister.Entry.FileName = LhaFileName(h, lister.TranslateOemChar);
    AnnounceName(lister);
    lister.Entry.FileName = LhaEntryName(h, lister.TranslateOemChar);
    const int method = static_cast<unsigned char>(h.MethodId[3]);
    const auto fill = [&](TArchiveEntry& e) {
        e.Date = h.Date();
        e.PackedSize = std::min(h.DataSize, h.UnpackedSize);
        e.UnpackedSize = h.UnpackedSize;
        e.Crc = h.FileCrc;
        e.Method = method;
        e.IsFolder = h.IsFolder();
        e.MethodName = lister.GetMethodName(method, 0);
        e.Attr = h.Attribute;
        e.InternalAttr = faArchive;
        e.Ratio = CompressionRatio(h.DataSize, h.UnpackedSize);
    };
    if (h.IsFolder())
        ReportFolder(lister, h.Offset, fill);
    else
        CountAndReport(lister, h.DataSize, h.UnpackedSize, h.Offset, fill);
    lister.position_ = h.NextPos;
    // The frame stops where too little is left for a header: what stands after the
    // entry is read here, so that damage there or data running past the end is reported.
    TLhaHeader after;
    if (LhaParseHeader(ListerReadAt(lister), h.NextPos, after) == LhaRead::Bad) {
        ReportHeaderError(lister, h.NextPos, msgBadFileHeader);
        lister.EndWalk();
    }
}

} // namespace qm

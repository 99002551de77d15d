#include "archive/formats/arc/ArcWalk.h"

#include "archive/core/EngineUtils.h"
#include "archive/formats/ListerWalkSteps.h"
#include "archive/formats/arc/ArcHeader.h"

#include <any>
#include <array>

namespace qm {
namespace {

struct ArcWalkState {
    bool pak = false;
    // The folders met so far (ARC only; never shortened, as the end of a folder ends
    // the walk).
    std::string prefix;
    // The frame reads the marker and the method; the step reads the header whole.
    std::array<std::uint8_t, 2> head{};
};

} // namespace

void PrepareArcWalk(TZipLister& lister) {
    auto& state = lister.WalkState.emplace<ArcWalkState>();
    state.pak = lister.ArcType() == atPak || lister.ArcType() == atPakExe;
    lister.headerSize_ = state.head.size();
    lister.header_ = state.head.data();
}

void ArcWalkStep(TZipLister& lister) {
    auto& state = std::any_cast<ArcWalkState&>(lister.WalkState);
    TArcHeader h;
    const HeaderRead read = ArcReadHeader(ListerReadAt(lister), lister.headerStart_, h);
    if (read != HeaderRead::Ok || (!state.pak && h.Method == kArcEndOfFolder)) {
        if (const int message = HeaderReadMessage(read)) ReportHeaderError(lister, lister.headerStart_, message);
        lister.EndWalk();
        return;
    }
    if (state.pak) {
        TakeName(lister, h.FileName);
    } else {
        lister.Entry.FileName = ArcEntryName(h, state.prefix, lister.TranslateOemChar);
        AnnounceName(lister);
    }
    const bool folder = h.IsFolder();
    const std::uint32_t packed = folder ? 0 : h.PackedSize;
    const std::uint32_t unpacked = folder ? 0 : h.UnpackedSize;
    const auto fill = [&](TArchiveEntry& e) {
        e.Date = lister.DosDateToDateTime(h.DosDateTime());
        e.PackedSize = packed;
        e.UnpackedSize = unpacked;
        e.Crc = h.FileCrc;
        e.Method = h.Method;
        e.IsFolder = folder;
        e.MethodName = lister.GetMethodName(h.Method, 0);
        e.Attr = e.InternalAttr = folder && !state.pak ? faDirectory : faArchive;
        e.Ratio = CompressionRatio(packed, unpacked);
    };
    if (folder)
        ReportFolder(lister, h.Offset, fill);
    else
        CountAndReport(lister, packed, unpacked, h.Offset, fill);
    lister.position_ = h.NextPos();
    // The frame stops where too little is left for a header: what stands after the
    // entry is read here, so that damage there or data running past the end is reported.
    TArcHeader after;
    if (const int message = HeaderReadMessage(ArcReadHeader(ListerReadAt(lister), lister.position_, after))) {
        ReportHeaderError(lister, lister.position_, message);
        lister.EndWalk();
    }
}

} // namespace qm

#include "archive/formats/zoo/ZooWalk.h"

#include "archive/core/EngineNames.h"
#include "archive/core/EngineUtils.h"
#include "archive/formats/ListerWalkSteps.h"
#include "archive/formats/zoo/ZooHeader.h"

#include <any>
#include <array>

namespace qm {
namespace {

// The frame reads a tag; the step reads the record whole.
using ZooWalkState = std::array<std::uint8_t, 4>;

void ArchiveHeaderStep(TZipLister& lister) {
    TZooArchiveHeader header;
    if (!ZooReadArchiveHeader(ListerReadAt(lister), header) ||
        header.FirstEntryPos <= lister.headerStart_) {
        lister.EndWalk();
        return;
    }
    lister.position_ = header.FirstEntryPos;
}

} // namespace

void PrepareZooWalk(TZipLister& lister) {
    auto& state = lister.WalkState.emplace<ZooWalkState>();
    lister.headerSize_ = state.size();
    lister.header_ = state.data();
}

void ZooWalkStep(TZipLister& lister) {
    if (lister.headerStart_ == lister.ArchiveStart) {
        ArchiveHeaderStep(lister);
        return;
    }
    TZooEntry e;
    if (!ZooReadEntry(ListerReadAt(lister), lister.headerStart_, e) || e.IsClosing()) {
        lister.EndWalk();
        return;
    }
    // The comment is held whole, however long.
    if (e.CommentSize > 0) lister.ReadCommentAt(e.CommentPos, e.CommentSize);
    lister.Entry.FileName = TranslateFileName(e.FileName, lister.TranslateOemChar);
    AnnounceName(lister);
    CountAndReport(lister, e.PackedSize, e.UnpackedSize, e.Offset, [&](TArchiveEntry& out) {
        out.Date = lister.DosDateToDateTime(e.DosDateTime());
        out.VersionMadeBy = e.VersionMajor;
        out.VersionNeeded = e.VersionMinor;
        out.PackedSize = e.PackedSize;
        out.UnpackedSize = e.UnpackedSize;
        out.Crc = e.FileCrc;
        out.Method = e.Method;
        out.MethodName = lister.GetMethodName(e.Method, 0);
        out.Ratio = CompressionRatio(e.PackedSize, e.UnpackedSize);
    });
    if (e.ChainGoesOn())
        lister.position_ = e.NextEntryPos;
    else
        lister.EndWalk();
}

} // namespace qm

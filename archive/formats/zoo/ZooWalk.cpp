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

// The frame stops where too little is left for a tag: the entry a pointer names is
// read here, so that a pointer past the end or to no entry is reported.
void EndAtDamage(TZipLister& lister, std::int64_t next) {
    TZooEntry after;
    const int message = HeaderReadMessage(ZooReadEntry(ListerReadAt(lister), next, after));
    if (message == 0) return;
    ReportHeaderError(lister, next, message);
    lister.EndWalk();
}

void ArchiveHeaderStep(TZipLister& lister) {
    TZooArchiveHeader header;
    if (const int message = HeaderReadMessage(ZooReadArchiveHeader(ListerReadAt(lister), header))) {
        ReportHeaderError(lister, lister.headerStart_, message);
        lister.EndWalk();
        return;
    }
    lister.position_ = header.FirstEntryPos;
    EndAtDamage(lister, header.FirstEntryPos);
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
    const HeaderRead read = ZooReadEntry(ListerReadAt(lister), lister.headerStart_, e);
    if (read != HeaderRead::Ok || e.IsClosing()) {
        if (const int message = HeaderReadMessage(read)) ReportHeaderError(lister, lister.headerStart_, message);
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
    if (e.ChainGoesOn()) {
        lister.position_ = e.NextEntryPos;
        EndAtDamage(lister, e.NextEntryPos);
    } else {
        lister.EndWalk();
    }
}

} // namespace qm

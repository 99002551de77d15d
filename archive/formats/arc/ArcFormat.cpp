#include "archive/formats/arc/ArcFormat.h"

#include "archive/core/ArchiveFormats.h"
#include "archive/formats/arc/UnArc.h"
#include "archive/formats/arc/ArcWalk.h"

namespace qm {
namespace {

bool ServesArc(TArcType type) {
    return type == atArc || type == atArcExe || type == atPak || type == atPakExe;
}

std::unique_ptr<TUnBase> MakeArcReader(TArcType type) {
    if (type == atPak || type == atPakExe) return nullptr;
    return std::make_unique<TUnArc>();
}

} // namespace

void RegisterArcFormat() {
    TArchiveFormat row;
    row.Name = "arc";
    row.Serves = ServesArc;
    row.PrepareWalk = PrepareArcWalk;
    row.WalkStep = ArcWalkStep;
    row.MakeReader = MakeArcReader;
    AddArchiveFormat(row);
}

} // namespace qm

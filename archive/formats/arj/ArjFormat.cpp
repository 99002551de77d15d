#include "archive/formats/arj/ArjFormat.h"

#include "archive/core/ArchiveFormats.h"
#include "archive/formats/arj/UnArj.h"
#include "archive/formats/arj/ArjWalk.h"

namespace qm {
namespace {

bool ServesArj(TArcType type) {
    return type == atArj || type == atArjExe;
}

std::unique_ptr<TUnBase> MakeArjReader(TArcType /*type*/) {
    return std::make_unique<TUnArj>();
}

} // namespace

void RegisterArjFormat() {
    TArchiveFormat row;
    row.Name = "arj";
    row.Serves = ServesArj;
    row.PrepareWalk = PrepareArjWalk;
    row.WalkStep = ArjWalkStep;
    row.MakeReader = MakeArjReader;
    AddArchiveFormat(row);
}

} // namespace qm

#include "archive/formats/acerar/RarFormat.h"

#include "archive/core/ArchiveFormats.h"
#include "archive/formats/acerar/RarWalk.h"
#include "archive/formats/acerar/UnRar.h"

namespace qm {
namespace {

bool ServesRar(TArcType type) {
    return type == atRar || type == atRarExe;
}

std::unique_ptr<TUnBase> MakeRarReader(TArcType) {
    return std::make_unique<TUnRar>();
}

} // namespace

void RegisterRarFormat() {
    platform::rarlib::RegisterRarLibrary();
    TArchiveFormat row;
    row.Name = "rar";
    row.Serves = ServesRar;
    row.MakeReader = MakeRarReader;
    row.PrepareWalk = PrepareRarWalk;
    row.WalkStep = RarWalkStep;
    AddArchiveFormat(row);
}

} // namespace qm

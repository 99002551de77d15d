#include "archive/formats/acerar/AceFormat.h"

#include "archive/core/ArchiveFormats.h"
#include "archive/formats/acerar/AceWalk.h"
#include "archive/formats/acerar/UnAce.h"

namespace qm {
namespace {

bool ServesAce(TArcType type) {
    return type == atAce || type == atAceExe;
}

std::unique_ptr<TUnBase> MakeAceReader(TArcType) {
    return std::make_unique<TUnACE>();
}

} // namespace

void RegisterAceFormat() {
    TArchiveFormat row;
    row.Name = "ace";
    row.Serves = ServesAce;
    row.MakeReader = MakeAceReader;
    row.PrepareWalk = PrepareAceWalk;
    row.WalkStep = AceWalkStep;
    AddArchiveFormat(row);
}

} // namespace qm

#include "archive/formats/lha/LhaFormat.h"

#include "archive/core/ArchiveFormats.h"
#include "archive/formats/lha/Lha.h"
#include "archive/formats/lha/LhaWalk.h"
#include "archive/formats/lha/UnLha.h"

namespace qm {
namespace {

bool ServesLha(TArcType type) {
    return type == atLha || type == atLhaExe || type == atLzh || type == atLzhExe;
}

std::unique_ptr<TUnBase> MakeLhaReader(TArcType /*type*/) {
    return std::make_unique<TUnLha>();
}

std::unique_ptr<TCompBase> MakeLhaWriter(TArcType /*type*/) {
    return std::make_unique<TLha>();
}

} // namespace

void RegisterLhaFormat() {
    TArchiveFormat row;
    row.Name = "lha";
    row.Serves = ServesLha;
    row.PrepareWalk = PrepareLhaWalk;
    row.WalkStep = LhaWalkStep;
    row.MakeReader = MakeLhaReader;
    row.MakeWriter = MakeLhaWriter;
    AddArchiveFormat(row);
}

} // namespace qm

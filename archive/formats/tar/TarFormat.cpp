#include "archive/formats/tar/TarFormat.h"

#include "archive/core/ArchiveFormats.h"
#include "archive/core/CompBase.h"
#include "archive/formats/tar/Tar.h"
#include "archive/formats/tar/TarListerWalk.h"
#include "archive/formats/tar/UnTar.h"

namespace qm {
namespace {

bool ServesTar(TArcType type) {
    return type == atTar;
}

std::unique_ptr<TUnBase> MakeTarReader(TArcType) {
    return std::make_unique<TUnTar>();
}

std::unique_ptr<TCompBase> MakeTarWriter(TArcType) {
    return std::make_unique<TTar>();
}

} // namespace

void RegisterTarFormat() {
    TArchiveFormat row;
    row.Name = "tar";
    row.Serves = ServesTar;
    row.PrepareWalk = PrepareTarWalk;
    row.WalkStep = TarWalkStep;
    row.MakeReader = MakeTarReader;
    row.MakeWriter = MakeTarWriter;
    AddArchiveFormat(row);
}

} // namespace qm

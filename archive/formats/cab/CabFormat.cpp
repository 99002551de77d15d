#include "archive/formats/cab/CabFormat.h"

#include "archive/core/ArchiveFormats.h"
#include "archive/formats/cab/CabWalk.h"
#include "archive/formats/cab/UnCab.h"
#include "platform/cabinet/CabinetCompressorApi.h"

namespace qm {
namespace {

bool ServesCab(TArcType type) {
    return type == atCab;
}

std::unique_ptr<TUnBase> MakeCabReader(TArcType) {
    return std::make_unique<TUnCab>();
}

} // namespace

void RegisterCabFormat() {
    platform::cabinet::RegisterCabinetDecompressor();
    platform::cabinet::RegisterCabinetCompressor();
    TArchiveFormat row;
    row.Name = "cab";
    row.Serves = ServesCab;
    row.PrepareWalk = PrepareCabWalk;
    row.WalkStep = CabWalkStep;
    row.MakeReader = MakeCabReader;
    AddArchiveFormat(row);
}

} // namespace qm

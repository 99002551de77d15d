#include "archive/formats/cab/CabFormat.h"

#include "archive/core/ArchiveFormats.h"
#include "archive/core/CompBase.h"
#include "archive/formats/cab/CabWalk.h"
#include "archive/formats/cab/MakeCab.h"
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

std::unique_ptr<TCompBase> MakeCabWriter(TArcType) {
    return std::make_unique<TMakeCab>();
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
    row.MakeWriter = MakeCabWriter;
    AddArchiveFormat(row);
}

} // namespace qm

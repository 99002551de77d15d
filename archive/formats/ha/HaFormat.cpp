#include "archive/formats/ha/HaFormat.h"

#include "archive/core/ArchiveFormats.h"
#include "archive/formats/ha/HaWalk.h"

namespace qm {

void RegisterHaFormat() {
    TArchiveFormat row;
    row.Name = "HA";
    row.Serves = [](TArcType type) { return type == atHA; };
    row.PrepareWalk = PrepareHaWalk;
    row.WalkStep = HaWalkStep;
    AddArchiveFormat(row);
}

} // namespace qm

#include "archive/formats/msgz/MsGzFormat.h"

#include "archive/core/ArchiveFormats.h"
#include "archive/formats/msgz/MsGzWalk.h"

namespace qm {

void RegisterMsGzFormat() {
    TArchiveFormat row;
    row.Name = "MsGZ";
    row.Serves = [](TArcType type) { return type == atMsGZ; };
    row.PrepareWalk = PrepareMsGzWalk;
    row.WalkStep = MsGzWalkStep;
    AddArchiveFormat(row);
}

} // namespace qm

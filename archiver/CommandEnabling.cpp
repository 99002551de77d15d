/*
 * Maps an archive type to the commands it permits, using the engine's type predicates alone. Add
 * and Delete share one test, since both need an archive that can be updated.
 */
#include "archiver/CommandEnabling.h"

#include "archive/core/EngineTypes.h"

namespace qm {

TCommandState CommandStateFor(int arcType) {
    const bool valid = IsArcValid(arcType);
    const bool compressable = IsArcUpdatable(arcType);
    const bool decompressable = IsArcDecompressable(arcType);
    return {.Action = valid,
            .Close = valid,
            .ViewRun = valid && decompressable,
            .Add = compressable,
            .Extract = decompressable,
            .Delete = compressable,
            .Comment = IsZipType(arcType),
            .Test = IsArcVerifyable(arcType)};
}

} // namespace qm

#pragma once
// The lister's walk over the file records of a cabinet and of the cabinets after it.
#include "archive/core/ZipLister.h"

namespace qm {

void PrepareCabWalk(TZipLister& lister);
void CabWalkStep(TZipLister& lister);

} // namespace qm

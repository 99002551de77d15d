#pragma once
// The lister's walks of the zip family: through the central directory when the
// detection found one, else through the local headers.

namespace qm {

class TZipLister;

void PrepareZipWalk(TZipLister& lister);
void ZipWalkStep(TZipLister& lister);

} // namespace qm

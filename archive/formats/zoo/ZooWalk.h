#pragma once
// The lister's walk of ZOO archives: the archive header, then the chain of directory
// entries, which ends at the closing entry or where it would not go forwards.

namespace qm {

class TZipLister;

void PrepareZooWalk(TZipLister& lister);
void ZooWalkStep(TZipLister& lister);

} // namespace qm

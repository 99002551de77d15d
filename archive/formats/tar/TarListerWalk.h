#pragma once
// The lister's walk of tar archives.

namespace qm {

class TZipLister;

void PrepareTarWalk(TZipLister& lister);
void TarWalkStep(TZipLister& lister);

} // namespace qm

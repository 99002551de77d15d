#pragma once
// The lister's walk of MsGZ archives: the folder records at the directory offset the
// archive header gives, then the file entries that follow them.

namespace qm {

class TZipLister;

void PrepareMsGzWalk(TZipLister& lister);
void MsGzWalkStep(TZipLister& lister);

} // namespace qm

#pragma once
// The lister's walk of BH archives: header after header until another signature, a
// TotalHeaderSize of 0 or the end of the file.

namespace qm {

class TZipLister;

void PrepareBhWalk(TZipLister& lister);
void BhWalkStep(TZipLister& lister);

} // namespace qm

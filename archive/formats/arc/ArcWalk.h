#pragma once
// The lister's walk of ARC and PAK archives: one header after another to the end
// marker; ARC folder headers name the entries that follow them.

namespace qm {

class TZipLister;

void PrepareArcWalk(TZipLister& lister);
void ArcWalkStep(TZipLister& lister);

} // namespace qm

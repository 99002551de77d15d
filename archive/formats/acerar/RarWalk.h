#pragma once
// The lister's walk of RAR 4 archives, across volumes: an entry that continues in the
// next volume is reported once, from its last part, with the packed sizes of all parts.

namespace qm {

class TZipLister;

void PrepareRarWalk(TZipLister& lister);
// Raises 25236 when a next volume has no archive header.
void RarWalkStep(TZipLister& lister);

} // namespace qm

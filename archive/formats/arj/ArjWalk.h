#pragma once
// The lister's walk of ARJ archives, across volumes: an entry that continues in the
// next volume is listed once, with the sizes of all its parts.

namespace qm {

class TZipLister;

// Raises 25110 when the archive does not begin with a main header.
void PrepareArjWalk(TZipLister& lister);
void ArjWalkStep(TZipLister& lister);

} // namespace qm

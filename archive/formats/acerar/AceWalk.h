#pragma once
// The lister's walk of ACE archives, across volumes: an entry that continues in the
// next volume is reported from its first part and counted once.

namespace qm {

class TZipLister;

void PrepareAceWalk(TZipLister& lister);
void AceWalkStep(TZipLister& lister);

} // namespace qm

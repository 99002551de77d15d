#pragma once
// The lister's walk of HA archives: entries one after the other from offset 4, each
// a fixed part, its folder and name (both ending in a zero byte), two bytes of system
// information and the packed data.

namespace qm {

class TZipLister;

void PrepareHaWalk(TZipLister& lister);
void HaWalkStep(TZipLister& lister);

} // namespace qm

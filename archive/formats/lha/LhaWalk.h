#pragma once
// The lister's walk of LHA archives: header after header (levels 0 to 2) until a 0
// byte, the end of the file or a level it does not read.

namespace qm {

class TZipLister;

void PrepareLhaWalk(TZipLister& lister);
void LhaWalkStep(TZipLister& lister);

} // namespace qm

#pragma once
// The lister's walk of UU and XX texts: the preparation finds the "begin" line in the
// first 32768 bytes and reports its one entry; nothing is read after it.

namespace qm {

class TZipLister;

void PrepareUuWalk(TZipLister& lister);

} // namespace qm

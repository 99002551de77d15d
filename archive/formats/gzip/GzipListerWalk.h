#pragma once
// The lister's walk of gzip and .Z files: one entry, named as the reader names it.

namespace qm {

class TZipLister;

void PrepareGzipWalk(TZipLister& lister);
void GzipWalkStep(TZipLister& lister);

} // namespace qm

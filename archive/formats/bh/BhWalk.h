#pragma once
// The lister's walk of BH archives: header after header until another signature, a
// TotalHeaderSize of 0 or the end of the file.

namespace qm {

class TZipLister;
class TZipCommon;
struct TArchiveEntry;
struct TBhHeader;

// The entry values a header gives, but its date and folder flag (the lister and the
// writer take those their own ways).
void FillBhEntry(TArchiveEntry& entry, const TZipCommon& component, const TBhHeader& h);

void PrepareBhWalk(TZipLister& lister);
void BhWalkStep(TZipLister& lister);

} // namespace qm

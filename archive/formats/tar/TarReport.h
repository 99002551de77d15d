#pragma once
// What a tar walk tells its component about the records it could not read.
#include "archive/formats/tar/TarHeader.h"

namespace qm {

class TZipCommon;

// Reports each header skipped on the way to entry, and the read's own failure, as
// errors of the archive naming the header's offset (a member refused by its type is
// named too); true when an entry was read.
bool ReportTarRead(TZipCommon& component, const TarEntry& entry, TarRead read);

} // namespace qm

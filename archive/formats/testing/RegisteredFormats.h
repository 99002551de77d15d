#pragma once
// Included by a test program whose tests detect, read or ask capabilities without
// registering the format rows themselves: registers them before main runs, so no
// test's answer depends on which test ran first.
#include "archive/formats/ArchiveFormatList.h"

namespace qm::testing {

inline const bool kArchiveFormatsRegistered = (RegisterArchiveFormats(), true);

} // namespace qm::testing

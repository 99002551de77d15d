#pragma once
// The 32-bit numbers that stand for this process's windows across the bus. A caller
// hands its number to another program, which reaches the window through the caller's
// bus name and that number.
#include <cstdint>

namespace qm {

// A number that no other window of this process has had, never 0.
std::uint32_t NewWindowHandle();

} // namespace qm

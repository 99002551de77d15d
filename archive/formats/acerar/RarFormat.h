#pragma once
// The RAR row of the format table; registering it also registers the RAR library's
// backend.

namespace qm {

void RegisterRarFormat();

} // namespace qm

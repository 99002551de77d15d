#pragma once
// The ZOO row of the format table.

namespace qm {

void RegisterZooFormat();

} // namespace qm

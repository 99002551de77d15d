#pragma once
// The BH row of the format table.

namespace qm {

void RegisterBhFormat();

} // namespace qm

#pragma once
// The tar row of the format table.

namespace qm {

void RegisterTarFormat();

} // namespace qm

#pragma once
// The UU and XX row of the format table.

namespace qm {

void RegisterUuFormat();

} // namespace qm

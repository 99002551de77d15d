#pragma once
// The LHA row of the format table.

namespace qm {

void RegisterLhaFormat();

} // namespace qm

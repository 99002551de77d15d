#pragma once
// The HA row of the format table: a walk, no reader.

namespace qm {

void RegisterHaFormat();

} // namespace qm

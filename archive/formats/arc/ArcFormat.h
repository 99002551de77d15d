#pragma once
// The ARC row of the format table: ARC and PAK archives (PAK archives are listed,
// not read).

namespace qm {

void RegisterArcFormat();

} // namespace qm

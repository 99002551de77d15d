#pragma once
// The ARJ row of the format table: ARJ archives, plain and self-extracting.

namespace qm {

void RegisterArjFormat();

} // namespace qm

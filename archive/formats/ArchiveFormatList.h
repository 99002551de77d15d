#pragma once
// Fills the engine's format table (archive/core/ArchiveFormats.h) with every format
// of this library. Call it once before listing or reading; further calls change
// nothing.

namespace qm {

void RegisterArchiveFormats();

} // namespace qm

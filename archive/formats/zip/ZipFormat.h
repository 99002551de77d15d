#pragma once
// The zip family's row of the format table: zip, self-extracting zip, spread zip and
// jar archives.

namespace qm {

void RegisterZipFormat();

} // namespace qm

#pragma once
// The ACE row of the format table: its lister walk, and a reader through the ACE library
// (no backend of which exists in this build).

namespace qm {

void RegisterAceFormat();

} // namespace qm

#pragma once
// The ACE row of the format table. No ACE library backend exists in this build.

namespace qm {

void RegisterAceFormat();

} // namespace qm

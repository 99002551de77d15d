#pragma once
// The MsGZ row of the format table: a walk, no reader.

namespace qm {

void RegisterMsGzFormat();

} // namespace qm

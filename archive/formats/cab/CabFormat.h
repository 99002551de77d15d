#pragma once
// The cabinet row of the format table; registering it also registers the cabinet
// library's backend.

namespace qm {

void RegisterCabFormat();

} // namespace qm

#pragma once
// The gzip and .Z row of the format table.

namespace qm {

void RegisterGzipFormat();

} // namespace qm

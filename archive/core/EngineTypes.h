#pragma once
// Enumerations shared by the engine's components.

namespace qm {

// Deflate level of a writer: stored, fast, normal, maximum.
enum TDeflateType { dtDeflateS, dtDeflateF, dtDeflateN, dtDeflateX };

} // namespace qm

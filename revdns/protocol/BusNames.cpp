/*
 * Appends the handle in decimal: 42 gives /org/quillmark/ProgressSink/42.
 */
#include "revdns/protocol/BusNames.h"

namespace qm {

std::string ProgressSinkPath(std::uint32_t handle) {
    return std::string(kProgressSinkPathPrefix) + std::to_string(handle);
}

} // namespace qm

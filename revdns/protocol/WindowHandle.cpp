/*
 * Hands out handles from one process-wide atomic counter, skipping 0 when it wraps.
 */
#include "revdns/protocol/WindowHandle.h"

#include <atomic>

namespace qm {

std::uint32_t NewWindowHandle() {
    static std::atomic<std::uint32_t> last{0};
    std::uint32_t handle;
    do {
        handle = ++last;
    } while (handle == 0);
    return handle;
}

} // namespace qm

#include "archive/formats/tar/TarLinks.h"

namespace qm {
namespace {

// A stored name as a link names it: without leading "/" and "./", as the peers store
// the names of the targets.
std::string LinkKey(const std::string& name) {
    std::size_t at = 0;
    for (;;) {
        if (name.compare(at, 1, "/") == 0)
            at += 1;
        else if (name.compare(at, 2, "./") == 0)
            at += 2;
        else
            break;
    }
    return name.substr(at);
}

} // namespace

void TarLinks::Written(const std::string& name, std::int64_t contentAt) {
    written_[LinkKey(name)] = contentAt;
}

std::optional<std::int64_t> TarLinks::Find(const std::string& target) const {
    const auto found = written_.find(LinkKey(target));
    if (found == written_.end()) return std::nullopt;
    return found->second;
}

} // namespace qm

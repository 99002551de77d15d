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

void TarLinks::Needed(const std::string& target) {
    needed_.insert(LinkKey(target));
}

void TarLinks::Written(const std::string& name, std::int64_t contentAt) {
    if (onlyNeeded_ && needed_.empty()) return;
    std::string key = LinkKey(name);
    if (!onlyNeeded_ || needed_.contains(key)) written_[std::move(key)] = contentAt;
}

std::optional<std::int64_t> TarLinks::Find(const std::string& target) const {
    const auto found = written_.find(LinkKey(target));
    if (found == written_.end()) return std::nullopt;
    return found->second;
}

} // namespace qm

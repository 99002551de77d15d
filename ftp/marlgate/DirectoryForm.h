#pragma once
// The line store of the listing parser: the lines of the last listing, in order.
#include <string>
#include <vector>

namespace qm::marlgate {

struct TDirectoryForm {
    std::vector<std::string> DirListBox;
};

} // namespace qm::marlgate

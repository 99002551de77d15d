#pragma once
// Where the programs' message boxes with fixed texts go. The programs pass a sink
// that shows boxes over their window; tests pass a recorder.
#include <string_view>

namespace qm::platform {

class UserMessages {
public:
    virtual ~UserMessages() = default;
    // A plain message with an OK button.
    virtual void ShowMessage(std::string_view text) = 0;
    // An error box with an OK button.
    virtual void ShowError(std::string_view text) = 0;
};

} // namespace qm::platform

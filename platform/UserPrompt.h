#pragma once
// Questions a long engine run puts to the user. The programs answer with message
// boxes over their window; tests script the answers.
#include <string_view>

namespace qm::platform {

class UserPrompt {
public:
    virtual ~UserPrompt() = default;
    // An error box titled with the application's title: true for Retry, false for Cancel.
    virtual bool AskRetryCancel(std::string_view text) = 0;
    // A confirmation box: true for Yes.
    virtual bool AskYesNo(std::string_view text) = 0;
};

} // namespace qm::platform

#pragma once
#include "platform/UserMessages.h"

class QWidget;

namespace qm::platform {

// Shows the messages as modal message boxes over the owner window, under the
// application's name. A lone carriage return in a text breaks the line.
class MessageBoxes final : public UserMessages {
public:
    explicit MessageBoxes(QWidget* owner = nullptr) : owner_(owner) {}
    void ShowMessage(std::string_view text) override;
    void ShowError(std::string_view text) override;

private:
    QWidget* owner_;
};

} // namespace qm::platform

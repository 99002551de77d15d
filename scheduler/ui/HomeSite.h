#pragma once
// The product's home page, opened by the main window's home link and shown by the
// about box.
#include <string_view>

class QWidget;

namespace qm {

inline constexpr std::string_view kHomeSite = "https://www.quillmark.org/";

// True for an http or https address.
bool IsWebAddress(std::string_view address);
// Opens an http or https address in the desktop's browser; anything else is refused
// with a message. False when nothing was opened.
bool OpenWebAddress(std::string_view address, QWidget* owner);

} // namespace qm

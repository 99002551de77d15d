#pragma once
// Saving and restoring a window's size and position under the product's settings key.
#include <string_view>

class QWidget;

namespace qm {

// Writes Width, Height, Left and Top as Name + "_Width", "_Height", "_Left", "_Top".
// A maximized window stores the screen's size, so it opens maximized again.
void SaveFormPlacement(const QWidget* form, std::string_view name);
void RestoreFormPlacement(QWidget* form, std::string_view name);

} // namespace qm

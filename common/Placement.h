#pragma once
// Where a window opens: the stored size and position, kept on the current screen.
#include <string>

namespace qm {

struct WindowRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool operator==(const WindowRect&) const = default;
};

// The placement values as read from the registry; empty for a missing value.
struct StoredPlacement {
    std::string width, height, left, top;
};

struct Placement {
    WindowRect rect;       // the normal (restored) geometry
    bool maximized = false; // open maximized; rect is then the form's own geometry
    bool operator==(const Placement&) const = default;
};

// form: the window's designed geometry; screenWidth/Height: the screen in pixels.
Placement ComputePlacement(const WindowRect& form, const StoredPlacement& stored, int screenWidth,
                           int screenHeight);

} // namespace qm

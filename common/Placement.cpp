/*
 * Works out where a window opens from its designed geometry, the stored texts and the screen size.
 * An oversized design is shrunk first, then usable stored values replace it. The position is
 * corrected last because it depends on the final size.
 */
#include "common/Placement.h"

#include "platform/Text.h"

#include <algorithm>

namespace qm {

using platform::StrToIntOrZero;
using platform::TrimView;

Placement ComputePlacement(const WindowRect& form, const StoredPlacement& stored, int screenWidth,
                           int screenHeight) {
    WindowRect r = form;
    if (r.width > screenWidth) r.width = screenWidth / 8 * 7;
    if (r.height > screenHeight) r.height = screenHeight / 8 * 7;

    int w = r.width;
    int h = r.height;
    if (!TrimView(stored.width).empty()) {
        w = StrToIntOrZero(stored.width);
        // Height is read only when a width is stored; a height of 0 is then dropped by the range
        // check below.
        h = StrToIntOrZero(stored.height);
    }
    if (w == screenWidth && h == screenHeight) return Placement{r, true};

    // A size that cannot be shown (zero, negative, larger than the screen) keeps the form's.
    if (w > 0 && w <= screenWidth) r.width = w;
    if (h > 0 && h <= screenHeight) r.height = h;
    if (!TrimView(stored.left).empty()) r.left = StrToIntOrZero(stored.left);
    if (!TrimView(stored.top).empty()) r.top = StrToIntOrZero(stored.top);

    // On a screen 1920 wide, width 800 at left 1500 would end at 2300, so left becomes 960 - 400 =
    // 560.
    if (r.left + r.width > screenWidth) r.left = screenWidth / 2 - r.width / 2;
    if (r.top + r.height > screenHeight) r.top = screenHeight - r.height;
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    return Placement{r, false};
}

} // namespace qm

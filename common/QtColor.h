#pragma once
// Product colour values as screen colours, for painting.
#include "common/Color.h"

#include <QColor>

namespace qm {

// System colours come from the application's palette; clNone is transparent.
QColor ToQColor(TColor color);

} // namespace qm

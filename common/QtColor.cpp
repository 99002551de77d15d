#include "common/QtColor.h"

#include <QGuiApplication>
#include <QPalette>

namespace qm {

namespace {
QColor SystemColor(int number) {
    const QPalette palette = QGuiApplication::palette();
    switch (number) {
    case 5: return palette.color(QPalette::Base);                       // window background
    case 6: return palette.color(QPalette::Shadow);                     // window frame
    case 8: return palette.color(QPalette::Text);                       // window text
    case 12: return palette.color(QPalette::Dark);                      // application work space
    case 13: return palette.color(QPalette::Highlight);
    case 14: return palette.color(QPalette::HighlightedText);
    case 16: return palette.color(QPalette::Mid);                       // button shadow
    case 17: return palette.color(QPalette::Disabled, QPalette::Text);  // gray text
    case 18: return palette.color(QPalette::ButtonText);
    case 15: return palette.color(QPalette::Button);                    // button face
    default: return palette.color(QPalette::Window);
    }
}
} // namespace

QColor ToQColor(TColor color) {
    if (color == clNone) return Qt::transparent;
    if (IsSystemColor(color)) return SystemColor(static_cast<int>(color & 0xFF));
    return QColor(RedOf(color), GreenOf(color), BlueOf(color));
}

} // namespace qm

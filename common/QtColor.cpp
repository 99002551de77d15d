/*
 * Turns product colour values into QColor: clNone becomes transparent, ordinary colours keep their
 * bytes, and system colours go through a table into the application's palette. The palette is
 * fetched again for each system colour, so a palette change shows at the next conversion.
 */
#include "common/QtColor.h"

#include <QGuiApplication>
#include <QPalette>

namespace qm {

namespace {
struct SystemRole {
    TColor color;
    QPalette::ColorGroup group;
    QPalette::ColorRole role;
};

// Gray text takes the Text role of the Disabled group; the same role in the Active group serves
// clWindowText.
constexpr SystemRole kSystemRoles[] = {
    {clWindow, QPalette::Active, QPalette::Base},
    {clWindowFrame, QPalette::Active, QPalette::Shadow},
    {clWindowText, QPalette::Active, QPalette::Text},
    {clAppWorkSpace, QPalette::Active, QPalette::Dark},
    {clHighlight, QPalette::Active, QPalette::Highlight},
    {clHighlightText, QPalette::Active, QPalette::HighlightedText},
    {clBtnFace, QPalette::Active, QPalette::Button},
    {clBtnShadow, QPalette::Active, QPalette::Mid},
    {clGrayText, QPalette::Disabled, QPalette::Text},
    {clBtnText, QPalette::Active, QPalette::ButtonText},
};
} // namespace

QColor ToQColor(TColor color) {
    if (color == clNone) return Qt::transparent;
    if (!IsSystemColor(color)) return QColor(RedOf(color), GreenOf(color), BlueOf(color));
    const QPalette palette = QGuiApplication::palette();
    for (const auto& system : kSystemRoles)
        if (system.color == color) return palette.color(system.group, system.role);
    // A system colour absent from the table falls back to the window background.
    return palette.color(QPalette::Window);
}

} // namespace qm

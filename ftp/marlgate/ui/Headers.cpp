/*
 * Makes a caption bar: a bold label in the palette's selection colours, owned by the given parent.
 */
#include "ftp/marlgate/ui/Headers.h"

#include <QLabel>
#include <QPalette>

namespace qm::marlgate {

QLabel* MakeHeader(const QString& text, QWidget* parent) {
    auto* header = new QLabel(text, parent);
    // A label leaves its background unpainted by default, and the Window colour would not show.
    header->setAutoFillBackground(true);
    QPalette palette = header->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::Highlight));
    palette.setColor(QPalette::WindowText, palette.color(QPalette::HighlightedText));
    header->setPalette(palette);
    QFont font = header->font();
    font.setBold(true);
    header->setFont(font);
    header->setMinimumHeight(20);
    return header;
}

} // namespace qm::marlgate

/*
 * Draws a button whose look follows whether it is enabled, held down or under the mouse. The
 * setters and the enter and leave events store the new value and ask for a repaint. paintEvent
 * then hands a painter to Paint, which derived classes can replace or extend, as they can the
 * hover hooks.
 */
#include "common/BmpButton.h"

#include "common/QtColor.h"

#include <QPainter>

namespace qm {

TRzBmpButton::TRzBmpButton(QWidget* parent) : QAbstractButton(parent) {}

void TRzBmpButton::SetColor(TColor color) {
    color_ = color;
    update();
}

void TRzBmpButton::SetFontColor(TColor color) {
    fontColor_ = color;
    update();
}

void TRzBmpButton::SetButtonBorder(TButtonBorder border) {
    border_ = border;
    update();
}

void TRzBmpButton::SetBitmaps(const TButtonBitmaps& bitmaps) {
    bitmaps_ = bitmaps;
    update();
}

QSize TRzBmpButton::sizeHint() const {
    return QSize(fontMetrics().horizontalAdvance(text()) + 10, 20)
        .expandedTo(bitmaps_.up.deviceIndependentSize().toSize());
}

// Disabled wins over down, and down over hover, so a button held under the mouse shows its down
// glyph.
const QPixmap& TRzBmpButton::GlyphForState() const {
    const QPixmap* glyph = &bitmaps_.up;
    if (!isEnabled())
        glyph = &bitmaps_.disabled;
    else if (isDown())
        glyph = &bitmaps_.down;
    else if (hovered_)
        glyph = &bitmaps_.hot;
    return glyph->isNull() ? bitmaps_.up : *glyph;
}

void TRzBmpButton::Paint(QPainter& painter) {
    if (color_ != clNone) painter.fillRect(rect(), ToQColor(color_));
    const QPixmap& glyph = GlyphForState();
    if (!glyph.isNull()) painter.drawPixmap(0, 0, glyph);

    // Without a down glyph the caption moves one pixel right and down to show the press; with one,
    // the glyph shows it.
    const bool pushed = isDown() && bitmaps_.down.isNull();
    painter.setFont(font());
    painter.setPen(ToQColor(isEnabled() ? fontColor_ : clGrayText));
    painter.drawText(rect().translated(pushed ? 1 : 0, pushed ? 1 : 0),
                     Qt::AlignCenter | Qt::TextShowMnemonic, text());

    if (border_ == TButtonBorder::bbSingle) {
        painter.setPen(ToQColor(clWindowFrame));
        painter.setBrush(Qt::NoBrush);
        // A one-pixel pen draws the right and bottom edges one pixel beyond the given size, so a
        // button 20 wide needs 19 here to keep its border visible.
        painter.drawRect(0, 0, width() - 1, height() - 1);
    }
}

void TRzBmpButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    Paint(painter);
}

void TRzBmpButton::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    if (hovered_) return;
    hovered_ = true;
    update();
    MouseEnter();
}

void TRzBmpButton::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    if (!hovered_) return;
    hovered_ = false;
    update();
    MouseLeave();
}

} // namespace qm

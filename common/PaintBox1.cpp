/*
 * Paints a caption bar from the strip that current_ selects, and lets mouse events change that
 * selection. The setters here store a value and call update(), while Show() uses repaint() so the
 * new strip appears before the handler returns. Without a bitmap only the caption is drawn.
 */
#include "common/PaintBox1.h"

#include "common/QtColor.h"

#include <QPainter>

namespace qm {

TPaintBox1::TPaintBox1(QWidget* parent) : QWidget(parent) {}

void TPaintBox1::SetCaption(const QString& caption) {
    caption_ = caption;
    update();
}

void TPaintBox1::SetCaptionLeft(int left) {
    captionLeft_ = left;
    update();
}

void TPaintBox1::SetFontDown(const TFont& font) {
    fontDown_ = font;
    update();
}

void TPaintBox1::SetFontUp(const TFont& font) {
    fontUp_ = font;
    update();
}

void TPaintBox1::SetBitmap(Strip strip, const QPixmap& bitmap) {
    bitmaps_[strip] = bitmap;
    update();
}

void TPaintBox1::Show(Strip strip) {
    current_ = strip;
    repaint();
}

void TPaintBox1::paintEvent(QPaintEvent*) {
    constexpr int n = kPartSize;
    QPainter painter(this);
    const QPixmap& strip = bitmaps_[current_];
    if (!strip.isNull()) {
        painter.drawPixmap(QRect(0, 0, n, n), strip, QRect(0, 0, n, n));
        // At width 100 the tiles start at 24, 48 and 72, and the right end at 75 then covers the
        // last tile's overhang.
        for (int x = n; x < width() - (n + 1); x += n)
            painter.drawPixmap(QRect(x, 0, n, n), strip, QRect(n, 0, n, n));
        painter.drawPixmap(QRect(width() - (n + 1), 0, n, n), strip, QRect(2 * n, 0, n, n));
    }
    const TFont& font = current_ == Selected ? fontDown_ : fontUp_;
    painter.setFont(font.font);
    painter.setPen(ToQColor(font.color));
    // drawText takes the baseline, so adding the ascent puts the top of the text 4 pixels down.
    painter.drawText(captionLeft_, 4 + painter.fontMetrics().ascent(), caption_);
}

void TPaintBox1::mousePressEvent(QMouseEvent*) {
    if (!actOnlyOnMouseUp_) Show(Disabled);
}

void TPaintBox1::mouseReleaseEvent(QMouseEvent*) {
    // Any strip but Normal returns to Normal, which also ends the Disabled strip shown by the
    // press.
    Show(current_ == Normal ? Selected : Normal);
}

} // namespace qm

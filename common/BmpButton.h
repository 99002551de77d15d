#pragma once
// The bitmap button the suite's buttons derive from: a caption over a background
// colour or a glyph per state, an optional one-pixel border, a Tag, and hover hooks.
#include "common/Color.h"

#include <QAbstractButton>
#include <QPixmap>

namespace qm {

enum class TButtonBorder { bbNone, bbSingle };

// Glyphs drawn at the top left for each state; an empty one falls back to `up`.
struct TButtonBitmaps {
    QPixmap up;
    QPixmap down;
    QPixmap hot;
    QPixmap disabled;
};

class TRzBmpButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit TRzBmpButton(QWidget* parent = nullptr);

    TColor Color() const { return color_; }
    void SetColor(TColor color);
    TColor FontColor() const { return fontColor_; }
    void SetFontColor(TColor color);
    TButtonBorder ButtonBorder() const { return border_; }
    void SetButtonBorder(TButtonBorder border);
    const TButtonBitmaps& Bitmaps() const { return bitmaps_; }
    void SetBitmaps(const TButtonBitmaps& bitmaps);
    int Tag() const { return tag_; }
    void SetTag(int tag) { tag_ = tag; }

    QSize sizeHint() const override;

protected:
    // Called once when the mouse comes over the button and once when it leaves; a
    // repeated enter or leave notification does not call them again.
    virtual void MouseEnter() {}
    virtual void MouseLeave() {}
    // Background, glyph, caption and border.
    virtual void Paint(QPainter& painter);

    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    const QPixmap& GlyphForState() const;

    TColor color_ = clBtnFace;
    TColor fontColor_ = clWindowText;
    TButtonBorder border_ = TButtonBorder::bbNone;
    TButtonBitmaps bitmaps_;
    int tag_ = 0;
    bool hovered_ = false;
};

} // namespace qm

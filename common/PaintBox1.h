#pragma once
// A caption bar painted from 72 x 24 strip bitmaps: a left end, a middle tile repeated
// across the width, and a right end, with a caption on top. A click shows the disabled
// strip while the mouse is held, or with ActOnlyOnMouseUp toggles normal and selected.
#include "common/Color.h"

#include <QFont>
#include <QPixmap>
#include <QString>
#include <QWidget>

namespace qm {

// A font with its colour, as the caption is drawn.
struct TFont {
    QFont font;
    TColor color = clWindowText;
};

class TPaintBox1 : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPartSize = 24; // each part of a strip is 24 x 24

    explicit TPaintBox1(QWidget* parent = nullptr);

    const QString& Caption() const { return caption_; }
    void SetCaption(const QString& caption);
    int CaptionLeft() const { return captionLeft_; }
    void SetCaptionLeft(int left);
    bool ActOnlyOnMouseUp() const { return actOnlyOnMouseUp_; }
    void SetActOnlyOnMouseUp(bool value) { actOnlyOnMouseUp_ = value; }

    const QPixmap& BitmapNormal() const { return bitmaps_[Normal]; }
    void SetBitmapNormal(const QPixmap& bitmap) { SetBitmap(Normal, bitmap); }
    const QPixmap& BitmapRollover() const { return bitmaps_[Rollover]; }
    void SetBitmapRollover(const QPixmap& bitmap) { SetBitmap(Rollover, bitmap); }
    const QPixmap& BitmapSelected() const { return bitmaps_[Selected]; }
    void SetBitmapSelected(const QPixmap& bitmap) { SetBitmap(Selected, bitmap); }
    const QPixmap& BitmapDisabled() const { return bitmaps_[Disabled]; }
    void SetBitmapDisabled(const QPixmap& bitmap) { SetBitmap(Disabled, bitmap); }
    // The strip shown now.
    const QPixmap& CurrentBitmap() const { return bitmaps_[current_]; }

    const TFont& FontDown() const { return fontDown_; }
    void SetFontDown(const TFont& font);
    const TFont& FontUp() const { return fontUp_; }
    void SetFontUp(const TFont& font);

    // Kept with the window's design; painting does not use them.
    int BMPStartNormal() const { return bmpStartNormal_; }
    void SetBMPStartNormal(int value) { bmpStartNormal_ = value; }
    int BMPStartSelected() const { return bmpStartSelected_; }
    void SetBMPStartSelected(int value) { bmpStartSelected_ = value; }
    int BMPStartDisabled() const { return bmpStartDisabled_; }
    void SetBMPStartDisabled(int value) { bmpStartDisabled_ = value; }
    int BMPStartRollover() const { return bmpStartRollover_; }
    void SetBMPStartRollover(int value) { bmpStartRollover_ = value; }
    TColor TransparentColor() const { return transparentColor_; }
    void SetTransparentColor(TColor color) { transparentColor_ = color; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    enum Strip { Normal, Rollover, Selected, Disabled, StripCount };
    void SetBitmap(Strip strip, const QPixmap& bitmap);
    void Show(Strip strip);

    QString caption_;
    int captionLeft_ = 30;
    int bmpStartNormal_ = 72;
    int bmpStartSelected_ = 0;
    int bmpStartDisabled_ = 216;
    int bmpStartRollover_ = 144;
    bool actOnlyOnMouseUp_ = false;
    QPixmap bitmaps_[StripCount];
    Strip current_ = Normal;
    TFont fontDown_;
    TFont fontUp_;
    TColor transparentColor_ = clFuchsia;
};

} // namespace qm

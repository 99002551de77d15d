/*
 * Tests the bitmap buttons, the paint box and the skin routines by sending them events and looking
 * at their getters and painted pixels. Enter, Leave and Mouse deliver events straight to a widget,
 * and Render then draws it into an image, so no window has to be shown and no real pointer moved.
 * Most pixel checks pick strong, distinct colours, so that a wrong part or state shows up as a
 * wrong colour. The last tests cover the mapping of colours to the palette and the text colour of
 * disabled controls.
 */
#include "QtTestApplication.h"
#include "common/PaintBox1.h"
#include "common/QtColor.h"
#include "common/RzBmpButton1.h"
#include "common/RzBmpButton2.h"
#include "common/SkinForm.h"

#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace qm;

namespace {
using ControlTest = ::testing::Test;

// The image has the widget's own size, so pixel (x, y) of the result is point (x, y) of the
// widget. Each call paints afresh and therefore shows the current state.
QImage Render(QWidget& widget) {
    QImage image(widget.size(), QImage::Format_RGB32);
    widget.render(&image);
    return image;
}

QPixmap Filled(int width, int height, QColor color) {
    QPixmap pixmap(width, height);
    pixmap.fill(color);
    return pixmap;
}

void Enter(QWidget& w) {
    QEnterEvent event(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    // sendEvent runs the handlers before it returns, so a test can check the result on its next
    // line.
    QApplication::sendEvent(&w, &event);
}

void Leave(QWidget& w) {
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(&w, &event);
}

// The buttons argument is the state after the event: the left button is held after a press and no
// longer held after a release.
void Mouse(QWidget& w, QEvent::Type type) {
    QMouseEvent event(type, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&w, &event);
}
} // namespace

TEST_F(ControlTest, ValuesAfterCreation) {
    TRzBmpButton1 framed;
    EXPECT_EQ(framed.BorderColor(), 0u);
    EXPECT_EQ(framed.HiColor(), 0x747D92u);
    EXPECT_EQ(framed.HiFontColor(), 0x11B7EEu);
    EXPECT_EQ(framed.Color(), clBtnFace);
    EXPECT_EQ(framed.ButtonBorder(), TButtonBorder::bbSingle);
    EXPECT_EQ(framed.height(), 20);

    TRzBmpButton2 link;
    EXPECT_EQ(link.HiColor(), 0x747D92u);
    EXPECT_EQ(link.HiFontColor(), 0x808080u);
    // This is red with the red part in the low byte; FormRoutines expects the same untouched
    // default to equal clRed.
    EXPECT_EQ(link.Color(), 0x0000FFu);
    EXPECT_EQ(link.cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(link.Alignment(), TAlignment::taLeftJustify);

    TPaintBox1 bar;
    EXPECT_EQ(bar.CaptionLeft(), 30);
    EXPECT_EQ(bar.BMPStartDisabled(), 216);
    EXPECT_EQ(bar.TransparentColor(), 0xFF00FFu);
}

TEST_F(ControlTest, FramedButtonDrawsItsFrameOnTheOuterPixels) {
    TRzBmpButton1 button;
    button.resize(97, 20);
    button.SetColor(clWhite);
    button.SetBorderColor(clRed);
    const QImage image = Render(button);
    const QColor red(255, 0, 0), white(255, 255, 255);
    // For a 97 by 20 button the frame is rows 0 and 19 and columns 0 and 96. The pixels next to it
    // must already be white, which proves the frame is one pixel thick. The inner checks leave out
    // both ends, since those pixels belong to the crossing sides.
    for (int x = 0; x < 97; ++x) {
        EXPECT_EQ(image.pixelColor(x, 0), red) << x;
        EXPECT_EQ(image.pixelColor(x, 19), red) << x;
        if (x > 0 && x < 96) {
            EXPECT_EQ(image.pixelColor(x, 1), white) << x;
        }
    }
    for (int y = 0; y < 20; ++y) {
        EXPECT_EQ(image.pixelColor(0, y), red) << y;
        EXPECT_EQ(image.pixelColor(96, y), red) << y;
        if (y > 0 && y < 19) {
            EXPECT_EQ(image.pixelColor(1, y), white) << y;
        }
    }
}

TEST_F(ControlTest, HoverShowsHighlightColoursAndAlwaysRestoresTheOriginals) {
    // Factories rather than finished buttons, so each kind is tested on a fresh object through the
    // shared base class.
    const std::function<std::unique_ptr<THoverBmpButton>()> kinds[] = {
        [] { return std::make_unique<TRzBmpButton1>(); },
        [] { return std::make_unique<TRzBmpButton2>(); },
    };
    for (const auto& make : kinds) {
        auto button = make();
        button->resize(40, 20);
        button->SetColor(Rgb(1, 2, 3));
        button->SetFontColor(Rgb(4, 5, 6));
        button->SetHiColor(Rgb(200, 100, 50));
        SCOPED_TRACE(button->metaObject()->className());
        // The second round starts from what the first one left behind, so a highlight colour
        // wrongly kept as the original would show here.
        for (int round = 0; round < 2; ++round) {
            Enter(*button);
            Enter(*button); // a repeated notification must not save the highlight colours
            EXPECT_EQ(button->Color(), Rgb(200, 100, 50));
            EXPECT_EQ(button->FontColor(), button->HiFontColor());
            // The button has no caption or glyph, so this pixel shows the background colour as
            // painted, not just as the getter reports it.
            EXPECT_EQ(Render(*button).pixelColor(3, 3), QColor(200, 100, 50));
            Leave(*button);
            // A second Leave without an Enter must change nothing.
            Leave(*button);
            EXPECT_EQ(button->Color(), Rgb(1, 2, 3));
            EXPECT_EQ(button->FontColor(), Rgb(4, 5, 6));
            EXPECT_EQ(Render(*button).pixelColor(3, 3), QColor(1, 2, 3));
        }
    }
}

TEST_F(ControlTest, GlyphOfTheStateWithTheUpGlyphStandingInForMissingOnes) {
    auto glyph = [](QColor color) { return Filled(10, 10, color); };
    TRzBmpButton1 button;
    button.resize(30, 20);
    // The first glyph is the idle one and the third the hover one. The other two are null, so the
    // pressed and the disabled state must both fall back to the red first glyph.
    button.SetBitmaps({glyph(Qt::red), QPixmap(), glyph(Qt::green), QPixmap()});
    auto shown = [&] { return Render(button).pixelColor(5, 5); };
    EXPECT_EQ(shown(), QColor(Qt::red));
    Enter(button);
    EXPECT_EQ(shown(), QColor(Qt::green));
    Leave(button);
    button.setDown(true);
    EXPECT_EQ(shown(), QColor(Qt::red));
    button.setDown(false);
    button.setEnabled(false);
    EXPECT_EQ(shown(), QColor(Qt::red));
}

TEST_F(ControlTest, PaintBoxTilesTheStripAcrossItsWidth) {
    // Strip parts in three colours, so every painted column shows which part it took.
    QImage strip(72, 24, QImage::Format_RGB32);
    const QColor left(255, 0, 0), middle(0, 255, 0), right(0, 0, 255), back(9, 9, 9);
    for (int x = 0; x < 72; ++x)
        for (int y = 0; y < 24; ++y)
            strip.setPixelColor(x, y, x < 24 ? left : x < 48 ? middle : right);

    // The widths run from roomy to too narrow. At 100 the left part fills columns 0 to 23, the
    // middle 24 to 74 and the right 75 to 98. At 49 left and right just meet and no middle is
    // left. At 30 the right part takes columns 5 to 28 and covers most of the left one.
    for (const int width : {100, 60, 49, 30}) {
        SCOPED_TRACE(width);
        TPaintBox1 bar;
        QPalette palette = bar.palette();
        // A known background makes pixels that the strip does not cover recognisable.
        palette.setColor(QPalette::Window, back);
        bar.setPalette(palette);
        bar.resize(width, 30);
        bar.SetBitmapNormal(QPixmap::fromImage(strip));
        const QImage image = Render(bar);
        for (int x = 0; x < width; ++x) {
            // The right part is asked first because it wins where the parts overlap. It ends one
            // column before the edge, so the last column keeps the background.
            const QColor expected = (x >= width - 25 && x < width - 1) ? right
                                    : x < 24                           ? left
                                    : x < width - 1                    ? middle
                                                                       : back;
            EXPECT_EQ(image.pixelColor(x, 0), expected) << x;
            EXPECT_EQ(image.pixelColor(x, 23), expected) << x;
            // The strip is 24 high and the box 30, so row 24 is the first one below the strip.
            EXPECT_EQ(image.pixelColor(x, 24), back) << x;
        }
    }
}

TEST_F(ControlTest, PaintBoxClicksSwitchStripsAndCaptionFont) {
    auto pixmap = [](QColor color) { return Filled(72, 24, color); };
    TPaintBox1 bar;
    bar.resize(100, 24);
    bar.SetBitmapNormal(pixmap(Qt::white));
    bar.SetBitmapSelected(pixmap(Qt::gray));
    bar.SetBitmapDisabled(pixmap(Qt::black));
    bar.SetFontUp({QFont(), clBlack});
    bar.SetFontDown({QFont(), clRed});
    bar.SetCaption("Selected");
    // Copies of a QPixmap share their cache key, so this tells which strip is current without
    // comparing pixels; the three strips have different keys.
    auto shows = [&](const QPixmap& p) { return bar.CurrentBitmap().cacheKey() == p.cacheKey(); };
    // Searches from column 30, the default caption position. The limits accept softened glyph
    // edges but not the strips: white has too much green and gray too little red.
    auto captionHasRed = [&] {
        const QImage image = Render(bar);
        for (int x = 30; x < 90; ++x)
            for (int y = 4; y < 24; ++y)
                if (image.pixelColor(x, y).red() > 200 && image.pixelColor(x, y).green() < 80)
                    return true;
        return false;
    };

    // By default a press shows the disabled strip for as long as the button is held, and the
    // release brings back the normal one.
    Mouse(bar, QEvent::MouseButtonPress);
    EXPECT_TRUE(shows(bar.BitmapDisabled()));
    Mouse(bar, QEvent::MouseButtonRelease);
    EXPECT_TRUE(shows(bar.BitmapNormal()));

    // In this mode a press changes nothing, and each release switches between the normal and the
    // selected strip. The caption turns red together with the selected strip.
    bar.SetActOnlyOnMouseUp(true);
    Mouse(bar, QEvent::MouseButtonPress);
    EXPECT_TRUE(shows(bar.BitmapNormal()));
    EXPECT_FALSE(captionHasRed());
    Mouse(bar, QEvent::MouseButtonRelease);
    EXPECT_TRUE(shows(bar.BitmapSelected()));
    EXPECT_TRUE(captionHasRed());
    Mouse(bar, QEvent::MouseButtonRelease);
    EXPECT_TRUE(shows(bar.BitmapNormal()));
}

TEST_F(ControlTest, PaintBoxWithoutBitmapsDrawsOnlyItsCaption) {
    TPaintBox1 bar;
    QPalette palette = bar.palette();
    palette.setColor(QPalette::Window, Qt::white);
    bar.setPalette(palette);
    bar.resize(100, 24);
    bar.SetCaption("Text");
    // Works out where the caption may leave ink: 30 pixels in, with the baseline at 4 plus the
    // ascent. Two extra pixels on each side allow for smoothed glyph edges.
    const QFontMetrics metrics(bar.FontUp().font);
    const QRect caption =
        metrics.boundingRect("Text").translated(30, 4 + metrics.ascent()).adjusted(-2, -2, 2, 2);
    const QImage image = Render(bar);
    int inked = 0;
    for (int x = 0; x < 100; ++x)
        for (int y = 0; y < 24; ++y)
            if (image.pixelColor(x, y) != Qt::white) {
                ++inked;
                EXPECT_TRUE(caption.contains(x, y)) << x << "," << y;
            }
    // Without this the test would also pass if no caption were drawn at all.
    EXPECT_GT(inked, 0);
}

TEST_F(ControlTest, FormRoutines) {
    QWidget form;
    auto* home = new TRzBmpButton2(&form);
    QFont big = home->font();
    big.setPointSize(20);
    home->setFont(big);
    home->setText("Home");
    home->SetTag(2);
    auto* exit = new TRzBmpButton2(&form);
    exit->setText("Exit and unload");
    exit->SetTag(2);
    auto* other = new TRzBmpButton2(&form);
    other->setText("Other");
    other->resize(33, 20);
    auto* framed = new TRzBmpButton1(&form);
    framed->setText("A long caption");
    framed->SetTag(2);
    framed->resize(40, 20);
    framed->SetColor(clRed);

    // Only the two TRzBmpButton2 controls with tag 2 are resized, to the text width plus 5. The
    // untagged one and the framed one, which has the tag but is of the other class, keep their
    // widths.
    FitButtonWidths(&form);
    const QFontMetrics metrics(big);
    EXPECT_EQ(home->width(), metrics.horizontalAdvance("Home") + 5);
    // The large font was set on home alone, yet the width of exit is expected in that font too.
    EXPECT_EQ(exit->width(), metrics.horizontalAdvance("Exit and unload") + 5);
    EXPECT_EQ(other->width(), 33);
    EXPECT_EQ(framed->width(), 40);

    // Resets the framed button only; home still has its own red default.
    ResetBitmapButtonColors(&form);
    EXPECT_EQ(framed->Color(), clBtnFace);
    EXPECT_EQ(home->Color(), clRed);

    ApplySkinColors(&form, platform::IniFile::Parse("[BackgroundColors]\nWindowColor=1,2,3\n"
                                                    "[TextColors]\nStatusBar=clBtnFace\n"
                                                    "[FontFace]\nStatusBar=DejaVu Serif\n"
                                                    "[FontWeight]\nStatusBar=1\n"));
    EXPECT_EQ(form.palette().color(QPalette::Window), QColor(1, 2, 3));
    // The setting clBtnFace is expected as the literal colour (15, 0, 0), whereas
    // ToQColor(clBtnFace) takes the palette's button colour.
    EXPECT_EQ(form.palette().color(QPalette::WindowText), QColor(15, 0, 0));
    EXPECT_EQ(form.font().family(), "DejaVu Serif");
    EXPECT_TRUE(form.font().bold());
    // A null form has to be accepted without a crash.
    ApplySkin(nullptr);
}

TEST_F(ControlTest, SystemColoursComeFromThePalette) {
    EXPECT_EQ(ToQColor(clBtnFace), QApplication::palette().color(QPalette::Button));
    EXPECT_EQ(ToQColor(clWindow), QApplication::palette().color(QPalette::Base));
    // clNone must come out fully transparent.
    EXPECT_EQ(ToQColor(clNone).alpha(), 0);
    EXPECT_EQ(ToQColor(Rgb(1, 2, 3)), QColor(1, 2, 3));
}

namespace {

// The skin's text colour reaches enabled controls only: a disabled button keeps the
// style's disabled text colour, inherited or set on the button itself.
TEST(SkinFontColour, DisabledControlsKeepTheDisabledTextColour) {
    const QColor skinText(200, 0, 0);
    const SkinFont font{Rgb(200, 0, 0), "DejaVu Sans", false, false};
    // First the button inherits the font from its form, then it is given the font directly; both
    // ways must end in the same colours.
    for (const bool onForm : {true, false}) {
        QWidget form;
        auto* button = new QPushButton("Stop service", &form);
        const QColor styleDisabled =
            button->palette().color(QPalette::Disabled, QPalette::ButtonText);
        // If the style's disabled colour equalled the skin's, the later checks could not tell them
        // apart, so the test stops here.
        ASSERT_NE(styleDisabled, skinText);
        ApplySkinFont(onForm ? &form : static_cast<QWidget*>(button), font);
        button->setEnabled(false);
        const QPalette palette = button->palette();
        EXPECT_EQ(palette.color(QPalette::Active, QPalette::ButtonText), skinText) << onForm;
        EXPECT_EQ(palette.color(QPalette::Inactive, QPalette::ButtonText), skinText) << onForm;
        EXPECT_EQ(palette.color(QPalette::Disabled, QPalette::ButtonText), styleDisabled) << onForm;
        EXPECT_EQ(palette.color(QPalette::Disabled, QPalette::WindowText),
                  QApplication::palette().color(QPalette::Disabled, QPalette::WindowText))
            << onForm;
    }
}

} // namespace

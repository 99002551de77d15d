/*
 * Carries skin settings onto Qt widgets and sizes the bitmap buttons. ApplySkin scales heights,
 * resets the framed buttons and then sets the form's font and colours from freshly loaded
 * settings. FitButtonWidths is a separate step that measures with the font in use at the time, so
 * call it after fonts and captions are set.
 */
#include "common/SkinForm.h"

#include "common/BmpButton.h"
#include "common/PaintBox1.h"
#include "common/QtColor.h"
#include "common/RzBmpButton1.h"
#include "common/RzBmpButton2.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <cmath>
#include <optional>

namespace qm {

void ApplySkinFont(QWidget* widget, const SkinFont& font) {
    QFont qfont = widget->font();
    qfont.setFamily(QString::fromStdString(font.name));
    qfont.setBold(font.bold);
    qfont.setItalic(font.italic);
    widget->setFont(qfont);
    // A bitmap button takes its text colour through SetFontColor, so its palette is left alone.
    if (auto* button = qobject_cast<TRzBmpButton*>(widget)) {
        button->SetFontColor(font.color);
        return;
    }
    QPalette palette = widget->palette();
    const QColor color = ToQColor(font.color);
    // The disabled group keeps the style's text colours, so disabled controls look it.
    for (const auto group : {QPalette::Active, QPalette::Inactive})
        for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            palette.setColor(group, role, color);
    widget->setPalette(palette);
}

void ApplySkinColors(QWidget* form) {
    ApplySkinColors(form, LoadSkinSettings());
}

void ApplySkinColors(QWidget* form, const platform::IniFile& ini) {
    ApplySkinFont(form, ReadSkinFont("StatusBar", ini));
    // Copy the palette only after ApplySkinFont, which has put the text colours into it; setting
    // an earlier copy would undo them.
    QPalette palette = form->palette();
    palette.setColor(QPalette::Window, ToQColor(SkinWindowColor(ini)));
    form->setPalette(palette);
    // Qt fills a child widget's background with the Window colour only when this flag is set.
    form->setAutoFillBackground(true);
}

TColor SkinWindowColor(const platform::IniFile& ini) {
    return ReadSkinColor("WindowColor", ini, clBtnFace);
}

void ApplySkin(QWidget* form) {
    if (!form) return;
    ScaleBitmapButtons(form);
    ResetBitmapButtonColors(form);
    ApplySkinColors(form);
}

int ScaleToDesignDpi(int value) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen, 96 leaves the value unchanged.
    return ScaleToDesignDpi(
        value, screen ? static_cast<int>(std::lround(screen->logicalDotsPerInch())) : 96);
}

void ScaleBitmapButtons(QWidget* form) {
    // Works from the current height, so a second run scales it again: at 120 pixels per inch 20
    // becomes 16, then 13.
    auto scale = [](QWidget* w) { w->resize(w->width(), ScaleToDesignDpi(w->height())); };
    for (auto* button : form->findChildren<TRzBmpButton*>())
        scale(button);
    for (auto* box : form->findChildren<TPaintBox1*>())
        scale(box);
}

void ResetBitmapButtonColors(QWidget* form) {
    for (auto* button : form->findChildren<TRzBmpButton1*>())
        button->SetColor(clBtnFace);
}

void FitButtonWidths(QWidget* form) {
    std::optional<QFontMetrics> metrics;
    for (auto* button : form->findChildren<TRzBmpButton2*>()) {
        if (button->Tag() != 2) continue;
        // QFontMetrics has no default constructor, hence the optional; it is filled from the first
        // matching button and reused for the later ones.
        if (!metrics) metrics.emplace(button->font());
        button->resize(CaptionWidth(*metrics, *button), button->height());
    }
}

int CaptionWidth(const QFontMetrics& metrics, const TRzBmpButton& button) {
    return metrics.horizontalAdvance(button.text()) + 5;
}

} // namespace qm

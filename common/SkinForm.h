#pragma once
// Applying the current skin to a window and fitting its bitmap buttons.
#include "common/Skin.h"

class QFontMetrics;
class QWidget;

namespace qm {

class TRzBmpButton;

// Face and style onto the widget's font (its size stays); the colour onto a bitmap
// button's font colour, or onto the text roles of another widget's palette.
void ApplySkinFont(QWidget* widget, const SkinFont& font);

// Form font from the skin's "StatusBar" key, form colour from [BackgroundColors]
// "WindowColor" (default the button-face colour), read from the current skin's settings
// or from `settings`.
void ApplySkinColors(QWidget* form);
void ApplySkinColors(QWidget* form, const platform::IniFile& settings);
// The form colour of the skin: [BackgroundColors] "WindowColor", default the
// button-face colour.
TColor SkinWindowColor(const platform::IniFile& settings);
// The standard look of a dialog: ScaleBitmapButtons, ResetBitmapButtonColors,
// ApplySkinColors. Nothing for a missing form.
void ApplySkin(QWidget* form);

// A size designed at 96 pixels per inch for the primary screen's logical resolution.
int ScaleToDesignDpi(int value);
// Heights of the form's bitmap buttons and paint boxes through ScaleToDesignDpi.
void ScaleBitmapButtons(QWidget* form);
// Colour of every framed dialog button := the button-face colour.
void ResetBitmapButtonColors(QWidget* form);
// Every link button whose Tag is 2 gets the width of its caption, measured in the font
// of the first such button.
void FitButtonWidths(QWidget* form);
// The caption's text width in `metrics` + 5.
int CaptionWidth(const QFontMetrics& metrics, const TRzBmpButton& button);

} // namespace qm

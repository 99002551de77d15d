#pragma once
// The product's colour values: red in the low byte, then green, then blue; the high
// byte 0x80 marks a system colour whose number is in the low byte. Values stay exact
// here and become screen colours only when painting (QtColor.h).
#include <cstdint>
#include <string_view>

namespace qm {

using TColor = std::uint32_t;

constexpr TColor Rgb(int red, int green, int blue) {
    return static_cast<TColor>((red & 0xFF) | ((green & 0xFF) << 8) | ((blue & 0xFF) << 16));
}
constexpr int RedOf(TColor c) {
    return static_cast<int>(c & 0xFF);
}
constexpr int GreenOf(TColor c) {
    return static_cast<int>((c >> 8) & 0xFF);
}
constexpr int BlueOf(TColor c) {
    return static_cast<int>((c >> 16) & 0xFF);
}

inline constexpr TColor kSystemColorFlag = 0x80000000;
constexpr bool IsSystemColor(TColor c) {
    return (c & 0xFF000000) == kSystemColorFlag;
}

inline constexpr TColor clNone = 0x1FFFFFFF;
inline constexpr TColor clBlack = Rgb(0, 0, 0);
inline constexpr TColor clMaroon = Rgb(128, 0, 0);
inline constexpr TColor clGreen = Rgb(0, 128, 0);
inline constexpr TColor clOlive = Rgb(128, 128, 0);
inline constexpr TColor clNavy = Rgb(0, 0, 128);
inline constexpr TColor clPurple = Rgb(128, 0, 128);
inline constexpr TColor clTeal = Rgb(0, 128, 128);
inline constexpr TColor clGray = Rgb(128, 128, 128);
inline constexpr TColor clSilver = Rgb(192, 192, 192);
inline constexpr TColor clRed = Rgb(255, 0, 0);
inline constexpr TColor clLime = Rgb(0, 255, 0);
inline constexpr TColor clYellow = Rgb(255, 255, 0);
inline constexpr TColor clBlue = Rgb(0, 0, 255);
inline constexpr TColor clFuchsia = Rgb(255, 0, 255);
inline constexpr TColor clAqua = Rgb(0, 255, 255);
inline constexpr TColor clLtGray = Rgb(192, 192, 192);
inline constexpr TColor clDkGray = Rgb(128, 128, 128);
inline constexpr TColor clWhite = Rgb(255, 255, 255);
inline constexpr TColor clMoneyGreen = Rgb(192, 220, 192);
inline constexpr TColor clSkyBlue = Rgb(166, 202, 240);
inline constexpr TColor clCream = Rgb(255, 251, 240);
inline constexpr TColor clMedGray = Rgb(160, 160, 164);

// System colours, by their number in the low byte.
inline constexpr TColor clAppWorkSpace = kSystemColorFlag | 12;
inline constexpr TColor clWindow = kSystemColorFlag | 5;
inline constexpr TColor clWindowFrame = kSystemColorFlag | 6;
inline constexpr TColor clWindowText = kSystemColorFlag | 8;
inline constexpr TColor clHighlight = kSystemColorFlag | 13;
inline constexpr TColor clHighlightText = kSystemColorFlag | 14;
inline constexpr TColor clBtnFace = kSystemColorFlag | 15;
inline constexpr TColor clBtnShadow = kSystemColorFlag | 16;
inline constexpr TColor clGrayText = kSystemColorFlag | 17;
inline constexpr TColor clBtnText = kSystemColorFlag | 18;

// The colour of a lower-case name such as "clnavy"; unknown names give clSilver.
TColor ColorFromName(std::string_view lowerName);

struct ColorTriple {
    TColor color = clWhite;
    int red = 255;
    int green = 255;
    int blue = 255;
    bool operator==(const ColorTriple&) const = default;
};

// A colour text: a "cl" name, "red, green, blue", or a single number taken as a colour
// value. Parts outside 0..255 are clamped; an empty text is white.
ColorTriple ParseColorTriple(std::string_view text);

} // namespace qm

/*
 * Turns colour texts into a TColor together with its red, green and blue parts. ParseColorTriple
 * tries the forms in a fixed order: empty text, a name looked up in the table, a single number,
 * then a comma list. Names and numbers get their parts from the value, while a list gets its value
 * from the parts.
 */
#include "common/Color.h"

#include "platform/Text.h"

#include <algorithm>
#include <array>
#include <utility>

namespace qm {

namespace {
constexpr std::array<std::pair<std::string_view, TColor>, 27> kNamedColors{{
    {"clnone", clNone},
    {"claqua", clAqua},
    {"clblack", clBlack},
    {"clblue", clBlue},
    {"clcream", clCream},
    {"cldkgray", clDkGray},
    {"clfuchsia", clFuchsia},
    {"clgray", clGray},
    {"clgreen", clGreen},
    {"cllime", clLime},
    {"clyellow", clYellow},
    {"clltgray", clLtGray},
    {"clmaroon", clMaroon},
    {"clmedgray", clMedGray},
    {"clmoneygreen", clMoneyGreen},
    {"clnavy", clNavy},
    {"clolive", clOlive},
    {"clpurple", clPurple},
    {"clred", clRed},
    {"clsilver", clSilver},
    {"clskyblue", clSkyBlue},
    {"clteal", clTeal},
    {"clwhite", clWhite},
    {"clwindow", clWindow},
    {"clbtnface", clBtnFace},
    {"clappworkspace", clAppWorkSpace},
    {"clhighlighttext", clHighlightText},
}};

int ColorPart(std::string_view text) {
    return std::clamp(platform::StrToIntOrZero(text), 0, 255);
}

ColorTriple FromValue(TColor color) {
    // For a system colour the parts are merely the bytes of its number: clWindow gives red 5,
    // green 0, blue 0.
    return {color, RedOf(color), GreenOf(color), BlueOf(color)};
}
} // namespace

TColor ColorFromName(std::string_view lowerName) {
    for (const auto& [name, color] : kNamedColors)
        if (name == lowerName) return color;
    return clSilver;
}

ColorTriple ParseColorTriple(std::string_view text) {
    if (text.empty()) return {};
    const std::string lower = platform::ToLowerAscii(text);
    // The table holds lower-case names, so the text is lowered first: "clNavy" is found and gives
    // 0x800000, blue being the high part.
    if (lower.starts_with("cl")) return FromValue(ColorFromName(lower));
    const size_t comma = text.find(',');
    if (comma == std::string_view::npos)
        return FromValue(static_cast<TColor>(platform::StrToIntOrZero(text)));

    // The parts start at 255, and green and blue change only when a second comma is found.
    ColorTriple t;
    t.red = ColorPart(text.substr(0, comma));
    const std::string_view rest = platform::TrimView(text.substr(comma + 1, 200));
    if (const size_t second = rest.find(','); second != std::string_view::npos) {
        t.green = ColorPart(rest.substr(0, second));
        t.blue = ColorPart(rest.substr(second + 1, 200));
    }
    // Built from the clamped parts, so value and parts agree: "300,20,5" gives 255, 20, 5 and
    // 0x0514FF.
    t.color = Rgb(t.red, t.green, t.blue);
    return t;
}

} // namespace qm

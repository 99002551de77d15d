#pragma once
// Text helpers shared by every subsystem: the trimming, number parsing and case
// rules the product's settings and files expect, and decoding of 8-bit text.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace qm::platform {

// Strips leading and trailing characters <= 0x20 (control characters and blanks).
std::string_view TrimView(std::string_view s);
std::string Trim(std::string_view s);

// Parses a whole decimal integer with an optional sign, or "$"/"0x" hexadecimal;
// nothing else may follow. Empty when the text does not convert or overflows.
std::optional<int> ParseInt(std::string_view s);

// The trimmed text as an integer, 0 when it does not convert.
int StrToIntOrZero(std::string_view s);

// ASCII case folding; bytes >= 0x80 stay as they are.
std::string ToLowerAscii(std::string_view s);
std::string ToUpperAscii(std::string_view s);
bool EqualsNoCase(std::string_view a, std::string_view b);

bool IsValidUtf8(std::string_view s);
// The code point of the UTF-8 sequence at s[i] and its length; length 0 when the
// bytes there are not a well-formed sequence (overlong forms and surrogates included).
std::pair<std::uint32_t, size_t> Utf8CodePointAt(std::string_view s, size_t i);
// Appends a code point as UTF-8.
void AppendUtf8(std::string& out, char32_t cp);
// UTF-16 units as UTF-8; a surrogate without its partner becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view units);
// Windows-1252 bytes to UTF-8; the five unassigned bytes map to U+FFFD.
std::string Windows1252ToUtf8(std::string_view s);
// Text read from an 8-bit file: kept when it is valid UTF-8, else read as Windows-1252.
std::string Decode8BitText(std::string_view s);

} // namespace qm::platform

#include "archive/core/NameCodec.h"

#include "platform/CodePage437.h"
#include "platform/Text.h"

#include <algorithm>
#include <optional>

namespace qm {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";
// U+FFFD, the replacement character, in UTF-8: the escape's mark.
constexpr std::string_view kMark = "\xEF\xBF\xBD";

std::optional<int> HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return std::nullopt;
}

// The byte an escape at s[i] stands for: the mark and two hex digits of 80 to FF.
std::optional<char> EscapeAt(std::string_view s, size_t i) {
    if (s.substr(i, kMark.size()) != kMark || i + kMark.size() + 2 > s.size()) return std::nullopt;
    const auto high = HexDigit(s[i + kMark.size()]);
    const auto low = HexDigit(s[i + kMark.size() + 1]);
    if (!high || *high < 8 || !low) return std::nullopt;
    return static_cast<char>(*high * 16 + *low);
}
constexpr size_t kEscapeSize = kMark.size() + 2;

void AppendEscape(std::string& out, unsigned char byte) {
    out += kMark;
    out += kHex[byte >> 4];
    out += kHex[byte & 15];
}

// The bytes as UTF-8 text: well-formed sequences kept, every other byte escaped, and,
// with keepEscapes off, a stored mark that would read as an escape escaped byte by byte.
std::string EscapedUtf8(std::string_view s, bool keepEscapes = false) {
    if (!HasNonAscii(s)) return std::string(s); // nothing to escape
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        size_t len = platform::Utf8CodePointAt(s, i).second;
        if (len != 0 && (keepEscapes || !EscapeAt(s, i))) {
            out.append(s.substr(i, len));
        } else {
            len = std::max<size_t>(len, 1);
            for (size_t k = 0; k < len; ++k)
                AppendEscape(out, static_cast<unsigned char>(s[i + k]));
        }
        i += len;
    }
    return out;
}

std::string Unescaped(std::string_view s) {
    // Without the mark's first byte there is no escape to undo.
    if (s.find(kMark[0]) == std::string_view::npos) return std::string(s);
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        if (const auto byte = EscapeAt(s, i)) {
            out += *byte;
            i += kEscapeSize;
        } else {
            out += s[i++];
        }
    }
    return out;
}

} // namespace

bool HasNonAscii(std::string_view s) {
    return std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

std::string DecodeStoredName(std::string_view stored, TNameEncoding encoding, bool translateOem) {
    if (encoding == TNameEncoding::Dos && translateOem && HasNonAscii(stored) &&
        !platform::IsValidUtf8(stored))
        return EscapedUtf8(platform::Cp437ToUtf8(stored));
    return EscapedUtf8(stored);
}

std::string LocalFileName(std::string local) {
    if (!HasNonAscii(local)) return local;
    return EscapedUtf8(local, true);
}

std::string EncodeStoredName(std::string_view name, TNameEncoding encoding, bool translateOem) {
    std::string bytes = Unescaped(name);
    if (encoding != TNameEncoding::Dos || !translateOem || !HasNonAscii(bytes) ||
        !platform::FitsCp437(bytes))
        return bytes;
    // Code page bytes that happen to be UTF-8 would read back as that: keep UTF-8 then.
    std::string oem = platform::Utf8ToCp437(bytes);
    return platform::IsValidUtf8(oem) ? bytes : oem;
}

} // namespace qm

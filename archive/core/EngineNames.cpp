/*
 * Works on names as text, without touching the disk. Paths are handled with '/' by the joining,
 * tail and extension helpers, while names shown from an archive use '\\'; the slash converters and
 * the two stored-name functions cross between these forms. The rest derives backup and volume
 * names or takes strings apart.
 */
#include "archive/core/EngineNames.h"

#include "archive/core/NameCodec.h"
#include "platform/Text.h"

#include <algorithm>
#include <utility>

namespace qm {

std::string JoinPath(std::string_view dir, std::string_view name) {
    // An empty directory gives an empty result, not the bare name.
    if (dir.empty()) return {};
    std::string out(dir);
    if (out.back() != '/') out.push_back('/');
    return out.append(name);
}

std::string AppendDirTail(std::string_view s) {
    std::string out(s);
    if (!out.empty() && out.back() != '/') out.push_back('/');
    return out;
}

std::string RemoveDirTail(std::string_view s) {
    return std::string(WithoutDirTail(s));
}

// Removes one slash at most, so "/" becomes empty. The result points into the argument's
// characters, which must outlive it.
std::string_view WithoutDirTail(std::string_view s) {
    if (!s.empty() && s.back() == '/') s.remove_suffix(1);
    return s;
}

namespace {
std::string Replaced(std::string_view s, char from, char to) {
    std::string out(s);
    std::replace(out.begin(), out.end(), from, to);
    return out;
}
} // namespace

std::string SlashToBackslash(std::string_view s) {
    return Replaced(s, '/', '\\');
}
std::string SlashToBackslash(std::string&& s) {
    std::replace(s.begin(), s.end(), '/', '\\');
    // s is a named reference, so without the move the string would be copied.
    return std::move(s);
}
std::string BackslashToSlash(std::string_view s) {
    return Replaced(s, '\\', '/');
}

std::string NormalizePathSeparators(std::string_view s) {
    // Byte 255 is no UTF-8, nor the second byte of a double-byte character.
    std::string out = Replaced(s, '\xFF', '/');
    // Tested after byte 255 is replaced, since that byte alone would make UTF-8 text fail. In
    // double-byte text a lead byte takes the next byte with it, so the 0x2F in 81 2F is kept and
    // not taken for a slash.
    const bool doubleByte = !platform::IsValidUtf8(out);
    for (size_t i = 0; i < out.size(); ++i) {
        const auto c = static_cast<unsigned char>(out[i]);
        if (c == '/')
            out[i] = '\\';
        else if (doubleByte && ((c >= 0x80 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFD)))
            ++i;
    }
    return platform::Trim(out);
}

// True for "", "./" and "\\.\\"; a ".." part counts as a path.
bool NamesNoPath(std::string_view name) {
    for (std::size_t at = 0; at <= name.size();) {
        const std::size_t end = std::min(name.find_first_of("\\/", at), name.size());
        const std::string_view part = name.substr(at, end - at);
        if (!part.empty() && part != ".") return false;
        at = end + 1;
    }
    return true;
}

std::string TranslateFileName(std::string_view name, bool translateOem) {
    return SlashToBackslash(DecodeStoredName(name, TNameEncoding::Dos, translateOem));
}

std::string MakeStoredName(std::string_view name, bool translateOem) {
    return CharToOemName(BackslashToSlash(name), translateOem);
}

std::string CharToOemName(std::string_view name, bool translateOem) {
    return EncodeStoredName(name, TNameEncoding::Dos, translateOem);
}

std::string ReplaceExtension(std::string_view name, std::string_view newExt) {
    const size_t slash = name.rfind('/');
    const size_t filePart = slash == std::string_view::npos ? 0 : slash + 1;
    // Cuts at the first dot of the file part: "a.tar.gz" with ".x" gives "a.x".
    const size_t dot = name.find('.', filePart);
    return std::string(name.substr(0, dot)).append(newExt);
}

std::string MakeTildeName(std::string_view name) {
    const size_t slash = name.rfind('/');
    const size_t dot = name.rfind('.');
    const std::string_view ext =
        dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)
            ? std::string_view{}
            : name.substr(dot);
    // "a.zip" becomes "a.~zi", losing its last letter; the shorter "a.gz" becomes "a.~gz", and "a"
    // becomes "a.~".
    if (ext.size() >= 4)
        return ReplaceExtension(name, std::string(".~").append(ext.substr(1, ext.size() - 2)));
    if (ext.size() < 2) return std::string(name).append(".~").append(ext);
    return ReplaceExtension(name, std::string(".~").append(ext.substr(1)));
}

size_t DotPosition(std::string_view name) {
    name = name.substr(0, name.find('\0'));
    const size_t dot = name.find('.');
    return dot == std::string_view::npos ? name.size() : dot;
}

bool IsUncPath(std::string_view s) {
    return s.size() > 2 && s.substr(0, 2) == "\\\\";
}

std::string MakeVolumeName(std::string_view name, int number, TNextVolumeName how,
                           bool shortNames) {
    // The limit keeps the number to three digits, so the subtractions from 4 and 8 below cannot
    // wrap.
    if (number < 0 || number > 999) return {};
    const std::string digits = std::to_string(number);
    const size_t d = digits.size();
    const size_t dot = name.find('.');
    const std::string_view base = name.substr(0, dot);
    const std::string_view ext =
        dot == std::string_view::npos ? std::string_view{} : name.substr(dot);
    if (how == nvChangeExt) {
        if (dot == std::string_view::npos) return std::string(name).append(digits);
        // "a.zip" gives "a.zi5" for 5, "a.z12" for 12 and "a.123" for 123.
        return std::string(base).append(ext.substr(0, 4 - d)).append(digits);
    }
    // Short names fill up to eight characters, so "ab.zip" with 12 gives "ab12.zip"; otherwise the
    // digits replace the last letters, giving "12.zip".
    const size_t keep =
        shortNames ? std::min(base.size(), 8 - d) : base.size() - std::min(base.size(), d);
    return std::string(base.substr(0, keep)).append(digits).append(ext);
}

void SplitAtDelimiter(std::string& s, char delimiter, std::string& head) {
    const size_t at = s.find(delimiter);
    if (at == std::string::npos) {
        head = std::move(s);
        // A moved-from string has no specified content, so it is cleared explicitly.
        s.clear();
        return;
    }
    head = s.substr(0, at);
    s.erase(0, at + 1);
}

// True for an empty string; callers that need a digit must test for that.
bool IsAllDigits(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace qm

#pragma once
// The scrambled form of a task's FTP password in Schedule.DB. It hides the password
// from a glance at the table only: anyone who knows the key reads it back.
#include <optional>
#include <string>
#include <string_view>

namespace qm {

// The key the product has always used; the setting PasswordKey can replace it.
inline constexpr std::string_view kDefaultPasswordKey = "GlowingFern";

// Source walked forwards against Key walked backwards (from its last byte, starting
// there again after its first): each byte that differs from its key byte becomes
// their exclusive or, an equal one stays. Symmetric for sources without a zero byte.
// An empty key or source gives the source.
std::string ScramblePassword(std::string_view source, std::string_view key);

// What is stored for a password typed in (UTF-8): its scrambled bytes; empty when
// the password holds a zero byte, which the stored form cannot give back.
std::optional<std::string> StoredPassword(std::string_view typed, std::string_view key);

// The password of a stored value as UTF-8 text: stored bytes that are not UTF-8 once
// unscrambled are read as Windows-1252.
std::string ReadablePassword(std::string_view stored, std::string_view key);

} // namespace qm

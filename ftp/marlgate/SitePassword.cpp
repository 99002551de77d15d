/*
 * Converts a site password to a row of five-digit groups and back. Both directions share one
 * 256-byte buffer layout, the length in byte 0 and the characters after it, and handle it in byte
 * pairs. Writing cuts and pads the password before forming the groups; reading refills the buffer
 * from the groups and lets the length byte decide how much of it is the password, which drops the
 * padding.
 */
#include "ftp/marlgate/SitePassword.h"

#include "platform/Clock.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>

namespace qm::marlgate {

namespace {

constexpr std::size_t kMaxLength = 255;
constexpr std::size_t kMinBytes = 10;
constexpr std::size_t kMaxGroups = 128;
constexpr std::size_t kGroupDigits = 5;
constexpr std::size_t kUnscrambleBlanks = 35;

// A length-prefixed string's storage: byte 0 the length, then the characters.
using ShortString = std::array<unsigned char, 256>;

// The password cut to 255 bytes, without splitting a UTF-8 sequence.
std::string_view CutToShortString(std::string_view password) {
    if (password.size() <= kMaxLength) return password;
    // password[end] is the first byte cut off. If it continues a sequence, the cut moves back to
    // that sequence's start: a two-byte character at offsets 254 and 255 gives a length of 254.
    std::size_t end = kMaxLength;
    while (end > 0 && (static_cast<unsigned char>(password[end]) & 0xC0) == 0x80) --end;
    return password.substr(0, end);
}

// The storage of S repeated until it holds at least ten characters (at most 255).
void FillByRepeating(ShortString& s, std::string_view value) {
    // The value must hold 1 to 255 bytes, as an empty one would never grow and the loop would not
    // end. Each pass doubles the filled part, so 3 bytes become 6, then 12.
    std::size_t length = value.size();
    for (std::size_t i = 0; i < length; ++i) s[1 + i] = static_cast<unsigned char>(value[i]);
    while (length < kMinBytes) {
        const std::size_t add = std::min(length, kMaxLength - length);
        for (std::size_t i = 0; i < add; ++i) s[1 + length + i] = s[1 + i];
        length += add;
    }
}

std::optional<int> ParseDigits(std::string_view group) {
    if (group.empty()) return std::nullopt;
    int value = 0;
    for (const char c : group) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

} // namespace

std::string ScrambleSitePassword(std::string_view password, platform::Clock& clock) {
    const std::string_view value = CutToShortString(password);
    const std::size_t length = value.size();
    ShortString s{};
    if (length == 0) {
        const std::string digits = std::to_string(clock.TickMs());
        for (std::size_t i = 0; i < digits.size() && i < kMaxLength; ++i) {
            s[1 + i] = static_cast<unsigned char>(digits[i]);
        }
    } else {
        FillByRepeating(s, value);
    }
    // Holds the real length without padding, so the reader ignores the repeated characters or
    // clock digits.
    s[0] = static_cast<unsigned char>(length);

    // Length byte and characters, rounded up to whole pairs. Three characters give 4, raised to 10
    // bytes or five groups; 255 give 256, exactly the buffer.
    std::size_t bytes = length + 1;
    if (bytes % 2 != 0) ++bytes;
    if (bytes < kMinBytes) bytes = kMinBytes;
    std::string text;
    text.reserve(bytes / 2 * kGroupDigits);
    for (std::size_t i = 0; i < bytes; i += 2) {
        // The low byte comes first: length 2 followed by 'A' (65) is 2 + 65 * 256 = 16642, written
        // as 40759.
        const int word = s[i] | (s[i + 1] << 8);
        char group[16];
        std::snprintf(group, sizeof group, "%05d", word + kSitePasswordAddend);
        text += group;
    }
    return text;
}

std::string ScrambleSitePassword(std::string_view password) {
    return ScrambleSitePassword(password, platform::Clock::Steady());
}

std::string UnscrambleSitePassword(std::string_view text) {
    return ReadSitePassword(text).value_or(std::string());
}

std::optional<std::string> ReadSitePassword(std::string_view text) {
    if (text.empty()) return std::string();
    ShortString s{};
    s[0] = static_cast<unsigned char>(kUnscrambleBlanks);
    for (std::size_t i = 1; i <= kUnscrambleBlanks; ++i) s[i] = ' ';
    // The group limit keeps the writes inside the 256-byte buffer; digits beyond it are ignored.
    for (std::size_t group = 0; group < kMaxGroups && group * kGroupDigits < text.size();
         ++group) {
        const auto number = ParseDigits(text.substr(group * kGroupDigits, kGroupDigits));
        if (!number) return std::nullopt;
        // Undoes the addend modulo 65536: 40759 gives 16642, which splits into 2 and 65 again.
        const auto word = static_cast<std::uint16_t>(*number - kSitePasswordAddend);
        s[group * 2] = static_cast<unsigned char>(word & 0xFF);
        s[group * 2 + 1] = static_cast<unsigned char>(word >> 8);
    }
    return std::string(reinterpret_cast<const char*>(s.data() + 1), s[0]);
}

} // namespace qm::marlgate

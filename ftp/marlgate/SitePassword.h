#pragma once
// The scrambled form of a site password in the data file: the password as a
// length-prefixed string of at most 255 bytes, taken two bytes at a time as 16-bit
// little-endian words, each written as five decimal digits after adding a constant.
// It hides a password from a casual glance only; anyone with this code reads it back.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qm::platform {
class Clock;
}

namespace qm::marlgate {

// Added to every word; every word plus this stays below 100000, so every group has
// five digits.
inline constexpr int kSitePasswordAddend = 24117;

// The digit text of the password: at least five groups of five digits, the first
// carrying the length in its low byte. A short password is padded by repeating it,
// an empty one by the digits of the clock's tick.
std::string ScrambleSitePassword(std::string_view password,
                                 platform::Clock& clock);
std::string ScrambleSitePassword(std::string_view password);

// The password back from its digit text. An empty text, or a group that is not a
// number, gives an empty password.
std::string UnscrambleSitePassword(std::string_view text);
// As UnscrambleSitePassword, but empty when a group is not a number.
std::optional<std::string> ReadSitePassword(std::string_view text);

} // namespace qm::marlgate

/*
 * Scrambles bytes against a repeating key; storing and reading share one routine, because a second
 * pass undoes the first.
 */
#include "scheduler/PasswordScrambler.h"

#include "platform/Text.h"

namespace qm {

std::string ScramblePassword(std::string_view source, std::string_view key) {
    std::string result(source);
    if (key.empty()) return result;
    std::size_t k = key.size();
    for (char& c : result) {
        k = k == 0 ? key.size() - 1 : k - 1;
        // Equal bytes would combine to zero, so they stay.
        if (c != key[k]) c = static_cast<char>(c ^ key[k]);
    }
    return result;
}

std::optional<std::string> StoredPassword(std::string_view typed, std::string_view key) {
    // A zero byte would become its key byte and stay that on reading.
    if (typed.find('\0') != std::string_view::npos) return std::nullopt;
    return ScramblePassword(typed, key);
}

std::string ReadablePassword(std::string_view stored, std::string_view key) {
    return platform::Decode8BitText(ScramblePassword(stored, key));
}

} // namespace qm

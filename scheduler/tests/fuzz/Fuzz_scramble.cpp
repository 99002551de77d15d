// The password scrambler over any bytes and keys: the stored form keeps the length,
// holds no zero byte and gives the password back.
#include "scheduler/PasswordScrambler.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t keyLength = data[0] % 32;
    if (size < 1 + keyLength) return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string_view key = bytes.substr(1, keyLength);
    const std::string_view password = bytes.substr(1 + keyLength);
    if (key.find('\0') != std::string_view::npos) return 0; // the key is a setting's text
    const auto stored = qm::StoredPassword(password, key);
    if (!stored) {
        if (password.find('\0') == std::string_view::npos) __builtin_trap();
        return 0;
    }
    if (stored->size() != password.size() || stored->find('\0') != std::string::npos ||
        qm::ScramblePassword(*stored, key) != password)
        __builtin_trap();
    (void)qm::ReadablePassword(*stored, key);
    return 0;
}

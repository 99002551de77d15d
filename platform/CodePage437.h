#pragma once
// The DOS code page 437 of names stored in zip and other DOS archives.
#include <string>
#include <string_view>

namespace qm::platform {

// Every byte decoded as code page 437; bytes below 0x80 stay ASCII.
std::string Cp437ToUtf8(std::string_view s);
// UTF-8 text in code page 437. Characters the code page lacks become '_'; bytes that
// are not well-formed UTF-8 pass through as they are.
std::string Utf8ToCp437(std::string_view s);
// Whether s is well-formed UTF-8 whose every character has a place in the code page.
bool FitsCp437(std::string_view s);

} // namespace qm::platform

#pragma once
// A bounded reader of the string resources of a Windows program file: every offset
// and count it follows is checked against the file, so a damaged or crafted file
// gives no string rather than a read out of bounds or a loop.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace qm {

// Reads up to count bytes at offset into buffer; the bytes read.
using TReadAtProc =
    std::function<std::size_t(std::uint64_t offset, void* buffer, std::size_t count)>;

// The string resource id of the program file (size bytes, read through readAt),
// characters above 0xFF given as '?'; nothing when the file has no such string.
std::optional<std::string> PeStringResource(const TReadAtProc& readAt, std::uint64_t size,
                                            std::uint32_t id);

} // namespace qm

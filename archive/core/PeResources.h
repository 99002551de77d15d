#pragma once
// A bounded reader of the resources of a Windows program file: every offset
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

// Where a resource's bytes lie in the file; Size is cut to what the file holds.
struct TPeResourceSpan {
    std::uint64_t Offset = 0;
    std::uint64_t Size = 0;
};

// The data of resource name (the first name when unset) of the given type, in its
// first language; nothing when the file has no such resource.
std::optional<TPeResourceSpan> PeResourceData(const TReadAtProc& readAt, std::uint64_t size,
                                              std::uint32_t type,
                                              std::optional<std::uint32_t> name);

} // namespace qm

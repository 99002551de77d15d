#pragma once
// The file that type detection looks at, as the format rows' own searches see it:
// reads bounded by the file's size, the cipher state for enciphered records, and the
// place where a search leaves what it learnt of the archive.
#include "archive/core/ZipCrypt.h"
#include "platform/PosixFile.h"

#include <any>
#include <cstdint>
#include <vector>

namespace qm {

class TDetectFile {
public:
    TDetectFile(platform::FileHandle handle, std::int64_t size, TZipKeys& keys)
        : Keys(keys), handle_(handle), size_(size) {}

    std::int64_t Size() const { return size_; }
    // Reads count bytes at offset, fewer at the end of the file; 0 outside it.
    std::size_t ReadAt(std::int64_t offset, void* buffer, std::size_t count) const;
    std::vector<std::uint8_t> ReadBlock(std::int64_t offset, std::int64_t count) const;
    // The four bytes at offset, little-endian; false when fewer are there.
    bool Read32(std::int64_t offset, std::uint32_t& value) const;

    TZipKeys& Keys;
    // What a format's search learnt of the archive (its directory's place, ...): the
    // detection hands it to the component, and only that format reads it.
    std::any Detail;

private:
    platform::FileHandle handle_;
    std::int64_t size_;
};

// The four bytes at p, little-endian.
inline std::uint32_t Le32(const std::uint8_t* p) {
    return p[0] | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
           (std::uint32_t{p[3]} << 24);
}

} // namespace qm

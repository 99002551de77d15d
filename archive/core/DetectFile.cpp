/*
 * Reads for type detection go through ReadAt, which cuts each request to the recorded file size;
 * ReadBlock and Read32 build on it.
 */
#include "archive/core/DetectFile.h"

#include <algorithm>

namespace qm {

std::size_t TDetectFile::ReadAt(std::int64_t offset, void* buffer, std::size_t count) const {
    if (offset < 0 || offset >= size_) return 0;
    // With size 100, offset 98 and count 4, only 2 bytes are asked for.
    count = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(count), size_ - offset));
    if (platform::SeekFileHandle(handle_, offset, 0) != offset) return 0;
    const std::int64_t got =
        platform::ReadFileHandle(handle_, buffer, static_cast<std::int64_t>(count));
    return got < 0 ? 0 : static_cast<std::size_t>(got);
}

std::vector<std::uint8_t> TDetectFile::ReadBlock(std::int64_t offset, std::int64_t count) const {
    std::vector<std::uint8_t> data(static_cast<std::size_t>(std::max<std::int64_t>(count, 0)));
    // Cuts the zero-filled buffer to the bytes really read.
    data.resize(ReadAt(offset, data.data(), data.size()));
    return data;
}

bool TDetectFile::Read32(std::int64_t offset, std::uint32_t& value) const {
    std::uint8_t b[4];
    if (ReadAt(offset, b, 4) != 4) return false;
    value = Le32(b);
    return true;
}

} // namespace qm

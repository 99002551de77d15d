/*
 * Gives codec statuses printable names and serves packed bytes from memory, keeping the read
 * position between calls.
 */
#include "archive/codecs/CodecIo.h"

#include <algorithm>
#include <cstring>

namespace qm {

const char* CodecStatusName(CodecStatus status) {
    switch (status) {
    case CodecStatus::Done:
        return "done";
    case CodecStatus::Cancelled:
        return "cancelled";
    case CodecStatus::BadData:
        return "bad data";
    case CodecStatus::InputEnded:
        return "input ended";
    case CodecStatus::WriteFailed:
        return "write failed";
    case CodecStatus::ChecksumMismatch:
        return "checksum mismatch";
    case CodecStatus::Unpackable:
        return "unpackable";
    case CodecStatus::OutOfMemory:
        return "out of memory";
    }
    // Reached only by a value outside the enum.
    return "?";
}

std::size_t MemorySource::Read(std::uint8_t* buffer, std::size_t max) {
    // pos_ never passes the size, so the subtraction cannot wrap, and reads at the end return 0.
    const std::size_t n = std::min({max, maxPerRead_, data_.size() - pos_});
    if (n > 0) std::memcpy(buffer, data_.data() + pos_, n);
    pos_ += n;
    return n;
}

} // namespace qm

/*
 * Cuts input that arrives in blocks into lines, copying only where it must. ReadRawLine hands out
 * a line lying whole in the buffer as a raw pointer into it, and ReadCopiedLine gathers one that
 * runs past the buffered data. Clean turns a raw line into its final form, without carriage
 * returns and cut to the size of text. A line that points into the buffer holds only until the
 * next refill.
 */
#include "archive/formats/uu/UuLineInput.h"

#include <algorithm>
#include <cstring>

namespace qm {

void UuLineInput::Reset(UuReadFn read, std::size_t bufferSize) {
    read_ = std::move(read);
    buffer_.assign(std::max<std::size_t>(bufferSize, 1), 0);
    at_ = filled_ = 0;
}

bool UuLineInput::Refill() {
    at_ = 0;
    const std::int32_t got =
        read_ ? read_(buffer_.data(), static_cast<std::int32_t>(buffer_.size())) : 0;
    filled_ = got > 0 ? static_cast<std::size_t>(got) : 0;
    return filled_ > 0;
}

bool UuLineInput::ReadLine(UuLine& line) {
    const bool read = ReadRawLine(line);
    Clean(line);
    return read;
}

bool UuLineInput::ReadRawLine(UuLine& line) {
    if (at_ == filled_ && !Refill()) {
        line.inBuffer = nullptr;
        line.length = 0;
        line.terminated = line.raw = false;
        return false;
    }
    const char* start = buffer_.data() + at_;
    const auto* feed = static_cast<const char*>(std::memchr(start, '\n', filled_ - at_));
    // The rest of the line needs a refill, which overwrites the buffer, so a pointer into it would
    // not last.
    if (!feed) return ReadCopiedLine(line);
    std::size_t length = static_cast<std::size_t>(feed - start);
    at_ += length + 1;
    // Dropping the carriage return of a CR LF pair here spares ordinary lines the copy in Clean.
    if (length > 0 && start[length - 1] == '\r') --length;
    line.inBuffer = start;
    line.length = length;
    line.terminated = line.raw = true;
    return true;
}

void UuLineInput::Clean(UuLine& line) {
    if (!line.raw) return;
    line.raw = false;
    const char* from = line.inBuffer;
    const std::size_t length = line.length;
    // A line that fits and has no carriage return stays in the buffer.
    if (length <= line.text.size() && !std::memchr(from, '\r', length)) return;
    line.inBuffer = nullptr;
    line.length = 0;
    for (std::size_t i = 0; i < length && line.length < line.text.size(); ++i)
        if (from[i] != '\r') line.text[line.length++] = from[i];
}

bool UuLineInput::ReadCopiedLine(UuLine& line) {
    line.inBuffer = nullptr;
    line.raw = false;
    line.length = 0;
    line.terminated = false;
    bool any = false;
    for (;;) {
        // Input that ends without a line feed still yields its last line, with terminated left
        // false.
        if (at_ == filled_ && !Refill()) return any;
        any = true;
        const char* start = buffer_.data() + at_;
        const std::size_t available = filled_ - at_;
        const auto* feed = static_cast<const char*>(std::memchr(start, '\n', available));
        const std::size_t chunk = feed ? static_cast<std::size_t>(feed - start) : available;
        // Removing carriage returns frees room in text, so the loop goes on until text is full or
        // the chunk is used up. Whatever does not fit is skipped, as at_ moves past the whole
        // chunk.
        for (std::size_t i = 0; i < chunk && line.length < line.text.size();) {
            const std::size_t n = std::min(chunk - i, line.text.size() - line.length);
            char* to = line.text.data() + line.length;
            std::memcpy(to, start + i, n);
            line.length += n;
            if (std::memchr(to, '\r', n))
                line.length -= static_cast<std::size_t>(to + n - std::remove(to, to + n, '\r'));
            i += n;
        }
        at_ += chunk;
        if (feed) {
            ++at_;
            line.terminated = true;
            return true;
        }
    }
}

} // namespace qm

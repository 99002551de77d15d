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
    line.length = 0;
    line.terminated = false;
    bool any = false;
    for (;;) {
        if (at_ == filled_ && !Refill()) return any;
        any = true;
        const char* start = buffer_.data() + at_;
        const std::size_t available = filled_ - at_;
        const auto* feed = static_cast<const char*>(std::memchr(start, '\n', available));
        const std::size_t chunk = feed ? static_cast<std::size_t>(feed - start) : available;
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

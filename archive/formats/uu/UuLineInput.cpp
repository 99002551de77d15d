#include "archive/formats/uu/UuLineInput.h"

#include <algorithm>

namespace qm {

void UuLineInput::Reset(UuReadFn read, std::size_t bufferSize) {
    read_ = std::move(read);
    buffer_.assign(std::max<std::size_t>(bufferSize, 1), 0);
    at_ = filled_ = 0;
}

int UuLineInput::UuReadChar() {
    if (at_ == filled_) {
        at_ = 0;
        const std::int32_t got =
            read_ ? read_(buffer_.data(), static_cast<std::int32_t>(buffer_.size())) : 0;
        filled_ = got > 0 ? static_cast<std::size_t>(got) : 0;
        if (filled_ == 0) return -1;
    }
    return static_cast<unsigned char>(buffer_[at_++]);
}

bool UuLineInput::ReadLine(UuLine& line) {
    line.length = 0;
    line.terminated = false;
    int c = UuReadChar();
    if (c < 0) return false;
    for (; c >= 0; c = UuReadChar()) {
        if (c == '\n') {
            line.terminated = true;
            break;
        }
        if (c != '\r' && line.length < line.text.size())
            line.text[line.length++] = static_cast<char>(c);
    }
    return true;
}

} // namespace qm

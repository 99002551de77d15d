#include "platform/cabinet/MatchFinder.h"

#include <algorithm>
#include <cstring>

namespace qm::platform::cabinet {

namespace {

constexpr unsigned kHashBits = 17;

std::uint32_t Hash(const std::uint8_t* p) {
    const std::uint32_t v = std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) |
                            (std::uint32_t(p[2]) << 16);
    return (v * 2654435761u) >> (32 - kHashBits);
}

} // namespace

MatchFinder::MatchFinder(std::size_t window, unsigned maxChain, unsigned niceLength)
    : window_(window), maxChain_(maxChain), niceLength_(niceLength),
      buf_(window + std::max(window, 2 * maxAppend)), head_(std::size_t(1) << kHashBits, -1),
      prev_(buf_.size(), -1) {}

void MatchFinder::Append(const std::uint8_t* data, std::size_t size) {
    if (size_ + size > buf_.size()) Slide();
    std::memcpy(buf_.data() + size_, data, size);
    size_ += size;
}

// Drops all but the last window of bytes before the first unlinked position.
void MatchFinder::Slide() {
    const std::size_t keepFrom = linked_ > window_ ? linked_ - window_ : 0;
    if (keepFrom == 0) return;
    std::memmove(buf_.data(), buf_.data() + keepFrom, size_ - keepFrom);
    const auto shift = static_cast<std::int32_t>(keepFrom);
    auto moved = [shift](std::int32_t v) { return v >= shift ? v - shift : -1; };
    for (std::int32_t& h : head_) h = moved(h);
    for (std::size_t i = keepFrom; i < linked_; ++i) prev_[i - keepFrom] = moved(prev_[i]);
    size_ -= keepFrom;
    linked_ -= keepFrom;
    base_ += keepFrom;
}

void MatchFinder::LinkUpTo(std::uint64_t pos) {
    const std::size_t to = std::min<std::size_t>(pos - base_, size_ >= 2 ? size_ - 2 : 0);
    for (; linked_ < to; ++linked_) {
        std::int32_t& h = head_[Hash(&buf_[linked_])];
        prev_[linked_] = h;
        h = static_cast<std::int32_t>(linked_);
    }
}

std::uint32_t MatchFinder::Common(std::size_t a, std::size_t b, std::uint32_t limit) const {
    std::uint32_t n = 0;
    while (n + 8 <= limit) {
        std::uint64_t x, y;
        std::memcpy(&x, &buf_[a + n], 8);
        std::memcpy(&y, &buf_[b + n], 8);
        if (x != y) return n + static_cast<std::uint32_t>(__builtin_ctzll(x ^ y) / 8);
        n += 8;
    }
    while (n < limit && buf_[a + n] == buf_[b + n]) ++n;
    return n;
}

std::uint32_t MatchFinder::Extend(std::uint64_t pos, std::uint32_t distance,
                                  std::uint32_t maxLength) const {
    const std::size_t p = pos - base_;
    if (distance == 0 || distance > p) return 0;
    return Common(p, p - distance, std::min<std::uint64_t>(maxLength, size_ - p));
}

MatchFinder::Match MatchFinder::Find(std::uint64_t pos, std::uint32_t maxLength,
                                     std::uint32_t maxDistance) {
    LinkUpTo(pos);
    Match best;
    const std::size_t p = pos - base_;
    maxLength = static_cast<std::uint32_t>(std::min<std::uint64_t>(maxLength, size_ - p));
    if (maxLength < 3 || linked_ != p) return best;
    const std::size_t lowest = p > maxDistance ? p - maxDistance : 0;
    std::int32_t cand = head_[Hash(&buf_[p])];
    for (unsigned chain = maxChain_; chain > 0 && cand >= 0; --chain) {
        const auto c = static_cast<std::size_t>(cand);
        if (c < lowest) break;
        if (buf_[c + best.length] == buf_[p + best.length]) {
            const std::uint32_t n = Common(p, c, maxLength);
            if (n > best.length) {
                best = {n, static_cast<std::uint32_t>(p - c)};
                if (n >= niceLength_ || n == maxLength) break;
            }
        }
        cand = prev_[c];
    }
    if (best.length < 3) best = {};
    return best;
}

} // namespace qm::platform::cabinet

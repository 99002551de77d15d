/*
 * Finds earlier occurrences of the bytes at a position within a sliding window. Append copies
 * input into one buffer; FindAll links the positions before the one asked for into hash chains
 * keyed on their first 12, 6 and optionally 3 bytes, then walks the chains from newest to oldest,
 * comparing real bytes. Callers pass stream positions, which base_ turns into buffer indices, and
 * FindAll needs them in ascending order because linking does not go back. When the buffer is full,
 * Slide moves bytes, heads and links down together.
 */
#include "platform/cabinet/MatchFinder.h"

#include <algorithm>
#include <cstring>
#include <new>

#include <sys/mman.h>

namespace qm::platform::cabinet {

namespace {

constexpr std::size_t kPrefetchAhead = 16;


std::uint64_t Load64(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

constexpr std::size_t kHugePage = std::size_t(1) << 21;

} // namespace

template <class T>
MatchFinder::Table<T>::Table(std::size_t n) {
    if (n == 0) return;
    // aligned_alloc wants a multiple of the alignment, so even 2^16 four-byte heads take 2 MiB.
    // The memory comes uninitialised.
    const std::size_t bytes = (n * sizeof(T) + kHugePage - 1) / kHugePage * kHugePage;
    data.reset(static_cast<T*>(std::aligned_alloc(kHugePage, bytes)));
    if (!data) throw std::bad_alloc();
    madvise(data.get(), bytes, MADV_HUGEPAGE);
}

MatchFinder::MatchFinder(std::size_t window, unsigned depth12, unsigned niceLength, bool shortChain)
    : window_(window), niceLength_(niceLength), capacity_(window + std::max(window, 2 * maxAppend)),
      buf_(capacity_), chainCount_(shortChain ? 3 : 2) {
    const unsigned bytes[] = {12, 6, 3};
    // The long strings are many and spread over the window; the short ones few.
    const unsigned hashBits[] = {20, 18, 16};
    // A depth12 of 8 gives 8, 2 and 1, so the 3-byte chain then keeps no links.
    const unsigned depth[] = {depth12, std::max(1u, depth12 / 4), std::max(1u, depth12 / 8)};
    // A position's link is written when it is linked, before any walk can reach it.
    for (std::size_t i = 0; i < chainCount_; ++i) {
        Chain& c = chains_[i];
        c.bytes = bytes[i];
        c.depth = depth[i];
        c.hashBits = hashBits[i];
        c.head = Table<std::int32_t>(std::size_t(1) << hashBits[i]);
        std::fill_n(c.head.data.get(), std::size_t(1) << hashBits[i], -1);
        // A chain only its newest position is looked at in needs no links.
        if (c.depth > 1) c.prev = Table<std::int32_t>(capacity_);
    }
}

std::uint32_t MatchFinder::Hash(const Chain& c, std::size_t at) const {
    const std::uint8_t* p = &buf_[at];
    // The shift drops loaded bytes past the chain's string: for 6 bytes it is 16, pushing out the
    // last two (little-endian).
    std::uint64_t v = c.bytes >= 8 ? Load64(p) : Load64(p) << (64 - 8 * c.bytes);
    if (c.bytes > 8) {
        std::uint32_t tail;
        std::memcpy(&tail, p + 8, 4);
        v ^= (std::uint64_t(tail) + 1) * 0x9E3779B97F4A7C15ull;
    }
    return static_cast<std::uint32_t>((v * 0xFF51AFD7ED558CCDull) >> (64 - c.hashBits));
}

// The copy may be changed until the next FindAll, since no hash has covered it yet; a later Append
// may move it. Room after a slide relies on size being at most maxAppend and on no more than one
// append being still unlinked.
std::uint8_t* MatchFinder::Append(const std::uint8_t* data, std::size_t size) {
    if (size_ + size > capacity_) Slide();
    std::uint8_t* copy = buf_.data.get() + size_;
    std::memcpy(copy, data, size);
    size_ += size;
    return copy;
}

// Drops all but the last window of bytes before the first unlinked position.
void MatchFinder::Slide() {
    const std::size_t keepFrom = linked_ > window_ ? linked_ - window_ : 0;
    if (keepFrom == 0) return;
    std::memmove(buf_.data.get(), buf_.data.get() + keepFrom, size_ - keepFrom);
    const auto shift = static_cast<std::int32_t>(keepFrom);
    // With a shift of 100, index 250 becomes 150 and index 40 becomes -1, which ends a chain.
    auto moved = [shift](std::int32_t v) { return v >= shift ? v - shift : -1; };
    for (std::size_t k = 0; k < chainCount_; ++k) {
        Chain& c = chains_[k];
        for (std::size_t i = 0; i < (std::size_t(1) << c.hashBits); ++i) c.head[i] = moved(c.head[i]);
        if (c.prev.data)
            for (std::size_t i = keepFrom; i < linked_; ++i) c.prev[i - keepFrom] = moved(c.prev[i]);
    }
    // The stored hashes are filed under indices from before the move, which now stand for other
    // bytes.
    for (Chain& c : chains_)
        c.ahead.fill({});
    size_ -= keepFrom;
    linked_ -= keepFrom;
    base_ += keepFrom;
}

// Links the positions before pos but not pos itself, so a search cannot meet its own position.
// With 100 bytes held, the last one linked is 88; the final 11 wait for more input.
void MatchFinder::LinkUpTo(std::uint64_t pos) {
    // The hashes read 12 bytes from the position.
    const std::size_t to = std::min<std::size_t>(pos - base_, size_ >= 12 ? size_ - 12 + 1 : 0);
    for (; linked_ < to; ++linked_) {
        const bool ahead = linked_ + kPrefetchAhead + 12 <= size_;
        for (std::size_t i = 0; i < chainCount_; ++i) {
            Chain& c = chains_[i];
            if (ahead) {
                // The heads a few positions on are wanted soon; halfway there, the head is
                // in, and its newest position's bytes and link are fetched for the search.
                const std::size_t at = linked_ + kPrefetchAhead;
                const std::uint32_t next = Hash(c, at);
                c.ahead[at % kRing] = {next, static_cast<std::uint32_t>(at)};
                __builtin_prefetch(&c.head[next]);
                const Hashed& half = c.ahead[(linked_ + kPrefetchAhead / 2) % kRing];
                if (half.at == linked_ + kPrefetchAhead / 2) {
                    const std::int32_t first = c.head[half.hash];
                    if (first >= 0) {
                        __builtin_prefetch(&buf_[static_cast<std::size_t>(first)]);
                        if (c.prev.data) __builtin_prefetch(&c.prev[static_cast<std::size_t>(first)]);
                    }
                }
            }
            std::int32_t& h = c.head[HashOf(c, linked_)];
            if (c.prev.data) c.prev[linked_] = h;
            h = static_cast<std::int32_t>(linked_);
        }
    }
}

std::uint32_t MatchFinder::HashOf(const Chain& c, std::size_t at) const {
    const Hashed& e = c.ahead[at % kRing];
    return e.at == at ? e.hash : Hash(c, at);
}

std::uint32_t MatchFinder::Common(std::size_t a, std::size_t b, std::uint32_t limit) const {
    std::uint32_t n = 0;
    while (n + 8 <= limit) {
        const std::uint64_t x = Load64(&buf_[a + n]), y = Load64(&buf_[b + n]);
        // The lowest differing bit lies in the first differing byte: an XOR of 0x50000 has it at
        // bit 16, so two more bytes match.
        if (x != y) return n + static_cast<std::uint32_t>(__builtin_ctzll(x ^ y) / 8);
        n += 8;
    }
    while (n < limit && buf_[a + n] == buf_[b + n]) ++n;
    return n;
}

// Needs no links, so it also works in the last 10 bytes held, where FindAll returns nothing.
std::uint32_t MatchFinder::Extend(std::uint64_t pos, std::uint32_t distance,
                                  std::uint32_t maxLength) const {
    const std::size_t p = pos - base_;
    if (distance == 0 || distance > p) return 0;
    return Common(p, p - distance, std::min<std::uint64_t>(maxLength, size_ - p));
}

std::size_t MatchFinder::FindAll(std::uint64_t pos, std::uint32_t maxLength,
                                 std::uint32_t maxDistance, std::uint32_t known, Match* out) {
    LinkUpTo(pos);
    const std::size_t p = pos - base_;
    maxLength = static_cast<std::uint32_t>(std::min<std::uint64_t>(maxLength, size_ - p));
    if (maxLength < 3 || linked_ != p) return 0;
    // In a stretch of misses, most calls return here, their earlier positions already linked. A
    // searched call that misses again raises misses_ twice, here and at the end: from 0 past the
    // threshold it goes to 2, the calls at 2 to 7 are skipped, and the one at 8 searches.
    if (Stretch() && (misses_++ - kMissesBeforeSkipping) % 8 != 0) return 0;
    const std::size_t lowest = p > maxDistance ? p - maxDistance : 0;
    std::size_t count = 0;
    std::uint32_t best = 2;
    for (std::size_t k = 0; k < chainCount_; ++k) {
        const Chain& c = chains_[k];
        if (c.bytes > maxLength) continue;
        std::int32_t cand = c.head[HashOf(c, p)];
        for (unsigned steps = known ? 1 : c.depth; steps > 0 && cand >= 0; --steps) {
            const auto at = static_cast<std::size_t>(cand);
            if (at < lowest) break;
            if (buf_[at + best] == buf_[p + best]) {
                const std::uint32_t n = Common(p, at, maxLength);
                if (n > best) {
                    const auto distance = static_cast<std::uint32_t>(p - at);
                    // A longer match that is no farther away makes a shorter one useless: length 4
                    // at distance 100 goes when length 7 turns up at 50. So out rises in both
                    // length and distance, and LzxCodec::Parse can price each length at the
                    // nearest distance listed for it.
                    while (count > 0 && out[count - 1].distance >= distance)
                        --count;
                    if (count < maxMatches) out[count++] = {n, distance};
                    best = n;
                    if (n >= niceLength_ || n == maxLength) {
                        misses_ = 0;
                        return count;
                    }
                }
            }
            // Must come before the link is read, since a chain of depth 1 has no prev table.
            if (steps == 1) break;
            cand = c.prev[at];
            if (cand >= 0) __builtin_prefetch(&buf_[static_cast<std::size_t>(cand) + best]);
        }
        // A match of 12 bytes or more from the first chain leaves the shorter chains unread. With
        // known set, each chain offers only its newest candidate, so the next one is still tried.
        if (best >= c.bytes && !known) break;
    }
    misses_ = std::max(best, known) < kEndsStretch ? misses_ + 1 : 0;
    return count;
}

} // namespace qm::platform::cabinet

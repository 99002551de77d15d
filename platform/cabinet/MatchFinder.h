#pragma once
// Longest-match search over a sliding history, by hash chains. Three chains are kept:
// of the 12-byte, 6-byte and 3-byte strings at every position (or the first two only).
// The search follows the
// longest first and stops at the first that gives a match at least its string long, so
// a long match is found far back at the cost of a short walk, and short matches come
// from the near history. The 12-byte strings are hashed over 2^20 buckets, so that a
// 2 MiB window's long chains hold few strangers. Where nothing longer than a few bytes
// matched for a while (noise), only every eighth position is searched, in every chain,
// until something does; all positions stay linked. Bytes are appended a frame at a
// time; the history kept is the window before the oldest position still to be searched
// (memory: two windows of bytes, and of links for each chain searched past its newest
// position).
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace qm::platform::cabinet {

class MatchFinder {
public:
    struct Match {
        std::uint32_t length = 0;
        std::uint32_t distance = 0;
    };

    // window: how far back matches may reach; depth12: links followed in the 12-byte
    // chain (a quarter and an eighth of it in the others); niceLength: a match this long
    // ends the search; shortChain: whether the 3-byte chain is kept.
    MatchFinder(std::size_t window, unsigned depth12, unsigned niceLength, bool shortChain);

    // Appends bytes (at most maxAppend at a time) after those already held; their copy,
    // which may be changed until the first search past them.
    std::uint8_t* Append(const std::uint8_t* data, std::size_t size);
    std::uint8_t At(std::uint64_t pos) const { return buf_[pos - base_]; }
    // The bytes from pos on, with the window before them, until the next Append.
    const std::uint8_t* Bytes(std::uint64_t pos) const { return &buf_[pos - base_]; }

    // The matches met on the way to the longest match for the bytes at pos (at most
    // maxLength long and maxDistance back; positions before pos are linked first), each
    // longer and farther than the one before (the nearest of its length seen); their
    // count, at most maxMatches. known: the
    // length of a match already known to run over pos, 0 if none; then only each chain's
    // newest position is looked at, for a longer match beginning here.
    std::size_t FindAll(std::uint64_t pos, std::uint32_t maxLength, std::uint32_t maxDistance,
                        std::uint32_t known, Match* out);
    // The length of the match at pos distance back, at most maxLength.
    std::uint32_t Extend(std::uint64_t pos, std::uint32_t distance, std::uint32_t maxLength) const;

    static constexpr std::size_t maxAppend = 65536;
    static constexpr std::size_t maxMatches = 32;

private:
    // An uninitialised array on pages the kernel may back by huge ones: the searches
    // touch the tables at random, and with small pages most of their misses would
    // also miss the address cache.
    template <class T>
    struct Table {
        struct Free {
            void operator()(T* p) const { std::free(p); }
        };
        std::unique_ptr<T[], Free> data;
        explicit Table(std::size_t n = 0);
        T& operator[](std::size_t i) { return data[i]; }
        const T& operator[](std::size_t i) const { return data[i]; }
    };
    static constexpr std::size_t kRing = 32;
    // A position's hash, computed ahead for the prefetches and kept for its linking and
    // search (at: its buffer index).
    struct Hashed {
        std::uint32_t hash = 0, at = UINT32_MAX;
    };
    struct Chain {
        unsigned bytes, depth, hashBits;
        Table<std::int32_t> head, prev;
        std::array<Hashed, kRing> ahead;
    };
    void LinkUpTo(std::uint64_t pos);
    void Slide();
    std::uint32_t Common(std::size_t a, std::size_t b, std::uint32_t limit) const;
    std::uint32_t Hash(const Chain& c, std::size_t at) const;
    std::uint32_t HashOf(const Chain& c, std::size_t at) const;
    bool Stretch() const { return misses_ >= kMissesBeforeSkipping; }

    static constexpr unsigned kMissesBeforeSkipping = 64, kEndsStretch = 6;

    std::size_t window_;
    unsigned niceLength_;
    std::size_t capacity_;
    Table<std::uint8_t> buf_;
    std::array<Chain, 3> chains_;
    std::size_t chainCount_;
    std::uint64_t base_ = 0;  // stream offset of buf_[0]
    std::size_t size_ = 0;    // bytes held
    std::size_t linked_ = 0;  // buffer index of the next position to link
    unsigned misses_ = 0;     // searches in a row that found nothing much
};

} // namespace qm::platform::cabinet

// The in-memory inflater beside zlib given the same data whole: the same bytes where
// zlib succeeds, a failure where zlib fails, on sound streams of every block kind and
// on cut and damaged ones; never a byte past the capacity.
#include "archive/codecs/MemoryInflate.h"
#include "archive/codecs/tests/CodecTestData.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <optional>
#include <random>

namespace qm::testing {
namespace {

// zlib's output of packed given whole, Z_FINISH into capacity bytes; none unless the
// data ended there.
std::optional<Bytes> Zlib(const Bytes& packed, std::size_t capacity) {
    z_stream z{};
    inflateInit2(&z, -15);
    Bytes out(capacity + 1);
    z.next_in = const_cast<Bytef*>(packed.data());
    z.avail_in = uInt(packed.size());
    z.next_out = out.data();
    z.avail_out = uInt(capacity);
    const int rc = inflate(&z, Z_FINISH);
    out.resize(z.total_out);
    inflateEnd(&z);
    if (rc != Z_STREAM_END) return std::nullopt;
    return out;
}

// Ours, into a buffer of exactly capacity bytes (so that the sanitizer sees a write
// past it).
std::optional<Bytes> Ours(const Bytes& packed, std::size_t capacity) {
    std::vector<std::uint8_t> out(capacity);
    const std::int64_t got = InflateInMemory(packed.data(), packed.size(), out.data(), capacity);
    if (got < 0) return std::nullopt;
    EXPECT_LE(static_cast<std::size_t>(got), capacity);
    out.resize(static_cast<std::size_t>(got));
    return out;
}

// Bytes whose frequencies fall by half from symbol to symbol: Huffman codes up to 15
// bits long, past the decoding tables.
Bytes Skewed(std::size_t size, std::uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes data(size);
    for (auto& b : data) {
        unsigned symbol = 0;
        while (symbol < 40 && (rng() & 1)) ++symbol;
        b = static_cast<std::uint8_t>(symbol * 5);
    }
    return data;
}

struct Sample {
    Bytes data, packed;
};

std::vector<Sample> Samples() {
    std::vector<Sample> samples;
    const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED};
    std::uint32_t seed = 1;
    for (const std::size_t size : {0u, 1u, 2u, 7u, 33u, 100u, 258u, 1000u, 5000u, 40000u})
        for (const Bytes& data : {MixedData(size, seed), RandomData(size, seed + 1),
                                  Skewed(size, seed + 2), Bytes(size, 'a')}) {
            ++seed;
            for (const int level : {0, 1, 6, 9})
                for (const int strategy : strategies)
                    samples.push_back({data, Deflated(data, level, -15, strategy)});
        }
    return samples;
}

TEST(MemoryInflate, SoundStreamsAsZlib) {
    for (const Sample& s : Samples()) {
        SCOPED_TRACE(::testing::Message() << "size " << s.data.size() << " packed " << s.packed.size());
        EXPECT_EQ(Ours(s.packed, s.data.size()), s.data);
        EXPECT_EQ(Ours(s.packed, s.data.size() + 300), s.data);
        if (!s.data.empty()) {
            EXPECT_EQ(Ours(s.packed, s.data.size() - 1), std::nullopt);
        }
        Bytes trailing = s.packed;
        trailing.insert(trailing.end(), {1, 2, 3});
        EXPECT_EQ(Ours(trailing, s.data.size()), s.data);
    }
}

TEST(MemoryInflate, CutAndDamagedStreamsAsZlib) {
    std::mt19937 rng(50);
    std::size_t checked = 0;
    for (const Sample& s : Samples()) {
        if (s.packed.size() > 4000) continue;
        const std::size_t capacity = s.data.size() + 64;
        // Every cut of the short ones.
        if (s.packed.size() < 300)
            for (std::size_t cut = 0; cut < s.packed.size(); ++cut) {
                const Bytes part(s.packed.begin(), s.packed.begin() + cut);
                ASSERT_EQ(Ours(part, capacity), Zlib(part, capacity))
                    << "size " << s.data.size() << " cut " << cut;
            }
        // Bytes changed here and there.
        for (int round = 0; round < 40 && !s.packed.empty(); ++round) {
            Bytes damaged = s.packed;
            for (int k = 1 + int(rng() % 3); k > 0; --k)
                damaged[rng() % damaged.size()] ^= static_cast<std::uint8_t>(1 + rng() % 255);
            ASSERT_EQ(Ours(damaged, capacity), Zlib(damaged, capacity))
                << "size " << s.data.size() << " round " << round;
            ++checked;
        }
    }
    EXPECT_GT(checked, 1000u);
}

// Hand-made blocks whose faults a compressor never writes.
TEST(MemoryInflate, CraftedBlocksAsZlib) {
    const std::vector<Bytes> crafted = {
        {},
        {0x07},                               // block type 3
        {0x01, 0x05, 0x00, 0xFA, 0xFF, 'a'},  // stored, lengths that disagree
        {0x01, 0x05, 0x00, 0xFA, 0xFF, 'a', 'b', 'c', 'd', 'e'}, // stored, sound
        {0x01, 0x05, 0x00, 0xFA},             // stored, cut in its lengths
        {0x00, 0x00, 0x00, 0xFF, 0xFF, 0x01, 0x00, 0x00, 0xFF, 0xFF}, // empty stored blocks
        {0x03, 0x00},                         // fixed, end of block at once
        {0x02},                               // not the last block, then nothing
        {0x63, 0x00, 0x02, 0x00},             // fixed: a distance before any byte
        {0xFB, 0x07, 0x00},                   // fixed: length symbol 286
        {0x05, 0xE0, 0xFF},                   // dynamic: 30 length codes over the limit
        {0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, // dynamic: code lengths all 7
        {0x05, 0x00, 0x00, 0x00, 0x00, 0x00}, // dynamic: no code-length code
    };
    for (const Bytes& packed : crafted)
        for (const std::size_t capacity : {0u, 4u, 5u, 100u}) {
            SCOPED_TRACE(::testing::Message() << "size " << packed.size() << " capacity " << capacity);
            EXPECT_EQ(Ours(packed, capacity), Zlib(packed, capacity));
        }
}

} // namespace
} // namespace qm::testing

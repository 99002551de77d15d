/*
 * Checks the CRC-32 and CRC-16 routines, first against known values and then against slow rules
 * written out here, over many lengths, start offsets and registers. The update routines change a
 * register in place and carry it from block to block. CRC-32 is complemented to get the stored
 * form, CRC-16 is not. The references work on the same bare register, so block and step results
 * compare directly, and the folding paths are also called on their own where the processor has
 * them.
 */
#include "archive/core/Crc.h"
#include "archive/codecs/Crc32Block.h"

#include <gtest/gtest.h>
#include <iostream>
#include <random>
#include <string>
#include <vector>

namespace qm {
namespace {

struct CrcVector {
    std::string input;
    std::uint32_t crc32; // stored form: final register complemented
    // The final register as it stands, without a complement.
    std::uint32_t crc16;
};

class CrcVectors : public ::testing::TestWithParam<CrcVector> {};

TEST_P(CrcVectors, WholeAndSplitInputGiveTheStoredValue) {
    const auto& v = GetParam();
    std::uint32_t r32 = CrcStart(ckCrc32), r16 = CrcStart(ckCrc16);
    UpdateCrc32(v.input.data(), v.input.size(), r32);
    UpdateCrc16(v.input.data(), v.input.size(), r16);
    EXPECT_EQ(~r32, v.crc32);
    EXPECT_EQ(r16, v.crc16);

    // The register carries over between blocks.
    for (size_t cut = 0; cut <= v.input.size(); ++cut) {
        // cut runs from 0 to the full length, so an empty first part and an empty second part are
        // both tried; nine digits give ten cuts and the empty input gives one.
        std::uint32_t a = kCrc32Start, b = kCrc16Start;
        UpdateCrcOfKind(ckCrc32, v.input.data(), cut, a);
        UpdateCrcOfKind(ckCrc32, v.input.data() + cut, v.input.size() - cut, a);
        UpdateCrcOfKind(ckCrc16, v.input.data(), cut, b);
        UpdateCrcOfKind(ckCrc16, v.input.data() + cut, v.input.size() - cut, b);
        EXPECT_EQ(~a, v.crc32) << cut;
        EXPECT_EQ(b, v.crc16) << cut;
    }
}

INSTANTIATE_TEST_SUITE_P(Known, CrcVectors,
                         ::testing::Values(CrcVector{"", 0x00000000u, 0x0000u},
                                           CrcVector{"abc", 0x352441C2u, 0x9738u},
                                           CrcVector{"123456789", 0xCBF43926u, 0xBB3Du}));

TEST(Crc, StepMatchesTheBlockRoutine) {
    const std::string data = "traditional encryption uses single steps";
    std::uint32_t stepped = kCrc32Start;
    for (const char c : data)
        stepped = Crc32Step(stepped, static_cast<std::uint8_t>(c));
    std::uint32_t block = kCrc32Start;
    UpdateCrc32(data.data(), data.size(), block);
    EXPECT_EQ(stepped, block);
}

// The CRC-16 rule one bit at a time, against the routine's eight-byte steps.
std::uint32_t BitwiseCrc16(std::uint32_t r, const std::uint8_t* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        r ^= p[i];
        // A byte of 0x80 on a zero register shifts seven times down to 1, and the eighth round
        // finds the low bit set and leaves 0xA001.
        for (int bit = 0; bit < 8; ++bit)
            r = (r & 1) ? (r >> 1) ^ 0xA001u : r >> 1;
    }
    return r;
}

TEST(Crc, Crc16MatchesTheBitwiseRuleAtEveryLengthAndStart) {
    std::vector<std::uint8_t> data(300);
    std::uint32_t seed = 12345;
    for (auto& b : data) {
        seed = seed * 1103515245u + 12345u;
        // The high bits are taken because the low bits of such a generator repeat after a short
        // cycle.
        b = static_cast<std::uint8_t>(seed >> 16);
    }
    // Lengths go singly up to 40 and then in steps of 37: 77, 114 and so on, while offset + n
    // stays within the 300 bytes.
    for (const std::uint32_t start : {0x0000u, 0xFFFFu, 0x8001u})
        for (std::size_t offset = 0; offset < 8; ++offset)
            for (std::size_t n = 0; offset + n <= data.size(); n += n < 40 ? 1 : 37) {
                std::uint32_t r = start;
                UpdateCrc16(data.data() + offset, n, r);
                EXPECT_EQ(r, BitwiseCrc16(start, data.data() + offset, n))
                    << "start " << start << " offset " << offset << " length " << n;
            }
}

// The byte-at-a-time rule, the reference for the block routines.
std::uint32_t SteppedCrc32(std::uint32_t reg, const std::uint8_t* data, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i)
        reg = Crc32Step(reg, data[i]);
    return reg;
}

// Every length up to a few folding steps and some long ones, at each alignment of the
// start, from several registers, over random, zero and all-ones bytes.
TEST(Crc, BlockRoutineMatchesTheByteRuleAtEveryLengthAndAlignment) {
    // The 16 spare bytes leave room for the offsets: the longest input, 70000 bytes from offset
    // 15, ends at 70015.
    std::vector<std::uint8_t> noise(70000 + 16);
    std::mt19937 generator(24);
    for (auto& byte : noise)
        byte = static_cast<std::uint8_t>(generator());
    const std::vector<std::uint8_t> zeros(noise.size(), 0), ones(noise.size(), 0xFF);
    const std::vector<std::uint8_t>* const inputs[] = {&noise, &zeros, &ones};
    std::vector<std::size_t> lengths;
    for (std::size_t n = 0; n <= 300; ++n)
        lengths.push_back(n);
    for (const std::size_t n : {1023u, 4096u, 4111u, 65536u, 70000u})
        lengths.push_back(n);
    for (const auto* bytes : inputs)
        for (const std::uint32_t seed : {kCrc32Start, 0u, 0x12345678u, 0xFFFF0000u})
            for (const std::size_t length : lengths)
                for (std::size_t offset = 0; offset < 16; ++offset) {
                    const std::uint8_t* data = bytes->data() + offset;
                    std::uint32_t crc = seed;
                    UpdateCrc32(data, length, crc);
                    // ASSERT ends the test at the first mismatch, out of nearly 59000 comparisons.
                    ASSERT_EQ(crc, SteppedCrc32(seed, data, length))
                        << "length " << length << " offset " << offset << " seed " << seed;
                }
}

// The carry-less paths themselves, where the processor has them (UpdateCrc32 picks the
// widest one the length allows and leaves the last partial 16-byte step to the table).
TEST(Crc, FoldingPathsMatchTheByteRule) {
    struct Path {
        const char* name;
        bool available;
        std::size_t minimum;
        std::uint32_t (*fold)(std::uint32_t, const std::uint8_t*, std::size_t);
    };
    // Naming a fold function here does not run it. It may be called only when available is true,
    // as a processor without the instructions cannot execute it.
    const Path paths[] = {
        {"128-bit", crc_detail::CanFoldCrc32(), crc_detail::kFoldMinimum, crc_detail::FoldCrc32},
        {"256-bit", crc_detail::CanFoldCrc32Wide(), crc_detail::kWideFoldMinimum,
         crc_detail::FoldCrc32Wide},
    };
    std::vector<std::uint8_t> data(4096 + 16);
    std::mt19937 generator(26);
    for (auto& byte : data)
        byte = static_cast<std::uint8_t>(generator());
    for (const Path& path : paths) {
        if (!path.available) {
            std::cout << path.name << " path not on this processor: not checked\n";
            continue;
        }
        // Lengths grow by whole 16-byte steps, since the partial last step is the table's work and
        // not that of the fold functions. The longest read, 4096 bytes from offset 15, ends inside
        // the 4112.
        for (std::size_t length = path.minimum; length <= 4096; length += 16)
            for (const std::size_t offset : {0u, 1u, 7u, 8u, 15u})
                for (const std::uint32_t seed : {kCrc32Start, 0u, 0xDEADBEEFu}) {
                    const std::uint8_t* at = data.data() + offset;
                    ASSERT_EQ(path.fold(seed, at, length), SteppedCrc32(seed, at, length))
                        << path.name << " length " << length << " offset " << offset << " seed "
                        << seed;
                }
    }
}

TEST(Crc, UnknownKindLeavesTheRegister) {
    std::uint32_t r = 0x1234;
    // A kind that is neither of the two changes nothing and reports nothing.
    UpdateCrcOfKind(8, "x", 1, r);
    EXPECT_EQ(r, 0x1234u);
}

} // namespace
} // namespace qm

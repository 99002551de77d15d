#include "archive/core/Crc.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace qm {
namespace {

struct CrcVector {
    std::string input;
    std::uint32_t crc32; // stored form: final register complemented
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
        b = static_cast<std::uint8_t>(seed >> 16);
    }
    for (const std::uint32_t start : {0x0000u, 0xFFFFu, 0x8001u})
        for (std::size_t offset = 0; offset < 8; ++offset)
            for (std::size_t n = 0; offset + n <= data.size(); n += n < 40 ? 1 : 37) {
                std::uint32_t r = start;
                UpdateCrc16(data.data() + offset, n, r);
                EXPECT_EQ(r, BitwiseCrc16(start, data.data() + offset, n))
                    << "start " << start << " offset " << offset << " length " << n;
            }
}

TEST(Crc, UnknownKindLeavesTheRegister) {
    std::uint32_t r = 0x1234;
    UpdateCrcOfKind(8, "x", 1, r);
    EXPECT_EQ(r, 0x1234u);
}

} // namespace
} // namespace qm

#include "archive/core/Crc.h"

#include <gtest/gtest.h>
#include <string>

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

TEST(Crc, UnknownKindLeavesTheRegister) {
    std::uint32_t r = 0x1234;
    UpdateCrcOfKind(8, "x", 1, r);
    EXPECT_EQ(r, 0x1234u);
}

} // namespace
} // namespace qm

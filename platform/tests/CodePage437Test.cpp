/*
 * Checks the conversion between code page 437 and UTF-8 both ways, with input that has no
 * counterpart.
 */
#include "platform/CodePage437.h"

#include <gtest/gtest.h>
#include <string>

namespace qm::platform {
namespace {

TEST(CodePage437, KnownCharactersAndRoundTripOfTheUpperHalf) {
    // The literal is split so that the e is not read as another hex digit of \xE1.
    EXPECT_EQ(Cp437ToUtf8("Gr\x81\xE1"
                          "e"),
              "Gr\xC3\xBC\xC3\x9F"
              "e");
    EXPECT_EQ(Cp437ToUtf8("\xC9\xFF"), "\xE2\x95\x94\xC2\xA0");
    std::string upper;
    for (int b = 0x80; b <= 0xFF; ++b)
        upper.push_back(static_cast<char>(b));
    EXPECT_EQ(Utf8ToCp437(Cp437ToUtf8(upper)), upper);
    EXPECT_EQ(Cp437ToUtf8("plain/ascii.txt"), "plain/ascii.txt");
}

TEST(CodePage437, UnmappedCharactersAndBrokenUtf8) {
    EXPECT_EQ(Utf8ToCp437("\xE2\x82\xAC"
                          "5"),
              "_5"); // the euro sign is not in the page
    EXPECT_EQ(Utf8ToCp437("\xF0\x9F\x98\x80"), "_");
    // Bytes that form no valid UTF-8 pass through unchanged.
    EXPECT_EQ(Utf8ToCp437("a\xFF\xC3"), "a\xFF\xC3");
}

} // namespace
} // namespace qm::platform

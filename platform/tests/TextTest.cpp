/*
 * Checks the text helpers on fixed inputs: trimming, lenient number parsing, ASCII case folding
 * and decoding to UTF-8.
 */
#include "platform/Text.h"

#include <gtest/gtest.h>

using namespace qm::platform;

TEST(Text, TrimStripsControlCharactersAndBlanks) {
    EXPECT_EQ(Trim(" \t\r\n abc \x01"), "abc");
    EXPECT_EQ(Trim("a b"), "a b");
    EXPECT_EQ(Trim("   "), "");
    EXPECT_EQ(Trim("\xC3\xA9 "), "\xC3\xA9"); // bytes >= 0x80 are text
}

// The whole text must be one number after trimming, or the result is 0. Values outside 32 bits
// also give 0 and are not clamped: 2147483647 passes, 2147483648 does not.
TEST(Text, StrToIntOrZero) {
    struct Case {
        const char* text;
        int value;
    } cases[] = {
        {"42", 42},     {" 42 ", 42},  {"-7", -7},     {"+7", 7},      {"$1F", 31},
        {"0x10", 16},   {"", 0},       {"12a", 0},     {"--5", 0},     {"1 2", 0},
        {"2147483647", 2147483647},    {"2147483648", 0}, {"-2147483648", -2147483647 - 1},
        {"0x", 0},      {"$", 0},      {"3.5", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(StrToIntOrZero(c.text), c.value) << c.text;
}

TEST(Text, CaseFoldingIsAsciiOnly) {
    EXPECT_TRUE(EqualsNoCase("QTRMControl", "qtrmcontrol"));
    // These are the capital and small e with acute, which differ only in case, but bytes outside
    // ASCII are compared as they are.
    EXPECT_FALSE(EqualsNoCase("\xC3\x89", "\xC3\xA9"));
    EXPECT_EQ(ToUpperAscii("Skin-\xC3\xA9"), "SKIN-\xC3\xA9");
}

TEST(Text, EightBitFilesDecodeAsUtf8OrWindows1252) {
    EXPECT_EQ(Decode8BitText("caf\xC3\xA9"), "caf\xC3\xA9");
    // A lone E9 is not valid UTF-8, so the text is read as Windows-1252, where E9 is U+00E9,
    // encoded as C3 A9.
    EXPECT_EQ(Decode8BitText("caf\xE9"), "caf\xC3\xA9");
    EXPECT_EQ(Decode8BitText("\x80 \x9F"), "\xE2\x82\xAC \xC5\xB8");
    // Windows-1252 assigns no character to 81, so the replacement character U+FFFD comes out.
    EXPECT_EQ(Decode8BitText("\x81"), "\xEF\xBF\xBD");
    EXPECT_FALSE(IsValidUtf8("\xC0\x80"));     // overlong
    EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80")); // surrogate
    EXPECT_FALSE(IsValidUtf8("\xE2\x82"));     // truncated
    EXPECT_TRUE(IsValidUtf8("\xF0\x9F\x98\x80"));
}

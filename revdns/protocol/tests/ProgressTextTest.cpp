/*
 * Checks progress texts in both directions: cutting to the byte limit, joining code and fields,
 * and splitting by position. The cutting and parsing tests walk tables of cases and print the
 * case's name or text on failure.
 */
#include "revdns/protocol/ProgressText.h"

#include <gtest/gtest.h>

using namespace qm;

namespace {

std::string Repeat(std::string_view piece, std::size_t times) {
    std::string s;
    for (std::size_t i = 0; i < times; ++i)
        s += piece;
    return s;
}

} // namespace

// The prefixes move the point where byte 255 falls inside a character. "1180;" and 83 three-byte
// characters make 254 bytes; "1", "11" and "1180" before four-byte ones end at 253, 254 and 252.
// In the run of 0x80 bytes no lead byte is found, so the cut stays at 255.
TEST(ProgressText, CutsAtZeroAndTo255BytesOnACharacterBoundary) {
    const std::string euro = "\xE2\x82\xAC";      // 3 bytes
    const std::string emoji = "\xF0\x9F\x98\x80"; // 4 bytes
    struct Case {
        std::string name;
        // The zero-byte case gives its length, 10, since a plain literal would already end at the
        // zero.
        std::string text;
        std::string expected;
    } cases[] = {
        {"short text unchanged", "1180;site;Ready", "1180;site;Ready"},
        {"ascii cut to 255", Repeat("a", 300), Repeat("a", 255)},
        {"exactly 255 kept", Repeat("a", 255), Repeat("a", 255)},
        {"3-byte character across the cut dropped", "1180;" + Repeat(euro, 100),
         "1180;" + Repeat(euro, 83)},
        {"character ending at the cut kept", Repeat(euro, 100), Repeat(euro, 85)},
        {"4-byte character across the cut dropped", "1" + Repeat(emoji, 80),
         "1" + Repeat(emoji, 63)},
        {"cut 1 byte into a 4-byte character", "11" + Repeat(emoji, 80), "11" + Repeat(emoji, 63)},
        {"cut 3 bytes into a 4-byte character", "1180" + Repeat(emoji, 80),
         "1180" + Repeat(emoji, 62)},
        {"8-bit text that is not UTF-8 cut at 255", Repeat("\x80", 300), Repeat("\x80", 255)},
        {"stops at a zero byte", std::string("1180;ab\0cd", 10), "1180;ab"},
    };
    for (const auto& c : cases) {
        const std::string cut = CutProgressText(c.text);
        EXPECT_EQ(cut, c.expected) << c.name;
        EXPECT_LE(cut.size(), kProgressTextMax) << c.name;
    }
}

// The expected texts are spelled out, so a changed code number, field order or separator fails
// here.
TEST(ProgressText, OstwindTexts) {
    EXPECT_EQ(BuildProgressText(pcDnsDone, DnsDoneRest("Shop", 3, 10)), "1174;Shop;Done:;3;10");
    EXPECT_EQ(BuildProgressText(pcDnsStatus, DnsStatusRest("Shop", kStatusReverseLookup)),
              "1180;Shop;Reverse DNS lookup..");
    EXPECT_EQ(BuildProgressText(pcDnsThreads, DnsThreadsRest("Shop", 0)), "1203;Shop;0");
    EXPECT_EQ(BuildProgressText(pcDnsNoop, DnsNoopRest("Shop")), "1204;Shop;NOOP");
}

// Blanks around the code are ignored for the number but stay in field 0, and an empty text still
// has one empty field.
TEST(ProgressText, ParsesFieldsByPosition) {
    struct Case {
        std::string text;
        int code;
        std::vector<std::string> fields;
    } cases[] = {
        {"1174;Shop;Done:;3;10", pcDnsDone, {"1174", "Shop", "Done:", "3", "10"}},
        // A ";" inside the site name shifts every later field.
        {"1203;Sh;op;2", pcDnsThreads, {"1203", "Sh", "op", "2"}},
        {"1197;;", pcReady, {"1197", "", ""}},
        {" 1199 ;msg", pcMessage, {" 1199 ", "msg"}},
        {"abc;x", 0, {"abc", "x"}},
        {"", 0, {""}},
    };
    for (const auto& c : cases) {
        const ProgressMessage m = ParseProgressText(c.text);
        EXPECT_EQ(m.code, c.code) << c.text;
        EXPECT_EQ(m.fields, c.fields) << c.text;
    }
    // Two fields only, so index 2 is past the end and must give an empty string.
    EXPECT_EQ(ParseProgressText("1203;Shop").Field(2), "");
}

// The name codec: stored bytes to the engine's UTF-8 names and back, for UTF-8 and DOS
// names, with bytes that are not UTF-8 escaped reversibly.
#include "archive/core/NameCodec.h"

#include <gtest/gtest.h>

#include <string>

namespace qm {
namespace {

constexpr auto kUtf8 = TNameEncoding::Utf8;
constexpr auto kDos = TNameEncoding::Dos;
// U+FFFD, the escape's mark.
const std::string kMark = "\xEF\xBF\xBD";

TEST(NameCodec, DecodesByEncoding) {
    struct Row {
        std::string stored;
        TNameEncoding encoding;
        bool translateOem;
        std::string name;
    };
    const Row rows[] = {
        {"caf\xC3\xA9.txt", kUtf8, true, "caf\xC3\xA9.txt"},
        {"bad\xFF.txt", kUtf8, true, "bad" + kMark + "FF.txt"},
        // A cut sequence and a surrogate's bytes are no UTF-8 either.
        {"x\xC3", kUtf8, true, "x" + kMark + "C3"},
        {"\xED\xA0\x80", kUtf8, true, kMark + "ED" + kMark + "A0" + kMark + "80"},
        // A stored U+FFFD that would read as an escape is escaped byte by byte.
        {kMark + "AB", kUtf8, true, kMark + "EF" + kMark + "BF" + kMark + "BD" + "AB"},
        {kMark + "7F", kUtf8, true, kMark + "7F"},
        // DOS names: code page 437, unless strictly valid UTF-8 with non-ASCII bytes.
        {"caf\x82.txt", kDos, true, "caf\xC3\xA9.txt"},
        {"caf\xC3\xA9.txt", kDos, true, "caf\xC3\xA9.txt"},
        {"plain.txt", kDos, true, "plain.txt"},
        {"caf\x82.txt", kDos, false, "caf" + kMark + "82.txt"},
        // Slashes stay as stored.
        {"d/\x81.txt", kDos, true, "d/\xC3\xBC.txt"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(DecodeStoredName(r.stored, r.encoding, r.translateOem), r.name) << r.stored;
}

TEST(NameCodec, EncodesByEncoding) {
    struct Row {
        std::string name;
        TNameEncoding encoding;
        bool translateOem;
        std::string stored;
    };
    const Row rows[] = {
        {"caf\xC3\xA9.txt", kUtf8, true, "caf\xC3\xA9.txt"},
        {"bad" + kMark + "FF.txt", kUtf8, true, "bad\xFF.txt"},
        // Code page 437 only where every character has a place in it.
        {"caf\xC3\xA9.txt", kDos, true, "caf\x82.txt"},
        {"caf\xC3\xA9.txt", kDos, false, "caf\xC3\xA9.txt"},
        {"\xE5\x90\x8D.txt", kDos, true, "\xE5\x90\x8D.txt"},
        {"\xC3\xBC \xE2\x82\xAC.txt", kDos, true, "\xC3\xBC \xE2\x82\xAC.txt"},
        // "├╝" is C3 BC in the code page, which would read back as UTF-8 "ü".
        {"\xE2\x94\x9C\xE2\x95\x9D", kDos, true, "\xE2\x94\x9C\xE2\x95\x9D"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(EncodeStoredName(r.name, r.encoding, r.translateOem), r.stored) << r.name;
}

TEST(NameCodec, EveryNameReadsBackTheSame) {
    const std::string stored[] = {
        "caf\xC3\xA9.txt", "bad\xFF.txt", "\xFF\xFE\xFD", kMark + "AB", kMark + kMark + "C0",
        "x" + kMark + "8", "caf\x82.txt", "\xC3\xBC", "%41%FF", "",
    };
    for (const std::string& s : stored)
        for (const TNameEncoding encoding : {kUtf8, kDos})
            for (const bool translateOem : {true, false}) {
                const std::string name = DecodeStoredName(s, encoding, translateOem);
                const std::string again = EncodeStoredName(name, encoding, translateOem);
                EXPECT_EQ(DecodeStoredName(again, encoding, translateOem), name) << name;
                // Only the code page translation may store other bytes for the name.
                if (encoding == kUtf8 || !translateOem) {
                    EXPECT_EQ(again, s) << name;
                }
            }
}

} // namespace
} // namespace qm

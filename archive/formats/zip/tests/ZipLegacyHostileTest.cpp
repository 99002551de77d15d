// Crafted shrink and reduce streams: each fault gives its status and message, what
// came before it is written, and nothing reads or writes out of bounds.
#include "archive/formats/zip/tests/ZipFixture.h"
#include "archive/formats/testing/RegisteredFormats.h"
#include "archive/formats/zip/UnZip.h"
#include "archive/formats/zip/ZipLegacyEntry.h"
#include "archive/codecs/ZipUnreduce.h"
#include "archive/codecs/ZipUnshrink.h"
#include "archive/codecs/tests/CodecTestData.h"
#include "platform/testing/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

namespace qm {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using testing::BitWriter;
using testing::Bytes;

// The output is compared for failing rows too, so a row also pins how much was written before its
// fault.
struct StreamCase {
    const char* name;
    Bytes packed;
    std::uint64_t size; // declared unpacked size
    CodecStatus status;
    int message;
    std::string output;
    int factor = 0; // reduce: 1 to 4; 0: shrink
};

void ExpectDecoded(const std::vector<StreamCase>& cases) {
    for (const StreamCase& c : cases) {
        SCOPED_TRACE(c.name);
        MemorySource source(c.packed);
        testing::VectorSink sink;
        CodecHooks hooks;
        const LegacyDecodeResult r = c.factor == 0
                                         ? Unshrink(source, sink, c.size, hooks)
                                         : Unreduce(c.factor, source, sink, c.size, hooks);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(LegacyFaultMessage(r.fault), c.message);
        EXPECT_EQ(std::string(sink.data.begin(), sink.data.end()), c.output);
    }
}

// Shrink codes of 9 bits, one bit wider after each 256, 1.
Bytes ShrinkCodes(const std::vector<unsigned>& codes) {
    BitWriter w(false);
    unsigned width = 9;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        w.Put(width, codes[i]);
        // The 1 goes out at the old width and only the next code is wider: {'a', 256, 1, 'b'}
        // takes 9, 9, 9 and 10 bits. Another value after 256, such as the 2 of a clear, leaves the
        // width alone.
        if (codes[i] == 256 && i + 1 < codes.size() && codes[i + 1] == 1) {
            w.Put(width, 1);
            ++i;
            ++width;
        }
    }
    return w.Finish();
}

TEST(ZipUnshrinkHostile, CraftedStreams) {
    const unsigned a = 'a';
    // The first learned code is 257, so {a, 257} reads it before it is complete: it means the
    // previous string plus that string's first byte, "aa", which after "a" gives "aaa". A first
    // code that is absent, cut short or above 255 is BadData, while data that ends later is
    // InputEnded. In the two-byte row nine bits make 'a' and the seven left cannot make a code.
    // Four 256, 1 pairs lead from 9 to 13 bits, so the fifth is refused.
    ExpectDecoded({
        {"the new code used at once", ShrinkCodes({a, 257}), 3, CodecStatus::Done, 0, "aaa"},
        {"a free code stands for the new one", ShrinkCodes({a, 300}), 3, CodecStatus::Done, 0,
         "aaa"},
        {"declared size reached first", ShrinkCodes({a, 257}), 2, CodecStatus::Done, 0, "aa"},
        {"data ends first", ShrinkCodes({a, 257}), 10, CodecStatus::InputEnded, 0, "aaa"},
        {"truncated inside a code", Bytes{'a', 0xC2}, 10, CodecStatus::InputEnded, 0, "a"},
        {"nothing declared, nothing read", {}, 0, CodecStatus::Done, 0, ""},
        {"no first code", {}, 10, CodecStatus::BadData, msgBadBlock, ""},
        {"first code cut short", Bytes{'a'}, 10, CodecStatus::BadData, msgBadBlock, ""},
        {"first code is no byte", ShrinkCodes({300, a}), 10, CodecStatus::BadData, msgBadBlock, ""},
        {"bad control value", ShrinkCodes({a, 256, 3, a}), 10, CodecStatus::BadData, msgBadBlock,
         "a"},
        {"widening past 13 bits", ShrinkCodes({a, 256, 1, 256, 1, 256, 1, 256, 1, 256, 1, a}), 10,
         CodecStatus::BadData, msgBadBlock, "a"},
        // 257 keeps 259 ("cd") as its prefix, which the clear freed.
        {"string through a freed code",
         ShrinkCodes({'a', 'b', 'c', 'd', 'e', 259, 256, 2, 'x', 257}), 100, CodecStatus::BadData,
         msgBadBlock, "abcdecdx"},
        // 258, read while free, becomes the next new code, whose prefix is 258.
        {"self-referencing code", ShrinkCodes({a, 258, 258}), 100, CodecStatus::BadData,
         msgStackOverflow, "aaa"},
    });
}

// A reduced stream: the follower set of byte 0 as given (the others empty), then data.
BitWriter ReduceStream(const std::vector<std::uint8_t>& followersOfZero) {
    BitWriter w(false);
    // Sets are stored from byte 255 down to 0, each a 6-bit count and then its 8-bit members. A
    // count of 0 means that whatever follows that byte is stored as 8 plain bits.
    for (int byte = 255; byte > 0; --byte)
        w.Put(6, 0);
    w.Put(6, unsigned(followersOfZero.size()));
    for (std::uint8_t f : followersOfZero)
        w.Put(8, f);
    return w;
}

BitWriter& PutBytes(BitWriter& w, const std::string& bytes) {
    // The loop variable is unsigned because a plain char holding 0x90 may be negative and would
    // widen to a value with more than 8 bits set.
    for (unsigned char b : bytes)
        w.Put(8, b);
    return w;
}

TEST(ZipUnreduceHostile, CraftedStreams) {
    const auto plain = [](const std::string& bytes) {
        BitWriter w = ReduceStream({});
        return PutBytes(w, bytes).Finish();
    };
    // Decoding starts as if the previous byte were 0, so this set applies first. A 0 bit selects
    // it, and three members take a 2-bit index: 1 picks 'r'. The set of 'r' is empty, so 'x'
    // follows as 8 plain bits.
    BitWriter hit = ReduceStream({'q', 'r', 's'});
    hit.Put(1, 0).Put(2, 1).Put(8, 'x');
    // Index 3 fits in two bits, but the members are numbered 0 to 2.
    BitWriter beyond = ReduceStream({'q', 'r', 's'});
    beyond.Put(1, 0).Put(2, 3);
    BitWriter tooMany(false);
    tooMany.Put(6, 33);
    // After 144 a zero byte stands for a literal 144; otherwise the low 8 - factor bits are the
    // length and the rest is the high part of the distance. In the first row 1 and 2 give length 1
    // + 3 and distance 2 + 1, so "abc" grows to "abcabca". With factor 4 the largest length field,
    // 15, draws the extra byte 10: 15 + 10 + 3 = 28 copies after the first 'z' make 29. A distance
    // of 0x63 + 1 = 100 at the start of the output yields zeros.
    ExpectDecoded({
        {"copy and escaped 144", plain("abc\x90\x01\x02\x90"s + std::string(1, '\0')), 8,
         CodecStatus::Done, 0, "abcabca\x90", 1},
        {"copy length with its extra byte", plain("z\x90\x0F\x0A"s + std::string(1, '\0')), 29,
         CodecStatus::Done, 0, std::string(29, 'z'), 4},
        {"copy from before the start", plain("\x90\x01\x63"), 4, CodecStatus::Done, 0,
         std::string(4, '\0'), 4},
        {"follower hit", hit.Finish(), 2, CodecStatus::Done, 0, "rx", 2},
        {"declared size reached inside a copy", plain("z\x90\x0F\x0A"s + std::string(1, '\0')), 5,
         CodecStatus::Done, 0, "zzzzz", 4},
        {"data ends first", plain("ab"), 10, CodecStatus::InputEnded, 0, "ab", 3},
        {"follower sets cut short", Bytes(10, 0), 10, CodecStatus::InputEnded, 0, "", 3},
        {"follower index beyond its set", beyond.Finish(), 10, CodecStatus::BadData, msgBadBlock,
         "", 2},
        {"more than 32 followers", tooMany.Finish(), 10, CodecStatus::BadData, msgBadBlock, "", 2},
    });
}

// In the reader a shrink fault ends the run; a reduce fault ends only its entry.
TEST(ZipLegacyHostile, FaultsInTheReader) {
    const Bytes badControl = ShrinkCodes({'a', 256, 3});
    const Bytes selfReference = ShrinkCodes({'a', 258, 258});
    BitWriter tooMany(false);
    tooMany.Put(6, 33);
    const Bytes badReduce = tooMany.Finish();
    const struct {
        const char* name;
        int method;
        Bytes packed;
        int message;
        bool laterEntryExtracted;
    } cases[] = {
        {"shrink bad block", 1, badControl, msgBadBlock, false},
        {"shrink stack overflow", 1, selfReference, msgStackOverflow, false},
        {"reduce bad block", 3, badReduce, msgBadBlock, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir dir;
        testing::ZipFixture zip;
        // The crafted bytes go in as the entry's content and only the method number is changed
        // afterwards: 1 is shrink, 3 is reduce with factor 2.
        testing::FixtureEntry bad =
            testing::Entry("bad.bin", std::string(c.packed.begin(), c.packed.end()));
        bad.method = std::uint16_t(c.method);
        zip.entries = {bad, testing::Entry("after.txt", "later")};
        testing::WriteFile(dir / "h.zip", zip.Build());
        TUnZip reader;
        std::vector<int> errors;
        std::map<std::string, bool> verdicts;
        reader.OnError = [&](TZipCommon&, const std::string&, const std::string&,
                             const std::string&, int code) { errors.push_back(code); };
        reader.OnEnd = [&](TZipCommon&, const std::string& file, bool pass) {
            verdicts[fs::path(file).filename().string()] = pass;
        };
        reader.SetArchiveFile((dir / "h.zip").string());
        reader.SetExtractDir((dir / "out").string());
        reader.FileSpec = {"*"};
        reader.Extract();
        // front() needs an element. Only the first error is compared, since others may follow it.
        ASSERT_FALSE(errors.empty());
        EXPECT_EQ(errors.front(), c.message);
        // The later entry is reached (a failed one leaves no file, so its verdict tells).
        EXPECT_EQ(verdicts.count("after.txt"), c.laterEntryExtracted ? 1u : 0u);
        if (c.laterEntryExtracted) {
            EXPECT_FALSE(verdicts["bad.bin"]);
        }
    }
}

} // namespace
} // namespace qm

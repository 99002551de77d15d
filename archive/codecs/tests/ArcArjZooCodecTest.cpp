// The ARC, ARJ method-4 and ZOO LZW decoders over crafted and damaged streams. The
// peer-made streams are covered by the readers' tests.
#include "archive/codecs/ArcDecoders.h"
#include "archive/codecs/ArjFastest.h"
#include "archive/codecs/ZooLzw.h"
#include "archive/codecs/tests/CodecTestData.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

using testing::BitWriter;
using testing::Bytes;
using testing::ScriptedHooks;
using testing::VectorSink;

struct Decoded {
    ArcDecodeResult result;
    Bytes data;
};

Decoded Arc(int method, const Bytes& packed, std::uint64_t limit = 1 << 20) {
    MemorySource source(packed, 7);
    VectorSink sink;
    ScriptedHooks hooks;
    const ArcDecodeResult result = ArcDecode(method, source, sink, limit, hooks);
    return {result, sink.data};
}

Bytes Words(std::initializer_list<int> values) {
    Bytes out;
    for (const int v : values) {
        out.push_back(static_cast<std::uint8_t>(v & 0xFF));
        out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
    }
    return out;
}

TEST(ArcCodecTest, RunLengthExpansion) {
    const struct {
        Bytes packed;
        Bytes expected;
    } rows[] = {
        {{0x90, 0x00}, {0x90}},
        {{0x41, 0x90, 0x05}, {0x41, 0x41, 0x41, 0x41, 0x41}},
        {{0x41, 0x90, 0x01, 0x42}, {0x41, 0x42}},
        {{0x41, 0x90, 0x00, 0x90, 0x03}, {0x41, 0x90, 0x41, 0x41}},
    };
    for (const auto& row : rows) {
        const Decoded d = Arc(3, row.packed);
        EXPECT_EQ(d.result.status, CodecStatus::Done);
        EXPECT_EQ(d.data, row.expected);
    }
}

TEST(ArcCodecTest, SqueezeTrees) {
    // No nodes: node 0 is two end leaves, so the first bit ends the entry.
    EXPECT_TRUE(Arc(4, Bytes{0, 0, 0xFF}).data.empty());
    EXPECT_EQ(Arc(4, Bytes{0, 0, 0xFF}).result.status, CodecStatus::Done);
    // One node: bit 0 is 'A', bit 1 the end.
    Bytes one = Words({1, -('A' + 1), -(256 + 1)});
    one.push_back(0b00000100); // A A then end
    EXPECT_EQ(Arc(4, one).data, (Bytes{'A', 'A'}));

    const struct {
        const char* what;
        Bytes packed;
    } bad[] = {
        {"257 nodes", Words({257})},
        {"negative count", Words({-1})},
        {"child past the nodes", Words({1, 1, -(256 + 1)})},
        {"leaf above the end code", Words({1, -(300 + 1), -(256 + 1)})},
    };
    for (const auto& row : bad) {
        SCOPED_TRACE(row.what);
        const Decoded d = Arc(4, row.packed);
        EXPECT_EQ(d.result.status, CodecStatus::BadData);
        EXPECT_EQ(d.result.fault, ArcFault::BadTree);
    }
}

// 9-bit codes, lowest bit first (ARC method 9, ZOO LZW).
Bytes NineBitCodes(std::initializer_list<std::uint32_t> codes) {
    BitWriter bits(false);
    for (const std::uint32_t c : codes)
        bits.Put(9, c);
    return bits.Finish();
}

TEST(ArcCodecTest, DynamicLzwCodesAndFaults) {
    // 'a', 'b', then 257 (= "ab"), then 259 (= the KwKwK case: "ab" + 'a').
    EXPECT_EQ(Arc(9, NineBitCodes({'a', 'b', 257, 259})).data,
              (Bytes{'a', 'b', 'a', 'b', 'a', 'b', 'a'}));
    const Decoded beyond = Arc(9, NineBitCodes({'a', 'b', 300}));
    EXPECT_EQ(beyond.result.fault, ArcFault::BadCode);
    EXPECT_EQ(beyond.data, (Bytes{'a', 'b'}));
    EXPECT_EQ(Arc(9, NineBitCodes({300})).result.fault, ArcFault::BadCode);
    // Method 8 announces its 12 bits in a first byte.
    EXPECT_EQ(Arc(8, Bytes{13, 0, 0}).result.fault, ArcFault::BadBitCount);
    // A clear drops the rest of its group of 9 bytes; the table starts again at 9 bits.
    EXPECT_EQ(Arc(9, NineBitCodes({'x', 256, 'q', 'q', 'q', 'q', 'q', 'q', 'y', 'z'})).data,
              (Bytes{'x', 'y', 'z'}));
}

TEST(ArcCodecTest, OutputStopsAtTheHeaderSize) {
    const Decoded d = Arc(3, Bytes{0x41, 0x90, 0xFF, 0x42}, 10);
    EXPECT_EQ(d.data, Bytes(10, 0x41));
    EXPECT_EQ(d.result.status, CodecStatus::Done);
}

TEST(ArjFastestTest, EmptyAndTruncatedEntries) {
    VectorSink sink;
    ScriptedHooks hooks;
    const Bytes nothing;
    MemorySource empty(nothing);
    EXPECT_EQ(ArjDecodeFastest(empty, sink, 0, hooks), CodecStatus::Done);
    EXPECT_TRUE(sink.data.empty());
    // A literal 'A' (a 0 bit, then 8 bits), then a match of 3 at distance 1.
    BitWriter bits(true);
    bits.Put(1, 0).Put(8, 'A').Put(2, 0b10).Put(1, 0).Put(1, 0).Put(9, 0);
    const Bytes packed = bits.Finish();
    MemorySource source(packed);
    EXPECT_EQ(ArjDecodeFastest(source, sink, 4, hooks), CodecStatus::Done);
    EXPECT_EQ(sink.data, (Bytes{'A', 'A', 'A', 'A'}));
    VectorSink cut;
    const Bytes cutShort(packed.begin(), packed.begin() + 1);
    MemorySource shortSource(cutShort);
    EXPECT_EQ(ArjDecodeFastest(shortSource, cut, 4, hooks), CodecStatus::InputEnded);
}

TEST(ZooLzwTest, CodesClearAndFaults) {
    const auto decode = [](const Bytes& packed, CodecStatus expected) {
        MemorySource source(packed);
        VectorSink sink;
        ScriptedHooks hooks;
        EXPECT_EQ(ZooDecodeLzw(source, sink, 1 << 20, hooks), expected);
        return sink.data;
    };
    EXPECT_EQ(decode(NineBitCodes({256, 'a', 'b', 258, 260, 257}), CodecStatus::Done),
              (Bytes{'a', 'b', 'a', 'b', 'a', 'b', 'a'}));
    EXPECT_EQ(decode(NineBitCodes({256, 'a', 300, 257}), CodecStatus::BadData), (Bytes{'a'}));
    EXPECT_EQ(decode(NineBitCodes({256, 300}), CodecStatus::BadData), Bytes{});
}

// Random streams through every decoder end with a status, never past their limits.
TEST(LegacyCodecHostileTest, RandomStreamsEnd) {
    for (std::uint32_t seed = 1; seed <= 200; ++seed) {
        const Bytes packed = testing::RandomData(64 + seed * 13, seed);
        for (int method = 1; method <= 9; ++method) {
            Bytes input = packed;
            if (method == 8) input[0] = 12;
            if (method == 4) input[1] = 0; // a node count that passes the first check
            const Decoded d = Arc(method, input, 100000);
            EXPECT_LE(d.data.size(), 100000u);
        }
        VectorSink sink;
        ScriptedHooks hooks;
        MemorySource arj(packed);
        ArjDecodeFastest(arj, sink, 50000, hooks);
        EXPECT_LE(sink.data.size(), 50000u);
        VectorSink zooSink;
        MemorySource zoo(packed);
        ZooDecodeLzw(zoo, zooSink, 50000, hooks);
        EXPECT_LE(zooSink.data.size(), 50000u);
    }
}

} // namespace
} // namespace qm

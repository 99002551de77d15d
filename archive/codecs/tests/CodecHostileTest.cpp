// Damaged and crafted packed data: every decoder ends with the format's error,
// never writes past the declared size, and leaves no sanitizer finding.
#include "archive/codecs/GzipInflater.h"
#include "archive/codecs/Lh1Decoder.h"
#include "archive/codecs/LzhDecoder.h"
#include "archive/codecs/LzhEncoder.h"
#include "archive/codecs/tests/CodecTestSupport.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <random>

namespace qm::testing {
namespace {

using Decoder = std::function<Coded(const Bytes& packed)>;

// The decoders as the tests below use them; none may write past the declared size.
Decoder Lzh(const LzhParams& params, std::uint64_t size) {
    // The parameters are captured by value, as the returned decoder outlives this call. The size
    // check sits in here, so it also covers callers that ignore the result.
    return [params, size](const Bytes& packed) {
        Coded r = DecodeLzh(params, packed, size);
        EXPECT_LE(r.data.size(), size);
        return r;
    };
}

Decoder Lh1(std::uint64_t size) {
    return [size](const Bytes& packed) {
        Coded r = DecodeLh1(packed, size);
        EXPECT_LE(r.data.size(), size);
        return r;
    };
}

// Deflate data after a gzip header, as the gzip reader hands it over.
Coded Inflate(const Bytes& packed) {
    MemorySource source(packed);
    VectorSink sink;
    CodecHooks hooks;
    const InflateResult r = InflateEntry(source, sink, hooks);
    return {r.status, sink.data};
}

Bytes GzipBody(const Bytes& data) {
    // Window bits of 31 make zlib write a gzip member. Its header is 10 bytes without optional
    // fields; the trailer with CRC-32 and length stays in the result.
    const Bytes gz = Deflated(data, 9, 31, Z_DEFAULT_STRATEGY);
    return Bytes(gz.begin() + 10, gz.end());
}

Bytes LzhPacked(const LzhEncodeParams& params, const Bytes& data) {
    CodecHooks hooks;
    const Coded r = EncodeLzh(params, data, hooks);
    EXPECT_EQ(r.status, CodecStatus::Done);
    return r.data;
}

// Needs QM_SOURCE_DIR in the environment, naming the directory that holds archive/.
Bytes SourceFile(const char* name) {
    return ReadBytes(std::filesystem::path(std::getenv("QM_SOURCE_DIR")) /
                     "archive/codecs/tests/data" / name);
}

struct Stream {
    const char* name;
    Bytes original;
    Bytes packed;
    Decoder decode;
    bool checked; // the format carries a check value of the output
};

// Three streams are packed here from one text, while the -lh1- pair comes from sample files. The
// sized decoders get the length of the original as their limit.
std::vector<Stream> Streams() {
    const Bytes text = MixedData(6000, 31);
    const Bytes lh1 = SourceFile("lh1-sample.bin");
    return {
        {"deflate", text, GzipBody(text), Inflate, true},
        {"-lh5-", text, LzhPacked(kLzhEncodeLh5, text), Lzh(kLzhLh5, text.size()), false},
        {"-lh6-", text, LzhPacked(kLzhEncodeLh6, text), Lzh(kLzhLh6, text.size()), false},
        {"-lh1-", lh1, SourceFile("lh1-sample.lh1"), Lh1(lh1.size()), false},
    };
}

TEST(CodecHostile, TruncatedStreamsEndWithInputEndedAndAPrefix) {
    for (const Stream& s : Streams()) {
        ASSERT_FALSE(s.packed.empty());
        // The uncut stream must decode first, so that a failure below can only come from the cut.
        const Coded whole = s.decode(s.packed);
        ASSERT_EQ(whole.status, CodecStatus::Done) << s.name;
        ASSERT_TRUE(whole.data == s.original) << s.name;
        // Tries each length from 0 to one byte short of the whole, so even the loss of the last
        // byte alone has to be noticed.
        for (std::size_t cut = 0; cut < s.packed.size(); ++cut) {
            const Coded r =
                s.decode(Bytes(s.packed.begin(), s.packed.begin() + std::ptrdiff_t(cut)));
            ASSERT_EQ(r.status, CodecStatus::InputEnded) << s.name << " cut at " << cut;
            ASSERT_TRUE(std::equal(r.data.begin(), r.data.end(), s.original.begin()))
                << s.name << " cut at " << cut;
        }
    }
}

TEST(CodecHostile, BitFlipsNeverPassAsGoodCheckedData) {
    // A fixed seed gives the same flips on each run, so a failure can be repeated.
    std::mt19937 rng(32);
    for (const Stream& s : Streams()) {
        for (int i = 0; i < 400; ++i) {
            Bytes damaged = s.packed;
            damaged[rng() % damaged.size()] ^= std::uint8_t(1u << (rng() % 8));
            const Coded r = s.decode(damaged);
            // A flip may hit a bit that does not affect the output, so Done is allowed if the
            // bytes are right. Formats without a check value can decode to other bytes unnoticed;
            // for them only the size limit is tested.
            if (s.checked && r.status == CodecStatus::Done) {
                EXPECT_TRUE(r.data == s.original) << s.name;
            }
        }
    }
}

TEST(CodecHostile, RandomBytes) {
    std::mt19937 rng(33);
    const std::vector<Decoder> decoders = {Inflate,
                                           Lzh(kLzhLh4, 1 << 20),
                                           Lzh(kLzhLh5, 1 << 20),
                                           Lzh(kLzhLh6, 1 << 20),
                                           Lzh(kLzhArj, 1 << 20),
                                           Lh1(1 << 16)};
    for (int i = 0; i < 300; ++i) {
        // The length can be 0, so empty input may be among the cases.
        const Bytes garbage = RandomData(rng() % 3000, rng());
        // The status is not compared, as garbage may happen to decode; the size checks inside the
        // LZH and LH1 decoders still apply.
        for (const Decoder& decode : decoders)
            decode(garbage);
    }
}

// Reversed code bits for deflate, whose Huffman codes go first bit first.
BitWriter& PutCode(BitWriter& w, unsigned length, unsigned code) {
    // Puts the top bit of the code first, though the writer fills bytes from the lowest bit:
    // length 3 and code 6 give the bits 1, 1, 0.
    for (unsigned i = length; i > 0; --i)
        w.Put(1, (code >> (i - 1)) & 1);
    return w;
}

TEST(CodecHostile, CraftedDeflateHeadersAndCodes) {
    // Starts a final block of type 2. The counts are stored less 257, 1 and 4, so zeros mean 257
    // literal/length codes, 1 distance code and 4 code-length lengths, which belong to 16, 17, 18
    // and 0 in that order.
    auto dynamic = [](unsigned hlit, unsigned hdist, unsigned hclen) {
        BitWriter w(false);
        w.Put(1, 1).Put(2, 2).Put(5, hlit).Put(5, hdist).Put(4, hclen);
        return w;
    };
    std::vector<std::pair<const char*, Bytes>> cases;
    // 30 + 257 = 287 codes, one more than the 286 allowed.
    cases.emplace_back("too many length codes", dynamic(30, 0, 0).Finish());
    // 31 + 1 = 32 codes, where 30 is the most.
    cases.emplace_back("too many distance codes", dynamic(0, 31, 0).Finish());
    { // code-length code lengths for 16, 17, 18, 0: 1, 1, 1, 0
        BitWriter w = dynamic(0, 0, 0);
        // Three 1-bit codes cannot exist side by side, as one bit tells only two apart.
        cases.emplace_back("over-full code-length code",
                           w.Put(3, 1).Put(3, 1).Put(3, 1).Put(3, 0).Finish());
    }
    { // 16 and 17 have 1-bit codes; 16 (repeat the previous length) comes first
        BitWriter w = dynamic(0, 0, 0);
        w.Put(3, 1).Put(3, 1).Put(3, 0).Put(3, 0);
        // Equal lengths get codes in symbol order, so 16 is the bit 0 and 17 the bit 1. The two
        // bits after it ask for 3 repeats.
        cases.emplace_back("repeat with no previous length", PutCode(w, 1, 0).Put(2, 0).Finish());
    }
    { // 17 repeated: runs of 10 zeros overshoot the 258 lengths
        BitWriter w = dynamic(0, 0, 0);
        w.Put(3, 1).Put(3, 1).Put(3, 0).Put(3, 0);
        // Each 17 with extra bits 7 stands for 3 + 7 zeros. After 25 runs 250 lengths are set, and
        // the 26th would reach 260.
        for (int i = 0; i < 26; ++i)
            PutCode(w, 1, 1).Put(3, 7);
        cases.emplace_back("repeat past the last length", w.Finish());
    }
    { // 18 and 0: 138 + 120 zero lengths, so no end-of-block code
        BitWriter w = dynamic(0, 0, 0);
        w.Put(3, 0).Put(3, 0).Put(3, 1).Put(3, 1);
        // Here 0 has the code 0 and 18 the code 1; 18 stands for 11 zeros plus its 7 extra bits,
        // so 127 gives 138 and 109 gives 120.
        PutCode(w, 1, 1).Put(7, 127);
        PutCode(w, 1, 1).Put(7, 109);
        cases.emplace_back("no end-of-block code", w.Finish());
    }
    cases.emplace_back("block type 3", BitWriter(false).Put(1, 1).Put(2, 3).Finish());
    {
        BitWriter w(false);
        w.Put(1, 1).Put(2, 1);
        // The fixed 8-bit codes from 0xC0 on belong to the symbols from 280 on, so 0xC6 is 286,
        // which has a code but no length.
        cases.emplace_back("fixed length symbol 286", PutCode(w, 8, 0xC6).Finish());
    }
    {
        BitWriter w(false);
        w.Put(1, 1).Put(2, 1);
        PutCode(w, 8, 0x30 + 'a'); // a literal first
        PutCode(w, 7, 1);          // length 3
        // Fixed distance codes are 5 bits wide and could express 0 to 31, but 30 and 31 stand for
        // no distance.
        cases.emplace_back("fixed distance symbol 30", PutCode(w, 5, 30).Finish());
    }
    {
        BitWriter w(false);
        w.Put(1, 1).Put(2, 1);
        PutCode(w, 8, 0x30 + 'a');
        PutCode(w, 7, 1);
        // Distance symbol 1 means 2 bytes back, while only the one literal has been decoded.
        cases.emplace_back("distance beyond the bytes decoded", PutCode(w, 5, 1).Finish());
    }
    for (const auto& [name, packed] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Inflate(packed).status, CodecStatus::BadData);
    }
}

// A dynamic block with literal 'a' and end-of-block as 1-bit codes and one distance
// code of the given length, holding "a"; then the member's trailer.
Bytes OneLiteralMember(unsigned distanceLength) {
    // The count 15 + 4 = 19 sends a length for each code-length symbol, in the order listed below.
    BitWriter w(false);
    w.Put(1, 1).Put(2, 2).Put(5, 0).Put(5, 0).Put(4, 15);
    // Code-length code: 0..15 as 4-bit codes (code = value), 16..18 unused.
    for (unsigned symbol : {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15})
        w.Put(3, symbol >= 16 ? 0 : 4);
    // Lengths of 1 go to 'a' and 256, and 0 to the rest. In symbol order 'a' then gets the code 0
    // and the end of the block 1.
    for (unsigned i = 0; i < 257; ++i)
        PutCode(w, 4, i == 'a' || i == 256 ? 1 : 0);
    PutCode(w, 4, distanceLength);
    PutCode(w, 1, 0); // 'a'
    PutCode(w, 1, 1); // end of block
    Bytes member = w.Finish();
    // The trailer must match the output, or the member would be refused for its check value and
    // not for its distance code: CRC-32 first, then the length 1, both lowest byte first.
    const std::uint32_t crc = std::uint32_t(crc32_z(0, reinterpret_cast<const Bytef*>("a"), 1));
    for (std::uint32_t v : {crc, 1u})
        for (int i = 0; i < 4; ++i)
            member.push_back(std::uint8_t(v >> (8 * i)));
    return member;
}

// Both members differ only in the length of their unused distance code. One 1-bit code leaves half
// the code space empty and is accepted by exception; one 2-bit code leaves three quarters empty
// and is refused.
TEST(CodecHostile, DeflateCodeWithHolesOnlyAsASingleOneBitCode) {
    const Coded accepted = Inflate(OneLiteralMember(1));
    EXPECT_EQ(accepted.status, CodecStatus::Done);
    EXPECT_EQ(accepted.data, ToBytes("a"));
    EXPECT_EQ(Inflate(OneLiteralMember(2)).status, CodecStatus::BadData);
}

TEST(CodecHostile, CraftedLzhTables) {
    auto block = [] { return BitWriter(true).Put(16, 1); }; // one symbol
    // Code-length code with the 1-, 2-, 2-bit codes 0, 1, 2 (the 2 bits after the
    // third length add no zeros).
    auto withPtCode = [&] { return block().Put(5, 3).Put(3, 1).Put(3, 2).Put(3, 2).Put(2, 0); };
    struct Case {
        const char* name;
        LzhParams params;
        Bytes packed;
    };
    // A table count of 0 is followed by the single value that the table stands for, which must lie
    // inside the alphabet: 510 is just past the literal/length values 0 to 509. In the zero run,
    // the bits 11 select symbol 2, whose 9 extra bits add 20, so 511 gives 531 zeros for 500
    // lengths. A length field of 7 is lengthened by each 1 bit that follows, so 14 of them pass
    // 16.
    const std::vector<Case> cases = {
        {"more code-length codes than the alphabet", kLzhLh5, block().Put(5, 20).Finish()},
        {"single code-length value out of range", kLzhLh5, block().Put(5, 0).Put(5, 25).Finish()},
        {"single literal/length value out of range", kLzhLh5,
         block().Put(5, 0).Put(5, 0).Put(9, 0).Put(9, 510).Finish()},
        {"more literal/length codes than the alphabet", kLzhLh5,
         block().Put(5, 0).Put(5, 0).Put(9, 511).Finish()},
        {"zero run past the count", kLzhLh5,
         withPtCode().Put(9, 500).Put(2, 3).Put(9, 511).Finish()},
        {"code length above 16", kLzhLh5, block().Put(5, 1).Put(3, 7).Put(14, 0x3FFF).Finish()},
        {"incomplete code", kLzhLh5, block().Put(5, 2).Put(3, 1).Put(3, 0).Finish()},
        {"over-full code", kLzhLh5,
         block().Put(5, 3).Put(3, 1).Put(3, 1).Put(3, 1).Put(2, 0).Finish()},
        {"single position value out of range", kLzhLh5,
         block().Put(5, 0).Put(5, 0).Put(9, 0).Put(9, 509).Put(4, 0).Put(4, 15).Finish()},
        // A 256-byte match whose position reaches 65535 bytes back in a 26624-byte window.
        {"distance beyond the window", kLzhArj,
         block()
             .Put(5, 0)
             .Put(5, 0)
             .Put(9, 0)
             .Put(9, 509)
             .Put(5, 0)
             .Put(5, 16)
             .Put(15, 0x7FFF)
             .Finish()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Lzh(c.params, 1000)(c.packed).status, CodecStatus::BadData);
    }
}

} // namespace
} // namespace qm::testing

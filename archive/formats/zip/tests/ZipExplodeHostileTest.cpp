// Crafted imploded streams: damaged trees, codes that lead nowhere, truncation and
// distances before the start give their defined results and stay in bounds, alone
// and inside zip archives.
#include "archive/formats/zip/tests/ZipFixture.h"
#include "archive/core/Crc.h"
#include "archive/formats/testing/RegisteredFormats.h"
#include "archive/formats/zip/UnZip.h"
#include "archive/codecs/ZipExplode.h"
#include "platform/testing/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>

namespace qm {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Tree descriptions. In a tree whose leaves all have one length the codes count
// down: leaf s has the code (leaves - 1 - s).
const Bytes kUniform64 = {3, 0xF5, 0xF5, 0xF5, 0xF5}; // 64 leaves of 6 bits
// The first byte is the number of following bytes less one. In each of those the high half is the
// repeat count less one and the low half the code length less one: 0xF7 gives 16 codes of 8 bits,
// and 16 such bytes give 256.
const Bytes kUniform256 = {15,   0xF7, 0xF7, 0xF7, 0xF7, 0xF7, 0xF7, 0xF7, 0xF7,
                           0xF7, 0xF7, 0xF7, 0xF7, 0xF7, 0xF7, 0xF7, 0xF7}; // 256 of 8 bits
// 64 leaves of 7 bits fill half the code space: codes starting with 1 lead nowhere.
const Bytes kHalf64 = {3, 0xF6, 0xF6, 0xF6, 0xF6};

// Builds packed streams bit by bit, least significant bit first.
class Stream {
public:
    Stream& Bits(std::uint32_t value, unsigned n) {
        for (unsigned i = 0; i < n; ++i)
            Bit((value >> i) & 1);
        return *this;
    }
    // A tree code: first bit highest.
    Stream& Code(std::uint32_t code, unsigned n) {
        // Counting n down sends the top bit first, the reverse of Bits: Code(0x40, 7) writes a 1
        // and then six zeros.
        while (n-- > 0)
            Bit((code >> n) & 1);
        return *this;
    }
    Stream& Raw(const Bytes& bytes) {
        for (std::uint8_t b : bytes)
            Bits(b, 8);
        return *this;
    }
    const Bytes& Data() const { return bytes_; }

private:
    // Opens a zero byte at every eighth bit, then fills it from the bottom: the bits 1, 0, 1 give
    // 0x05. count_ has already moved on when the shift is computed, hence the minus one.
    void Bit(unsigned b) {
        if (count_++ % 8 == 0) bytes_.push_back(0);
        bytes_.back() |= std::uint8_t(b << ((count_ - 1) % 8));
    }
    Bytes bytes_;
    std::size_t count_ = 0;
};

// Tokens of a stream with uniform trees (kUniform256 for literals when it has three).
struct Tokens {
    ExplodeParams params;
    Stream stream;

    // The decoder expects the trees in this order: literals if present, then lengths, then
    // distances. They must precede every token, so the constructor writes them.
    explicit Tokens(ExplodeParams p, const Bytes& lengthTree = kUniform64) : params(p) {
        if (params.LiteralTree) stream.Raw(kUniform256);
        stream.Raw(lengthTree).Raw(kUniform64);
    }
    // A set flag bit announces a literal. With a literal tree the code counts down, so 'a' (97) is
    // sent as 158; without one the byte goes in plainly, lowest bit first.
    Tokens& Literal(std::uint8_t b) {
        stream.Bits(1, 1);
        if (params.LiteralTree)
            stream.Code(255u - b, 8);
        else
            stream.Bits(b, 8);
        return *this;
    }
    // The distance less one is split into 6 or 7 plain low bits and a 6-bit tree code for the
    // rest, so 4096 is the farthest reach with the small window and 8192 with the large one.
    // Distance must be at least 1 and length at least 2, or 3 with a literal tree, since the
    // subtractions are unsigned.
    Tokens& Match(std::uint32_t distance, std::uint32_t length) {
        const unsigned lowBits = params.LargeWindow ? 7 : 6;
        const std::uint32_t code = std::min(length - (params.LiteralTree ? 3 : 2), 63u);
        stream.Bits(0, 1).Bits((distance - 1) & ((1u << lowBits) - 1), lowBits);
        // Both codes are written for trees of 64 six-bit leaves. A stream with another length
        // tree, such as kHalf64, has to spell out its matches by hand.
        stream.Code(63 - ((distance - 1) >> lowBits), 6).Code(63 - code, 6);
        // Length code 63 is followed by a byte with the excess: with two trees, length 320 gives
        // 318, thus code 63 and extension 255. That is the longest match; a literal tree raises it
        // to 321.
        if (code == 63) stream.Bits(length - (params.LiteralTree ? 3 : 2) - 63, 8);
        return *this;
    }
};

class VectorSink : public ByteSink {
public:
    bool Write(const std::uint8_t* data, std::size_t size) override {
        // failAtWrite is the number of writes accepted before the refusal; with 1 the first block
        // is stored and the second is turned down.
        if (writes++ >= failAtWrite) return false;
        bytes.insert(bytes.end(), data, data + size);
        return true;
    }
    std::string Text() const { return {bytes.begin(), bytes.end()}; }
    Bytes bytes;
    std::size_t writes = 0;
    std::size_t failAtWrite = SIZE_MAX;
};

// Cancels by counting Progress calls, so the stop falls at a repeatable point instead of depending
// on time.
class CancelAfter : public CodecHooks {
public:
    explicit CancelAfter(std::size_t progress) : limit_(progress) {}
    bool Cancelled() override { return calls_ >= limit_; }
    void Progress(std::uint64_t) override { ++calls_; }

private:
    std::size_t limit_;
    std::size_t calls_ = 0;
};

struct Decoded {
    ExplodeResult result;
    std::string text;
};

// Returns what reached the sink even when decoding fails, so tests can check the partial output. A
// small maxPerRead makes the decoder refill its input in the middle of codes.
Decoded Decode(const ExplodeParams& params, const Bytes& packed, std::uint64_t size,
               std::size_t maxPerRead = SIZE_MAX) {
    MemorySource source(packed, maxPerRead);
    VectorSink sink;
    CodecHooks hooks;
    const ExplodeResult result = Explode(params, source, sink, size, hooks);
    return {result, sink.Text()};
}

// The two opposite settings: plain literals, a 4K window and matches from length 2, against coded
// literals, an 8K window and matches from length 3.
constexpr ExplodeParams k4kTwo{false, false}, k8kThree{true, true};

// Positions before the start read as zero bytes. In the partly-before case, 'x' followed by
// distance 3 and length 5 copies two zeros, the 'x', and then the two zeros it has just written
// itself.
TEST(ExplodeCrafted, MatchesLiteralsAndDistancesBeforeTheStart) {
    const std::string z(1, '\0');
    const struct {
        const char* what;
        ExplodeParams params;
        Tokens tokens;
        std::string expected;
    } cases[] = {
        {"overlapping match", k4kTwo, Tokens(k4kTwo).Literal('a').Literal('b').Match(2, 6),
         "abababab"},
        {"literal tree", k8kThree, Tokens(k8kThree).Literal('x').Literal(0xFF).Match(2, 3),
         "x\xFFx\xFF"
         "x"},
        {"window-long distance from the start", k4kTwo, Tokens(k4kTwo).Literal('x').Match(4096, 3),
         "x" + z + z + z},
        {"8K distance from the start", k8kThree, Tokens(k8kThree).Match(8192, 4), z + z + z + z},
        {"reaching partly before the start", k4kTwo, Tokens(k4kTwo).Literal('x').Match(3, 5),
         "x" + z + z + "x" + z + z},
        {"length code 63 with extension 0", k4kTwo, Tokens(k4kTwo).Literal('r').Match(1, 65),
         std::string(66, 'r')},
        {"longest match of two trees", k4kTwo, Tokens(k4kTwo).Literal('r').Match(1, 320),
         std::string(321, 'r')},
        {"longest match of three trees", k8kThree, Tokens(k8kThree).Literal('r').Match(1, 321),
         std::string(322, 'r')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes& packed = c.tokens.stream.Data();
        const Decoded d = Decode(c.params, packed, c.expected.size());
        EXPECT_EQ(d.result.status, CodecStatus::Done);
        EXPECT_EQ(d.text, c.expected);
        // The same with the input in single bytes, and cut short by the declared size.
        EXPECT_EQ(Decode(c.params, packed, c.expected.size(), 1).text, c.expected);
        // A declared size of 2 ends the output inside a match in several cases, for example after
        // 2 of the 4 bytes of the 8K one; the rest of the match must be dropped.
        EXPECT_EQ(Decode(c.params, packed, 2).text, c.expected.substr(0, 2));
    }
}

// A tree must have exactly the expected leaves and fit its code space. 64 codes of 5 bits need
// twice the 32 available, while one code of 1 bit and 63 of 7 fill only 127/128 and still fail
// because of their order. The leaf counts 80, 48 and 1 miss the required 64 or 256.
TEST(ExplodeCrafted, InconsistentTreesDecodeNothing) {
    const struct {
        const char* what;
        ExplodeParams params;
        Bytes trees;
    } cases[] = {
        {"over-subscribed: 64 codes of 5 bits", k4kTwo, Bytes{3, 0xF4, 0xF4, 0xF4, 0xF4}},
        // Room is left, but the short code would be the prefix of the longer ones
        // counted before it.
        {"one code of 1 bit after 63 of 7", k4kTwo, Bytes{4, 0x00, 0xF6, 0xF6, 0xF6, 0xE6}},
        {"repeats add up to 80 leaves", k4kTwo, Bytes{4, 0xF5, 0xF5, 0xF5, 0xF5, 0xF5}},
        {"repeats add up to 48 leaves", k4kTwo, Bytes{2, 0xF5, 0xF5, 0xF5}},
        {"a literal tree of one leaf", k8kThree, Bytes{0, 0x07}},
        {"distance tree over-subscribed", k4kTwo,
         Bytes{3, 0xF5, 0xF5, 0xF5, 0xF5, 3, 0xF4, 0xF4, 0xF4, 0xF4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Stream s;
        // Whatever follows the bad tree is well-formed.
        s.Raw(c.trees).Raw(kUniform256).Raw(kUniform64).Raw(kUniform64).Bits(0x3FF, 10);
        const Decoded d = Decode(c.params, s.Data(), 100);
        EXPECT_EQ(d.result.fault, ExplodeFault::BadTree);
        EXPECT_EQ(d.result.status, CodecStatus::BadData);
        // Trees are checked before any token, so even the well-formed rest yields no output.
        EXPECT_EQ(d.text, "");
    }
}

// Missing codes alone do not make a tree bad; only meeting one in the stream does. In kHalf64,
// leaf s has the 7-bit code 63 - s, so each valid code starts with 0.
TEST(ExplodeCrafted, IncompleteTreeDecodesUntilACodeLeadsNowhere) {
    Tokens tokens(k4kTwo, kHalf64);
    tokens.Literal('a').Literal('b');
    // A match of length 2 through the half-full length tree (code 63 in 7 bits).
    tokens.stream.Bits(0, 1).Bits(1, 6).Code(63, 6).Code(63, 7);
    const std::string good = "abab";
    EXPECT_EQ(Decode(k4kTwo, tokens.stream.Data(), 4).text, good);
    // Then a length code that starts with 1.
    tokens.stream.Bits(0, 1).Bits(0, 6).Code(63, 6).Code(0x40, 7).Bits(0, 16);
    // The size must exceed the 4 good bytes, or decoding would finish before it reaches the bad
    // code.
    const Decoded d = Decode(k4kTwo, tokens.stream.Data(), 100);
    EXPECT_EQ(d.result.fault, ExplodeFault::BadCode);
    EXPECT_EQ(d.result.status, CodecStatus::BadData);
    EXPECT_EQ(d.text, good); // what came before is written
}

TEST(ExplodeCrafted, TruncatedStreamsGiveAPrefixAndInputEnded) {
    for (const ExplodeParams& params : {k4kTwo, k8kThree}) {
        Tokens tokens(params);
        std::string expected;
        for (int i = 0; i < 40; ++i) {
            // Distances cycle through 1 to 3 and lengths grow from 3 to 276, so the cuts below
            // fall into short and long, overlapping matches.
            tokens.Literal(std::uint8_t('a' + i % 26)).Match(1 + i % 3, 3 + i * 7);
            expected += char('a' + i % 26);
            // Models the match byte by byte: the index is taken from the growing end, so a
            // distance shorter than the length repeats bytes just appended.
            for (int k = 0; k < 3 + i * 7; ++k)
                expected += expected[expected.size() - 1 - i % 3];
        }
        const Bytes& packed = tokens.stream.Data();
        // The full stream must decode first; otherwise a failure below could not be blamed on the
        // cut.
        ASSERT_EQ(Decode(params, packed, expected.size()).text, expected);
        // Starts with empty input and goes through the trees too, always leaving off at least the
        // last byte.
        for (std::size_t cut = 0; cut < packed.size(); ++cut) {
            SCOPED_TRACE(cut);
            const Decoded d =
                Decode(params, Bytes(packed.begin(), packed.begin() + cut), expected.size());
            EXPECT_EQ(d.result.status, CodecStatus::InputEnded);
            // Just a prefix is required, since how much was written when the input ran out depends
            // on the cut.
            EXPECT_EQ(d.text, expected.substr(0, d.text.size()));
        }
    }
}

TEST(ExplodeCrafted, SinkFailureAndCancelStopAtTheBlock) {
    // 1 + 320 * 400 bytes: several blocks of the 32768-byte output buffer.
    Tokens tokens(k4kTwo);
    tokens.Literal('r');
    for (int i = 0; i < 400; ++i)
        tokens.Match(1, 320);
    // 128001 bytes make three full blocks of 32768 and a last one of 29697, so both stops below
    // happen well before the end.
    const std::uint64_t size = 1 + 320 * 400;
    MemorySource failing(tokens.stream.Data());
    VectorSink refusing;
    refusing.failAtWrite = 1;
    CodecHooks hooks;
    EXPECT_EQ(Explode(k4kTwo, failing, refusing, size, hooks).status, CodecStatus::WriteFailed);
    // The first block was accepted, and nothing may follow the refused second one.
    EXPECT_EQ(refusing.bytes.size(), 32768u);

    // The failed run has consumed its source, so this one starts from a new one.
    MemorySource source(tokens.stream.Data());
    VectorSink sink;
    CancelAfter cancel(2);
    EXPECT_EQ(Explode(k4kTwo, source, sink, size, cancel).status, CodecStatus::Cancelled);
    // Cancelling after two progress calls leaves exactly two blocks, which ties one call to each
    // block written.
    EXPECT_EQ(sink.bytes.size(), 2 * 32768u);
}

// Imploded entries inside zip archives, with the sizes and CRC they declare.
class ExplodeHostileZip : public ::testing::Test {
protected:
    void SetUp() override {
        // Reduces an error to its code and the bare file name, because the temp directory differs
        // from run to run.
        reader.OnError = [this](TZipCommon&, const std::string& file, const std::string&,
                                const std::string&, int code) {
            errors.push_back(std::to_string(code) + " " + fs::path(file).filename().string());
        };
        reader.OnEnd = [this](TZipCommon&, const std::string& file, bool pass) {
            // An entry that is never reached gets no key, which lets a test tell "failed" from
            // "not processed".
            verdicts[fs::path(file).filename().string()] = pass;
        };
    }
    // The checksum is taken from expected and not from what packed decodes to, so a test can
    // declare contents that the stream does not deliver. Method 6 marks the entry as imploded.
    static testing::FixtureEntry Imploded(const std::string& name, const Bytes& packed,
                                          const std::string& expected, std::uint16_t flags = 0) {
        testing::FixtureEntry e = testing::Entry(name, {packed.begin(), packed.end()});
        e.method = 6;
        e.flags = flags;
        std::uint32_t crc = kCrc32Start;
        UpdateCrc32(expected.data(), expected.size(), crc);
        // The running CRC is inverted once at the end to give the value that zip headers store.
        e.crc = ~crc;
        return e;
    }
    // The archive of entries, with each entry's unpacked size set in both headers.
    void Write(const std::vector<testing::FixtureEntry>& entries,
               const std::vector<std::uint32_t>& unpacked) {
        testing::ZipFixture zip;
        zip.entries = entries;
        std::string bytes = zip.Build();
        std::size_t local = 0;
        TZipEndOfCentralDir end;
        // Reads the end record from the last bytes, which works only while the fixture has no
        // archive comment.
        std::memcpy(&end, &bytes[bytes.size() - sizeof end], sizeof end);
        std::size_t central = end.CentralDirOffset;
        // Walks local and central headers in step, so unpacked needs one size for each entry, in
        // the same order.
        for (std::uint32_t size : unpacked) {
            TZipLocalHeader l;
            // Headers lie at arbitrary byte offsets, so they are copied out, changed and copied
            // back instead of being accessed in place.
            std::memcpy(&l, &bytes[local], sizeof l);
            l.UnpackedSize = size;
            std::memcpy(&bytes[local], &l, sizeof l);
            // The next local header follows the packed data directly, so PackedSize must be right
            // in the local header.
            local += sizeof l + l.NameLength + l.ExtraLength + l.PackedSize;
            TZipCentralHeader c;
            std::memcpy(&c, &bytes[central], sizeof c);
            c.UnpackedSize = size;
            std::memcpy(&bytes[central], &c, sizeof c);
            central += sizeof c + c.NameLength + c.ExtraLength + c.CommentLength;
        }
        testing::WriteFile(archive, bytes);
    }
    int Extract() {
        reader.SetArchiveFile(archive.string());
        reader.SetExtractDir(out.string());
        reader.FileSpec = {"*"};
        return reader.Extract();
    }

    // Must stay declared before archive and out, whose initialisers use it.
    testing::TempDir dir;
    fs::path archive = dir / "x.zip";
    fs::path out = dir / "out";
    TUnZip reader;
    std::vector<std::string> errors;
    std::map<std::string, bool> verdicts;
};

TEST_F(ExplodeHostileZip, BadTreeIsReportedAndTheRunGoesOn) {
    Stream bad;
    bad.Raw({3, 0xF4, 0xF4, 0xF4, 0xF4}).Raw(kUniform64);
    // Two literals and a match of 4 at distance 2 give "okokok", the 6 bytes declared for it.
    const Bytes good = Tokens(k4kTwo).Literal('o').Literal('k').Match(2, 4).stream.Data();
    Write({Imploded("bad", bad.Data(), "anything"), Imploded("good", good, "okokok")}, {8, 6});
    // The count includes the failed entry; a bad tree costs that entry alone and the next is still
    // extracted.
    EXPECT_EQ(Extract(), 2);
    EXPECT_EQ(errors, std::vector<std::string>{"25293 bad"});
    EXPECT_FALSE(verdicts["bad"]);
    EXPECT_TRUE(verdicts["good"]);
    EXPECT_EQ(testing::ReadFile(out / "good"), "okokok");
}

// Reports the same error text as a bad tree, but here the damage shows up in the middle of the
// data and the run stops, leaving the second entry untouched.
TEST_F(ExplodeHostileZip, CodeLeadingNowhereEndsTheRun) {
    Tokens tokens(k4kTwo, kHalf64);
    tokens.Literal('a').Literal('b');
    // A match whose 7-bit length code starts with 1, which no leaf of kHalf64 has; the zeros after
    // it rule out a plain end of input.
    tokens.stream.Bits(0, 1).Bits(0, 6).Code(63, 6).Code(0x7F, 7).Bits(0, 16);
    const Bytes good = Tokens(k4kTwo).Literal('o').stream.Data();
    Write({Imploded("bad", tokens.stream.Data(), "ab0123"), Imploded("later", good, "o")}, {6, 1});
    Extract();
    EXPECT_EQ(errors, std::vector<std::string>{"25293 bad"});
    // Two literals were decoded before the bad code, yet no partial file may remain.
    EXPECT_FALSE(fs::exists(out / "bad"));
    EXPECT_FALSE(fs::exists(out / "later"));
    // Uses count because operator[] would insert a false verdict and hide that none was given.
    EXPECT_EQ(verdicts.count("later"), 0u);
}

TEST_F(ExplodeHostileZip, TruncatedOrOverlongEntriesFailTheirCheckQuietly) {
    const Bytes packed = Tokens(k8kThree).Literal('t').Match(1, 300).stream.Data();
    const std::string full(301, 't');
    // The trees take 27 bytes and the tokens 37 bits, so 32 bytes in all. Without the last two, 24
    // token bits remain: the literal, the match flag, the distance and the first bit of the length
    // code.
    const Bytes cut(packed.begin(), packed.end() - 2);
    // Flags bits 1 and 2: the 8K window and three trees.
    Write({Imploded("cut", cut, full, 6), Imploded("whole", packed, full, 6),
           Imploded("longer", packed, full + "?", 6)},
          {301, 301, 302});
    // All three entries are counted, although two fail their check. "longer" declares 302 bytes
    // and a checksum to match, but its stream yields only 301.
    EXPECT_EQ(Extract(), 3);
    // Running out of input raises no error event, unlike a bad tree or code; only the verdict
    // passed to OnEnd tells of it.
    EXPECT_EQ(errors, std::vector<std::string>{});
    EXPECT_FALSE(verdicts["cut"]);
    EXPECT_TRUE(verdicts["whole"]);
    EXPECT_FALSE(verdicts["longer"]);
    EXPECT_FALSE(fs::exists(out / "longer"));
}

} // namespace
} // namespace qm

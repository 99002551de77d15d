/*
 * Tests the LZH decoders and the encoder against independent programs as well as against each
 * other. For decoding, a peer packs the data, the archive parsers locate the stream, and the
 * result is compared with the original input. For encoding, our own decoder must restore the data
 * and two peers must extract it from a small LHA archive, which catches errors that encoder and
 * decoder might share. Hand-made streams and chosen inputs add cases that ordinary data rarely
 * reaches.
 */
#include "archive/codecs/Lh1Decoder.h"
#include "archive/codecs/LzhDecoder.h"
#include "archive/codecs/LzhEncoder.h"
#include "archive/codecs/tests/CodecTestSupport.h"
#include "platform/testing/TestSupport.h"

#include <gtest/gtest.h>

namespace qm::testing {
namespace {

// The packed data of the first entry of a peer's archive.
Bytes PackedData(const Bytes& archive, const PackedEntry& e) {
    // The range must lie inside the archive. FirstLhaEntry and FirstArjEntry return nothing when
    // it does not, so callers assert on the entry first.
    return Bytes(archive.begin() + std::ptrdiff_t(e.dataOffset),
                 archive.begin() + std::ptrdiff_t(e.dataOffset + e.packedSize));
}

const std::vector<std::pair<const char*, Bytes>>& PeerInputs() {
    // Built on the first call and shared by the peer tests, which is why it is returned by const
    // reference.
    static const std::vector<std::pair<const char*, Bytes>> inputs = {
        {"text", ToBytes("Quillmark packs and unpacks; packs and unpacks again.\n")},
        {"mixed", MixedData(300000, 11)},
        {"run", Bytes(70000, 'r')},
    };
    return inputs;
}

TEST(LzhDecoder, DecodesJlhaStreams) {
    QM_REQUIRE_TOOL("jlha");
    for (const auto& [name, data] : PeerInputs())
        for (const auto& [option, params] :
             {std::pair{"ao5q", kLzhLh5}, std::pair{"ao6q", kLzhLh6}}) {
            SCOPED_TRACE(std::string(name) + " " + option);
            const auto archive = PeerOutput(data, {"jlha", option, "{out}", "{in}"}, "a.lzh");
            ASSERT_TRUE(archive);
            const auto entry = FirstLhaEntry(*archive);
            ASSERT_TRUE(entry);
            // The unpacked size comes from the archive header, because the decoder has to be told
            // how many bytes to produce.
            const Coded r = DecodeLzh(params, PackedData(*archive, *entry), entry->unpackedSize);
            EXPECT_EQ(r.status, CodecStatus::Done);
            EXPECT_TRUE(r.data == data);
        }
}

TEST(LzhDecoder, DecodesArjStreams) {
    QM_REQUIRE_TOOL("arj");
    for (const auto& [name, data] : PeerInputs())
        for (const char* method : {"-m1", "-m2", "-m3"}) {
            SCOPED_TRACE(std::string(name) + " " + method);
            const auto archive =
                PeerOutput(data, {"arj", "a", method, "-y", "-e", "{out}", "{in}"}, "a.arj");
            ASSERT_TRUE(archive);
            const auto entry = FirstArjEntry(*archive);
            ASSERT_TRUE(entry);
            // An archiver may store data instead of packing it. This makes sure the stream really
            // uses the requested method before it goes to the decoder; method[2] is the digit in
            // "-m1".
            ASSERT_EQ(entry->method, std::string(1, method[2]));
            const Coded r = DecodeLzh(kLzhArj, PackedData(*archive, *entry), entry->unpackedSize);
            EXPECT_EQ(r.status, CodecStatus::Done);
            EXPECT_TRUE(r.data == data);
        }
}

TEST(LzhDecoder, BlockEdgeCases) {
    // One block of three symbols whose literal/length code is the single value 'Q':
    // no bits per symbol. Then a block count of 0 ends the data.
    const Bytes singleValue = BitWriter(true)
                                  .Put(16, 3)
                                  .Put(5, 0)
                                  .Put(5, 0) // code-length code: single value
                                  .Put(9, 0)
                                  .Put(9, 'Q') // literal/length code: single 'Q'
                                  .Put(4, 0)
                                  .Put(4, 0) // position code: single value
                                  .Put(16, 0)
                                  .Finish();
    struct Case {
        const char* name;
        std::uint64_t size;
        Bytes expected;
    };
    // Size 3 is reached with the block's last symbol. With size 10 the zero count ends the data
    // early and the status is still Done, so a caller has to compare the output length to notice
    // missing bytes.
    for (const Case& c : {Case{"single-value code", 3, ToBytes("QQQ")},
                          Case{"zero block count before the size is reached", 10, ToBytes("QQQ")},
                          Case{"size 0 writes nothing", 0, {}}}) {
        SCOPED_TRACE(c.name);
        const Coded r = DecodeLzh(kLzhLh5, singleValue, c.size);
        EXPECT_EQ(r.status, CodecStatus::Done);
        EXPECT_EQ(r.data, c.expected);
    }
}

// Our packed data in a minimal LHA archive, extracted by each peer.
void ExpectPeersExtract(const std::string& method, const Bytes& packed, const Bytes& data) {
    TempDir dir;
    // The archive carries the length and CRC-16 of the original data, which gives the peers
    // something to check their output against.
    WriteBytes(dir / "a.lzh", MakeLhaArchive(method, "data.bin", packed, data));
    const std::vector<std::vector<std::string>> peers = {
        {"lhasa", "pq", (dir / "a.lzh").string()},
        {"7zz", "e", "-so", (dir / "a.lzh").string()},
    };
    for (const auto& argv : peers) {
        SCOPED_TRACE(argv[0]);
        const CommandResult r = RunCommand(argv);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_TRUE(ToBytes(r.output) == data);
    }
}

// A string, a run of one byte up to offset `at`, then the string again.
Bytes StringAfterRun(std::size_t at) {
    const Bytes text = ToBytes("QRSTUVWXYZ");
    Bytes data = text;
    // The offset must be at least 10, the length of the string, or the resize would cut the string
    // short.
    data.resize(at, 'a');
    data.insert(data.end(), text.begin(), text.end());
    return data;
}

TEST(LzhEncoder, RoundTripsThroughOurDecoderAndPeers) {
    QM_REQUIRE_TOOL("lhasa");
    QM_REQUIRE_TOOL("7zz");
    struct Variant {
        const char* method;
        LzhEncodeParams encode;
        LzhParams decode;
        std::size_t window;
    };
    // -lh4- (a 4 KB dictionary) is no preset of the encoder but shares its format.
    for (const Variant& v : {Variant{"-lh4-", {12, 13, 4}, kLzhLh4, 4096},
                             Variant{"-lh5-", kLzhEncodeLh5, kLzhLh5, 8192},
                             Variant{"-lh6-", kLzhEncodeLh6, kLzhLh6, 16384}}) {
        const std::size_t w = v.window;
        const std::vector<std::tuple<std::string, Bytes, CodecStatus>> cases = {
            {"empty", {}, CodecStatus::Unpackable},
            {"3 bytes", ToBytes("aaa"), CodecStatus::Unpackable},
            {"window", MixedData(w, 12), CodecStatus::Done},
            {"window + 257", MixedData(w + 257, 13), CodecStatus::Done},
            {"2 x window + 300", MixedData(2 * w + 300, 14), CodecStatus::Done},
            {"1 MB mixed", MixedData(1 << 20, 15), CodecStatus::Done},
            // The second block holds nothing but 256-byte matches at distance 1:
            // the one-symbol form of the literal/length code.
            {"4 MB of one byte", Bytes(4 << 20, 'A'), CodecStatus::Done},
            {"random", RandomData(50000, 16), CodecStatus::Unpackable},
            // The encoder's chains keep offsets modulo 64 KB: the first string's chain
            // entry, never replaced, names a position of the run at the second one.
            {"a string again 64 KB on", StringAfterRun(65536 + 100), CodecStatus::Done},
        };
        for (const auto& [name, data, status] : cases) {
            SCOPED_TRACE(std::string(v.method) + " " + name);
            CodecHooks hooks;
            const Coded packed = EncodeLzh(v.encode, data, hooks);
            ASSERT_EQ(packed.status, status);
            // Unpackable output is not a complete stream, so there is nothing to decode; what
            // matters is that it never grew beyond the source.
            if (status == CodecStatus::Unpackable) {
                EXPECT_LE(packed.data.size(), data.size())
                    << "nothing written past the source size";
                continue;
            }
            EXPECT_LT(packed.data.size(), data.size());
            const Coded back = DecodeLzh(v.decode, packed.data, data.size());
            EXPECT_EQ(back.status, CodecStatus::Done);
            EXPECT_TRUE(back.data == data);
            ExpectPeersExtract(v.method, packed.data, data);
        }
    }
}

TEST(LzhEncoder, RunsOfOneByteBecomeLongMatches) {
    CodecHooks hooks;
    const Coded packed = EncodeLzh(kLzhEncodeLh5, Bytes(100000, 0), hooks);
    EXPECT_EQ(packed.status, CodecStatus::Done);
    // At one bit each, 390 matches take about 49 bytes, which leaves the rest of the 100 for code
    // tables and the few bytes outside the matches.
    EXPECT_LT(packed.data.size(), 100u); // 390 matches of 256 bytes with 1-bit codes
}

TEST(LzhEncoder, CancelAndSinkFailure) {
    const Bytes data = MixedData(1 << 20, 17);
    {
        ScriptedHooks hooks;
        // The input is one megabyte so that the encoder reports progress, and sees the cancel,
        // before it has finished.
        hooks.cancelAfterProgress = 1;
        EXPECT_EQ(EncodeLzh(kLzhEncodeLh5, data, hooks).status, CodecStatus::Cancelled);
    }
    {
        CodecHooks hooks;
        VectorSink failing;
        // The very first write fails, and this must be reported as WriteFailed, not as Unpackable.
        failing.failAtWrite = 0;
        EXPECT_EQ(EncodeLzh(kLzhEncodeLh5, data, hooks, failing).status, CodecStatus::WriteFailed);
    }
}

TEST(Lh1Decoder, MatchesLhasaOnFixturesOfATestEncoder) {
    QM_REQUIRE_TOOL("lhasa");
    QM_REQUIRE_TOOL("python3");
    // The script that makes the fixtures is found through the environment; when the variable is
    // not set the test fails at the assertion below.
    const char* encoder = std::getenv("QM_LH1_ENCODER");
    ASSERT_NE(encoder, nullptr);
    // Random bytes give one symbol per byte, enough to make the tree rebuild itself.
    Bytes long40k = MixedData(20000, 18);
    const Bytes noise = RandomData(36000, 19);
    long40k.insert(long40k.end(), noise.begin(), noise.end());
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"starts with spaces from the initial window", ToBytes("        spaces first, then text")},
        {"56 KB with a tree rebuild", long40k},
    };
    for (const auto& [name, data] : cases) {
        SCOPED_TRACE(name);
        const auto packed = PeerOutput(data, {"python3", encoder, "{in}", "{out}"}, "out.lh1");
        ASSERT_TRUE(packed);
        TempDir dir;
        WriteBytes(dir / "a.lzh", MakeLhaArchive("-lh1-", "data.bin", *packed, data));
        const CommandResult peer = RunCommand({"lhasa", "pq", (dir / "a.lzh").string()});
        EXPECT_EQ(peer.exitCode, 0);
        const Coded ours = DecodeLh1(*packed, data.size());
        EXPECT_EQ(ours.status, CodecStatus::Done);
        // The peer's output is checked against the data as well, so a faulty fixture can be told
        // apart from a fault in our decoder.
        EXPECT_TRUE(ToBytes(peer.output) == data);
        EXPECT_TRUE(ours.data == data);
    }
    // With size 0 nothing may be written, even though input is available.
    EXPECT_TRUE(DecodeLh1(ToBytes("\xff\xff"), 0).data.empty());
}

} // namespace
} // namespace qm::testing

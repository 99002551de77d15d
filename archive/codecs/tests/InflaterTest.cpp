/*
 * Checks the gzip inflater against streams from zlib, gzip and pigz, and against members assembled
 * by hand. Most tests build a gzip image and pass it to Gunzip, which skips the first member's
 * header and hands the rest to InflateEntry; the inflater itself reads the trailers and any later
 * headers. The status and the bytes that reached the sink are then compared with what is expected.
 * The last tests cover damaged input, cancelling and a failing sink, where it matters how much
 * output was written before decoding stopped.
 */
#include "archive/codecs/GzipInflater.h"
#include "archive/codecs/tests/CodecTestSupport.h"
#include "platform/testing/TestSupport.h"

#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <zlib.h>

namespace qm::testing {
namespace {

// A gzip member from zlib, flushing with `flush` every `chunk` input bytes.
Bytes ZlibGzip(const Bytes& data, int level, int strategy, std::size_t chunk = 0,
               int flush = Z_NO_FLUSH, int windowBits = 31, const Bytes& dictionary = {}) {
    // A chunk of 0 compresses the input in one call. A dictionary needs raw output (windowBits
    // -15), because zlib refuses a preset dictionary for the gzip format.
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, windowBits, 8, strategy), Z_OK);
    if (!dictionary.empty()) deflateSetDictionary(&z, dictionary.data(), uInt(dictionary.size()));
    // Every flush adds bytes that deflateBound does not count, hence the extra eighth: chunks of
    // 1000 bytes get 125 spare bytes each. The loop never enlarges the buffer.
    Bytes out(deflateBound(&z, uLong(data.size())) + 64 + data.size() / 8);
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    std::size_t pos = 0;
    const std::size_t step = chunk == 0 ? data.size() : chunk;
    // The body runs once even for empty data, because zlib must still see Z_FINISH to write an
    // empty member.
    do {
        const std::size_t n = std::min(step, data.size() - pos);
        z.next_in = const_cast<Bytef*>(data.data() + pos);
        z.avail_in = uInt(n);
        pos += n;
        // pos has already moved past this chunk, so the last chunk gets Z_FINISH instead of the
        // flush. 200000 bytes in chunks of 1000 make 199 flushes and one finish.
        EXPECT_NE(deflate(&z, pos == data.size() ? Z_FINISH : flush), Z_STREAM_ERROR);
    } while (pos < data.size());
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

void AppendLe32(Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(std::uint8_t(v >> (8 * i)));
}

// A member around raw deflate data, with a header carrying every optional field.
Bytes FullHeaderMember(const Bytes& data) {
    // The flags byte 0x1F sets all five flags. FTEXT adds no bytes; the other four announce the
    // fields appended below, whose order the format fixes.
    Bytes m = {0x1F, 0x8B, 8, 0x1F, 0, 0, 0, 0, 0, 3};
    const Bytes extra = {2, 0, 'A', 'B', 'x', 'y'};
    m.insert(m.end(), extra.begin(), extra.end());
    for (const char* s : {"second.txt", "a comment"})
        m.insert(m.end(), s, s + strlen(s) + 1);
    m.push_back(0x12); // header CRC, not checked
    m.push_back(0x34);
    const Bytes raw = ZlibGzip(data, 6, Z_DEFAULT_STRATEGY, 0, Z_NO_FLUSH, -15);
    m.insert(m.end(), raw.begin(), raw.end());
    // The trailer holds the CRC-32 and the length of the uncompressed data, both lowest byte
    // first.
    AppendLe32(m, std::uint32_t(crc32_z(0, data.data(), data.size())));
    AppendLe32(m, std::uint32_t(data.size()));
    return m;
}

struct Inflated {
    InflateResult result;
    Bytes data;
};

Inflated Gunzip(const Bytes& gz, std::size_t maxPerRead = SIZE_MAX, CodecHooks* hooks = nullptr,
                VectorSink* sink = nullptr) {
    // InflateEntry expects its source to begin at the deflate data, so the first header is skipped
    // here. Headers of later members stay in the source for it to parse.
    const std::size_t start = GzipDataOffset(gz);
    MemorySource source(std::span<const std::uint8_t>(gz).subspan(start), maxPerRead);
    VectorSink ownSink;
    CodecHooks ownHooks;
    VectorSink& out = sink ? *sink : ownSink;
    Inflated r{InflateEntry(source, out, hooks ? *hooks : ownHooks), {}};
    // The output is copied whatever the status, so tests can check what was written before a
    // failure.
    r.data = out.data;
    return r;
}

TEST(Inflater, MatchesZlibAcrossLevelsAndStrategies) {
    struct Config {
        const char* name;
        int level;
        int strategy;
    };
    // Level 0 yields stored blocks, Z_FIXED avoids dynamic codes, Z_HUFFMAN_ONLY makes no matches
    // and Z_RLE limits matches to distance 1. The 13 settings run over five inputs, giving 65
    // streams.
    std::vector<Config> configs;
    for (int level = 0; level <= 9; ++level)
        configs.push_back({"level", level, Z_DEFAULT_STRATEGY});
    configs.push_back({"fixed only", 6, Z_FIXED});
    configs.push_back({"Huffman only", 6, Z_HUFFMAN_ONLY});
    configs.push_back({"RLE", 6, Z_RLE});
    const std::vector<std::pair<const char*, Bytes>> inputs = {
        {"empty", {}},
        {"one byte", {'x'}},
        {"mixed", MixedData(300000, 1)},
        {"random", RandomData(70000, 2)},
        {"zeros", Bytes(100000, 0)},
    };
    for (const auto& [inputName, data] : inputs)
        for (const Config& c : configs) {
            SCOPED_TRACE(std::string(inputName) + ", " + c.name + " " + std::to_string(c.level));
            const Inflated r = Gunzip(ZlibGzip(data, c.level, c.strategy));
            EXPECT_EQ(r.result.status, CodecStatus::Done);
            EXPECT_EQ(r.result.members, 1u);
            EXPECT_TRUE(r.data == data);
        }
}

TEST(Inflater, BlockBoundaries) {
    const Bytes data = MixedData(200000, 3);
    struct Case {
        const char* name;
        int strategy;
        int flush;
    };
    // Z_BLOCK ends the block in progress (several fixed blocks share the fixed
    // tables); sync and full flushes add empty stored blocks.
    for (const Case& c : {Case{"fixed blocks", Z_FIXED, Z_BLOCK},
                          Case{"empty stored blocks", Z_DEFAULT_STRATEGY, Z_SYNC_FLUSH},
                          Case{"full flushes", Z_DEFAULT_STRATEGY, Z_FULL_FLUSH}}) {
        SCOPED_TRACE(c.name);
        // Flushing every 1000 bytes forces many short blocks, so the decoder has to switch block
        // types and tables far more often than in an ordinary stream.
        const Inflated r = Gunzip(ZlibGzip(data, 6, c.strategy, 1000, c.flush));
        EXPECT_EQ(r.result.status, CodecStatus::Done);
        EXPECT_TRUE(r.data == data);
    }
}

TEST(Inflater, DecodesPeerTools) {
    QM_REQUIRE_TOOL("gzip");
    QM_REQUIRE_TOOL("pigz");
    TempDir dir;
    // One megabyte is four times the inflater's 256 KB output ring, so matches are also resolved
    // after the ring has wrapped.
    const Bytes data = MixedData(1 << 20, 4);
    WriteBytes(dir / "mixed.bin", data);
    std::vector<std::vector<std::string>> commands;
    for (int level = 1; level <= 9; ++level)
        commands.push_back(
            {"gzip", "-c", "-" + std::to_string(level), (dir / "mixed.bin").string()});
    commands.push_back({"pigz", "-c", "-11", (dir / "mixed.bin").string()});
    for (const auto& argv : commands) {
        SCOPED_TRACE(argv[0] + " " + argv[2]);
        const CommandResult gz = RunCommand(argv);
        ASSERT_EQ(gz.exitCode, 0);
        const Inflated r = Gunzip(ToBytes(gz.output));
        EXPECT_EQ(r.result.status, CodecStatus::Done);
        EXPECT_TRUE(r.data == data);
    }
}

TEST(Inflater, ConcatenatedMembersDecodeIntoOneOutput) {
    QM_REQUIRE_TOOL("gzip");
    TempDir dir;
    const Bytes first = MixedData(50000, 5), second = MixedData(70000, 6);
    WriteBytes(dir / "first.txt", first);
    WriteBytes(dir / "second.txt", second);
    Bytes gz = ToBytes(RunCommand({"gzip", "-c", (dir / "first.txt").string()}).output);
    const Bytes named = ToBytes(RunCommand({"gzip", "-c", (dir / "second.txt").string()}).output);
    // Without a stored name the second member would not show that the inflater skips this field in
    // a later header; Gunzip handles only the first one.
    ASSERT_EQ(named[3] & 0x08, 0x08) << "gzip stores the name";
    gz.insert(gz.end(), named.begin(), named.end());
    const Bytes full = FullHeaderMember(first); // FTEXT, FHCRC, FEXTRA, FNAME, FCOMMENT
    gz.insert(gz.end(), full.begin(), full.end());

    const Inflated r = Gunzip(gz);
    EXPECT_EQ(r.result.status, CodecStatus::Done);
    EXPECT_EQ(r.result.members, 3u);
    Bytes expected = first;
    expected.insert(expected.end(), second.begin(), second.end());
    expected.insert(expected.end(), first.begin(), first.end());
    EXPECT_TRUE(r.data == expected);
}

TEST(Inflater, SmallReadsAcrossTheInputBufferEdge) {
    Bytes data = MixedData(80000, 7);
    const Bytes stored = RandomData(40000, 8);
    data.insert(data.end(), stored.begin(), stored.end());
    // Level 0 exercises the copying of stored blocks and level 6 the decoding of codes, each with
    // input arriving in tiny pieces.
    for (int level : {0, 6}) {
        const Bytes gz = ZlibGzip(data, level, Z_DEFAULT_STRATEGY);
        // Reads of one byte split every multi-byte field. Reads of seven move the split around,
        // since 7 shares no factor with the usual field sizes.
        for (std::size_t perRead : {1u, 7u}) {
            SCOPED_TRACE("level " + std::to_string(level) + ", reads of " +
                         std::to_string(perRead));
            const Inflated r = Gunzip(gz, perRead);
            EXPECT_EQ(r.result.status, CodecStatus::Done);
            EXPECT_TRUE(r.data == data);
        }
    }
}

TEST(Inflater, TrailerAndWhatFollowsTheLastMember) {
    const Bytes data = MixedData(5000, 9);
    const Bytes gz = ZlibGzip(data, 6, Z_DEFAULT_STRATEGY);
    struct Case {
        const char* name;
        std::function<void(Bytes&)> change;
        CodecStatus status;
    };
    // The trailer is the last eight bytes: the CRC starts at size - 8 and the length at size - 4.
    // After it, zeros or unrelated bytes end the data normally, but a gzip signature starts
    // another member, whose header must then be complete and name method 8.
    const std::vector<Case> cases = {
        {"CRC differs", [](Bytes& b) { b[b.size() - 8] ^= 1; }, CodecStatus::ChecksumMismatch},
        {"size differs", [](Bytes& b) { b[b.size() - 4] ^= 1; }, CodecStatus::ChecksumMismatch},
        {"trailer cut short", [](Bytes& b) { b.resize(b.size() - 3); }, CodecStatus::InputEnded},
        {"zero padding", [](Bytes& b) { b.insert(b.end(), 512, 0); }, CodecStatus::Done},
        {"other bytes", [](Bytes& b) { b.push_back('x'); }, CodecStatus::Done},
        {"next header cut short",
         [](Bytes& b) {
             b.insert(b.end(), {0x1F, 0x8B, 8});
         },
         CodecStatus::InputEnded},
        {"next member not deflate",
         [](Bytes& b) {
             b.insert(b.end(), {0x1F, 0x8B, 7, 0, 0, 0, 0, 0, 0, 3});
         },
         CodecStatus::BadData},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes b = gz;
        c.change(b);
        const Inflated r = Gunzip(b);
        EXPECT_EQ(r.result.status, c.status);
        // The block data is complete in every case, so the 5000 bytes reach the sink even when the
        // trailer or the next header is rejected.
        EXPECT_TRUE(r.data == data) << "the member's bytes are written either way";
    }
}

TEST(Inflater, StoredBlockWithBadLengthEndsDecodingAndDropsTheWindow) {
    Bytes gz = {0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 0, 3};
    // A stored block carries its length and then the complement: 5 goes with 0xFFFA, as in the
    // first block. Deflate packs bits least significant first, hence BitWriter(false), and a
    // stored block's length starts on a byte boundary after the three header bits.
    const Bytes blocks = BitWriter(false)
                             .Put(1, 0)
                             .Put(2, 0)
                             .Align() // stored, not last
                             .Put(16, 5)
                             .Put(16, 0xFFFA)
                             .Put(8, 'h')
                             .Put(8, 'e')
                             .Put(8, 'l')
                             .Put(8, 'l')
                             .Put(8, 'o')
                             .Put(1, 1)
                             .Put(2, 0)
                             .Align() // stored, last, NLEN wrong
                             .Put(16, 5)
                             .Put(16, 0x1234)
                             .Put(8, 'w')
                             .Finish();
    gz.insert(gz.end(), blocks.begin(), blocks.end());
    const Inflated r = Gunzip(gz);
    EXPECT_EQ(r.result.status, CodecStatus::BadData);
    // The first block's "hello" was decoded but was still waiting in the window, so a failure
    // inside the member leaves the sink empty.
    EXPECT_TRUE(r.data.empty());
}

TEST(Inflater, DistanceBeforeTheMemberStartIsBadData) {
    // Deflate data made against a preset dictionary refers to bytes before its start,
    // which must not be found in the output of a member before it either.
    const Bytes dictionary = ToBytes("hello world");
    const Bytes text = ToBytes("hello world, hello world");
    Bytes member = {0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 0, 3};
    const Bytes raw = ZlibGzip(text, 6, Z_DEFAULT_STRATEGY, 0, Z_NO_FLUSH, -15, dictionary);
    member.insert(member.end(), raw.begin(), raw.end());
    AppendLe32(member, std::uint32_t(crc32_z(0, text.data(), text.size())));
    AppendLe32(member, std::uint32_t(text.size()));
    const struct {
        const char* name;
        Bytes before;
    } cases[] = {
        {"first member", {}},
        {"after a valid member", ZlibGzip(dictionary, 6, Z_DEFAULT_STRATEGY)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes gz = c.before;
        gz.insert(gz.end(), member.begin(), member.end());
        EXPECT_EQ(Gunzip(gz).result.status, CodecStatus::BadData);
    }
}

TEST(Inflater, CancelAndSinkFailureStopAtAWindowFlush) {
    constexpr std::size_t kWindow = 1 << 18; // the inflater's output ring
    // 258 does not divide the window size: 1016 matches cover 262128 bytes and leave 16, so a
    // match has to continue across the edge.
    const Bytes data(4 * kWindow, 'z'); // distance-1, length-258 matches wrapping the window
    const Bytes gz = ZlibGzip(data, 9, Z_DEFAULT_STRATEGY);
    {
        ScriptedHooks hooks;
        // Progress is reported once per flushed window, so cancelling after two reports leaves
        // exactly two windows in the sink.
        hooks.cancelAfterProgress = 2;
        const Inflated r = Gunzip(gz, SIZE_MAX, &hooks);
        EXPECT_EQ(r.result.status, CodecStatus::Cancelled);
        EXPECT_EQ(r.data, Bytes(2 * kWindow, 'z'));
    }
    {
        VectorSink sink;
        // The first window is accepted and the second refused, so one window remains.
        sink.failAtWrite = 1;
        const Inflated r = Gunzip(gz, SIZE_MAX, nullptr, &sink);
        EXPECT_EQ(r.result.status, CodecStatus::WriteFailed);
        EXPECT_EQ(r.data.size(), kWindow);
    }
}

} // namespace
} // namespace qm::testing

/*
 * Tests the raw deflate, inflate, store and CRC coders on memory streams, with Python's zlib and
 * the gzip tool as outside references. Deflate packs a string through DeflateStream and Inflate
 * pulls the result back through a TDecompressStream, so a round trip is these two calls and a
 * comparison. DeflateStream hands back its CRC already complemented, while the store coder and the
 * stream CRC give the bare register, which is why a ~ stands in some checks and not in others.
 */
#include "CoreTestSupport.h"
#include "archive/core/DeflateCoders.h"
#include "archive/core/EngineError.h"
#include "platform/testing/TestSupport.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

using namespace qm::testing;

// info is taken by value, but its pointers still lead to the caller's objects, so changes to
// BytesLeft or the codec's CRC are seen after the call. The CRC of the run itself is dropped. A
// failed run is recorded, and the bytes written so far are still returned.
std::string Deflate(const std::string& data, TDeflateType type, TCoderInfo info = {}) {
    auto source = MemoryWith(data);
    TMemoryStream32 target;
    std::uint32_t crc = 0;
    EXPECT_TRUE(DeflateStream(*source, target, info, type, {}, kRawDeflateWindowBits, crc));
    return ContentOf(target);
}

// Inflates all of packed, reading in pieces of the given size.
std::string Inflate(const std::string& packed, std::int32_t piece, bool* ended = nullptr) {
    auto source = MemoryWith(packed);
    TDecompressStream coder(*source, kRawDeflateWindowBits);
    std::string out, buffer(static_cast<size_t>(piece), '\0');
    for (;;) {
        const std::int32_t n = coder.Read(buffer.data(), piece);
        // A negative count is recorded as a failure and then ends the loop just as 0 does, so a
        // read error cannot spin here or reach append as a huge size.
        EXPECT_GE(n, 0);
        if (n <= 0) break;
        out.append(buffer, 0, static_cast<size_t>(n));
    }
    if (ended) *ended = coder.Info().EndOfStream;
    return out;
}

// The peer's raw deflate of every file in paths at every level, written beside each
// file as <file>.<level>; one interpreter run for all of them.
void PythonRawDeflate(const std::vector<std::string>& paths) {
    // Window bits of -15 make zlib write bare deflate with no header or trailer. With -c,
    // sys.argv[0] is the option itself, so the paths begin at index 1.
    std::vector<std::string> argv = {
        "python3", "-c",
        "import sys, zlib\n"
        "for path in sys.argv[1:]:\n"
        "    data = open(path, 'rb').read()\n"
        "    for level in (0, 1, -1, 9):\n"
        "        c = zlib.compressobj(level, 8, -15)\n"
        "        open('%s.%d' % (path, level), 'wb').write(c.compress(data) + c.flush())\n"};
    argv.insert(argv.end(), paths.begin(), paths.end());
    ASSERT_EQ(RunCommand(argv).exitCode, 0);
}

const std::vector<std::pair<const char*, std::string>>& Corpus() {
    static const std::vector<std::pair<const char*, std::string>> corpus = {
        {"empty", ""},
        {"one byte", "a"},
        {"text", std::string(3000, 'x') + "tail text"},
        {"mixed, several blocks", MixedBytes(350000)},
    };
    return corpus;
}

TEST(Deflate, EveryTypeIsByteIdenticalToThePeerAndRoundTrips) {
    QM_REQUIRE_TOOL("python3");
    TempDir dir;
    std::vector<std::string> paths;
    for (size_t i = 0; i < Corpus().size(); ++i) {
        paths.push_back((dir / std::to_string(i)).string());
        WriteFile(paths.back(), Corpus()[i].second);
    }
    PythonRawDeflate(paths);
    for (const TDeflateType type : {dtDeflateS, dtDeflateF, dtDeflateN, dtDeflateX}) {
        // The level becomes the suffix of the peer's file, so it has to be one of the four the
        // script writes: level -1 for entry 2 reads the file 2.-1.
        const int level = DeflateLevel(type);
        for (size_t i = 0; i < Corpus().size(); ++i) {
            const auto& [name, data] = Corpus()[i];
            SCOPED_TRACE(std::string(name) + " at level " + std::to_string(level));
            const std::string packed = Deflate(data, type);
            // Stored blocks are cut by the size of the output buffer, which differs
            // from the peer's once the data outgrow one buffer.
            if (level != 0 || data.size() < 65536) {
                EXPECT_TRUE(packed == ReadFile(paths[i] + "." + std::to_string(level)));
            }
            // This also covers the case left out above, the 350000 bytes at level 0, where only
            // the content has to agree.
            EXPECT_TRUE(Inflate(packed, 65536) == data);
        }
    }
}

TEST(Deflate, GzipAcceptsOurDataAndWeInflateGzips) {
    QM_REQUIRE_TOOL("gzip");
    TempDir dir;
    const std::string data = MixedBytes(300000, 3);
    std::uint32_t crc = 0;
    auto source = MemoryWith(data);
    TMemoryStream32 packed;
    ASSERT_TRUE(DeflateStream(*source, packed, {}, dtDeflateN, {}, kRawDeflateWindowBits, crc));

    auto le32 = [](std::uint32_t v) {
        return std::string{static_cast<char>(v), static_cast<char>(v >> 8),
                           static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
    };
    // The length of 10 is given because the literal holds zero bytes; without it the string would
    // end after the first three.
    const std::string header("\x1f\x8b\x08\0\0\0\0\0\0\x03", 10);
    WriteFile(dir / "ours.gz", header + ContentOf(packed) + le32(crc) +
                                   le32(static_cast<std::uint32_t>(data.size())));
    EXPECT_EQ(RunCommand({"gzip", "-t", (dir / "ours.gz").string()}).exitCode, 0);

    WriteFile(dir / "plain", data);
    // With -n no file name is stored, so the header is exactly 10 bytes, and with the 8-byte
    // trailer 18 bytes surround the deflate data. The check for more than 18 keeps the subtraction
    // from wrapping.
    const auto gz = RunCommand({"gzip", "-c", "-n", "-9", (dir / "plain").string()});
    ASSERT_EQ(gz.exitCode, 0);
    ASSERT_GT(gz.output.size(), 18u);
    bool ended = false;
    EXPECT_TRUE(Inflate(gz.output.substr(10, gz.output.size() - 18), 4096, &ended) == data);
    EXPECT_TRUE(ended);
}

TEST(Deflate, RunningCrcAndEmptySourceRule) {
    const std::string data = MixedBytes(150000);
    std::uint32_t expected = kCrc32Start;
    UpdateCrc32(data.data(), data.size(), expected);
    auto source = MemoryWith(data);
    TMemoryStream32 target;
    std::uint32_t crc = 0;
    double left = 150000;
    TCoderInfo info;
    info.BytesLeft = &left;
    ASSERT_TRUE(DeflateStream(*source, target, info, dtDeflateN, {}, kRawDeflateWindowBits, crc));
    EXPECT_EQ(crc, ~expected);
    EXPECT_EQ(left, 0);

    // An empty source gives the two-byte end block and sets a fresh CRC-32
    // accumulator to 0; one already in use is left alone.
    TCodecState codec;
    info.Codec = &codec;
    // The final-block bit, two type bits and the seven zero bits of the end code make ten bits,
    // padded to two bytes. The length is given since the second byte is zero.
    EXPECT_EQ(Deflate("", dtDeflateN, info), std::string("\x03\x00", 2));
    EXPECT_EQ(codec.Crc32, 0u);
    codec.Crc32 = 0x1234;
    Deflate("", dtDeflateN, info);
    EXPECT_EQ(codec.Crc32, 0x1234u);
}

TEST(Deflate, CancelEndsTheRunWithFalse) {
    auto source = MemoryWith(MixedBytes(500000));
    TMemoryStream32 target;
    bool cancel = false;
    ScriptedPump pump([&](int call) { cancel = call == 2; });
    TCoderInfo info;
    info.Cancel = &cancel;
    info.Pump = &pump;
    std::uint32_t crc = 0;
    EXPECT_FALSE(DeflateStream(*source, target, info, dtDeflateN, {}, kRawDeflateWindowBits, crc));
    EXPECT_EQ(pump.calls, 2);

    // A cancel from the progress display, in the middle of a block, is no write error.
    cancel = false;
    // The pump is taken away because its step writes the flag at each call: a third call would set
    // cancel to 3 == 2, which is false, and wipe out what the progress callback had set.
    info.Pump = nullptr;
    auto noise = MemoryWith(NoiseBytes(300000));
    TMemoryStream32 second;
    EXPECT_FALSE(DeflateStream(
        *noise, second, info, dtDeflateN, [&](TStream32&) { cancel = true; }, kRawDeflateWindowBits,
        crc));
}

TEST(Deflate, WritesAfterTheTargetWasMovedElsewhere) {
    // Other code may move the target between blocks; the coder goes back to its place.
    const std::string data = MixedBytes(200000, 5);
    TMemoryStream32 target;
    target.WriteBuffer("HEAD", 4);
    // The coder starts at position 4, behind HEAD. After the move to 0 the second write would run
    // over HEAD if the coder wrote wherever the target stood.
    TCompressStream coder(target, dtDeflateN, kRawDeflateWindowBits);
    coder.WriteBuffer(data.data(), 100000);
    target.SetPosition(0);
    coder.WriteBuffer(data.data() + 100000, 100000);
    coder.Finish();
    const std::string all = ContentOf(target);
    EXPECT_EQ(all.substr(0, 4), "HEAD");
    EXPECT_TRUE(Inflate(all.substr(4), 65536) == data);
}

TEST(Inflate, AnyPieceSizeAcrossBufferBoundaries) {
    const std::string data = MixedBytes(400000, 11);
    const std::string packed = Deflate(data, dtDeflateN);
    // The sizes lie on, just below and just above 65536, and 1 << 20 asks for more than all 400000
    // bytes in one read. Single bytes get a shorter text, as each one costs a call.
    for (const std::int32_t piece : {1, 7, 4096, 65535, 65536, 65537, 100001, 1 << 20}) {
        SCOPED_TRACE(piece);
        bool ended = false;
        if (piece == 1) {
            const std::string small = Deflate(data.substr(0, 140000), dtDeflateN);
            EXPECT_TRUE(Inflate(small, 1, &ended) == data.substr(0, 140000));
        } else {
            EXPECT_TRUE(Inflate(packed, piece, &ended) == data);
        }
        EXPECT_TRUE(ended);
    }
}

TEST(Inflate, AskingForMoreThanTheDataHoldsGivesWhatItHolds) {
    auto source = MemoryWith(Deflate("hello", dtDeflateN) + "TRAILER");
    {
        TDecompressStream coder(*source, kRawDeflateWindowBits);
        char buffer[64];
        EXPECT_EQ(coder.Read(buffer, 64), 5);
        EXPECT_TRUE(coder.Info().EndOfStream);
        EXPECT_EQ(coder.Read(buffer, 64), 0);
    }
    // The coder gave back the input it read past the end of the data.
    char rest[7];
    source->ReadBuffer(rest, 7);
    EXPECT_EQ(std::string(rest, 7), "TRAILER");
}

TEST(Inflate, SeeksDecodeForwardRestartAndIgnoreBackwardMoves) {
    const std::string data = MixedBytes(100000, 2);
    auto source = MemoryWith("prefix" + Deflate(data, dtDeflateN));
    source->SetPosition(6);
    // The coder takes the source's position at this point, 6, as the start of its data, so the
    // seek to 0 further down returns there and not to the prefix.
    TDecompressStream coder(*source, kRawDeflateWindowBits);
    EXPECT_EQ(coder.Seek64(5000, soFromCurrent), 5000);
    EXPECT_EQ(coder.Seek64(100, soFromBeginning), 5000); // backwards: stays
    EXPECT_EQ(coder.Seek64(-10, soFromCurrent), 5000);
    EXPECT_EQ(coder.Seek64(8000, soFromBeginning), 8000); // forwards by 3000
    char buffer[10];
    coder.ReadBuffer(buffer, 10);
    EXPECT_EQ(std::string(buffer, 10), data.substr(8000, 10));
    EXPECT_EQ(coder.Seek64(0, soFromBeginning), 0); // starts over where the data begin
    coder.ReadBuffer(buffer, 10);
    EXPECT_EQ(std::string(buffer, 10), data.substr(0, 10));
}

TEST(StoreAndCrcCoders, StoreKeepsTheCrcOrEncryptsUnderTheCallersCrc) {
    const std::string data = MixedBytes(250000, 4);
    std::uint32_t expected = kCrc32Start;
    UpdateCrc32(data.data(), data.size(), expected);

    auto source = MemoryWith(data);
    TMemoryStream32 plain;
    TStoreStream store(plain, ckCrc32, {}, nullptr, {});
    EXPECT_EQ(store.Store(*source), static_cast<std::int64_t>(data.size()));
    EXPECT_EQ(store.Info().Crc, expected);
    EXPECT_TRUE(ContentOf(plain) == data);

    TCodecState codec;
    codec.Crc32 = 0xABCDEF01;
    codec.Keys.InitKeys("pw");
    TCoderInfo info;
    info.Encrypted = true;
    info.Codec = &codec;
    TMemoryStream32 hidden;
    TStoreStream encrypted(hidden, ckCrc32, info, nullptr, {});
    // Nothing here rewinds the source after the first run, so the full match below relies on Store
    // covering it from the start.
    encrypted.Store(*source);
    EXPECT_EQ(encrypted.Info().Crc, 0xABCDEF01u);
    std::string back = ContentOf(hidden);
    EXPECT_FALSE(back == data);
    // These keys change with each byte they process, so decryption needs a set freshly made from
    // the same password.
    TZipKeys keys;
    keys.InitKeys("pw");
    keys.DecryptBuffer(back.data(), back.size());
    EXPECT_TRUE(back == data);
}

TEST(StoreAndCrcCoders, StreamCrcOfBothKindsLeavesTheSourceAtZero) {
    auto source = MemoryWith("123456789");
    // Position 4 must not matter: the expected value is that of all nine digits, not of the last
    // five.
    source->SetPosition(4);
    double left = 9;
    TCoderInfo info;
    info.BytesLeft = &left;
    int reports = 0;
    EXPECT_EQ(~GetStreamCrc(*source, info, nullptr, [&](TStream32&) { ++reports; }), 0xCBF43926u);
    EXPECT_EQ(source->GetPosition(), 0);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(reports, 1);
    const TCalcStreamCRC crc16(*source, ckCrc16, {}, nullptr, {});
    EXPECT_EQ(crc16.Crc(), 0xBB3Du);
}

TEST(StoreAndCrcCoders, CodersAnswerOnlyThePositionQuery) {
    TMemoryStream32 target;
    TStoreStream store(target, ckCrc32, {}, nullptr, {});
    TCompressStream deflate(target, dtDeflateN, kRawDeflateWindowBits);
    char c;
    for (TStream32* s : {static_cast<TStream32*>(&store), static_cast<TStream32*>(&deflate)}) {
        EXPECT_EQ(s->Read(&c, 1), -1);
        EXPECT_EQ(s->Seek64(0, soFromCurrent), 0);
        EXPECT_EQ(s->Seek64(1, soFromBeginning), -1);
    }
    deflate.WriteBuffer("abc", 3);
    // The position counts the bytes handed in, not the deflated bytes written.
    EXPECT_EQ(deflate.GetPosition(), 3);
}

} // namespace
} // namespace qm

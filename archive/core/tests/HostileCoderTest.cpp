// Damaged input and failing targets: every case must end in an error result or an
// exception, never in a crash or a silent success.
#include "CoreTestSupport.h"
#include "archive/core/DeflateCoders.h"
#include "archive/core/EngineError.h"

#include <gtest/gtest.h>
#include <limits>

namespace qm {
namespace {

using namespace qm::testing;

// Tells three endings apart: an error code, a proper end of stream, or neither, when reading just
// stopped with 0 bytes. The last one is the silent failure these tests look for.
struct InflateOutcome {
    std::string output;
    int error = 0; // the negative zlib code that ended the run, 0 if none
    bool ended = false;
};

// Reads until the coder returns 0 or a negative code and keeps what came out before an error, so
// that callers can compare it with the original. The codec is declared before the coder because
// info hands over a pointer to it.
InflateOutcome InflateAll(const std::string& packed, bool encrypted = false) {
    auto source = MemoryWith(packed);
    TCodecState codec;
    codec.Keys.InitKeys("not the password");
    TCoderInfo info;
    info.Encrypted = encrypted;
    info.Codec = &codec;
    TDecompressStream coder(*source, kRawDeflateWindowBits, info);
    InflateOutcome outcome;
    char buffer[8192];
    for (;;) {
        const std::int32_t n = coder.Read(buffer, sizeof buffer);
        if (n < 0) outcome.error = n;
        if (n <= 0) break;
        outcome.output.append(buffer, static_cast<size_t>(n));
    }
    outcome.ended = coder.Info().EndOfStream;
    return outcome;
}

// Packs with the same raw window setting that InflateAll unpacks with; the two must be changed
// together.
std::string Deflated(const std::string& data) {
    auto source = MemoryWith(data);
    TMemoryStream32 target;
    std::uint32_t crc = 0;
    DeflateStream(*source, target, {}, dtDeflateN, {}, kRawDeflateWindowBits, crc);
    return ContentOf(target);
}

TEST(HostileInflate, TruncatedDataIsAnErrorAtEveryCut) {
    const std::string data = MixedBytes(300000, 21);
    const std::string packed = Deflated(data);
    // The packed data must be longer than 65536 bytes: otherwise substr would return all of it for
    // that cut, and decoding would rightly succeed.
    for (const size_t cut :
         {size_t{0}, size_t{1}, size_t{2}, size_t{100}, packed.size() / 3, packed.size() / 2,
          size_t{65536}, packed.size() - 2, packed.size() - 1}) {
        SCOPED_TRACE(cut);
        const auto outcome = InflateAll(packed.substr(0, cut));
        EXPECT_LT(outcome.error, 0);
        EXPECT_FALSE(outcome.ended);
        // Bytes delivered before the error must be a true beginning of the data, not garbage.
        EXPECT_EQ(outcome.output, data.substr(0, outcome.output.size()));
    }
}

TEST(HostileInflate, CorruptedDataEndsWithoutCrashing) {
    const std::string data = MixedBytes(120000, 33);
    const std::string packed = Deflated(data);
    // A fixed seed makes a failing trial repeatable. Each trial makes one to four changes, and the
    // value XORed in lies between 1 and 255, never 0, so each change really alters its byte.
    std::uint32_t x = 99;
    int errors = 0;
    for (int trial = 0; trial < 150; ++trial) {
        std::string damaged = packed;
        for (int flips = 0; flips < 1 + trial % 4; ++flips) {
            x = x * 1664525u + 1013904223u;
            damaged[x % damaged.size()] ^= static_cast<char>(1 + (x >> 24) % 255);
        }
        const auto outcome = InflateAll(damaged);
        errors += outcome.error < 0;
        // Raw deflate carries no checksum, so damaged data may still decode to a proper end with
        // wrong contents. That is accepted here; stopping with neither an error nor an end is not.
        EXPECT_TRUE(outcome.error < 0 || outcome.ended);
    }
    EXPECT_GT(errors, 0);
    EXPECT_LT(InflateAll(MixedBytes(50000, 5)).error, 0);       // not deflate data at all
    EXPECT_LT(InflateAll(packed, /*encrypted=*/true).error, 0); // decrypted with the wrong keys
}

// A target that takes `room` bytes and then refuses more.
class FailingTarget : public TStream32 {
public:
    explicit FailingTarget(std::int64_t room) : room_(room) {}
    std::int32_t Read(void*, std::int32_t) override { return 0; }
    // Refuses by a short count, not by an exception: with 1000 bytes of room a write of 4096
    // returns 1000 and the next one returns 0. Callers have to compare the count with what they
    // asked for.
    std::int32_t Write(const void*, std::int32_t count) override {
        const auto n = static_cast<std::int32_t>(std::min<std::int64_t>(count, room_ - written_));
        written_ += n;
        return n;
    }
    // Answers only the question for the current position; every other seek fails with -1.
    std::int64_t Seek64(std::int64_t offset, int origin) override {
        return origin == soFromCurrent && offset == 0 ? written_ : -1;
    }

private:
    std::int64_t room_;
    std::int64_t written_ = 0;
};

TEST(HostileTargets, FailingWritesReachTheCaller) {
    const std::string data = MixedBytes(400000, 8);
    // Room 0 fails on the first byte, the others after part of the output. The packed data must
    // stay longer than 70000 bytes, or the last case would fit and nothing would be thrown.
    for (const std::int64_t room : {0, 1000, 70000}) {
        SCOPED_TRACE(room);
        auto source = MemoryWith(data);
        FailingTarget deflateTarget(room);
        std::uint32_t crc = 0;
        EXPECT_THROW(
            DeflateStream(*source, deflateTarget, {}, dtDeflateN, {}, kRawDeflateWindowBits, crc),
            EWriteError);
        FailingTarget storeTarget(room);
        TStoreStream store(storeTarget, ckCrc32, {}, nullptr, {});
        EXPECT_THROW(store.Store(*source), EWriteError);
    }
}

TEST(HostileTargets, ASourceShorterThanItsSizeIsAReadError) {
    // Reports a size larger than the data it delivers, like a file cut while read.
    class LyingSource : public TMemoryStream32 {
        std::int64_t GetSize() override { return TMemoryStream32::GetSize() + 1000; }
    };
    LyingSource source;
    // Three bytes are there while GetSize says 1003, so the data runs out long before the promised
    // size.
    source.WriteBuffer("abc", 3);
    TMemoryStream32 target;
    EXPECT_THROW(GetStreamCrc(source, {}, nullptr, {}), EReadError);
    std::uint32_t crc = 0;
    EXPECT_THROW(DeflateStream(source, target, {}, dtDeflateN, {}, kRawDeflateWindowBits, crc),
                 EReadError);
}

TEST(HostileMemory, PositionsNearTheLimitRaiseInsteadOfOverflowing) {
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    TMemoryStream32 m;
    // Moving far past the end is allowed by itself. The write of 4 bytes would then end at the
    // limit plus 3, which must be noticed before the sum is formed.
    m.SetPosition(kMax - 1);
    EXPECT_THROW(m.Write("abcd", 4), ERangeError);
    EXPECT_THROW(m.Seek64(10, soFromCurrent), ERangeError);
    char c;
    // Reading past the end is no error; it simply delivers nothing.
    EXPECT_EQ(m.Read(&c, 1), 0);
    EXPECT_THROW(m.SetSize64(-1), ERangeError);
}

} // namespace
} // namespace qm

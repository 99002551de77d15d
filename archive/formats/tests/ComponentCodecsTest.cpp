/*
 * Runs the LZH, -lh1- and gzip entry points through a real component, with an archive file as
 * source and an output file as target. A Fixture supplies the bytes, the place of the packed data
 * and the call to make; ComponentRun opens both files, collects the reported errors and reads the
 * output back. Open has to come before the codec call, and Output after it because it closes the
 * target. The tests compare status, output, checksum and progress counters, so they cover what the
 * component adds around the codecs. Many streams come from external programs, which makes those
 * tests depend on installed tools.
 */
#include "archive/formats/ComponentCodecs.h"
#include "archive/formats/testing/RegisteredFormats.h"

#include "archive/core/FileHandles.h"
#include "archive/codecs/tests/CodecTestSupport.h"
#include "platform/testing/TestSupport.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>

namespace qm::testing {
namespace {

using platform::FileAccess;
using platform::FileDisposition;

// zlib returns the finished CRC, while the component keeps the running value before the final
// inversion. That is why the tests compare this with ~Codec.Crc32.
std::uint32_t Crc32Of(const Bytes& data) {
    return std::uint32_t(crc32_z(0, data.data(), data.size()));
}

// A component running one entry from an archive file on disk into an output file,
// recording what it reports.
class ComponentRun {
public:
    // The handlers capture this, so a ComponentRun must stay where it was built and not be copied
    // or moved.
    ComponentRun() {
        component.OnError = [this](TZipCommon&, const std::string&, const std::string&,
                                   const std::string&, int code) { errors.push_back(code); };
        component.ProgressProc = [this](int byFile, int) {
            lastByFile = byFile;
            // The counter is raised before the comparison, so the first call is number 1 and the
            // default of -1 does not match. Cancelling from inside the callback puts the request
            // in the middle of an entry.
            if (++progressCalls == cancelAtProgress) component.SetCancel(true);
        };
        component.OutputName = (dir / "out.bin").string();
    }
    // Closes the handles before the members go, among them the folder that holds both files.
    ~ComponentRun() {
        platform::CloseFileHandle(entry.Source);
        platform::CloseFileHandle(entry.Target);
    }

    // The entry's packed data starts at `offset` of `archive`.
    CodecEntry& Open(const Bytes& archive, std::size_t offset, std::uint64_t packedSize,
                     std::uint64_t unpackedSize) {
        WriteBytes(dir / "archive", archive);
        entry.Source = platform::OpenFileHandle(dir / "archive", FileAccess::Read,
                                                FileDisposition::OpenExisting);
        // The codec reads from the current position, so the source is placed at the packed data
        // here.
        FileSeekOk(entry.Source, std::int64_t(offset), 0);
        entry.Target = CreateWriteFile(component.OutputName, true);
        entry.PackedSize = packedSize;
        entry.UnpackedSize = unpackedSize;
        // A round total well above the sizes used here lets a test read the bytes counted off as
        // 1e6 minus BytesLeft.
        component.Counters.ArchiveTotal = component.Counters.BytesLeft = 1e6;
        return entry;
    }
    Bytes Output() {
        // The handle is swapped for the invalid one so that the destructor does not close it a
        // second time.
        platform::CloseFileHandle(std::exchange(entry.Target, platform::kInvalidHandle));
        return ReadBytes(dir / "out.bin");
    }

    TZipCommon component;
    CodecEntry entry;
    std::vector<int> errors;
    int progressCalls = 0;
    int cancelAtProgress = -1;
    int lastByFile = -1;

private:
    TempDir dir;
};

// One packed entry and how a component decodes it.
struct Fixture {
    // Left empty when a peer failed or gave no usable entry. The tests assert that it is filled
    // before they run a codec.
    Bytes archive;
    std::size_t offset = 0;
    std::uint64_t packed = 0;
    // Zero for gzip and for the encoder: a deflate stream marks its own end, and the encoder's
    // input length is in packed.
    std::uint64_t unpacked = 0;
    std::function<CodecStatus(ComponentRun&)> decode;
};

Fixture LhaFixture(const Bytes& data, const char* option, const LzhDecodeParams& params) {
    const auto archive = PeerOutput(data, {"jlha", option, "{out}", "{in}"}, "a.lzh");
    if (!archive) return {};
    const auto e = FirstLhaEntry(*archive);
    if (!e) return {};
    // The parameters are captured by value because the function runs long after this call has
    // returned.
    return {*archive, e->dataOffset, e->packedSize, e->unpackedSize,
            [params](ComponentRun& r) { return LzhDecodeEntry(r.component, params, r.entry); }};
}

Fixture GzipFixture(const Bytes& gz) {
    // The range runs to the end of the file, so it includes the trailer and any further members,
    // which the inflater has to walk through itself.
    const std::size_t offset = GzipDataOffset(gz);
    return {gz, offset, gz.size() - offset, 0,
            [](ComponentRun& r) { return GzipInflateEntry(r.component, r.entry); }};
}

Fixture Lh1Fixture(const Bytes& data) {
    // The variable names a script that writes a bare -lh1- stream, hence the offset of zero.
    // Without it the fixture stays empty and the tests that use it fail at their assertion.
    const char* encoder = std::getenv("QM_LH1_ENCODER");
    const auto packed =
        encoder ? PeerOutput(data, {"python3", encoder, "{in}", "{out}"}, "out.lh1") : std::nullopt;
    if (!packed) return {};
    return {*packed, 0, packed->size(), data.size(),
            [](ComponentRun& r) { return Lh1DecodeEntry(r.component, r.entry); }};
}

// A named gzip member.
Bytes Gzip(const Bytes& data, const std::string& level = "-9") {
    TempDir dir;
    WriteBytes(dir / "member.txt", data);
    return ToBytes(RunCommand({"gzip", "-c", level, (dir / "member.txt").string()}).output);
}

// Each entry point over `data`: its three decoders on peer streams, and the encoder.
std::vector<std::pair<std::string, Fixture>> EveryCodec(const Bytes& data) {
    // The labels are more than trace text: the write failure test picks out "-lh5-" by name to
    // expect an exception. For the encoder, archive holds the plain input and packed is its size.
    return {
        {"-lh5-", LhaFixture(data, "ao5q", {kLzhLh5, ckCrc16, false})},
        {"-lh1-", Lh1Fixture(data)},
        {"gzip", GzipFixture(Gzip(data))},
        {"encoder",
         {data, 0, data.size(), 0,
          [](ComponentRun& r) {
              return LzhEncodeEntry(r.component, kLzhEncodeLh5, ckCrc16, false, r.entry);
          }}},
    };
}

TEST(ComponentCodecs, DecodersWriteThroughTheComponentAndKeepItsCrc) {
    QM_REQUIRE_TOOL("jlha");
    QM_REQUIRE_TOOL("gzip");
    QM_REQUIRE_TOOL("python3");
    const Bytes data = MixedData(200000, 3);
    struct Case {
        const char* name;
        Fixture fixture;
        int crcKind;
    };
    const Case cases[] = {
        {"-lh5-", LhaFixture(data, "ao5q", {kLzhLh5, ckCrc16, false}), ckCrc16},
        {"-lh6-", LhaFixture(data, "ao6q", {kLzhLh6, ckCrc16, false}), ckCrc16},
        {"-lh1-", Lh1Fixture(data), ckCrc16},
        {"gzip", GzipFixture(Gzip(data)), ckCrc32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.fixture.archive.empty());
        ComponentRun run;
        run.Open(c.fixture.archive, c.fixture.offset, c.fixture.packed, c.fixture.unpacked);
        EXPECT_EQ(c.fixture.decode(run), CodecStatus::Done);
        EXPECT_TRUE(run.Output() == data);
        // The CRC-16 starts at zero and has no final inversion, so it is compared as it stands,
        // unlike the CRC-32.
        if (c.crcKind == ckCrc16)
            EXPECT_EQ(run.component.Codec.Crc16, LhaCrc16(data));
        else
            EXPECT_EQ(~run.component.Codec.Crc32, Crc32Of(data));
        EXPECT_TRUE(run.errors.empty());
        // The gzip fixture passes an unpacked size of zero, so its percentage has to come from
        // something other than that size.
        EXPECT_EQ(run.lastByFile, 100);
    }
}

TEST(ComponentCodecs, LzhDecoderCountsWrittenBytesOffTheArchiveAndReadsOnlyItsEntry) {
    QM_REQUIRE_TOOL("jlha");
    const Bytes data = MixedData(90000, 4);
    Fixture f = LhaFixture(data, "ao5q", {kLzhLh5, ckCrc16, false});
    ASSERT_FALSE(f.archive.empty());
    // What follows the entry must not be read as its packed data.
    f.archive.resize(f.offset + f.packed);
    // With 5000 foreign bytes behind the entry, a decoder that fills its input buffer past the
    // packed size would leave the source position too far on.
    f.archive.insert(f.archive.end(), 5000, 0xFF);
    ComponentRun run;
    run.Open(f.archive, f.offset, f.packed, f.unpacked);
    EXPECT_EQ(f.decode(run), CodecStatus::Done);
    // Progress over the archive is counted in unpacked bytes, 90000 here, and not in the packed
    // bytes read.
    EXPECT_DOUBLE_EQ(run.component.Counters.BytesLeft, 1e6 - double(data.size()));
    EXPECT_EQ(FileGetPos(run.entry.Source), std::int64_t(f.offset + f.packed));
}

TEST(ComponentCodecs, ArjGarbledEntryIsDecipheredOnInput) {
    QM_REQUIRE_TOOL("arj");
    const Bytes data = MixedData(60000, 5);
    const auto archive =
        PeerOutput(data, {"arj", "a", "-m1", "-gsecret", "-y", "-e", "{out}", "{in}"}, "a.arj");
    ASSERT_TRUE(archive);
    const auto e = FirstArjEntry(*archive);
    ASSERT_TRUE(e);
    // The entry header follows the main header; its byte 11 is added to every
    // password character.
    const std::size_t entryHeader = 4 + ((*archive)[2] | (*archive)[3] << 8) + 4 + 2;
    // The offset adds four bytes of mark and size, the main header itself, its four-byte CRC and a
    // two-byte extended header size taken to be zero. Finding the first mark byte here shows that
    // the sum landed on the entry header, before byte 11 is trusted.
    ASSERT_EQ((*archive)[entryHeader], 0x60);
    std::string password = "secret";
    for (char& ch : password)
        ch = char(ch + (*archive)[entryHeader + 11]);
    ComponentRun run;
    // The type selects the ARJ cipher for the input, and the last decode parameter, true below,
    // turns deciphering on.
    run.component.SetArcType(atArj);
    run.component.Password = password;
    // Position 1 is the first password character. The position carries over between blocks, so an
    // entry has to begin with it reset.
    run.component.Codec.ArjPasswordPos = 1;
    run.Open(*archive, e->dataOffset, e->packedSize, e->unpackedSize);
    EXPECT_EQ(LzhDecodeEntry(run.component, {kLzhArj, ckCrc32, true}, run.entry),
              CodecStatus::Done);
    EXPECT_TRUE(run.Output() == data);
    EXPECT_EQ(~run.component.Codec.Crc32, Crc32Of(data));
}

TEST(ComponentCodecs, CancelStopsEachCodecMidEntry) {
    QM_REQUIRE_TOOL("jlha");
    QM_REQUIRE_TOOL("gzip");
    QM_REQUIRE_TOOL("python3");
    // The size must stay above 256 KiB (262144 bytes): gzip hands over a whole output block before
    // the cancel takes effect, and a smaller entry would already be complete.
    const Bytes data = MixedData(400000, 6);
    for (const auto& [name, f] : EveryCodec(data)) {
        SCOPED_TRACE(name);
        ASSERT_FALSE(f.archive.empty());
        ComponentRun run;
        run.cancelAtProgress = 1;
        run.Open(f.archive, f.offset, f.packed, f.unpacked);
        EXPECT_EQ(f.decode(run), CodecStatus::Cancelled);
        EXPECT_LT(run.Output().size(), data.size()); // gzip: one 256 KiB output block
        // The cancel has to be reported exactly once, however many layers see it.
        EXPECT_EQ(run.errors, std::vector<int>{msgUserCanceled});
    }
}

TEST(ComponentCodecs, WriteFailureIsReportedAndOnlyTheStaticDecoderRaises) {
    QM_REQUIRE_TOOL("jlha");
    QM_REQUIRE_TOOL("gzip");
    QM_REQUIRE_TOOL("python3");
    const Bytes data = MixedData(100000, 7);
    for (const auto& [name, f] : EveryCodec(data)) {
        SCOPED_TRACE(name);
        ASSERT_FALSE(f.archive.empty());
        ComponentRun run;
        run.Open(f.archive, f.offset, f.packed, f.unpacked);
        // A replaced output routine that stores nothing.
        const TWriteBlockProc refuse = [](platform::FileHandle&, int, std::int32_t, int, bool,
                                          void*) { return 0; };
        // Both routines are replaced so that one loop can cover the decoders and the encoder.
        run.component.DecryptAndWriteProc = run.component.EncryptAndWriteProc = refuse;
        if (name == "-lh5-") {
            try {
                f.decode(run);
                // ADD_FAILURE does not leave the test, so the remaining codecs still run.
                ADD_FAILURE() << "no exception";
            } catch (const E_RAISE& e) {
                EXPECT_EQ(e.ECode(), msgErrorWritingFile);
            }
        } else {
            EXPECT_EQ(f.decode(run), CodecStatus::WriteFailed);
        }
        // The error is reported once on both paths, whether the codec raises or returns a status.
        EXPECT_EQ(run.errors, std::vector<int>{msgErrorWritingFile});
    }
}

TEST(ComponentCodecs, CorruptStreamsReportTheFormatsError) {
    // Wraps hand-made bits as an entry that claims 1000 unpacked bytes, so the decoder has to
    // start on a block and cannot finish early.
    auto lzh = [](const Bytes& packed) {
        return Fixture{packed, 0, packed.size(), 1000, [](ComponentRun& r) {
                           return LzhDecodeEntry(r.component, {kLzhLh5, ckCrc16, false}, r.entry);
                       }};
    };
    // The first stream announces a block of one symbol and two code lengths, 1 and 2. They fill
    // 1/2 + 1/4 = 3/4 of the code space, so some bit patterns have no symbol. In the deflate case
    // ten header bytes precede 0xFF, whose lowest bit marks the last block and whose next two bits
    // give the reserved type 3.
    struct Case {
        const char* name;
        Fixture fixture;
        CodecStatus status;
        std::vector<int> errors;
    };
    // Truncated data, and damaged deflate data, are left to the caller's CRC check.
    const Case cases[] = {
        {"LZH code-length code incomplete (lengths 1 and 2 only)",
         lzh(BitWriter(true).Put(16, 1).Put(5, 2).Put(3, 1).Put(3, 2).Finish()),
         CodecStatus::BadData,
         {25120}},
        {"LZH truncated in its block header", lzh({0x00, 0x10}), CodecStatus::InputEnded, {}},
        {"-lh1- truncated",
         {{0x12}, 0, 1, 1000, [](ComponentRun& r) { return Lh1DecodeEntry(r.component, r.entry); }},
         CodecStatus::InputEnded,
         {}},
        {"deflate block type 3",
         GzipFixture({0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 0, 3, 0xFF}),
         CodecStatus::BadData,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ComponentRun run;
        run.Open(c.fixture.archive, c.fixture.offset, c.fixture.packed, c.fixture.unpacked);
        EXPECT_EQ(c.fixture.decode(run), c.status);
        // An empty list means that the status alone carries the failure and nothing is reported
        // through OnError.
        EXPECT_EQ(run.errors, c.errors);
    }
}

TEST(ComponentCodecs, GzipMembersRestartTheCrcAndEachTrailerIsChecked) {
    QM_REQUIRE_TOOL("gzip");
    const Bytes first = MixedData(50000, 8), second = MixedData(70000, 9);
    Bytes gz = Gzip(first);
    const Bytes gz2 = Gzip(second, "-1");
    ASSERT_FALSE(gz.empty());
    ASSERT_FALSE(gz2.empty());
    // Kept before the second member is appended, to find the last byte of the first trailer later.
    // That is the high byte of the little-endian size, so flipping its lowest bit turns 50000 into
    // 50000 + 16777216.
    const std::size_t firstSize = gz.size();
    gz.insert(gz.end(), gz2.begin(), gz2.end());
    Bytes both = first;
    both.insert(both.end(), second.begin(), second.end());
    {
        ComponentRun run;
        const Fixture f = GzipFixture(gz);
        run.Open(f.archive, f.offset, f.packed, 0);
        EXPECT_EQ(f.decode(run), CodecStatus::Done);
        EXPECT_TRUE(run.Output() == both);
        // The value matches the second member alone, so the checksum was started again at the
        // member boundary.
        EXPECT_EQ(~run.component.Codec.Crc32, Crc32Of(second));
    }
    {
        // The first member's stored size is wrong: the entry fails although the last
        // member's CRC would pass.
        gz[firstSize - 1] ^= 1;
        ComponentRun run;
        const Fixture f = GzipFixture(gz);
        run.Open(f.archive, f.offset, f.packed, 0);
        EXPECT_EQ(f.decode(run), CodecStatus::ChecksumMismatch);
        EXPECT_TRUE(run.errors.empty());
    }
}

TEST(ComponentCodecs, EncoderReadsWithTheSourceCrcAndItsOutputDecodesBack) {
    const Bytes data = MixedData(150000, 10);
    struct Case {
        const char* name;
        TArcType type;
        std::string password;
    };
    // BH is paired with a password because its output is enciphered while it is written; the plain
    // case shares the checks with an empty password.
    for (const Case& c : {Case{"plain", atLha, ""}, Case{"BH, encrypted", atBh, "pw"}}) {
        SCOPED_TRACE(c.name);
        ComponentRun run;
        run.component.SetArcType(c.type);
        run.component.Codec.Keys.InitKeys(c.password);
        run.Open(data, 0, data.size(), 0);
        EXPECT_EQ(
            LzhEncodeEntry(run.component, kLzhEncodeLh6, ckCrc32, !c.password.empty(), run.entry),
            CodecStatus::Done);
        // The checksum and the byte counter follow the plain source, so neither changes with
        // packing or encryption.
        EXPECT_EQ(~run.component.Codec.Crc32, Crc32Of(data));
        EXPECT_DOUBLE_EQ(run.component.Counters.BytesLeft, 1e6 - double(data.size()));
        Bytes packed = run.Output();
        ASSERT_LT(packed.size(), data.size());
        if (!c.password.empty()) {
            // Fresh keys are needed because the component's own have moved on while encrypting.
            // Deciphering comes before decoding, the reverse of how the data was written.
            TZipKeys keys;
            keys.InitKeys(c.password);
            keys.DecryptBuffer(packed.data(), packed.size());
        }
        // The window parameters must match the -lh6- ones used for encoding. This decoder works in
        // memory, so the check does not lean on the component.
        const Coded back = DecodeLzh(kLzhLh6, packed, data.size());
        EXPECT_EQ(back.status, CodecStatus::Done);
        EXPECT_TRUE(back.data == data);
    }
    ComponentRun run;
    // Random bytes do not shrink, so the encoder gives up with a status of its own. That is an
    // ordinary outcome and is not reported as an error.
    const Bytes noise = RandomData(20000, 11);
    run.Open(noise, 0, noise.size(), 0);
    EXPECT_EQ(LzhEncodeEntry(run.component, kLzhEncodeLh5, ckCrc16, false, run.entry),
              CodecStatus::Unpackable);
    EXPECT_TRUE(run.errors.empty());
}

} // namespace
} // namespace qm::testing

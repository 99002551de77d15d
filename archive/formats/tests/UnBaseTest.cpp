/*
 * Runs TUnBase's extraction over in-memory pieces and checks what lands on disk. A test fills the
 * reader's piece list and sets callbacks or modes, then calls Extract(), which opens the archive
 * file where the type needs it and hands over to ExtractIt. That override takes each piece through
 * naming, the begin check, opening, writing and finishing, and the tests compare the resulting
 * files, counts and reported errors. The last test checks the ShiftChars helper by itself.
 */
#include "archive/core/UnBase.h"
#include "archive/core/tests/CoreTestSupport.h"
#include "archive/formats/testing/RegisteredFormats.h"
#include "archive/core/Crc.h"
#include "archive/core/EngineError.h"
#include "platform/testing/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace qm {
namespace {

namespace fs = std::filesystem;

// One piece of output: a whole file, or the continuation of the file before it as a
// volume-spanning reader writes it.
struct Piece {
    std::string name;
    std::string data;
    // Set on the later piece; the piece before it learns of this by looking ahead in ExtractIt.
    bool continued = false;
    bool garbled = false; // copied as a stored entry with the ARJ password
};

// A reader whose "archive" is a list of pieces, walked the way every format walks its
// entries.
class PieceReader : public TUnBase {
public:
    std::vector<Piece> pieces;
    std::string arjPassword;
    // Nothing in ExtractIt resets this or hadStream, so a test that runs the reader more than once
    // clears both itself.
    int calls = 0;
    bool hadStream = false;

protected:
    void ExtractIt(std::unique_ptr<TFileStream32>& archive) override {
        ++calls;
        hadStream = archive != nullptr;
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            const Piece& piece = pieces[i];
            if (GetCancel()) break;
            // Mode and look-ahead have to be set before the name is settled and the output opened.
            // For "first-" then "second": piece 0 gets omFile with OutputContinues true, piece 1
            // gets omAppend with OutputContinues false, as no piece follows.
            OutputMode = piece.continued ? omAppend : omFile;
            OutputContinues = i + 1 < pieces.size() && pieces[i + 1].continued;
            StoredEntryName = piece.name;
            // A declined or skipped piece doesn't end the walk, so its continuation is still
            // offered to the base class, which must turn it down by itself.
            if (!SetOutputName(piece.name) || !BeginFile(false)) continue;
            platform::FileHandle handle = platform::kInvalidHandle;
            const bool opened = OpenOutput(handle);
            // Reset before the result is looked at, so a failed open doesn't leave append mode
            // behind either.
            OutputMode = omFile;
            if (!opened) continue;
            std::string bytes = piece.data;
            if (piece.garbled) {
                // The key position goes back to the start for each garbled entry; 1 is the key's
                // first character, matching the test, which garbles from key[0].
                Password = arjPassword;
                Codec.ArjPasswordPos = 1;
                UnStore(*testing::MemoryWith(bytes), handle,
                        static_cast<std::int64_t>(bytes.size()), true);
            } else {
                DecryptAndWriteProc(handle, 1, static_cast<std::int32_t>(bytes.size()), ckCrc32,
                                    false, bytes.data());
            }
            FinishOutput(handle, faArchive, 0x5A8F6C21, piece.name);
            // Pieces carry no checksum to compare, so each one written is reported as good.
            EntryVerdict(true);
        }
    }
};

class UnBaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The content is never parsed; the file only has to exist, since an ARJ extraction reports
        // an error when it can't open its archive.
        testing::WriteFile(dir / "archive", "pieces");
        reader.StoreArchiveFile((dir / "archive").string());
        reader.StoreArcType(atArj);
        reader.SetExtractDir(out.string());
        reader.OnError = [this](TZipCommon&, const std::string& file, const std::string&,
                                const std::string&, int code) {
            // Only the file name is kept, as the temporary folder's path differs from run to run
            // and the tests compare with fixed text.
            errors.push_back(std::to_string(code) + " " + fs::path(file).filename().string());
        };
        fs::create_directories(out);
    }

    testing::TempDir dir;
    // Initialised from dir, so it must stay declared after it.
    fs::path out = dir / "out";
    PieceReader reader;
    std::vector<std::string> errors;
};

TEST_F(UnBaseTest, ContinuedPieceIsAppendedOnlyToTheFileThisRunWrote) {
    const std::vector<Piece> split = {{"big.bin", "first-"}, {"big.bin", "second", true}};
    const struct {
        const char* name;
        std::function<void(PieceReader&)> setup;
        int count;
        const char* big;   // big.bin afterwards
        const char* moved; // moved.bin afterwards (empty: missing)
    } cases[] = {
        {"written whole", [](PieceReader&) {}, 1, "first-second", ""},
        {"first piece declined",
         [](PieceReader& r) {
             // Refuses the first call (1 > 1 is false) and would accept any later one, so "old"
             // surviving shows that accepting a continuation isn't enough to have it appended.
             r.OnBegin = [calls = 0](TZipCommon&, const std::string&, int, bool& extract) mutable {
                 extract = ++calls > 1;
             };
         },
         0, "old", ""},
        {"skipped as existing", [](PieceReader& r) { r.OverwriteMode = omSkip; }, 0, "old", ""},
        {"first piece renamed",
         [](PieceReader& r) {
             r.ConfirmOverwrites = true;
             r.OnFileExists = [](TZipCommon&, const std::string& name, std::string& newName,
                                 TOverwriteMode&) {
                 // Only the first piece's file is renamed; the second still says big.bin, yet its
                 // data must follow into moved.bin.
                 newName = (fs::path(name).parent_path() / "moved.bin").string();
             };
         },
         1, "old", "first-second"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new reader for each row keeps one row's callbacks and overwrite mode out of the next.
        PieceReader r;
        r.StoreArchiveFile(reader.ArchiveFile());
        r.StoreArcType(atArj);
        r.SetExtractDir(out.string());
        r.pieces = split;
        c.setup(r);
        fs::remove_all(out);
        fs::create_directories(out);
        testing::WriteFile(out / "big.bin", "old");
        EXPECT_EQ(r.Extract(), c.count);
        EXPECT_EQ(testing::ReadFile(out / "big.bin"), c.big);
        EXPECT_EQ(fs::exists(out / "moved.bin") ? testing::ReadFile(out / "moved.bin") : "",
                  c.moved);
    }
}

// The continuation goes on in the file kept aside, never through the entry's name: a
// link put there in between is replaced, not written through.
TEST_F(UnBaseTest, ContinuationIsNotWrittenThroughTheName) {
    reader.pieces = {{"big.bin", "first-"}, {"big.bin", "second", true}};
    testing::WriteFile(dir / "victim", "untouched");
    reader.OnBegin = [&](TZipCommon&, const std::string&, int count, bool&) {
        if (count == 1) {
            // The name has to be free first, because create_symlink throws if something is already
            // there, while remove accepts a missing file.
            fs::remove(out / "big.bin");
            fs::create_symlink(dir / "victim", out / "big.bin");
        }
    };
    reader.Extract();
    EXPECT_EQ(testing::ReadFile(dir / "victim"), "untouched");
    EXPECT_FALSE(fs::is_symlink(out / "big.bin"));
    // Without this check the test would also pass if the continuation were simply dropped.
    EXPECT_EQ(testing::ReadFile(out / "big.bin"), "first-second");
}

TEST_F(UnBaseTest, TextTranslationIsKeptForTheGzipFamilyOnly) {
    const struct {
        TArcType type;
        const char* written;
        bool kept;
    } cases[] = {
        {atGZip, "a\r\nb\r\n", true}, {atMsGZ, "a\r\nb\r\n", true}, {atArj, "a\nb\n", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        reader.StoreArcType(c.type);
        // Set again for each row, because extracting a type outside the gzip family clears it.
        reader.AsciiTranslation = true;
        reader.pieces = {{"t.txt", "a\nb\n"}};
        EXPECT_EQ(reader.Extract(), 1);
        EXPECT_EQ(testing::ReadFile(out / "t.txt"), c.written);
        EXPECT_EQ(reader.AsciiTranslation, c.kept);
    }
}

TEST_F(UnBaseTest, StoredArjEntryIsUngarbledAsItIsRead) {
    std::string garbled = "secret text";
    const std::string key = "pw";
    // XOR undoes itself, so applying the same repeating key again gives the text back: 's' ^ 'p'
    // is 0x03, and 0x03 ^ 'p' is 's'.
    for (size_t i = 0; i < garbled.size(); ++i)
        garbled[i] ^= key[i % key.size()];
    reader.arjPassword = key;
    reader.pieces = {{"s.txt", garbled, false, true}};
    EXPECT_EQ(reader.Extract(), 1);
    EXPECT_EQ(testing::ReadFile(out / "s.txt"), "secret text");
}

// With a missing archive, ARJ reports the error and never reaches ExtractIt, while the cabinet and
// RAR types still reach it with a null stream. OnDeactivate fires once in each case, the failed
// open included.
TEST_F(UnBaseTest, TypesOpenedByTheirLibraryGetNoStream) {
    int deactivated = 0;
    reader.OnDeactivate = [&](TZipCommon&) { ++deactivated; };
    const struct {
        TArcType type;
        const char* archive;
        int calls;
        bool hadStream;
        std::vector<std::string> errors;
    } cases[] = {
        {atArj, "archive", 1, true, {}},
        {atArj, "missing", 0, false, {"25235 missing"}},
        {atCab, "missing", 1, false, {}},
        {atRarExe, "missing", 1, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.archive);
        reader.calls = deactivated = 0;
        reader.hadStream = false;
        errors.clear();
        reader.StoreArchiveFile((dir / c.archive).string());
        reader.StoreArcType(c.type);
        reader.Extract();
        EXPECT_EQ(reader.calls, c.calls);
        EXPECT_EQ(reader.hadStream, c.hadStream);
        EXPECT_EQ(errors, c.errors);
        EXPECT_EQ(deactivated, 1);
    }
}

TEST(ShiftChars, MovesEveryCharacterModulo256) {
    // 0xFF + 2 is 0x101, which wraps to 0x01; passing true shifts back, so 0x01 - 2 wraps to 0xFF.
    EXPECT_EQ(ShiftChars(false, "ab\xff", 2), "cd\x01");
    EXPECT_EQ(ShiftChars(true, "cd\x01", 2), "ab\xff");
    EXPECT_EQ(ShiftChars(false, "", 5), "");
}

} // namespace
} // namespace qm

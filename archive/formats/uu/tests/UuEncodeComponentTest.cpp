// The encoder component: its naming rules, the checks before it writes, the existing
// output, and volumes on disk read back by the reader.
#include "archive/formats/uu/UUEncode.h"
#include "archive/formats/uu/tests/UuTestSupport.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::Tree;

using Files = std::map<std::string, std::string>;

// What one run gave: the result of Compress, the errors as strings, and the pass flag of each
// OnEnd call in order.
struct EncodeRun {
    int count = 0;
    std::vector<std::string> errors;
    std::vector<bool> ends;
};

// Sets the handlers, runs the encoder once and returns what they gathered. The handlers refer to
// the local run and are set anew by each call, so an encoder can go through here several times but
// should not be run directly afterwards.
EncodeRun RunEncoder(TUUEncode& encoder) {
    EncodeRun run;
    encoder.OnError = [&run](TZipCommon&, const std::string& file, const std::string& extended,
                             const std::string&, int code) {
        // The folder is cut off, so expected errors need not know the temporary path; the extended
        // text follows only where there is one.
        run.errors.push_back(std::to_string(code) + " " + fs::path(file).filename().string() +
                             (extended.empty() ? "" : " " + extended));
    };
    encoder.OnEnd = [&run](TZipCommon&, const std::string&, bool pass) {
        run.ends.push_back(pass);
    };
    run.count = encoder.Compress();
    return run;
}

// The calls build on each other, so their order matters. The source name is kept as given, while
// the output name gets the extension: README becomes README.uue and report.doc becomes report.uue,
// the dot in data.d playing no part. The default extension is put in lower case and added just to
// names without one, so mail becomes mail.xxe and a.b stays. A lone dot empties the output name,
// and after cmDeflate the method reads cmUUEncode.
TEST(UuEncodeComponent, NamingRules) {
    TUUEncode encoder;
    encoder.SetArchiveFile("/data/README");
    EXPECT_EQ(encoder.ArchiveFile(), "/data/README");
    EXPECT_EQ(encoder.ArcType(), atUUE);
    EXPECT_EQ(encoder.OutFilename(), "/data/README.uue");
    encoder.SetArchiveFile("/data.d/report.doc");
    EXPECT_EQ(encoder.OutFilename(), "/data.d/report.uue");
    encoder.SetOutFilename("/out.d/mail");
    EXPECT_EQ(encoder.OutFilename(), "/out.d/mail.uue");
    encoder.SetArchiveFile("/data/README");
    encoder.SetDefaultExt(".XXE");
    EXPECT_EQ(encoder.ArchiveFile(), "/data/README");
    encoder.SetOutFilename("mail");
    EXPECT_EQ(encoder.OutFilename(), "mail.xxe");
    encoder.SetOutFilename("a.b");
    EXPECT_EQ(encoder.OutFilename(), "a.b");
    encoder.SetOutFilename(".");
    EXPECT_EQ(encoder.OutFilename(), "");
    encoder.SetCompressMethod(cmDeflate);
    EXPECT_EQ(encoder.CompressMethod(), cmUUEncode);
}

// A source without extension is read as it is, never renamed.
TEST(UuEncodeComponent, EncodesAFileWithoutExtension) {
    TempDir dir;
    testing::WriteFile(dir / "README", "A");
    TUUEncode encoder;
    encoder.SetArchiveFile((dir / "README").string());
    const EncodeRun run = RunEncoder(encoder);
    EXPECT_EQ(run.count, 1);
    EXPECT_EQ(run.ends, std::vector<bool>{true});
    // The tree shows that README is still there under its own name. The data line holds one byte:
    // the count character is 32 + 1, and 'A' gives the values 16 and 16, both written as 0, then
    // two zeros of padding written as backquotes.
    EXPECT_EQ(
        Tree(dir.path()),
        (Files{{"README", "A"},
               {"README.uue",
                "UUEncode  4.8\r\n\r\nbegin 644 README\r\n!00``\r\n`\r\nend\r\n1 bytes\r\n"}}));
}

TEST(UuEncodeComponent, ZeroAndOneByteInputs) {
    for (const TCompressMethod method : {cmUUEncode, cmXXEncode, cmBase64})
        for (const std::string bytes : {"", "\xff"}) {
            SCOPED_TRACE(std::to_string(method) + " " + std::to_string(bytes.size()));
            TempDir dir;
            testing::WriteFile(dir / "in.bin", bytes);
            TUUEncode encoder;
            encoder.SetArchiveFile((dir / "in.bin").string());
            // The output name was formed before the method is set and stays in.uue for XX as well,
            // which is why the decoding below opens that name for both.
            encoder.SetCompressMethod(method);
            EXPECT_EQ(RunEncoder(encoder).ends, std::vector<bool>{true});
            // The reader takes UU and XX, so for Base64 the passed run is the whole check.
            if (method == cmBase64) continue;
            EXPECT_TRUE(testing::DecodeInto(dir / "in.uue", dir / "out").AllPassed());
            EXPECT_EQ(Tree(dir / "out"), (Files{{"in.bin", bytes}}));
        }
}

// Each case changes one setting of an otherwise good encoder. The run must then end with exactly
// one error and a count of zero, before an output file exists.
TEST(UuEncodeComponent, RefusedRuns) {
    TempDir dir;
    testing::WriteFile(dir / "in.bin", "data");
    struct Case {
        const char* name;
        std::function<void(TUUEncode&)> setUp;
        std::string error;
    };
    const Case cases[] = {
        {"no output name", [](TUUEncode& e) { e.SetOutFilename("."); }, "25244 OutFile"},
        {"delete", [](TUUEncode& e) { e.Switch = swDelete; }, "25243 in.uue"},
        {"Base64 in volumes",
         [](TUUEncode& e) {
             e.SetCompressMethod(cmBase64);
             e.KBytesPerVolume = 1;
         },
         "25243 in.uue"},
        {"output is the input",
         [&dir](TUUEncode& e) { e.SetOutFilename((dir / "in.bin").string()); }, "25191 in.bin"},
        {"missing input", [&dir](TUUEncode& e) { e.StoreArchiveFile((dir / "none.bin").string()); },
         "25235 none.bin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TUUEncode encoder;
        encoder.SetArchiveFile((dir / "in.bin").string());
        // Runs after SetArchiveFile, so a case can replace the names that call has set.
        c.setUp(encoder);
        const EncodeRun run = RunEncoder(encoder);
        EXPECT_EQ(run.count, 0);
        EXPECT_EQ(run.errors, std::vector<std::string>{c.error});
        // Matters most where the output is the input: opening it for writing would already have
        // emptied it.
        EXPECT_EQ(testing::ReadFile(dir / "in.bin"), "data");
        EXPECT_FALSE(fs::exists(dir / "in.uue"));
    }
}

TEST(UuEncodeComponent, ExistingOutput) {
    TempDir dir;
    testing::WriteFile(dir / "in.bin", "A");
    testing::WriteFile(dir / "in.uue", "old");
    TUUEncode encoder;
    encoder.SetArchiveFile((dir / "in.bin").string());
    // No OnFileExists handler is set yet, so nobody can decide about the old file and the run
    // reports 25270.
    encoder.OverwriteMode = omSkip;
    EXPECT_EQ(RunEncoder(encoder).errors, std::vector<std::string>{"25270 in.uue OnFileExists"});
    // OverwriteMode stays omSkip, yet the handler's answer decides. Skipping comes first, because
    // it must find the old content still in place; the second round then replaces it.
    for (const TOverwriteMode answer : {omSkip, omOverwrite}) {
        int asked = 0;
        encoder.OnFileExists = [&](TZipCommon&, const std::string&, TDateTime,
                                   TOverwriteMode& mode) {
            ++asked;
            mode = answer;
        };
        const EncodeRun run = RunEncoder(encoder);
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(run.count, answer == omOverwrite ? 1 : 0);
        EXPECT_EQ(testing::ReadFile(dir / "in.uue").substr(0, 8),
                  answer == omOverwrite ? "UUEncode" : "old");
    }
    // Names the file of the last run, the one that overwrote.
    EXPECT_EQ(encoder.WrittenFiles(), std::vector<std::string>{(dir / "in.uue").string()});
    // A skipped run names nothing, whatever the run before it wrote.
    encoder.OverwriteMode = omSkip;
    // The handler set in the loop refers to asked and answer, which no longer exist, so it has to
    // be replaced before the encoder runs again.
    encoder.OnFileExists = [](TZipCommon&, const std::string&, TDateTime, TOverwriteMode& mode) {
        mode = omSkip;
    };
    EXPECT_EQ(RunEncoder(encoder).count, 0);
    EXPECT_TRUE(encoder.WrittenFiles().empty());
}

// The first progress call asks for the cancel. OnEnd must still come, once and with false, and the
// file must not be counted.
TEST(UuEncodeComponent, CancelFailsTheRun) {
    TempDir dir;
    testing::WriteFile(dir / "in.bin", testing::SampleBytes(100000));
    TUUEncode encoder;
    encoder.SetArchiveFile((dir / "in.bin").string());
    encoder.OnProgress = [](TZipCommon& c, std::uint8_t, std::uint8_t) { c.SetCancel(true); };
    const EncodeRun run = RunEncoder(encoder);
    EXPECT_EQ(run.count, 0);
    EXPECT_EQ(run.ends, std::vector<bool>{false});
}

TEST(UuEncodeComponent, VolumesOnDiskReadBack) {
    for (const TCompressMethod method : {cmUUEncode, cmXXEncode}) {
        SCOPED_TRACE(method);
        TempDir dir;
        const std::string bytes = testing::SampleBytes(3000);
        testing::WriteFile(dir / "src" / "d.bin", bytes);
        TUUEncode encoder;
        encoder.SetArchiveFile((dir / "src" / "d.bin").string());
        // Both methods write to set.uue, so the extension tells the reader nothing about the
        // alphabet. The XX run writes a table, the UU run does not.
        encoder.SetOutFilename((dir / "set.uue").string());
        encoder.SetCompressMethod(method);
        encoder.KBytesPerVolume = 1;
        encoder.WriteTableToFile = method == cmXXEncode;
        const EncodeRun run = RunEncoder(encoder);
        EXPECT_EQ(run.ends, std::vector<bool>{true});
        // 67 data lines and the zero line, 13 a volume.
        EXPECT_TRUE(fs::exists(dir / "set.uu6"));
        EXPECT_FALSE(fs::exists(dir / "set.uu7"));
        // WrittenFiles must give the volumes in the order of their numbers, the first under the
        // plain output name.
        std::vector<std::string> written = {(dir / "set.uue").string()};
        for (int volume = 2; volume <= 6; ++volume)
            written.push_back((dir / ("set.uu" + std::to_string(volume))).string());
        EXPECT_EQ(encoder.WrittenFiles(), written);
        const testing::ReaderRun read = testing::DecodeInto(dir / "set.uue", dir / "out");
        EXPECT_TRUE(read.AllPassed());
        EXPECT_EQ(Tree(dir / "out"), (Files{{"d.bin", bytes}}));
    }
}

} // namespace
} // namespace qm

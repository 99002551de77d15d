// Imploded zip entries written by the test encoder in every variant, checked by the
// peer first and then extracted and tested with ours.
#include "archive/core/tests/CoreTestSupport.h"
#include "archive/formats/zip/UnZip.h"
#include "archive/formats/testing/RegisteredFormats.h"
#include "platform/testing/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>

namespace qm {
namespace {

namespace fs = std::filesystem;

// Builds imploded archives from seven fixed inputs and checks that they read back byte for byte.
// SetUp writes the inputs to disk and hooks the reader's callbacks to two members, errors and
// verdicts, which the tests inspect afterwards. Each test then runs the encoder, lets unzip accept
// the archive, and only then turns to our reader. The order of this list is the order of the
// entries in the archive, and its names must match the keys of the map in SetUp.
const std::vector<std::string> kInputs = {"empty",  "one",   "runs", "text",
                                          "random", "far8k", "far4k"};

class ZipExplodeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Noise offers no long match within one block, so the long match is the second copy: 8192
        // bytes back here, 4096 bytes back for far4k. A 4096 window cannot reach the far8k copy,
        // which is why both blocks are needed.
        const std::string far8k = testing::NoiseBytes(8192, 7);
        const std::string far4k = testing::NoiseBytes(4096, 9);
        const std::map<std::string, std::string> inputs = {
            {"empty", ""},
            {"one", "1"},
            // Runs longer than the longest match, so lengths reach the 8-bit extension.
            {"runs", std::string(5000, 'a') + "bcd" + std::string(20000, '\0') + "xyz"},
            {"text", testing::MixedBytes(60000, 3)},
            {"random", testing::NoiseBytes(20000, 5)},
            // A block repeated one window later: distances of exactly the window size.
            {"far8k", far8k + far8k},
            {"far4k", far4k + far4k},
        };
        fs::create_directories(src);
        for (const auto& [name, bytes] : inputs)
            testing::WriteFile(src / name, bytes);
        reader.OnError = [this](TZipCommon&, const std::string& file, const std::string&,
                                const std::string&,
                                int code) { errors.push_back(std::to_string(code) + " " + file); };
        // Keyed by the bare file name, so a second verdict for the same entry replaces the first
        // and the size counts distinct entries.
        reader.OnEnd = [this](TZipCommon&, const std::string& file, bool pass) {
            verdicts[fs::path(file).filename().string()] = pass;
        };
    }

    // Runs the encoder over the inputs; its report of the longest distance and match.
    std::string Implode(const fs::path& archive, std::vector<std::string> options) {
        std::vector<std::string> argv = {"python3", std::getenv("QM_IMPLODE_ENCODER")};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.push_back(archive.string());
        for (const std::string& name : kInputs)
            argv.push_back((src / name).string());
        const testing::CommandResult r = testing::RunCommand(argv);
        // Not an ASSERT, because gtest's fatal assertions need a function that returns void.
        EXPECT_EQ(r.exitCode, 0);
        return r.output;
    }

    // Every input came out of the archive into folder as it went in, and as the peer
    // reads it.
    void ExpectInputsIn(const fs::path& folder, const fs::path& archive,
                        const std::string& password = "") {
        for (const std::string& name : kInputs) {
            SCOPED_TRACE(name);
            // Read back from src, since the map of inputs is local to SetUp.
            const std::string expected = testing::ReadFile(src / name);
            EXPECT_EQ(testing::ReadFile(folder / name), expected);
            EXPECT_EQ(
                testing::RunCommand({"unzip", "-p", "-P", password, archive.string(), name}).output,
                expected);
        }
    }

    testing::TempDir dir;
    // Initialised from dir, so it must stay declared after it.
    fs::path src = dir / "src";
    TUnZip reader;
    std::vector<std::string> errors;
    std::map<std::string, bool> verdicts;
};

TEST_F(ZipExplodeTest, EveryVariantExtractsAsThePeerReadsIt) {
    QM_REQUIRE_TOOL("python3");
    QM_REQUIRE_TOOL("unzip");
    const char* arctool = std::getenv("QM_ARCTOOL");
    ASSERT_NE(arctool, nullptr);
    const struct {
        const char* window;
        const char* trees;
        // The shortest match equals the number of trees, and a length adds up to 63 plus an 8-bit
        // extension: 2 + 63 + 255 = 320, or 321 with three trees.
        const char* reach; // the longest distance and match the encoder used
    } variants[] = {
        {"4096", "2", "maxdist 4096 maxlen 320\n"},
        {"4096", "3", "maxdist 4096 maxlen 321\n"},
        {"8192", "2", "maxdist 8192 maxlen 320\n"},
        {"8192", "3", "maxdist 8192 maxlen 321\n"},
    };
    for (const auto& v : variants) {
        const std::string name = std::string("w") + v.window + "-t" + v.trees;
        SCOPED_TRACE(name);
        const fs::path archive = dir / (name + ".zip");
        EXPECT_EQ(Implode(archive, {"--window", v.window, "--trees", v.trees}), v.reach);
        // Stops here if the peer rejects the archive, so an encoder fault isn't blamed on our
        // reader.
        ASSERT_EQ(testing::RunCommand({"unzip", "-tq", archive.string()}).exitCode, 0);

        // Without this, verdicts left from the previous variant would satisfy the count and pass
        // checks below.
        verdicts.clear();
        reader.SetArchiveFile(archive.string());
        reader.SetExtractDir((dir / name).string());
        reader.FileSpec = {"*"};
        EXPECT_EQ(reader.Extract(), int(kInputs.size()));
        EXPECT_EQ(verdicts.size(), kInputs.size());
        for (const auto& [file, pass] : verdicts)
            EXPECT_TRUE(pass) << file;
        ExpectInputsIn(dir / name, archive);

        std::string allOk;
        for (const std::string& input : kInputs)
            allOk += input + "\tOK\n";
        // The output is compared whole, so arctool must print one line per entry in the order of
        // kInputs.
        const testing::CommandResult tested =
            testing::RunCommand({arctool, "test", archive.string()});
        EXPECT_EQ(tested.output, allOk);
        EXPECT_EQ(tested.exitCode, 0);
        // A folder of its own, so files the reader has already extracted cannot stand in for
        // arctool's.
        const fs::path byTool = dir / (name + ".tool");
        ASSERT_EQ(
            testing::RunCommand({arctool, "extract", archive.string(), byTool.string()}).exitCode,
            0);
        ExpectInputsIn(byTool, archive);
    }
    // The list is not cleared between variants, so one check covers them all.
    EXPECT_EQ(errors, std::vector<std::string>{});
}

TEST_F(ZipExplodeTest, EncryptedEntriesAreDecipheredAsTheyAreRead) {
    QM_REQUIRE_TOOL("python3");
    QM_REQUIRE_TOOL("unzip");
    const fs::path archive = dir / "secret.zip";
    Implode(archive, {"--window", "4096", "--trees", "3", "--password", "pw"});
    ASSERT_EQ(testing::RunCommand({"unzip", "-tq", "-P", "pw", archive.string()}).exitCode, 0);
    reader.Passwords = {"pw"};
    reader.SetArchiveFile(archive.string());
    reader.SetExtractDir((dir / "out").string());
    reader.FileSpec = {"*"};
    EXPECT_EQ(reader.Test(), int(kInputs.size()));
    // Testing deciphers and checks the entries but must not create the extract folder. This has to
    // be checked before Extract makes it.
    EXPECT_FALSE(fs::exists(dir / "out"));
    EXPECT_EQ(verdicts.size(), kInputs.size());
    for (const auto& [file, pass] : verdicts)
        EXPECT_TRUE(pass) << file;
    EXPECT_EQ(reader.Extract(), int(kInputs.size()));
    ExpectInputsIn(dir / "out", archive, "pw");
    EXPECT_EQ(errors, std::vector<std::string>{});
}

} // namespace
} // namespace qm

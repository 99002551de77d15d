// Shrunk and reduced zip entries written by the test-only encoder (zip_legacy.py),
// checked by the peer where one decodes the method, then read by TUnZip and arctool.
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

// Inputs that reach the edges of both methods: nothing, one byte, a long run (long
// copies, deep strings), text with the reduce escape byte 144 in it, noise (more
// than 8192 distinct strings: 13-bit codes and clears of a full table) and a mix.
std::map<std::string, std::string> Inputs() {
    std::string text;
    for (int i = 0; i < 400; ++i)
        text += "Line " + std::to_string(i) + ": the \x90 byte and \x90\x90 pairs.\n";
    return {{"empty", ""},
            {"one", "x"},
            {"run", std::string(100000, 'a')},
            {"text.txt", text},
            {"noise.bin", testing::NoiseBytes(70000, 7)},
            {"mixed.bin", testing::MixedBytes(150000, 3)}};
}

class ZipLegacyTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const auto& [name, bytes] : inputs)
            testing::WriteFile(dir / "src" / name, bytes);
        reader.OnError = [this](TZipCommon&, const std::string&, const std::string&,
                                const std::string&, int code) { errors.push_back(code); };
        reader.OnEnd = [this](TZipCommon&, const std::string& file, bool pass) {
            verdicts[fs::path(file).filename().string()] = pass;
        };
        reader.OnGetPassword = [](TZipCommon&, const std::string&, std::string& password,
                                  bool& tryAgain) {
            password = "secret";
            tryAgain = true;
        };
    }

    // An archive of every input with `method`, made by the test encoder.
    fs::path Encode(const std::string& name, int method, std::vector<std::string> options = {}) {
        const fs::path archive = dir / name;
        std::vector<std::string> argv = {"python3",
                                         std::string(std::getenv("QM_SOURCE_DIR")) +
                                             "/archive/formats/zip/tests/zip_legacy.py",
                                         archive.string()};
        argv.insert(argv.end(), options.begin(), options.end());
        for (const auto& [file, bytes] : inputs)
            argv.push_back(std::to_string(method) + "=" + (dir / "src" / file).string());
        EXPECT_EQ(testing::RunCommand(argv).exitCode, 0);
        return archive;
    }

    // Extracts with TUnZip and with arctool and compares every file with its source;
    // arctool's test reports every entry OK.
    void ExpectReadBack(const fs::path& archive, const std::vector<std::string>& arctoolOptions) {
        const fs::path out = dir / ("out-" + archive.stem().string());
        errors.clear();
        reader.SetArchiveFile(archive.string());
        reader.SetExtractDir(out.string());
        reader.FileSpec = {"*"};
        EXPECT_EQ(reader.Extract(), int(inputs.size()));
        EXPECT_TRUE(errors.empty());
        for (const auto& [name, bytes] : inputs) {
            EXPECT_EQ(testing::ReadFile(out / name), bytes) << archive << " " << name;
            EXPECT_TRUE(verdicts[name]) << archive << " " << name;
        }
        const auto arctool = [&](std::vector<std::string> args) {
            std::vector<std::string> argv = {std::getenv("QM_ARCTOOL"), args[0]};
            argv.insert(argv.end(), arctoolOptions.begin(), arctoolOptions.end());
            argv.insert(argv.end(), args.begin() + 1, args.end());
            return testing::RunCommand(argv);
        };
        const testing::CommandResult tested = arctool({"test", archive.string()});
        EXPECT_EQ(tested.exitCode, 0) << tested.output;
        const fs::path extracted = dir / ("arctool-" + archive.stem().string());
        EXPECT_EQ(arctool({"extract", archive.string(), extracted.string()}).exitCode, 0);
        for (const auto& [name, bytes] : inputs) {
            EXPECT_NE(tested.output.find(name + "\tOK\n"), std::string::npos) << tested.output;
            EXPECT_EQ(testing::ReadFile(extracted / name), bytes) << name;
        }
    }

    const std::map<std::string, std::string> inputs = Inputs();
    testing::TempDir dir;
    TUnZip reader;
    std::vector<int> errors;
    std::map<std::string, bool> verdicts;
};

TEST_F(ZipLegacyTest, ShrunkEntriesEqualTheSourceAndThePeer) {
    QM_REQUIRE_TOOL("python3");
    QM_REQUIRE_TOOL("unzip");
    struct Case {
        std::string archive;
        std::vector<std::string> options, peerOptions;
    };
    const Case cases[] = {
        {"shrink.zip", {}, {}},
        // Partial clears at many points, not only when the table is full.
        {"clears.zip", {"--clear-every", "7"}, {}},
        {"crypt.zip", {"--password", "secret"}, {"-P", "secret"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive);
        const fs::path archive = Encode(c.archive, 1, c.options);
        std::vector<std::string> check = {"unzip", "-tq"};
        check.insert(check.end(), c.peerOptions.begin(), c.peerOptions.end());
        check.push_back(archive.string());
        ASSERT_EQ(testing::RunCommand(check).exitCode, 0) << "the peer refuses the fixture";
        ExpectReadBack(archive, c.options.size() && c.options[0] == "--password"
                                    ? std::vector<std::string>{"--password", "secret"}
                                    : std::vector<std::string>{});
        for (const auto& [name, bytes] : inputs) {
            std::vector<std::string> print = {"unzip", "-p"};
            print.insert(print.end(), c.peerOptions.begin(), c.peerOptions.end());
            print.insert(print.end(), {archive.string(), name});
            EXPECT_EQ(testing::RunCommand(print).output, bytes) << name;
        }
    }
}

// No installed peer decodes reduced entries (the peers' unzip, 7-Zip and unar builds
// leave the method out), so these are read back against their sources only.
TEST_F(ZipLegacyTest, ReducedEntriesOfEveryFactorEqualTheSource) {
    QM_REQUIRE_TOOL("python3");
    for (int method = 2; method <= 5; ++method) {
        SCOPED_TRACE(method);
        ExpectReadBack(Encode("reduce" + std::to_string(method) + ".zip", method), {});
    }
    const fs::path crypt = Encode("reduce-crypt.zip", 5, {"--password", "secret"});
    ExpectReadBack(crypt, {"--password", "secret"});
}

} // namespace
} // namespace qm

// Extracting over the files of an earlier extraction: an existing file is replaced by
// a new one, never truncated and written in place, and never written through a link
// (a link of the name is replaced itself); the overwrite question still decides. Each
// case runs for the zip and the tar reader.
#include "archive/core/EngineError.h"
#include "archive/formats/tar/UnTar.h"
#include "archive/formats/testing/RegisteredFormats.h"
#include "archive/formats/zip/UnZip.h"
#include "platform/testing/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>

namespace qm {
namespace {

namespace fs = std::filesystem;

constexpr char kNew[] = "the archive's text\n";
constexpr char kOld[] = "left from before\n";

struct Packer {
    const char* name;
    const char* tool;
    std::vector<std::string> command; // run in the source folder, the archive appended
    std::function<std::unique_ptr<TUnBase>()> reader;
};

class ExtractOverTest : public ::testing::TestWithParam<Packer> {
protected:
    void SetUp() override {
        QM_REQUIRE_TOOL(GetParam().tool);
        testing::WriteFile(dir / "src/f.txt", kNew);
        Pack("f.txt");
        testing::WriteFile(dir / "outside.txt", kOld);
        fs::create_directories(out);
        reader = GetParam().reader();
        reader->OnError = [this](TZipCommon&, const std::string&, const std::string&,
                                 const std::string&, int code) { errors.push_back(code); };
        reader->FileSpec = {"*"};
    }
    // The archive holds the names given, from the folder src.
    template <typename... Names> void Pack(const Names&... names) {
        fs::remove(archive);
        std::vector<std::string> command{"sh", "-c", "cd \"$0\" && exec \"$@\"", (dir / "src").string()};
        command.insert(command.end(), GetParam().command.begin(), GetParam().command.end());
        command.push_back(archive.string());
        (command.push_back(names), ...);
        ASSERT_EQ(testing::RunCommand(command).exitCode, 0);
    }
    int Extract() {
        reader->SetArchiveFile(archive.string());
        reader->SetExtractDir(out.string());
        return reader->Extract();
    }
    void AskOverwrite(TOverwriteMode answer) {
        reader->ConfirmOverwrites = true;
        reader->OnFileExists = [this, answer](TZipCommon&, const std::string&, std::string&,
                                              TOverwriteMode& mode) {
            ++asked;
            mode = answer;
        };
    }

    testing::TempDir dir;
    fs::path archive = dir / "a.pack";
    fs::path out = dir / "out";
    std::unique_ptr<TUnBase> reader;
    std::vector<int> errors;
    int asked = 0;
};

TEST_P(ExtractOverTest, AFileHeldOpenKeepsItsOldData) {
    testing::WriteFile(out / "f.txt", kOld);
    const int held = ::open((out / "f.txt").c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    EXPECT_EQ(Extract(), 1);
    EXPECT_EQ(testing::ReadFile(out / "f.txt"), kNew);
    char bytes[64] = {};
    const ssize_t got = ::pread(held, bytes, sizeof bytes, 0);
    ::close(held);
    EXPECT_EQ(std::string(bytes, static_cast<size_t>(std::max<ssize_t>(got, 0))), kOld);
    EXPECT_TRUE(errors.empty());
}

// Another name of the old file lies outside the target: it keeps its data.
TEST_P(ExtractOverTest, AHardLinkToAFileOutsideIsNotWrittenThrough) {
    fs::create_hard_link(dir / "outside.txt", out / "f.txt");
    EXPECT_EQ(Extract(), 1);
    EXPECT_EQ(testing::ReadFile(out / "f.txt"), kNew);
    EXPECT_EQ(testing::ReadFile(dir / "outside.txt"), kOld);
}

// A link at the entry's own name is replaced by the file; what it led to stays as it was.
TEST_P(ExtractOverTest, ALinkAtTheNameIsReplacedNotWrittenThrough) {
    testing::WriteFile(out / "other.txt", kOld);
    const struct {
        const char* label;
        fs::path target;
    } cases[] = {
        {"to a file outside", dir / "outside.txt"},
        {"to a file in the extract folder", out / "other.txt"},
        {"to nothing", dir / "nothing.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove(out / "f.txt");
        fs::create_symlink(c.target, out / "f.txt");
        errors.clear();
        EXPECT_EQ(Extract(), 1);
        EXPECT_FALSE(fs::is_symlink(out / "f.txt"));
        EXPECT_EQ(testing::ReadFile(out / "f.txt"), kNew);
        EXPECT_EQ(errors, std::vector<int>{});
        EXPECT_EQ(testing::ReadFile(dir / "outside.txt"), kOld);
        EXPECT_EQ(testing::ReadFile(out / "other.txt"), kOld);
        EXPECT_FALSE(fs::exists(dir / "nothing.txt"));
    }
}

// A name that leads through a link (a folder on its way) is refused.
TEST_P(ExtractOverTest, ANameThroughALinkIsRefused) {
    testing::WriteFile(dir / "src/d/f.txt", kNew);
    Pack("d/f.txt");
    fs::create_directories(dir / "elsewhere");
    fs::create_symlink(dir / "elsewhere", out / "d");
    EXPECT_EQ(Extract(), 0);
    EXPECT_EQ(errors, std::vector<int>{msgInvalidFileName});
    EXPECT_FALSE(fs::exists(dir / "elsewhere/f.txt"));
}

// Files after the first of a folder are reached from the folder itself: a link among
// them is replaced too, and the files around it.
TEST_P(ExtractOverTest, ALinkAmongTheFilesOfAFolderIsNotWrittenThrough) {
    for (const char* name : {"d/1.txt", "d/2.txt", "d/3.txt", "d/4.txt"}) {
        testing::WriteFile(dir / "src" / name, kNew);
        testing::WriteFile(out / name, kOld);
    }
    Pack("d/1.txt", "d/2.txt", "d/3.txt", "d/4.txt");
    fs::remove(out / "d/3.txt");
    fs::create_symlink(dir / "outside.txt", out / "d/3.txt");
    EXPECT_EQ(Extract(), 4);
    EXPECT_EQ(testing::ReadFile(dir / "outside.txt"), kOld);
    EXPECT_FALSE(fs::is_symlink(out / "d/3.txt"));
    for (const char* name : {"d/1.txt", "d/2.txt", "d/3.txt", "d/4.txt"})
        EXPECT_EQ(testing::ReadFile(out / name), kNew) << name;
    EXPECT_EQ(errors, std::vector<int>{});
}

// Names in a folder the run made are created without a look first: a link put there
// meanwhile is still replaced by the file, not written through.
TEST_P(ExtractOverTest, ALinkPutInAFolderTheRunMadeIsNotWrittenThrough) {
    for (const char* name : {"made/1.txt", "made/2.txt", "made/3.txt"})
        testing::WriteFile(dir / "src" / name, kNew);
    Pack("made/1.txt", "made/2.txt", "made/3.txt");
    reader->OnBegin = [this](TZipCommon&, const std::string& name, int, bool&) {
        if (name.size() >= 5 && name.compare(name.size() - 5, 5, "2.txt") == 0)
            fs::create_symlink(dir / "outside.txt", out / "made/2.txt");
    };
    EXPECT_EQ(Extract(), 3);
    EXPECT_EQ(testing::ReadFile(dir / "outside.txt"), kOld);
    EXPECT_FALSE(fs::is_symlink(out / "made/2.txt"));
    for (const char* name : {"made/1.txt", "made/2.txt", "made/3.txt"})
        EXPECT_EQ(testing::ReadFile(out / name), kNew) << name;
    EXPECT_TRUE(errors.empty());
}

TEST_P(ExtractOverTest, AReadOnlyFileIsReplacedWhenTheAnswerIsOverwrite) {
    testing::WriteFile(out / "f.txt", kOld);
    fs::permissions(out / "f.txt", fs::perms::owner_read | fs::perms::group_read);
    AskOverwrite(omOverwrite);
    EXPECT_EQ(Extract(), 1);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(testing::ReadFile(out / "f.txt"), kNew);
    EXPECT_TRUE(errors.empty());
}

TEST_P(ExtractOverTest, ADeclinedOverwriteKeepsTheOldFile) {
    testing::WriteFile(out / "f.txt", kOld);
    struct stat before {};
    ASSERT_EQ(::stat((out / "f.txt").c_str(), &before), 0);
    AskOverwrite(omSkip);
    EXPECT_EQ(Extract(), 0);
    EXPECT_EQ(asked, 1);
    struct stat after {};
    ASSERT_EQ(::stat((out / "f.txt").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(testing::ReadFile(out / "f.txt"), kOld);
}

// A folder in the place of the file is not removed.
TEST_P(ExtractOverTest, AFolderInThePlaceOfTheFileStays) {
    testing::WriteFile(out / "f.txt/inside", kOld);
    Extract();
    EXPECT_EQ(testing::ReadFile(out / "f.txt/inside"), kOld);
    EXPECT_FALSE(errors.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Readers, ExtractOverTest,
    ::testing::Values(Packer{"zip", "zip", {"zip", "-q"}, [] { return std::make_unique<TUnZip>(); }},
                      Packer{"tar", "tar", {"tar", "-cf"}, [] { return std::make_unique<TUnTar>(); }}),
    [](const ::testing::TestParamInfo<Packer>& info) { return std::string(info.param.name); });

} // namespace
} // namespace qm

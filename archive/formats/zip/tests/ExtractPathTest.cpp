// The shortcuts of the extraction path: the position a handle stream remembers, the
// window the header walks read through, the folders a run has checked, and inflater
// reads that end at the entry's packed end.
#include "archive/core/MemoryStream32.h"
#include "archive/formats/testing/RegisteredFormats.h"
#include "archive/core/ReadWindow.h"
#include "archive/core/Stream32.h"
#include "archive/formats/zip/UnZip.h"
#include "platform/PosixFile.h"
#include "platform/testing/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace qm {
namespace {

namespace fs = std::filesystem;

TEST(HandleStreamPosition, FollowsMovesMadeThroughTheHandedOutHandle) {
    testing::TempDir dir;
    testing::WriteFile(dir / "data", "0123456789abcdef");
    int error = 0;
    TFileStream32 stream(dir / "data", error, fmOpenReadWrite);
    ASSERT_EQ(error, 0);
    char buffer[4] = {};
    ASSERT_EQ(stream.Read(buffer, 4), 4);
    EXPECT_EQ(stream.GetPosition(), 4);
    ASSERT_EQ(stream.Write("XY", 2), 2);
    EXPECT_EQ(stream.GetPosition(), 6);

    const platform::FileHandle handle = stream.Handle();
    ASSERT_EQ(platform::SeekFileHandle(handle, 10, 0), 10);
    EXPECT_EQ(stream.GetPosition(), 10);
    // A seek to where the stream last stood must still move the handle back.
    ASSERT_EQ(platform::SeekFileHandle(stream.Handle(), 2, 0), 2);
    stream.SetPosition(10);
    ASSERT_EQ(stream.Read(buffer, 4), 4);
    EXPECT_EQ(std::string(buffer, 4), "abcd");
    EXPECT_EQ(stream.Seek64(-2, soFromCurrent), 12);
    EXPECT_EQ(stream.Seek64(0, soFromEnd), 16);
    EXPECT_EQ(stream.GetPosition(), 16);
}

TEST(ReadWindow, GivesWhatTheSourceGivesAtEveryPosition) {
    std::string data(1000, '\0');
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 7 + i / 256);
    TMemoryStream32 source;
    source.WriteBuffer(data.data(), static_cast<std::int32_t>(data.size()));
    TReadWindow window(source, 64);
    // position, count: inside, across the window's end, backwards, larger than the
    // window, up to and past the source's end, beyond it.
    const std::pair<std::int64_t, std::int32_t> reads[] = {
        {0, 10}, {10, 30}, {40, 40}, {5, 3}, {100, 300}, {950, 50}, {990, 40}, {2000, 4}};
    for (const auto& [position, count] : reads) {
        std::string got(static_cast<size_t>(count), '?');
        EXPECT_EQ(window.Seek64(position, soFromBeginning), position);
        const std::int32_t n = window.Read(got.data(), count);
        const std::string expected = position < 1000 ? data.substr(position, count) : "";
        EXPECT_EQ(got.substr(0, static_cast<size_t>(std::max(n, 0))), expected) << position;
        EXPECT_EQ(window.GetPosition(), position + static_cast<std::int64_t>(expected.size()));
    }
    EXPECT_EQ(window.Seek64(-4, soFromEnd), 996);
}

// A walk front to back through the window, as the tar extraction reads records and
// skips short stretches between them, moves the source only by reading it: no seek.
TEST(ReadWindow, AWalkFrontToBackNeverMovesTheSourceBack) {
    struct Source : TMemoryStream32 {
        int moves = 0;
        std::int64_t Seek64(std::int64_t offset, int origin) override {
            const std::int64_t at = TMemoryStream32::Seek64(0, soFromCurrent);
            const std::int64_t to = TMemoryStream32::Seek64(offset, origin);
            moves += to != at;
            return to;
        }
    } source;
    std::string data(5000, '\0');
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 13 + i / 251);
    source.WriteBuffer(data.data(), static_cast<std::int32_t>(data.size()));
    source.SetPosition(0);
    source.moves = 0;
    TReadWindow window(source, 512);
    // position, count: within the window, across its end, a gap shorter than the
    // window, a read larger than it, up to the end.
    const std::pair<std::int64_t, std::int32_t> reads[] = {
        {0, 100}, {100, 500}, {900, 40}, {940, 1500}, {2600, 512}, {3200, 1800}};
    for (const auto& [position, count] : reads) {
        std::string got(static_cast<size_t>(count), '?');
        window.SetPosition(position);
        ASSERT_EQ(window.Read(got.data(), count), count) << position;
        EXPECT_EQ(got, data.substr(position, count)) << position;
    }
    EXPECT_EQ(source.moves, 0);
}

class ExtractPathTest : public ::testing::Test {
protected:
    void SetUp() override {
        reader.OnError = [this](TZipCommon&, const std::string&, const std::string&,
                                const std::string&, int code) { errors.push_back(code); };
        reader.FileSpec = {"*"};
    }
    // An archive written by zip to a pipe: sizes and CRCs follow the data.
    fs::path StreamedZip(const std::string& name, const std::string& files) {
        const fs::path archive = dir / name;
        EXPECT_EQ(
            testing::RunCommand({"sh", "-c", "cd \"$0\" && zip -q - " + files + " | cat >\"$1\"",
                                 (dir / "src").string(), archive.string()})
                .exitCode,
            0);
        return archive;
    }
    int Extract(const fs::path& archive, const fs::path& target) {
        reader.SetArchiveFile(archive.string());
        reader.SetExtractDir(target.string());
        return reader.Extract();
    }

    testing::TempDir dir;
    TUnZip reader;
    std::vector<int> errors;
};

// A folder the run creates below the target that a later run finds turned into a link
// is looked at again: the remembered check belongs to the run that made it. The
// target and the folders above it are taken as they stand, links or not.
TEST_F(ExtractPathTest, ALinkPlantedBelowTheTargetBetweenRunsIsRefused) {
    QM_REQUIRE_TOOL("zip");
    testing::WriteFile(dir / "src/x/y/f.txt", "data\n");
    const fs::path archive = StreamedZip("a.zip", "x/y/f.txt");
    const fs::path target = dir / "out";
    ASSERT_EQ(Extract(archive, target), 1);
    EXPECT_EQ(testing::ReadFile(target / "x/y/f.txt"), "data\n");

    fs::create_directories(dir / "outside/y");
    fs::rename(target / "x", target / "x-moved");
    fs::create_directory_symlink(dir / "outside", target / "x");
    errors.clear();
    Extract(archive, target);
    EXPECT_FALSE(fs::exists(dir / "outside/y/f.txt"));
    EXPECT_FALSE(errors.empty());

    // Named through that link, the same folder is the user's choice.
    errors.clear();
    EXPECT_EQ(Extract(archive, target / "x"), 1);
    EXPECT_EQ(testing::ReadFile(dir / "outside/x/y/f.txt"), "data\n");
    EXPECT_TRUE(errors.empty());
}

// Without a directory a streamed entry's local header gives a packed size of 0; its
// data are still inflated in full.
TEST_F(ExtractPathTest, AStreamedEntryFoundThroughItsLocalHeaderInflatesPastItsZeroSize) {
    QM_REQUIRE_TOOL("zip");
    std::string text;
    for (int i = 0; text.size() < 300000; ++i)
        text += "line " + std::to_string(i * 7919 % 100003) + "\n";
    testing::WriteFile(dir / "src/in.txt", text);
    const fs::path archive = StreamedZip("s.zip", "in.txt");
    std::string bytes = testing::ReadFile(archive);
    testing::WriteFile(archive, bytes.substr(0, bytes.rfind("PK\x01\x02")));
    reader.OnCorruptZipHeader = [](TZipCommon&, THeaderTypeState, bool& cancel) { cancel = false; };
    Extract(archive, dir / "out");
    EXPECT_EQ(testing::ReadFile(dir / "out/in.txt"), text);
}

} // namespace
} // namespace qm

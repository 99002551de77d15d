// Adding, deleting and editing comments on damaged and crafted archives: every run
// ends, and leaves either the archive exactly as it was or a sound archive.
#include "archive/formats/zip/tests/ZipWriterSupport.h"

#include "archive/core/tests/CoreTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace qm {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::ReadRecords;
using testing::RunWriter;
using testing::WriteFile;

// Every entry of the directory has its local header, with the same name length.
bool Sound(const fs::path& archive) {
    // Headers alone are judged, not entry data: the directory must parse, and each local header
    // reached through it must carry the signature and the name length of its central record. A
    // readable archive with no entries passes.
    const auto r = ReadRecords(archive);
    if (!r.ok) return false;
    for (const auto& e : r.entries)
        if (e.local.Signature != kZipLocalSig || e.local.NameLength != e.central.NameLength)
            return false;
    return true;
}

class ZipWriterHostileTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir_ / "src");
        WriteFile(dir_ / "src" / "a.txt", "alpha alpha alpha");
        WriteFile(dir_ / "src" / "b.txt", "bravo");
        TZip zip;
        ASSERT_EQ(RunWriter(zip, Archive(), dir_ / "src", {"*.txt"}).result, 2);
        TZip editor;
        editor.SetArchiveFile(Archive().string());
        // Both kinds of comment are set so that the bytes cut and flipped later include comment
        // fields that are not empty. Index 1 is the second of the two entries.
        ASSERT_EQ(editor.LoadComments(), 2);
        editor.SetFileComment(1, "note");
        editor.SetArchiveComment("words");
        editor.CommitComments();
        // Written after the archive is made, so the add operation in Check brings a new name
        // instead of meeting an existing entry.
        WriteFile(dir_ / "src" / "c.txt", "charlie");
        whole_ = ReadFile(Archive());
    }
    fs::path Archive() const { return dir_ / "h.zip"; }

    // Runs each operation on a copy holding bytes; the archive afterwards is either
    // bytes or sound.
    void Check(const std::string& bytes, const std::string& label) {
        const std::vector<std::pair<const char*, std::function<void()>>> operations = {
            {"add",
             [&] {
                 TZip zip;
                 RunWriter(zip, Archive(), dir_ / "src", {"c.txt"});
             }},
            {"delete",
             [&] {
                 TZip zip;
                 RunWriter(zip, Archive(), dir_ / "src", {"a.txt"}, swDelete);
             }},
            {"comment",
             [&] {
                 TZip zip;
                 zip.SetArchiveFile(Archive().string());
                 // If count is 0 or less the loop does nothing, but the setters and the commit
                 // still run, so they are also tried after a load that gave no entries.
                 const int count = zip.LoadComments();
                 std::string name, comment;
                 for (int i = 0; i < count; ++i)
                     zip.GetFileComment(i, name, comment);
                 zip.SetFileComment(0, "changed");
                 zip.SetArchiveComment("changed");
                 zip.CommitComments();
             }},
        };
        for (const auto& [name, operation] : operations) {
            WriteFile(Archive(), bytes);
            operation();
            const std::string after = ReadFile(Archive());
            EXPECT_TRUE(after == bytes || Sound(Archive())) << name << " " << label;
            // The folder holds two items, src and h.zip. A third would be a temporary file left
            // behind.
            EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()), 2)
                << name << " " << label;
        }
    }

    // Most of these runs commit an archive: on a memory file system the commits cost
    // no disk flushes.
    static std::string FastTemp() {
        std::error_code ec;
        return fs::is_directory("/dev/shm", ec) ? "/dev/shm" : fs::temp_directory_path(ec).string();
    }
    // Must stay declared before dir_: members are built in declaration order, so TMPDIR is set by
    // the time dir_ is constructed.
    testing::ScopedEnv temp_{"TMPDIR", FastTemp()};
    testing::TempDir dir_;
    std::string whole_;
};

TEST_F(ZipWriterHostileTest, TruncatedAtEveryOffsetAndBitFlips) {
    // At 0 the archive becomes an empty file, and the flip turns 'P' (0x50) into 0x51. At 9 nine
    // bytes remain, and the flip changes bit 1 of byte 9, since 9 % 8 is 1.
    for (size_t cut = 0; cut < whole_.size(); ++cut) {
        Check(whole_.substr(0, cut), "cut at " + std::to_string(cut));
        std::string flipped = whole_;
        flipped[cut] = static_cast<char>(flipped[cut] ^ (1 << (cut % 8)));
        Check(flipped, "flip at " + std::to_string(cut));
    }
}

TEST_F(ZipWriterHostileTest, CraftedDirectories) {
    const auto r = ReadRecords(Archive());
    const size_t dir = r.end.CentralDirOffset;
    // The end record has 22 fixed bytes followed by the archive comment. With the comment "words"
    // it starts 27 bytes before the end of the file.
    const size_t end = whole_.size() - 22 - r.comment.size();
    const auto patched = [&](size_t at, std::uint32_t value, int width) {
        std::string bytes = whole_;
        bytes.replace(at, static_cast<size_t>(width), testing::Le(value, width));
        return bytes;
    };
    struct Case {
        const char* label;
        std::string bytes;
    };
    std::string longName = whole_;
    // Offsets from dir fall in the first central record, so those cases damage one entry and leave
    // the second intact. Offsets from end fall in the end record and affect how the whole
    // directory is found.
    const std::vector<Case> cases = {
        {"name length past the end", patched(dir + 28, 0xFFFF, 2)},
        {"extra length past the end", patched(dir + 30, 0xFFF0, 2)},
        {"comment length past the end", patched(dir + 32, 0x8000, 2)},
        {"offset backwards into the directory", patched(dir + 42, static_cast<std::uint32_t>(dir), 4)},
        {"offset past the end", patched(dir + 42, 0x7FFFFFFF, 4)},
        {"packed size past the directory", patched(dir + 20, 0x10000, 4)},
        {"lying count", patched(end + 10, 1000, 2)},
        {"lying directory size", patched(end + 12, 3, 4)},
        {"directory offset past the end", patched(end + 16, 0x7FFFFFF0, 4)},
        {"archive comment length past the end", patched(end + 20, 0xFFFF, 2)},
        {"Zip64 sizes", patched(dir + 20, 0xFFFFFFFF, 4)},
    };
    for (const Case& c : cases)
        Check(c.bytes, c.label);
    // A 300-byte name is copied as it stands.
    const std::string name(300, 'n');
    WriteFile(dir_ / "src" / "c.txt", "charlie");
    TZip zip;
    // Mode 'w' replaces h.zip, so the crafted long name is the one old entry when the writer runs.
    ASSERT_EQ(testing::RunCommand({"sh", "-c",
                                   "cd \"$0\" && python3 -c \"import zipfile; "
                                   "z=zipfile.ZipFile('h.zip','w'); z.writestr('" + name +
                                       "', 'x'); z.close()\"",
                                   dir_.path().string()})
                  .exitCode,
              0);
    // The result counts the added file, not the entry carried over, which keeps its place at index
    // 0.
    EXPECT_EQ(RunWriter(zip, Archive(), dir_ / "src", {"c.txt"}).result, 1);
    EXPECT_EQ(ReadRecords(Archive()).entries.at(0).name, name);
}

} // namespace
} // namespace qm

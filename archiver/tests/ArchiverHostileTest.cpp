// Damaged and crafted archives, and files that only pretend to be archives, opened in
// the main window: the list holds what could be read, nothing crashes and nothing is
// written beside them.
#include "archiver/tests/ArchiverFixtures.h"
#include "archiver/tests/ListingFixtures.h"
#include "archiver/tests/ShownWindow.h"

#include <map>

namespace qm {
namespace {

using testing::ShownWindow;
using testing::Str;

// Every file under folder with its size and contents.
std::map<std::string, std::string> Snapshot(const std::filesystem::path& folder) {
    // Folders get the marker "<dir>", so a new empty folder shows as a difference too. The map
    // sorts by path, which makes two snapshots comparable whatever order the directory is read in.
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        files[entry.path().string()] =
            entry.is_regular_file() ? testing::ReadFile(entry.path()) : "<dir>";
    return files;
}

// Overwrites width bytes at the position, lowest byte first, and stops at the end of the string:
// 0xFFFFFFF0 with width 4 gives F0 FF FF FF.
void PutLE(std::string& bytes, size_t at, std::uint32_t value, int width) {
    for (int i = 0; i < width && at + i < bytes.size(); ++i)
        bytes[at + i] = static_cast<char>(value >> (8 * i));
}

// Variants of a zip: cut short at several places, and with the directory's counts,
// offsets and name lengths made absurd.
std::vector<std::pair<std::string, std::string>> CraftedZips(const std::string& zip) {
    std::vector<std::pair<std::string, std::string>> crafted;
    // The cuts leave the bare signature, the fixed local header without its name, half the file, a
    // file without its end record (22 bytes when there is no comment), and one that lacks the last
    // byte. The zip must be longer than 30 bytes, or the subtraction wraps.
    for (size_t cut : {size_t(4), size_t(30), zip.size() / 2, zip.size() - 30, zip.size() - 1})
        crafted.push_back({"cut" + std::to_string(cut) + ".zip", zip.substr(0, cut)});
    const size_t end = zip.rfind(std::string("PK\x05\x06", 4));
    const size_t central = zip.find(std::string("PK\x01\x02", 4));
    std::string count = zip, offset = zip, nameLength = zip, extraLength = zip;
    // Offsets 8 and 10 of the end record hold the entry counts for this disk and in total, 16 the
    // start of the directory. In a central record, 28 and 30 hold the lengths of the name and the
    // extra field.
    PutLE(count, end + 8, 0xFFFF, 2);
    PutLE(count, end + 10, 0xFFFF, 2);
    PutLE(offset, end + 16, 0xFFFFFFF0u, 4);
    PutLE(nameLength, central + 28, 0xFFFF, 2);
    PutLE(extraLength, central + 30, 0xFFFF, 2);
    crafted.push_back({"count.zip", count});
    crafted.push_back({"offset.zip", offset});
    crafted.push_back({"namelength.zip", nameLength});
    crafted.push_back({"extralength.zip", extraLength});
    return crafted;
}

TEST(ArchiverHostile, DamagedArchivesListWhatCanBeReadAndWriteNothing) {
    QM_REQUIRE_TOOL("zip");
    testing::TempDir dir;
    const auto work = dir / "work";
    std::filesystem::create_directories(work);
    std::vector<std::pair<std::string, std::string>> files =
        CraftedZips(testing::ReadFile(testing::MakeSampleZip(dir)));
    // Without the peer archives the test still runs on the zips, the noise and the empty files.
    if (testing::MakePeerArchives(dir)) {
        for (const char* name : {"t.lzh", "t.tar", "t.arj", "t.cab", "c.bin.gz", "t.jar"}) {
            const std::string bytes = testing::ReadFile(dir / name);
            // The cut goes in front of the name, which keeps the three variants of one archive
            // apart and leaves the extension at the end.
            for (size_t cut : {size_t(3), bytes.size() / 3, bytes.size() - 7})
                files.push_back({std::to_string(cut) + name, bytes.substr(0, cut)});
        }
    }
    std::string noise;
    // The unsigned product wraps, which gives the same noise on every run.
    for (int i = 0; i < 5000; ++i)
        noise += static_cast<char>((i * 2654435761u) >> 13);
    for (const char* ext : {".zip", ".lzh", ".arj", ".cab", ".tar", ".gz", ".arc", ".zoo", ".bh",
                            ".uue", ".rar", ".ace", ".jar", ".pak"}) {
        files.push_back({std::string("noise") + ext, noise});
        files.push_back({std::string("empty") + ext, ""});
    }
    // Everything is on disk before the snapshot, so a later difference comes from opening the
    // files.
    for (const auto& [name, bytes] : files)
        testing::WriteFile(work / name, bytes);

    const auto before = Snapshot(work);
    ShownWindow shown({});
    testing::ModalCloser questions;
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        shown.window.DisplayFile(Str(work / name));
        // The intact sample has three entries, so a claimed count of 65535 must not turn into
        // rows.
        EXPECT_LE(shown.window.ZipView1().RowCount(), 3);
        // A damaged archive must not leave the context busy, or the next command would be refused.
        EXPECT_FALSE(shown.context.Busy());
        EXPECT_EQ(shown.window.StatusMessage(), "");
    }
    EXPECT_EQ(Snapshot(work), before);
    // The only questions are whether to go on past a damaged header; a file that is no
    // archive says so.
    for (const QString& question : questions.closed)
        EXPECT_TRUE(question.contains("Header error") ||
                    question.endsWith(": not an archive of a known type."))
            << question.toStdString();
}

TEST(ArchiverHostile, ANestedEntryNamedOutsideItsFolderIsNotTakenOut) {
    QM_REQUIRE_TOOL("python3");
    testing::TempDir dir;
    // The nested archive itself is intact, so what happens to an entry depends on its name.
    const auto inner = testing::MakeSampleZip(dir);
    ASSERT_FALSE(inner.empty());
    const auto outer = dir / "work" / "outer.zip";
    std::filesystem::create_directories(outer.parent_path());
    // Python's zipfile writes these names as given, including the parent step and the leading
    // slash.
    const char* script = "import sys, zipfile\n"
                         "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                         "    data = open(sys.argv[2], 'rb').read()\n"
                         "    z.writestr('../escape.zip', data)\n"
                         "    z.writestr('/abs/rooted.zip', data)\n"
                         "    z.writestr('semi;colon.zip', data)\n";
    ASSERT_EQ(
        testing::RunCommand({"python3", "-c", script, outer.string(), inner.string()}).exitCode, 0);
    // Covers the whole temp folder and not just "work", so a file written one level above
    // outer.zip would show as well.
    const auto before = Snapshot(dir.path());
    ShownWindow shown({Str(outer)});
    testing::ModalCloser questions;
    TZipView& view = shown.window.ZipView1();
    ASSERT_EQ(view.RowCount(), 3);
    for (const char* name : {"escape.zip", "rooted.zip"}) {
        testing::ClickRow(view, testing::RowNamed(view, name), 10);
        // The open archive is still the outer one, so the click did not lead into the entry.
        EXPECT_EQ(shown.context.ArchiveFile(), Str(outer)) << name;
    }
    // Compared before the last click, because that one does take an entry out.
    EXPECT_EQ(Snapshot(dir.path()), before);
    // A ';' in a name shifts nothing: the entry is taken out and listed.
    testing::ClickRow(view, testing::RowNamed(view, "semi;colon.zip"), 10);
    // Both the outer archive and the nested sample have three rows, so the count alone proves
    // nothing; the archive's name below tells them apart.
    EXPECT_EQ(view.RowCount(), 3);
    EXPECT_TRUE(shown.context.ArchiveFile().endsWith("/semi;colon.zip"));
}

} // namespace
} // namespace qm

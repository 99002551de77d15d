// The zip writer through the writer base: the records it writes, stored and
// deflated entries, deletes, renames and the merge with an existing archive.
#include "archive/formats/zip/tests/ZipWriterSupport.h"

#include "archive/core/tests/CoreTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace qm {
namespace {

// Each test gets its own temporary directory, with sources under src and the archive beside it as
// out.zip. Put writes a source, Add runs the writer over it, and ReadRecords or ReaderPasses then
// looks at the result on disk. A second Add in one test works on the archive the first one left,
// so a test that needs a new archive must remove the old one first.
class ZipWriterTest : public ::testing::Test {
protected:
    fs::path Src(const std::string& name) const { return dir_ / "src" / name; }
    fs::path Archive() const { return dir_ / "out.zip"; }
    void Put(const std::string& name, const std::string& bytes) {
        fs::create_directories(Src(name).parent_path());
        WriteFile(Src(name), bytes);
    }
    // Settings the caller made on zip hold, except those RunWriter assigns itself: OnError,
    // OnRead, Switch, StoredDirNames, DefaultDir, FileSpec and the archive name.
    testing::WriterRun Add(std::vector<std::string> masks, TZip& zip) {
        return RunWriter(zip, Archive(), dir_ / "src", std::move(masks));
    }
    testing::WriterRun Add(std::vector<std::string> masks) {
        TZip zip;
        return Add(std::move(masks), zip);
    }

    testing::TempDir dir_;
};

TEST_F(ZipWriterTest, TwoDeflatedFilesGiveTheRecordsOfANewArchive) {
    Put("a.txt", std::string(3000, 'a'));
    Put("b.txt", testing::MixedBytes(5000));
    auto run = Add({"a.txt", "b.txt"});
    EXPECT_EQ(run.result, 2);
    EXPECT_EQ(run.errors, std::vector<int>{});
    // Sorted so that the test does not depend on the order in which entries are reported.
    std::sort(run.written.begin(), run.written.end());
    EXPECT_EQ(run.written, (std::vector<std::string>{"a.txt", "b.txt"}));
    const auto r = ReadRecords(Archive());
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.entries.size(), 2u);
    // Running sum of the local records: each entry must start where the one before it ends. The
    // first is at 0; a.txt takes 30 header bytes, 5 for its name and its packed size. Local extra
    // fields are not counted, so writing one would fail the offset checks.
    std::uint32_t entriesSize = 0;
    for (const auto& e : r.entries) {
        // Unary plus makes a temporary value of the field, so EXPECT_EQ does not bind a reference
        // into the record struct.
        EXPECT_EQ(+e.local.VersionNeeded, 20);
        EXPECT_EQ(+e.local.Method, 8);
        EXPECT_EQ(+e.local.Flags, 0);
        EXPECT_EQ(+e.central.VersionMadeBy, 20);
        EXPECT_EQ(+e.central.InternalAttr, 1);
        EXPECT_EQ(+e.central.LocalHeaderOffset, entriesSize);
        EXPECT_EQ(+e.central.Crc32, +e.local.Crc32);
        entriesSize += 30 + e.local.NameLength + e.local.PackedSize;
    }
    EXPECT_EQ(+r.end.TotalEntries, 2);
    EXPECT_EQ(+r.end.CentralDirOffset, entriesSize);
    EXPECT_TRUE(testing::ReaderPasses(Archive()));
}

// Which files are stored and which deflated, and the flags that follow.
TEST_F(ZipWriterTest, StoreOrDeflateTable) {
    // type, storeMethod and storeTypes go into the writer; method and flags are expected in both
    // headers. Method 0 is stored and 8 deflated.
    struct Case {
        const char* name;
        std::string bytes;
        TDeflateType type;
        bool storeMethod;
        std::vector<std::string> storeTypes;
        int method, flags;
    };
    // A hundred bytes of noise end up stored although deflate was asked for, while a hundred equal
    // bytes are deflated. The type list is matched by case: "JPG" stores photo.JPG, but "jpg"
    // leaves photo2.JPG deflated.
    const std::vector<Case> cases = {
        {"empty.txt", "", dtDeflateN, false, {}, 0, 0},
        {"noise.bin", testing::NoiseBytes(100), dtDeflateN, false, {}, 0, 0},
        {"same.bin", std::string(100, 'x'), dtDeflateN, false, {}, 8, 0},
        {"big.txt", std::string(5000, 'y'), dtDeflateX, false, {}, 8, 2},
        {"fast.txt", std::string(5000, 'y'), dtDeflateF, false, {}, 8, 4},
        {"photo.JPG", std::string(5000, 'z'), dtDeflateN, false, {"JPG"}, 0, 0},
        {"photo2.JPG", std::string(5000, 'z'), dtDeflateN, false, {"jpg"}, 8, 0},
        {"stored.txt", std::string(5000, 'z'), dtDeflateN, true, {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the case would be added to the previous case's archive and the count of one
        // entry would fail. Removing a missing file is no error, so the first pass is fine.
        fs::remove(Archive());
        Put(c.name, c.bytes);
        TZip zip;
        zip.DeflateType = c.type;
        zip.StoreFilesOfType = c.storeTypes;
        // Comes after the DeflateType assignment, which would otherwise overwrite the dtDeflateS
        // expected below.
        if (c.storeMethod) zip.SetCompressMethod(cmStore);
        EXPECT_EQ(Add({c.name}, zip).result, 1);
        const auto r = ReadRecords(Archive());
        ASSERT_EQ(r.entries.size(), 1u);
        EXPECT_EQ(+r.entries[0].local.Method, c.method);
        EXPECT_EQ(+r.entries[0].central.Method, c.method);
        EXPECT_EQ(+r.entries[0].local.Flags, c.flags);
        EXPECT_EQ(+r.entries[0].central.Flags, c.flags);
        if (c.bytes.empty()) {
            EXPECT_EQ(+r.entries[0].central.Crc32, 0u);
        }
        if (c.storeMethod) {
            EXPECT_EQ(zip.DeflateType, dtDeflateS);
        }
        EXPECT_TRUE(testing::ReaderPasses(Archive()));
    }
}

TEST_F(ZipWriterTest, DeletingTheSecondOfThreeMovesTheThirdBack) {
    Put("1.txt", std::string(1000, '1'));
    Put("2.txt", testing::MixedBytes(4000));
    Put("3.txt", std::string(1000, '3'));
    ASSERT_EQ(Add({"1.txt", "2.txt", "3.txt"}).result, 3);
    const auto before = ReadRecords(Archive());
    TZip zip;
    // For swDelete RunWriter does not put the root before the masks, so they match stored names,
    // not paths on disk.
    const auto run = RunWriter(zip, Archive(), dir_ / "src", {"2.txt"}, swDelete);
    EXPECT_EQ(run.result, 1);
    const auto after = ReadRecords(Archive());
    ASSERT_EQ(after.entries.size(), 2u);
    // The third entry must move back by the whole local record of the second: 30 header bytes, 5
    // for "2.txt" and its packed data.
    const auto& second = before.entries[1];
    EXPECT_EQ(+after.entries[1].central.LocalHeaderOffset,
              +before.entries[2].central.LocalHeaderOffset -
                  (30 + +second.local.NameLength + +second.local.PackedSize));
    EXPECT_EQ(+after.end.TotalEntries, 2);
    EXPECT_TRUE(testing::ReaderPasses(Archive()));
}

TEST_F(ZipWriterTest, DeletingEveryEntryLeavesTheBareEndRecord) {
    Put("1.txt", "one");
    Put("2.txt", "two");
    ASSERT_EQ(Add({"*.txt"}).result, 2);
    TZip zip;
    EXPECT_EQ(RunWriter(zip, Archive(), dir_ / "src", {"*"}, swDelete).result, 2);
    // The emptied archive stays as a 22-byte file: the signature, then 18 zero bytes for the
    // counts, directory size and offset, and comment length.
    EXPECT_EQ(ReadFile(Archive()), std::string("PK\x05\x06", 4) + std::string(18, '\0'));
}

TEST_F(ZipWriterTest, DeleteOfAMissingArchiveOrNoMatchIsNothingToDo) {
    TZip zip;
    auto run = RunWriter(zip, Archive(), dir_ / "src", {"*"}, swDelete);
    EXPECT_EQ(run.errors, std::vector<int>{msgNothingToDo});
    EXPECT_FALSE(fs::exists(Archive()));
    Put("1.txt", "one");
    ASSERT_EQ(Add({"1.txt"}).result, 1);
    // Kept to show that a delete without a match leaves the archive byte for byte as it was.
    const std::string bytes = ReadFile(Archive());
    TZip again;
    run = RunWriter(again, Archive(), dir_ / "src", {"nothing*"}, swDelete);
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(run.errors, std::vector<int>{msgNothingToDo});
    EXPECT_EQ(ReadFile(Archive()), bytes);
}

TEST_F(ZipWriterTest, ReadingListsTheEntries) {
    Put("1.txt", "one");
    Put("2.txt", "two");
    ASSERT_EQ(Add({"*.txt"}).result, 2);
    TZip zip;
    zip.Switch = swRead;
    zip.SetArchiveFile(Archive().string());
    std::vector<int> errors;
    zip.OnError = [&](TZipCommon&, const std::string&, const std::string&, const std::string&,
                      int code) { errors.push_back(code); };
    // With no OnRead assigned the listing ends in an error; the same object lists normally once
    // the handler is set.
    EXPECT_EQ(zip.Compress(), 0);
    EXPECT_EQ(errors, std::vector<int>{msgRequiredEventNotAssigned});
    std::vector<std::string> names;
    std::vector<int> counts;
    zip.OnRead = [&](TZipCommon& c, std::int64_t, int count) {
        names.push_back(c.Entry.FileName);
        counts.push_back(count);
    };
    zip.Compress();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"1.txt", "2.txt"}));
    // The count passed to OnRead is a running number, not the total, so it is compared unsorted.
    EXPECT_EQ(counts, (std::vector<int>{1, 2}));
}

TEST(ZipWriterSettings, ArchiveNamesAndExtensions) {
    TZip zip;
    EXPECT_EQ(zip.DefaultExt(), ".zip");
    zip.SetArchiveFile("/a/b");
    EXPECT_EQ(zip.ArchiveFile(), "/a/b.zip");
    zip.SetDefaultExt("zipper");
    EXPECT_EQ(zip.DefaultExt(), ".zip");
    zip.SetDefaultExt("JAR");
    EXPECT_EQ(zip.DefaultExt(), ".jar");
    // The name was given without an extension, so it follows each change of the default;
    // "/a/c.dat" below keeps its own.
    EXPECT_EQ(zip.ArchiveFile(), "/a/b.jar");
    zip.SetDefaultExt(".");
    EXPECT_EQ(zip.DefaultExt(), ".zip");
    EXPECT_EQ(zip.ArchiveFile(), "/a/b.zip");
    zip.SetArchiveFile("/a/c.dat");
    EXPECT_EQ(zip.ArchiveFile(), "/a/c.dat");
    TJar jar;
    jar.SetArchiveFile("x/y");
    EXPECT_EQ(jar.ArchiveFile(), "x/y.jar");
    EXPECT_EQ(jar.ArcType(), atJar);
    zip.SetCompressMethod(cmLzx);
    // An unsupported method leaves the writer on deflate.
    EXPECT_EQ(zip.CompressMethod(), cmDeflate);
    EXPECT_EQ(TZip().Compress(), 0);
}

TEST_F(ZipWriterTest, ReadOnlyArchivesAreAskedAbout) {
    Put("a.txt", "alpha");
    ASSERT_EQ(Add({"a.txt"}).result, 1);
    fs::permissions(Archive(), fs::perms::owner_write, fs::perm_options::remove);
    const std::string before = ReadFile(Archive());
    Put("b.txt", "bravo");
    auto run = Add({"b.txt"});
    EXPECT_EQ(run.result, 0);
    // With no handler to ask, the run stops with an error and the archive keeps its bytes.
    EXPECT_EQ(run.errors, std::vector<int>{msgRequiredEventNotAssigned});
    EXPECT_EQ(ReadFile(Archive()), before);
    TZip zip;
    zip.OnNonWriteableArchive = [](TZipCommon&, const std::string&, bool& write) { write = true; };
    // The result counts the added b.txt alone, not the a.txt already in the archive.
    EXPECT_EQ(Add({"b.txt"}, zip).result, 1);
}

} // namespace
} // namespace qm

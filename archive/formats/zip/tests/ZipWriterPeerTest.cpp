// The zip writer against independent zip tools: what we write they accept, what they
// write we update without touching the entries we keep, and comments go both ways.
#include "archive/formats/zip/tests/ZipWriterSupport.h"

#include "archive/core/tests/CoreTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>

namespace qm {
namespace {

using testing::RunCommand;

// A missing tool counts as a failure, not a skip. ADD_FAILURE does not end the test, so callers
// must return when this gives false.
bool Peer(const std::string& tool) {
    if (testing::HaveTool(tool)) return true;
    ADD_FAILURE() << "peer tool missing: " << tool;
    return false;
}

int Sh(const fs::path& dir, const std::string& line) {
    return testing::Shell(dir, line);
}

std::string Output(const fs::path& dir, const std::string& line) {
    // The folder is passed as $0 and quoted, so its path needs no escaping. The line itself is
    // shell text, and its callers quote their own arguments.
    return RunCommand({"sh", "-c", "cd \"$0\" && " + line, dir.string()}).output;
}

// Each entry's bytes from its local header to the next entry or the directory, by
// name.
std::map<std::string, std::string> EntryBytes(const fs::path& archive) {
    const auto r = ReadRecords(archive);
    const std::string data = ReadFile(archive);
    // The directory may list entries in another order than their data lies in the file, so they
    // are sorted by offset before each one's end is taken from the next one's start.
    std::vector<std::pair<std::uint32_t, std::string>> starts;
    for (const auto& e : r.entries)
        starts.emplace_back(e.central.LocalHeaderOffset, e.name);
    std::sort(starts.begin(), starts.end());
    std::map<std::string, std::string> bytes;
    for (size_t i = 0; i < starts.size(); ++i) {
        // With entries at 0 and 50 and the directory at 120, the pieces are bytes 0 to 49 and 50
        // to 119. A data descriptor behind an entry falls into its piece; central records do not.
        const std::uint32_t end =
            i + 1 < starts.size() ? starts[i + 1].first : r.end.CentralDirOffset;
        bytes[starts[i].second] = data.substr(starts[i].first, end - starts[i].first);
    }
    return bytes;
}

class ZipWriterPeerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Creates src and sub on the way to the empty folder, so the writes below find their
        // folders.
        fs::create_directories(Src("sub/empty"));
        WriteFile(Src("text.txt"), testing::MixedBytes(30000));
        WriteFile(Src("noise.bin"), testing::NoiseBytes(3000));
        WriteFile(Src("zero.txt"), "");
        WriteFile(Src("sub/caf\xC3\xA9.txt"), "accent");
    }
    fs::path Src(const std::string& name) const { return dir_ / "src" / name; }
    testing::WriterRun Add(TZip& zip, const fs::path& archive, std::vector<std::string> masks) {
        return RunWriter(zip, archive, dir_ / "src", std::move(masks));
    }

    testing::TempDir dir_;
};

// Our archives pass every peer's test; the peers see the fields we set.
TEST_F(ZipWriterPeerTest, PeersAcceptWhatWeWrite) {
    // A missing tool has already been recorded as a failure by Peer, so the early return does not
    // let the test pass.
    if (!Peer("unzip") || !Peer("7zz") || !Peer("python3") || !Peer("zipinfo")) return;
    struct Case {
        const char* name;
        std::string password;
        bool store, emptyDirs;
    };
    for (const Case& c : {Case{"plain.zip", "", false, true}, Case{"stored.zip", "", true, false},
                          Case{"secret.zip", "pass word", false, false}}) {
        SCOPED_TRACE(c.name);
        TZip zip;
        zip.Password = c.password;
        zip.StoreEmptySubDirs = c.emptyDirs;
        if (c.store) zip.SetCompressMethod(cmStore);
        zip.RecurseDirs = true;
        const fs::path archive = dir_ / c.name;
        const auto run = Add(zip, archive, {"*"});
        // The files are text.txt, noise.bin, zero.txt and the one in sub. The fifth entry is the
        // folder sub/empty, which has no file to stand for it.
        EXPECT_EQ(run.result, c.emptyDirs ? 5 : 4);
        // The quotes keep "pass word", which holds a space, one argument. Without a password the
        // option is left out for unzip.
        const std::string pw = c.password.empty() ? "" : " -P '" + c.password + "'";
        EXPECT_EQ(Sh(dir_.path(), "unzip -t" + pw + " " + c.name), 0);
        EXPECT_EQ(Sh(dir_.path(), "7zz t -p'" + c.password + "' " + c.name), 0);
        // testzip reads each entry and returns the name of the first bad one, or None, so the exit
        // status is 0 just when nothing failed.
        EXPECT_EQ(Sh(dir_.path(), "python3 -c \"import zipfile,sys; z=zipfile.ZipFile(sys.argv[1]); "
                                   "z.setpassword(sys.argv[2].encode()); "
                                   "sys.exit(z.testzip() is not None)\" " +
                                       std::string(c.name) + " '" + c.password + "'"),
                  0);
        const fs::path out = dir_ / (std::string(c.name) + ".out");
        // The UTF-8 locale lets unzip create the accented file name whatever locale the test
        // itself runs in.
        EXPECT_EQ(Sh(dir_.path(), "LC_ALL=C.UTF-8 unzip -q" + pw + " -d '" + out.string() + "' " + c.name), 0);
        EXPECT_EQ(ReadFile(out / "text.txt"), ReadFile(Src("text.txt")));
        // Names marked UTF-8 (bit 11) as python reads them.
        EXPECT_EQ(Output(dir_.path(), "python3 -c \"import zipfile,sys; z=zipfile.ZipFile(sys.argv[1]); "
                                      "z.setpassword(sys.argv[2].encode()); "
                                      "sys.stdout.write(z.read('sub/caf\\u00e9.txt').decode())\" " +
                                          std::string(c.name) + " '" + c.password + "'"),
                  "accent");
        const std::string info = Output(dir_.path(), std::string("zipinfo -v ") + c.name);
        // An offset of 0 shows that nothing lies in front of the first entry. These searches match
        // zipinfo's wording and column spacing exactly.
        EXPECT_NE(info.find("offset of local header from start of archive:   0"), std::string::npos);
        if (!c.password.empty()) {
            EXPECT_NE(info.find("file security status:                           encrypted"), std::string::npos);
        }
        EXPECT_NE(info.find("version of encoding software:                   2.0"), std::string::npos);
    }
    // Bit 11 marks the one name that is not ASCII.
    const auto r = ReadRecords(dir_ / "plain.zip");
    // C3 is the first byte of the accented letter in the fixture's one such name. The check works
    // both ways: the flag must be set there and clear on the plain names.
    for (const auto& e : r.entries)
        EXPECT_EQ((+e.central.Flags & 0x0800) != 0, e.name.find('\xC3') != std::string::npos) << e.name;
}

// Archives written by peers (with data descriptors, comments, extra fields, a program
// in front): one file added, every old entry kept byte for byte.
TEST_F(ZipWriterPeerTest, UpdatingPeerArchivesKeepsTheirEntries) {
    if (!Peer("zip") || !Peer("unzip") || !Peer("7zz") || !Peer("python3")) return;
    const fs::path src = dir_ / "src";
    WriteFile(dir_ / "stub.bin", testing::NoiseBytes(5000, 9));
    struct Case {
        const char* name;
        std::string make;
    };
    // Each line runs inside src and writes one level up. Piping python's output through cat leaves
    // it unable to seek back, so sizes follow the data. zip -A shifts the offsets in sfx.zip to
    // count from the start of the stub.
    const std::vector<Case> cases = {
        {"info.zip", "zip -qr ../info.zip text.txt sub"},
        {"pipe.zip", "cat text.txt | zip -q ../pipe.zip -"},
        {"stream.zip",
         "python3 -c \"import zipfile,sys; z=zipfile.ZipFile(sys.stdout.buffer,'w',zipfile.ZIP_DEFLATED); "
         "z.writestr('a.txt', 'y'*3000); z.writestr('b.txt', 'z'*30); z.close()\" | cat > ../stream.zip"},
        {"seven.zip", "7zz a -tzip ../seven.zip text.txt noise.bin >/dev/null"},
        {"py.zip",
         "python3 -c \"import zipfile; z=zipfile.ZipFile('../py.zip','w',zipfile.ZIP_DEFLATED); "
         "z.comment=b'archive words'; w=z.open('streamed.txt','w', force_zip64=False); "
         "w.write(b'x'*5000); w.close(); i=zipfile.ZipInfo('commented.txt'); i.comment=b'entry words'; "
         "z.writestr(i, 'hello'); z.close()\""},
        {"sfx.zip", "zip -q ../inner.zip text.txt && cat ../stub.bin ../inner.zip > ../sfx.zip && "
                    "zip -qA ../sfx.zip"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Sh(src, c.make), 0);
        const fs::path archive = dir_ / c.name;
        // Must be read before the add, since the run rewrites the same file.
        const auto before = EntryBytes(archive);
        const auto oldRecords = ReadRecords(archive);
        TZip zip;
        // None of the archives holds zero.txt yet, so the add raises no question about an existing
        // entry and needs no handlers.
        const auto run = Add(zip, archive, {"zero.txt"});
        EXPECT_EQ(run.result, 1);
        EXPECT_EQ(run.errors, std::vector<int>{});
        EXPECT_EQ(Sh(dir_.path(), std::string("unzip -t ") + c.name), 0);
        EXPECT_EQ(Sh(dir_.path(), std::string("7zz t ") + c.name), 0);
        auto after = EntryBytes(archive);
        // Taking the new entry out leaves what should equal the old map. The last old piece used
        // to end at the directory and now ends at the new entry, so a gap or an overlap there
        // would also show.
        EXPECT_EQ(after.erase("zero.txt"), 1u);
        EXPECT_TRUE(after == before);
        const auto newRecords = ReadRecords(archive);
        EXPECT_EQ(newRecords.comment, oldRecords.comment);
        // The pieces compared above leave out the central records, so their comments and extra
        // fields are checked here, index by index, as old entries keep their place.
        for (size_t i = 0; i < oldRecords.entries.size(); ++i) {
            EXPECT_EQ(newRecords.entries[i].comment, oldRecords.entries[i].comment);
            EXPECT_EQ(newRecords.entries[i].extra, oldRecords.entries[i].extra);
        }
        if (std::string(c.name) == "sfx.zip") {
            // The 5000 bytes of the stub come before the first local header, so they belong to no
            // entry's piece and need a check of their own.
            EXPECT_TRUE(ReadFile(archive).substr(0, 5000) == ReadFile(dir_ / "stub.bin"));
        }
    }
}

// Comments we write show in the peers; comments the peers write we read.
TEST_F(ZipWriterPeerTest, CommentsGoBothWays) {
    if (!Peer("zip") || !Peer("zipnote") || !Peer("unzip")) return;
    ASSERT_EQ(Sh(dir_ / "src", "zip -q ../c.zip text.txt zero.txt"), 0);
    const fs::path archive = dir_ / "c.zip";
    {
        TZip zip;
        zip.SetArchiveFile(archive.string());
        // zip stored text.txt first, so index 1 is zero.txt. The edits are made between
        // LoadComments and CommitComments, which writes them out.
        ASSERT_EQ(zip.LoadComments(), 2);
        zip.SetFileComment(1, "second entry's words");
        zip.SetArchiveComment("the archive's words");
        zip.CommitComments();
    }
    EXPECT_EQ(Sh(dir_.path(), "unzip -t c.zip"), 0);
    const std::string notes = Output(dir_.path(), "zipnote c.zip");
    // zipnote prints "@ " and the name, then the comment on the next line, so this match ties the
    // comment to the right entry.
    EXPECT_NE(notes.find("@ zero.txt\nsecond entry's words\n"), std::string::npos) << notes;
    EXPECT_NE(notes.find("the archive's words"), std::string::npos);
    EXPECT_NE(Output(dir_.path(), "unzip -z c.zip").find("the archive's words"), std::string::npos);
    // zipnote -w writes them back changed; we read its comments.
    ASSERT_EQ(Sh(dir_.path(), "zipnote c.zip | sed 's/second entry/changed entry/' | zipnote -w c.zip"), 0);
    TZip zip;
    zip.SetArchiveFile(archive.string());
    ASSERT_EQ(zip.LoadComments(), 2);
    std::string name, comment;
    zip.GetFileComment(1, name, comment);
    EXPECT_EQ(name, "zero.txt");
    EXPECT_EQ(comment, "changed entry's words");
    zip.GetArchiveComment(comment);
    EXPECT_EQ(comment, "the archive's words");
    zip.CommitComments();
}

// arctool's add, delete and comment: names relative to the current folder, a missing
// archive created, comments shown and replaced.
TEST_F(ZipWriterPeerTest, ArctoolUpdateCommands) {
    if (!Peer("unzip") || !Peer("python3")) return;
    const char* arctool = std::getenv("QM_ARCTOOL");
    ASSERT_NE(arctool, nullptr);
    // Quoted for the shell, so a tool path with spaces still works.
    const std::string tool = std::string("'") + arctool + "'";
    const fs::path src = dir_ / "src";
    EXPECT_EQ(Sh(src, tool + " add --recurse --level 9 ../t.jar sub text.txt"), 0);
    // Sorted, so the checks do not depend on the order in which the tool stores or updates
    // entries.
    const std::string names = "python3 -c \"import zipfile,sys; "
                              "print(*sorted(zipfile.ZipFile(sys.argv[1]).namelist()))\" t.jar";
    // The recursive add stores the empty folder.
    EXPECT_EQ(Output(dir_.path(), names), "sub/caf\xC3\xA9.txt sub/empty/ text.txt\n");
    // Adds two encrypted entries to an archive whose earlier ones are not encrypted; the unzip run
    // after it tests both kinds together.
    EXPECT_EQ(Sh(src, tool + " add --password pw ../t.jar zero.txt noise.bin"), 0);
    EXPECT_EQ(Sh(dir_.path(), "unzip -tq -P pw t.jar"), 0);
    // The quotes hand the mask to the tool instead of letting the shell expand it. It removes the
    // accented file and the empty folder's entry, leaving three names.
    EXPECT_EQ(Sh(dir_.path(), tool + " delete t.jar 'sub/*'"), 0);
    EXPECT_EQ(Sh(dir_.path(), tool + " comment t.jar 'jar words'"), 0);
    EXPECT_EQ(Sh(dir_.path(), tool + " comment --entry text.txt t.jar 'entry words'"), 0);
    // Without a text the command prints the comment instead of setting it. The exact match also
    // shows that no newline follows.
    EXPECT_EQ(Output(dir_.path(), tool + " comment t.jar"), "jar words");
    EXPECT_EQ(Output(dir_.path(), tool + " comment --entry text.txt t.jar"), "entry words");
    EXPECT_EQ(Output(dir_.path(), names), "noise.bin text.txt zero.txt\n");
    // An unknown entry and a command without arguments must both end with a status other than 0,
    // so that scripts notice.
    EXPECT_NE(Sh(dir_.path(), tool + " comment --entry missing.txt t.jar"), 0);
    EXPECT_NE(Sh(dir_.path(), tool + " add"), 0);
}

} // namespace
} // namespace qm

// The site files: golden files written by hand, an independent reader, round trips,
// and files that must be refused and then left alone.
#include "ftp/marlgate/SiteFiles.h"
#include "ftp/marlgate/SitePassword.h"
#include "platform/Text.h"
#include "platform/testing/TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>

#include <sys/stat.h>

namespace qm::marlgate {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// QM_SOURCE_DIR must be set in the environment, since a path cannot be built from the null that
// getenv returns otherwise.
std::filesystem::path Golden() {
    return std::filesystem::path(std::getenv("QM_SOURCE_DIR")) / "ftp/marlgate/tests/golden";
}

// Tests work on copies because a save replaces the files. The folder must not hold them yet:
// copy_file throws when its target exists.
void CopyGolden(const TempDir& dir) {
    for (const auto name : {kTreeFileName, kDataFileName}) {
        std::filesystem::copy_file(Golden() / name, dir / std::string(name));
    }
}

// For tests that only read. Save depends on what the same SiteFiles object loaded, so a test that
// saves keeps an object of its own.
SiteFiles::LoadResult LoadFrom(const TempDir& dir) { return SiteFiles(dir.path()).Load(); }

// The nodes as the independent reader sees them.
std::vector<SiteNode> ReadIndependently(const std::filesystem::path& folder) {
    // The reader is a Python script and shares no parsing code with SiteFiles, so a mistake made
    // alike in Load and Save still shows. It gets the password addend as an argument and prints
    // the nodes as JSON.
    const auto script =
        std::string(std::getenv("QM_SOURCE_DIR")) + "/ftp/marlgate/tests/site_files_reader.py";
    const auto run = testing::RunCommand(
        {"python3", script, folder.string(), std::to_string(kSitePasswordAddend)});
    // An EXPECT because ASSERT works only in functions that return void. If the output is not
    // JSON, the array is empty and the callers' size check fails.
    EXPECT_EQ(run.exitCode, 0);
    std::vector<SiteNode> nodes;
    for (const auto& value : QJsonDocument::fromJson(QByteArray::fromStdString(run.output)).array()) {
        const QJsonObject o = value.toObject();
        SiteNode node;
        node.level = o["level"].toInt();
        node.text = o["text"].toString().toStdString();
        const QJsonObject r = o["record"].toObject();
        // A missing or non-numeric image becomes -1, which keeps it apart from a stored 0.
        node.imageIndex = o["image"].toInt(-1);
        node.record.Description = r["Description"].toString().toStdString();
        node.record.SiteAddress = r["SiteAddress"].toString().toStdString();
        node.record.DefaultDir = r["DefaultDir"].toString().toStdString();
        node.record.Anonymous = r["Anonymous"].toBool();
        node.record.UserName = r["UserName"].toString().toStdString();
        node.record.Password = r["Password"].toString().toStdString();
        node.record.PassiveMode = r["PassiveMode"].toBool();
        // SiteName keeps its default, as the reader's output is not asked for it; comparisons must
        // therefore expect it empty.
        nodes.push_back(node);
    }
    return nodes;
}

// The golden tree has five nodes but the data file only three records, so this covers both stored
// records and nodes left without one.
TEST(SiteFiles, GoldenFilesLoad) {
    TempDir dir;
    CopyGolden(dir);
    const auto loaded = LoadFrom(dir);
    ASSERT_EQ(loaded.status, SiteFiles::LoadStatus::Loaded) << loaded.message;
    ASSERT_EQ(loaded.nodes.size(), 5u);

    // Pairs of level and text in file order. The step from level 3 back to 1 shows that Beta
    // belongs to the root and not to Work.
    const std::vector<std::pair<int, std::string>> shape = {
        {0, "FTP Sites"}, {1, "Work"}, {2, "Alpha"}, {3, "Deep"}, {1, "Beta"}};
    for (std::size_t i = 0; i < shape.size(); ++i) {
        EXPECT_EQ(loaded.nodes[i].level, shape[i].first);
        EXPECT_EQ(loaded.nodes[i].text, shape[i].second);
    }
    const TMyData& work = loaded.nodes[1].record;
    EXPECT_EQ(loaded.nodes[1].imageIndex, IconIndex::kFolder);
    EXPECT_EQ(work.Description, "Work servers");
    // The text is UTF-8 in memory, so the a-umlaut takes the two bytes C3 A4.
    EXPECT_EQ(work.Password, "p\xC3\xA4sswort");
    EXPECT_FALSE(work.Anonymous);

    const SiteNode& alpha = loaded.nodes[2];
    EXPECT_EQ(alpha.imageIndex, IconIndex::kDrives);
    EXPECT_EQ(alpha.record.SiteAddress, "ftp.alpha.example");
    EXPECT_EQ(alpha.record.DefaultDir, "/pub");
    EXPECT_TRUE(alpha.record.Anonymous) << "only \"FALSE\" reads as False";
    EXPECT_EQ(alpha.record.UserName, "bob");
    EXPECT_EQ(alpha.record.Password, "s3cret");
    EXPECT_TRUE(alpha.record.PassiveMode);
    // The site name is not read from the data file; the node's text comes from the tree file.
    EXPECT_EQ(alpha.record.SiteName, "");
    EXPECT_EQ(loaded.nodes[0].record.Password, "") << "an empty line is an empty password";

    // Nodes past the last record get an empty one, so nothing slides onto them.
    EXPECT_EQ(loaded.nodes[3].record, TMyData());
    EXPECT_EQ(loaded.nodes[4].record, TMyData());
    EXPECT_EQ(loaded.nodes[4].imageIndex, IconIndex::kDrives);

    // The independent reader agrees on every stored record.
    const auto other = ReadIndependently(dir.path());
    ASSERT_EQ(other.size(), 5u);
    // Only the first three nodes have a stored record, so the comparison stops there.
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(other[i].record, loaded.nodes[i].record) << i;
        EXPECT_EQ(other[i].imageIndex, loaded.nodes[i].imageIndex) << i;
    }
}

TEST(SiteFiles, SaveWritesWhatTheIndependentReaderReadsBack) {
    TempDir dir;
    CopyGolden(dir);
    SiteFiles files(dir.path());
    auto nodes = files.Load().nodes;
    // Each field has one line in the data file, so a line break inside it would push all later
    // fields down. Saving turns each CR and each LF into a space: the CR LF gives two spaces, the
    // lone LF one.
    nodes[2].record.Description = "first line\r\nsecond line\nthird";
    // Tabs at the start of a tree line give its level, so a tab within a name is saved as a space.
    nodes[3].text = "Tab\there";
    // This node had no stored record before; the save has to write one for it.
    nodes[3].record = NewSiteRecord("Deep");
    ASSERT_EQ(files.Save(nodes), SiteFiles::SaveStatus::Saved);

    const std::string data = ReadFile(dir / std::string(kDataFileName));
    // The first LF must be the one in the first CR LF. A file with neither fails too, as npos plus
    // 1 wraps round to 0 and differs from npos.
    EXPECT_EQ(data.find('\n'), data.find("\r\n") + 1);
    std::size_t lfs = 0, crlfs = 0;
    for (std::size_t i = 0; i < data.size(); ++i) {
        if (data[i] == '\n') ++lfs;
        if (data[i] == '\n' && i > 0 && data[i - 1] == '\r') ++crlfs;
    }
    EXPECT_EQ(lfs, crlfs) << "every line ends in CR LF";
    // A record is the star line, the line with the numbers and the name, and seven field lines.
    // Nodes with an empty record are written in full as well, which makes 45 lines; a break left
    // in the description would add to them.
    EXPECT_EQ(lfs, 5u * 9u) << "nine lines for each of the five nodes";
    // The line ends on both sides make sure that the text fills a whole line.
    EXPECT_NE(data.find("\r\nfirst line  second line third\r\n"), std::string::npos);
    EXPECT_EQ(ReadFile(dir / std::string(kTreeFileName)),
              "FTP Sites\r\n\tWork\r\n\t\tAlpha\r\n\t\t\tTab here\r\n\tBeta\r\n");

    // Replaced through a temporary file that is gone afterwards; the data file is the
    // owner's alone, whatever mode it had before.
    ::chmod((dir / std::string(kDataFileName)).c_str(), 0644);
    // Needed for the mode check: a save of unchanged nodes writes nothing and would leave the file
    // at 0644.
    nodes[1].record.Description = "changed again";
    ASSERT_EQ(files.Save(nodes), SiteFiles::SaveStatus::Saved);
    struct stat st {};
    ASSERT_EQ(::stat((dir / std::string(kDataFileName)).c_str(), &st), 0);
    // The mask drops the file type bits, and 0600 lets the owner alone read and write, as the file
    // holds the sites' passwords.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::vector<std::string> names;
    // Looks at the whole folder, so a temporary file left under any name is found.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        names.push_back(entry.path().filename().string());
    }
    // A directory is read in no fixed order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{std::string(kDataFileName), std::string(kTreeFileName)}));

    // Starts from the nodes given to Save and applies what saving changes: the line breaks, the
    // tab and the site name, which is not stored.
    auto expected = nodes;
    expected[2].record.Description = "first line  second line third";
    expected[3].text = "Tab here";
    for (auto& node : expected) node.record.SiteName.clear();
    const auto other = ReadIndependently(dir.path());
    ASSERT_EQ(other.size(), expected.size());
    // A new object, so the nodes come from the disk and not from anything the saving one
    // remembers.
    SiteFiles again(dir.path());
    const auto reloaded = again.Load();
    ASSERT_EQ(reloaded.status, SiteFiles::LoadStatus::Loaded) << reloaded.message;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(other[i], expected[i]) << i;
        EXPECT_EQ(reloaded.nodes[i], expected[i]) << i;
    }
}

TEST(SiteFiles, TreeRoundTripsAtEveryLevel) {
    TempDir dir;
    // Has two roots, two siblings at level 3, a step from level 3 back to 1 and one from 1 to 0.
    // Levels may fall by any number but rise only by one. The bare LF line ends serve the checks
    // below.
    const std::string tree = "R\n\tA\n\t\tB\n\t\t\tC\n\t\t\tD\n\tE\nS\n";
    WriteFile(dir / std::string(kTreeFileName), tree);
    // One record for seven nodes: only R has stored values, the rest get empty records.
    WriteFile(dir / std::string(kDataFileName), "**********\n0 0 R\n\n\n\nFALSE\n\n\nFALSE\n");
    SiteFiles files(dir.path());
    auto loaded = files.Load();
    ASSERT_EQ(loaded.status, SiteFiles::LoadStatus::Loaded) << loaded.message;
    std::vector<int> levels;
    for (const auto& node : loaded.nodes) levels.push_back(node.level);
    EXPECT_EQ(levels, (std::vector<int>{0, 1, 2, 3, 3, 1, 0}));
    EXPECT_EQ(loaded.nodes[0].imageIndex, IconIndex::kFolder);
    // A node without a record has no stored icon and gets the drives icon here.
    EXPECT_EQ(loaded.nodes[1].imageIndex, IconIndex::kDrives);
    // Nothing changed, nothing written.
    ASSERT_EQ(files.Save(loaded.nodes), SiteFiles::SaveStatus::Unchanged);
    // The bare LF ends are still there. A save would have written CR LF, so the decision rests on
    // the nodes and not on how the file would look when rewritten.
    EXPECT_EQ(ReadFile(dir / std::string(kTreeFileName)), tree);
    // The last node, S, had no record of its own. Changing just its record rewrites the tree file
    // too, which is seen by its new line ends.
    loaded.nodes[6].record.Description = "now changed";
    ASSERT_EQ(files.Save(loaded.nodes), SiteFiles::SaveStatus::Saved);
    EXPECT_EQ(ReadFile(dir / std::string(kTreeFileName)),
              "R\r\n\tA\r\n\t\tB\r\n\t\t\tC\r\n\t\t\tD\r\n\tE\r\nS\r\n");
    const auto second = SiteFiles(dir.path()).Load();
    EXPECT_EQ(second.nodes, loaded.nodes);
}

// The icon is the second number in the line after the stars. 0, 1 and 2 are folder, drives and
// network; an unknown 77 and the non-number x both fall back to drives.
TEST(SiteFiles, StoredIconIndicesKeepTheirMeaning) {
    TempDir dir;
    WriteFile(dir / std::string(kTreeFileName), "a\nb\nc\nd\ne\n");
    std::string data;
    for (const char* index : {"0", "1", "2", "77", "x"}) {
        // The name here is n for each record while the tree says a to e, and the load accepts it:
        // records belong to nodes by position, not by name.
        data += std::string("**********\n0 ") + index + " n\n\n\n\nFALSE\n\n\nFALSE\n";
    }
    WriteFile(dir / std::string(kDataFileName), data);
    const auto loaded = LoadFrom(dir);
    ASSERT_EQ(loaded.status, SiteFiles::LoadStatus::Loaded) << loaded.message;
    std::vector<int> icons;
    for (const auto& node : loaded.nodes) icons.push_back(node.imageIndex);
    EXPECT_EQ(icons, (std::vector<int>{IconIndex::kFolder, IconIndex::kDrives, IconIndex::kNetwork,
                                       IconIndex::kDrives, IconIndex::kDrives}));
}

// Two copies of the program on the same files: the one that saves last neither wipes
// the other's changes nor writes when it changed nothing.
TEST(SiteFiles, ASaveNeverWipesWhatAnotherCopySavedSinceTheLoad) {
    TempDir dir;
    CopyGolden(dir);
    // Two objects on one folder play the two copies; each remembers only its own load. Both must
    // load before the first save, or the second would already know the change.
    SiteFiles first(dir.path());
    SiteFiles second(dir.path());
    auto mine = first.Load().nodes;
    auto theirs = second.Load().nodes;
    mine[2].record.Description = "saved by the first copy";
    ASSERT_EQ(first.Save(mine), SiteFiles::SaveStatus::Saved);
    // Taken after the first copy's save, as this is the state that the second copy must leave
    // alone.
    const std::string tree = ReadFile(dir / std::string(kTreeFileName));
    const std::string data = ReadFile(dir / std::string(kDataFileName));

    // Nothing was edited here, so the answer is Unchanged although the files on disk have moved on
    // since this copy's load.
    EXPECT_EQ(second.Save(theirs), SiteFiles::SaveStatus::Unchanged);
    theirs[3].record.Description = "saved by the second copy";
    // With an edit there is something to write, and now the difference on disk counts: the save is
    // refused and neither file is touched.
    EXPECT_EQ(second.Save(theirs), SiteFiles::SaveStatus::ChangedElsewhere);
    EXPECT_EQ(ReadFile(dir / std::string(kTreeFileName)), tree);
    EXPECT_EQ(ReadFile(dir / std::string(kDataFileName)), data);
    // The first copy goes on saving over its own files.
    mine[2].record.Description = "again";
    // A successful save becomes the object's new known state, so its own earlier write is not
    // taken for someone else's.
    EXPECT_EQ(first.Save(mine), SiteFiles::SaveStatus::Saved);
}

TEST(SiteFiles, MissingDataFileGivesEmptyRecords) {
    TempDir dir;
    // The tree holds a lone root, so no site can lose its record. With a site below the root, the
    // same missing data file is refused, as the cases of the next test show.
    WriteFile(dir / std::string(kTreeFileName), "FTP Sites\r\n");
    SiteFiles files(dir.path());
    const auto loaded = files.Load();
    ASSERT_EQ(loaded.status, SiteFiles::LoadStatus::Loaded);
    ASSERT_EQ(loaded.nodes.size(), 1u);
    // The root gets the folder icon without a record, unlike the sites below a root in the tests
    // above, which get drives.
    EXPECT_EQ(loaded.nodes[0].imageIndex, IconIndex::kFolder);
    EXPECT_TRUE(files.SaveAllowed());
}

// Files that a load refuses; the files stay byte for byte as they were, whatever the
// program saves afterwards.
TEST(SiteFiles, RefusedFilesAreNeverOverwritten) {
    // Two nodes and one record are valid together, since fewer records than nodes are allowed.
    // Each case that uses both therefore fails by what it adds or leaves out.
    const std::string goodTree = "FTP Sites\r\n\tA\r\n";
    const std::string goodRecord = "**********\r\n0 0 FTP Sites\r\n\r\n\r\n\r\nFALSE\r\n\r\n\r\nFALSE\r\n";
    const struct {
        const char* name;
        // No value means that the file is not created, while an empty string creates an empty
        // file; the cases use both, and both must be refused for the data file when the tree has a
        // site.
        std::optional<std::string> tree;
        std::optional<std::string> data;
    } cases[] = {
        {"missing tree file", std::nullopt, goodRecord},
        {"tree level jump", "FTP Sites\r\n\t\tdeep\r\n", goodRecord},
        {"tree starting below the root", "\tA\r\n", std::nullopt},
        {"NUL in the tree", std::string("FTP\0Sites\r\n", 11), std::nullopt},
        {"NUL in the data", goodTree, goodRecord + std::string("\0", 1)},
        {"record cut short", goodTree, goodRecord + "**********\r\n1 1 A\r\n"},
        {"more records than nodes", goodTree, goodRecord + goodRecord + goodRecord},
        {"text after the last record", goodTree, goodRecord + "garbage\r\n"},
        // Taken, these would save every site blank.
        {"missing data file", goodTree, std::nullopt},
        {"empty data file", goodTree, ""},
        {"garbled password digits", goodTree,
         "**********\r\n0 0 FTP Sites\r\n\r\n\r\n\r\nFALSE\r\n\r\n12345abcde\r\nFALSE\r\n"},
        {"three records for one node", "root\n",
         [] {
             // Three records of nine lines each are well formed, so the only fault is that the
             // tree has one node to take them.
             std::string many;
             for (int i = 0; i < 3; ++i) many += "**********\n0 0 n\n\n\n\nFALSE\n\n\nFALSE\n";
             return many;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        if (c.tree) WriteFile(dir / std::string(kTreeFileName), *c.tree);
        if (c.data) WriteFile(dir / std::string(kDataFileName), *c.data);
        SiteFiles files(dir.path());
        const auto loaded = files.Load();
        // The exact status is left open; what counts is a refusal with a message and no nodes, so
        // that no half-read list reaches the program.
        EXPECT_NE(loaded.status, SiteFiles::LoadStatus::Loaded);
        EXPECT_FALSE(loaded.message.empty());
        EXPECT_TRUE(loaded.nodes.empty());
        // The refused load blocks the object's saves even when it is handed a valid node.
        EXPECT_EQ(files.Save({SiteNode{}}), SiteFiles::SaveStatus::NotLoaded);
        // A tree file that was missing must still be missing: the refused save may not create one
        // either.
        EXPECT_EQ(std::filesystem::exists(dir / std::string(kTreeFileName)), c.tree.has_value());
        if (c.tree) {
            EXPECT_EQ(ReadFile(dir / std::string(kTreeFileName)), *c.tree);
        }
        if (c.data) {
            EXPECT_EQ(ReadFile(dir / std::string(kDataFileName)), *c.data);
        }
    }
}

// Damaged but readable files: no crash, and what can be read is read.
TEST(SiteFiles, HostileButReadableFiles) {
    std::string bigTree = "root\n";
    // After the root come one folder at level 1 and two sites at level 2, over and over. i = 0
    // gives a folder, so no level is skipped, and the total is 100,000 nodes plus the root.
    for (int i = 0; i < 100000; ++i) bigTree += (i % 3 == 0 ? "\tfolder\n" : "\t\tsite\n");
    // 5,000 digits make the 1,000 groups of the case's name, five digits to a group.
    const std::string thousandGroups(5000, '7');
    const struct {
        const char* name;
        std::string tree;
        std::string data;
        std::size_t nodes;
        std::string password; // of the first node
        std::string description;
    } cases[] = {
        {"100,000 nodes", bigTree, "**********\n0 0 root\nd\n\n\nFALSE\n\n\nFALSE\n", 100001, "",
         "d"},
        {"1,000 groups", "a\n", "**********\n0 1 a\n\n\n\nFALSE\n\n" + thousandGroups + "\nFALSE\n", 1,
         UnscrambleSitePassword(thousandGroups), ""},
        {"invalid UTF-8 read as Windows-1252", "caf\xE9\n",
         "**********\n0 1 caf\xE9\nd\xE9j\xE0\n\n\nFALSE\n\n\nFALSE\n", 1, "",
         "d\xC3\xA9j\xC3\xA0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteFile(dir / std::string(kTreeFileName), c.tree);
        if (!c.data.empty()) WriteFile(dir / std::string(kDataFileName), c.data);
        const auto loaded = LoadFrom(dir);
        // These files are odd but complete, so they must load, unlike those of the test before.
        ASSERT_EQ(loaded.status, SiteFiles::LoadStatus::Loaded) << loaded.message;
        ASSERT_EQ(loaded.nodes.size(), c.nodes);
        // The expected password is in the 8-bit form that unscrambling gives, so it needs the same
        // decoding to text before it is compared.
        EXPECT_EQ(loaded.nodes[0].record.Password, platform::Decode8BitText(c.password));
        // In the last case the bytes E9 and E0 are no valid UTF-8 where they stand; read as
        // Windows-1252 they are e-acute and a-grave, which come back as C3 A9 and C3 A0.
        EXPECT_EQ(loaded.nodes[0].record.Description, c.description);
    }
}

} // namespace
} // namespace qm::marlgate

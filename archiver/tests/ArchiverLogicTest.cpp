/*
 * Tests the archiver's logic without its main window: listing, totals, sorting, command states,
 * file filters, comments, recent archives and the preview folder. The listing tests build real
 * archives in a temp folder, register the formats and read the rows back through an
 * ArchiverContext. The others feed tables of inputs and expected results straight to the
 * functions. Contexts are made afresh within the tests, so one case's state does not reach the
 * next.
 */
#include "archive/core/EngineTypes.h"
#include "archive/core/EngineUtils.h"
#include "archive/formats/ArchiveFormatList.h"
#include "archive/formats/bh/BlakHole.h"
#include "archiver/ArchiveExtensions.h"
#include "archiver/ArchiveRows.h"
#include "archiver/ArchiverContext.h"
#include "archiver/CommandEnabling.h"
#include "archiver/CommentSession.h"
#include "archiver/EncodedFiles.h"
#include "archiver/Totals.h"
#include "archiver/tests/ArchiverFixtures.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace qm {
namespace {

// The listed rows as their cells' texts.
std::vector<QStringList> ListRows(ArchiverContext& context, const QString& name, bool& valid) {
    // The rows are collected even when the refresh reports failure, so a caller can check that a
    // refused file leaves none behind.
    valid = context.RefreshList(name);
    std::vector<QStringList> rows;
    for (int row = 0; row < context.Rows.Count(); ++row) {
        QStringList cells;
        for (int col = 0; col < kArchiveColumnCount; ++col)
            cells << context.Rows.Cell(row, col);
        rows.push_back(cells);
    }
    return rows;
}

TEST(ArchiverListing, ZipRowsHoldEveryColumnAndTheTotalsAddUp) {
    QM_REQUIRE_TOOL("zip");
    // As in main, the formats are registered before a context is made.
    RegisterArchiveFormats();
    testing::TempDir dir;
    const auto archive = testing::MakeSampleZip(dir);
    ASSERT_FALSE(archive.empty());
    ArchiverContext context;
    bool valid = false;
    const auto rows = ListRows(context, QString::fromStdString(archive.string()), valid);
    ASSERT_TRUE(valid);
    ASSERT_EQ(rows.size(), 3u);
    for (const QStringList& row : rows)
        EXPECT_EQ(row.size(), kArchiveColumnCount);
    // The rows follow the order in which the fixture names the files to zip: "a.txt", "sub/b.txt",
    // "sub/c.bin".
    EXPECT_EQ(rows[0][colName], "a.txt");
    EXPECT_EQ(rows[0][colFolder], "");
    EXPECT_EQ(rows[0][colUnpacked], "2000");
    EXPECT_EQ(rows[0][10], "0");
    EXPECT_EQ(rows[1][colName], "b.txt");
    EXPECT_EQ(rows[1][colFolder], "sub\\");
    // The zip was made with "sub/b.txt", yet the row holds a backslash. StoredName does not
    // convert, as the sorting test shows with "sub/a.txt", so the listing has done it.
    EXPECT_EQ(StoredName(context.Rows.Row(1)), "sub\\b.txt");
    EXPECT_EQ(rows[1][9], "3610A686"); // crc32 of "hello"
    EXPECT_EQ(rows[1][11], "No");
    // The files are written during the test, so the form of the date can be checked but not its
    // value.
    EXPECT_TRUE(rows[1][1].contains(QRegularExpression("^\\d\\d-\\d\\d-\\d\\d \\d\\d:\\d\\d$")))
        << rows[1][1].toStdString();
    EXPECT_TRUE(rows[1][6].endsWith(")"));
    EXPECT_EQ(rows[2][colUnpacked], "3000");

    // Packed sizes depend on the zip tool, so the expected sum comes from the cells themselves.
    // The unpacked sum is fixed: 2000 + 5 + 3000 = 5005.
    std::int64_t packed = 0;
    for (const QStringList& row : rows)
        packed += row[colPacked].toLongLong();
    const TListTotals totals = context.WholeTotals(3);
    EXPECT_EQ(totals.Packed, packed);
    EXPECT_EQ(totals.Unpacked, 5005);
    const QStringList panels = TotalsPanels(context.ArcType(), totals);
    EXPECT_EQ(panels[1], "Files: 3");
    EXPECT_EQ(panels[3], "Unpacked: 5,005");
    EXPECT_TRUE(panels[4].startsWith("Ratio: ") && panels[4].endsWith("%"));

    const QString name = QString::fromStdString(archive.string());
    // An archive that opened has its full name in the caption; the test of non-archives expects
    // the bare kCaption.
    EXPECT_EQ(context.CaptionAfterOpen(name), kCaption + " - " + name);
}

// Text that deflates by about a tenth: the 12-byte encryption header is then a fair
// part of the packed data.
std::string BarelyCompressible(int length) {
    // A generator with a fixed seed gives the same text on every run; its unsigned arithmetic
    // wraps by design of the language.
    std::string text;
    std::uint32_t x = 12345;
    for (int i = 0; i < length; ++i) {
        x = x * 1103515245u + 12345u;
        // The upper bits, reduced to 0..94, give the printable characters from 32 (space) to 126
        // ('~').
        text += static_cast<char>(32 + ((x & 0x7FFFFFFF) >> 16) % 95);
    }
    return text;
}

// An encrypted entry's ratio compares the packed size the list shows (without the
// encryption header) with the unpacked size, as the totals do.
TEST(ArchiverListing, EncryptedEntriesShowTheRatioOfTheirListedSizes) {
    QM_REQUIRE_TOOL("zip");
    RegisterArchiveFormats();
    testing::TempDir dir;
    const auto file = dir / "src" / "r.txt";
    testing::WriteFile(file, BarelyCompressible(300));
    const auto zip = dir / "p.zip";
    ASSERT_EQ(testing::RunCommand({"env", "-C", (dir / "src").string(), "zip", "-q", "-P", "pw",
                                   zip.string(), "r.txt"})
                  .exitCode,
              0);
    const auto bh = dir / "p.bh";
    {
        // The block ends the writer's life before the archive is listed.
        TBlakHole writer;
        writer.SetArchiveFile(bh.string());
        writer.Password = "pw";
        writer.FileSpec = {file.string()};
        ASSERT_EQ(writer.Compress(), 1);
    }
    // Both formats must meet the same expectations, though one archive comes from the zip tool and
    // the other from the program's own writer.
    for (const auto& archive : {zip, bh}) {
        SCOPED_TRACE(archive.filename().string());
        ArchiverContext context;
        bool valid = false;
        const auto rows = ListRows(context, QString::fromStdString(archive.string()), valid);
        ASSERT_EQ(rows.size(), 1u);
        const QStringList& row = rows[0];
        EXPECT_EQ(row[colEncrypted].toStdString(), "Yes");
        EXPECT_EQ(row[colUnpacked].toStdString(), "300");
        // The expected ratio is computed from the packed size in the cell. Twelve header bytes are
        // 4 percent of 300, so a ratio that counted them would be about four points off and fail
        // the comparison.
        const int ratio = CompressionRatio(row[colPacked].toLongLong(), 300);
        // A zero on both sides would make the comparisons below pass without showing anything.
        EXPECT_GT(ratio, 0);
        EXPECT_EQ(row[colRatio].toStdString(), std::to_string(ratio) + '%');
        EXPECT_EQ(TotalsPanels(context.ArcType(), context.WholeTotals(1))[4].toStdString(),
                  "Ratio: " + std::to_string(ratio) + '%');
    }
}

TEST(ArchiverListing, NonArchivesAndMissingFilesListNothing) {
    RegisterArchiveFormats();
    testing::TempDir dir;
    testing::WriteFile(dir / "plain.zip", "this is not an archive at all");
    // Three ways to have no archive: no name, a file whose contents do not fit its extension, and
    // a path where nothing exists.
    for (const std::string& name :
         {std::string(), (dir / "plain.zip").string(), (dir / "missing.zip").string()}) {
        ArchiverContext context;
        // Starts as true, so the false expected below must come from the refresh.
        bool valid = true;
        EXPECT_TRUE(ListRows(context, QString::fromStdString(name), valid).empty()) << name;
        EXPECT_FALSE(valid) << name;
        EXPECT_EQ(context.CaptionAfterOpen(QString::fromStdString(name)), kCaption);
        // A name that failed to open must not enter the list of recent archives.
        EXPECT_TRUE(context.RecentArchives.Items().isEmpty());
    }
}

TEST(ArchiverBusy, OneCommandAtATimeAndCancelReachesOnlyTheRunningOne) {
    ArchiverContext context;
    context.Cancel(); // idle: nothing to cancel
    // A cancel while idle must leave no flag behind that would stop the next command.
    EXPECT_FALSE(context.UnZIP1.GetCancel());
    {
        TBusyScope first(context, context.UnZIP1);
        ASSERT_TRUE(first);
        // The first scope still holds the context, so this one is refused, even though it is for
        // another component.
        TBusyScope second(context, context.Zip1);
        EXPECT_FALSE(second);
        context.Cancel();
        EXPECT_TRUE(context.UnZIP1.GetCancel());
        EXPECT_FALSE(context.Zip1.GetCancel());
    }
    // The scopes ended with the block, and that alone frees the context.
    EXPECT_FALSE(context.Busy());
    // The same component that was refused above is accepted now.
    TBusyScope next(context, context.Zip1);
    EXPECT_TRUE(next);
}

TEST(ArchiverPreview, ThePrivateFolderIsMadeOnceAndRemovedWithItsContents) {
    std::string folder;
    {
        // The block ends the context, whose destruction is what removes the folder.
        ArchiverContext context;
        folder = context.PreviewFolder().toStdString();
        ASSERT_FALSE(folder.empty());
        // A second call returns the folder made by the first.
        EXPECT_EQ(context.PreviewFolder().toStdString(), folder);
        // The mask drops bits beyond the read, write and execute permissions. What remains must be
        // full access for the owner and none for group or others.
        EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_all);
        // Nested contents show that the removal goes down through subfolders; removing an empty
        // folder would not be enough.
        std::filesystem::create_directories(folder + "/sub/deeper");
        testing::WriteFile(folder + "/sub/deeper/a.txt", "preview");
    }
    EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST(ArchiverTotals, PanelsGroupThousandsAndNameTheTypeOnlyWithFiles) {
    // 999 and 1000 lie on either side of the first comma, and the last value does not fit in 32
    // bits.
    const struct {
        std::int64_t value;
        const char* text;
    } numbers[] = {{0, "0"},
                   {999, "999"},
                   {1000, "1,000"},
                   {1234567, "1,234,567"},
                   {5000000000LL, "5,000,000,000"}};
    for (const auto& number : numbers)
        EXPECT_EQ(GroupedNumber(number.value), number.text);
    // The braces fill Count, Packed and Unpacked in that order. With a count of 0 the type panel
    // stays empty although atZip is passed.
    EXPECT_EQ(TotalsPanels(atZip, {0, 0, 0})[0], "");
    // Both sides are trimmed, so padding around the type's name does not matter.
    EXPECT_EQ(TotalsPanels(atZip, {1, 50, 100})[0].trimmed(),
              QString::fromLatin1(ArcTypeName(atZip).data()).trimmed());
    EXPECT_EQ(TotalsPanels(atZip, {1, 50, 100})[2], "Packed: 50");
}

TEST(ArchiverEncoder, TheMessageNamesTheFilesWritten) {
    // v.uue, v.uu2 ... v.uu9, v.u10 ...
    const auto volumes = [](int count) {
        std::vector<std::string> files = {"/d/v.uue"};
        // From volume 10 on one "u" gives way to a digit, which keeps the extension at three
        // characters: "uu9", then "u10".
        for (int k = 2; k <= count; ++k)
            files.push_back((k < 10 ? "/d/v.uu" : "/d/v.u") + std::to_string(k));
        return files;
    };
    // The cases sit on both sides of the limit: up to four files are named one by one, from five
    // on just the first and the last with the count. The folder appears with the first name alone.
    const struct {
        int count;
        const char* text;
    } cases[] = {
        {1, "Encoded into /d/v.uue"},
        {2, "Encoded into /d/v.uue, v.uu2"},
        {4, "Encoded into /d/v.uue, v.uu2, v.uu3, v.uu4"},
        {5, "Encoded into /d/v.uue ... v.uu5 (5 files)"},
        {12, "Encoded into /d/v.uue ... v.u12 (12 files)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EncodedIntoText(volumes(c.count)), c.text) << c.count;
}

TEST(ArchiverCommands, EnablingFollowsTheTypesCapabilities) {
    // The flags are positional, so a change in the order of TCommandState's members changes what
    // these rows mean. The empty braces for atNA expect the default state.
    const struct {
        TArcType type;
        TCommandState state;
    } cases[] = {
        {atNA, {}},
        {atZip, {true, true, true, true, true, true, true, true}},
        {atLzh, {true, true, true, true, true, true, false, true}},
        {atCab, {true, true, true, false, true, false, false, false}},
        {atArj, {true, true, true, false, true, false, false, true}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CommandStateFor(c.type), c.state) << c.type;
}

TEST(ArchiverRouting, ExtensionsDecideWhatOpensAsAnArchive) {
    RegisterArchiveFormats();
    // The two answers differ for ".ace", which counts as an archive in the tree but not in the
    // list. Case does not matter, and a dot in a folder's name, as in "/x.zip/readme", is not
    // taken for the extension.
    const struct {
        const char* path;
        bool tree;
        bool list;
    } cases[] = {
        {"/x/a.zip", true, true},   {"/x/A.LZH", true, true},        {"/x/a.ace", true, false},
        {"/x/noext", false, false}, {"/x/a.", false, false},         {"/x/a.txt", false, false},
        {"/x/a.z", false, false},   {"/x.zip/readme", false, false}, {"/x/a.tar.gz", true, true},
        // UU's other names open it; HA, a gzipped tar's own names and self-extractors do not.
        {"/x/a.XXE", true, true},   {"/x/a.enc", true, true},        {"/x/a.ha", false, false},
        {"/x/a.tgz", false, false}, {"/x/a.exe", false, false},      {"/x/a.pk3", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsTreeArchiveName(c.path), c.tree) << c.path;
        EXPECT_EQ(IsListArchiveName(c.path), c.list) << c.path;
    }
}

// The file dialog reads "Name (patterns)"; the name and '|' in front of a pattern hide
// every file.
TEST(ArchiverRouting, FiltersTakeTheFileDialogsForm) {
    // The input alternates names and patterns between '|' signs. The cases cover a name with a
    // trailing space, empty patterns from doubled or final semicolons, and a name without
    // patterns, which gives no filter at all.
    const struct {
        const char* pairs;
        const char* filter;
    } cases[] = {
        {"All_files (*.*)|*.*", "All_files (*.*) (*.*)"},
        {"Zip |*.zip;*.jar|Text|*.txt", "Zip (*.zip *.jar);;Text (*.txt)"},
        {"Odd|*.a;;*.b;", "Odd (*.a *.b)"},
        {"No patterns", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DialogFilter(c.pairs), c.filter) << c.pairs;
    RegisterArchiveFormats();
    const QString archives = ArchivesFilter();
    // Checks just the two ends of the text; the next test compares it whole.
    EXPECT_TRUE(archives.startsWith("ALL Archives (*.ace *.arc *.arj ")) << archives.toStdString();
    EXPECT_TRUE(archives.endsWith(" *.z *.zip *.zoo)")) << archives.toStdString();
}

// The open dialog's filter is made of every type's extensions and dialog extensions, sorted,
// without ".tar.gz", which "*.gz" already shows.
TEST(ArchiverRouting, TheArchivesFilterComesFromTheFormatRows) {
    RegisterArchiveFormats();
    // A new format or dialog extension changes this text, so it has to be updated along with the
    // rows. The filter is wider than the name checks above: "*.exe", "*.ha", "*.pk3" and "*.tgz"
    // are here, though those names are refused there.
    EXPECT_EQ(ArchivesFilter(),
              "ALL Archives (*.ace *.arc *.arj *.bh *.cab *.enc *.exe *.gz *.ha *.jar *.lha *.lzh "
              "*.mbf *.mim *.pak *.pk3 *.pk_ *.rar *.tar *.tgz *.uue *.xxe *.z *.zip *.zoo)");
}

// The comment editor opens only on the types whose row takes comments: zip, not the jar,
// self-extractor or spanned set that share its records.
TEST(ArchiverComments, OnlyTypesThatTakeCommentsLoadThem) {
    QM_REQUIRE_TOOL("zip");
    RegisterArchiveFormats();
    testing::TempDir dir;
    // One and the same zip is offered under each type, so the outcome depends on the type passed
    // and not on the file.
    const QString archive = QString::fromStdString(testing::MakeSampleZip(dir).string());
    const std::pair<TArcType, bool> cases[] = {{atZip, true},  {atJar, false},  {atZipExe, false},
                                               {atZipMV, false}, {atTar, false}, {atNA, false}};
    for (const auto& [type, loads] : cases) {
        ArchiverContext context;
        // The session works on the context's Zip1, so the context is declared first and outlives
        // it.
        TCommentSession session(context.Zip1);
        EXPECT_EQ(session.Load(archive, type, {}), loads) << ArcTypeName(type);
        // The sample's three entries give a count of three; a refused load leaves none.
        EXPECT_EQ(session.Count(), loads ? 3 : 0) << ArcTypeName(type);
        session.Discard();
    }
}

TEST(ArchiverRecent, ALetterCaseVariantMovesTheFirstEntryToTheTop) {
    TRecentArchives recent;
    recent.Update("/tmp/One.zip");
    recent.Update("/tmp/two.zip");
    recent.Update("/TMP/ONE.ZIP");
    // The third update matches the first entry despite its case, so there are two items and not
    // three. The comparison is exact: the items come out in lower case, like neither spelling that
    // was passed in.
    EXPECT_EQ(recent.Items(), (QStringList{"/tmp/one.zip", "/tmp/two.zip"}));
}

// Fills just the fields the sorting test needs. The rest keep their defaults, so these rows tie in
// a column such as colCrc.
TArchiveRow SortRow(const char* path, TDateTime date, std::int64_t packed, int ratio) {
    TArchiveRow row;
    row.Path = path;
    row.Date = date;
    row.PackedSize = packed;
    row.Ratio = ratio;
    return row;
}

TEST(ArchiverSorting, ColumnsSortByTheirValuesStablyAndRowsStayWhole) {
    // Years before 1980 and after 2079 show the same two digits as others a century
    // away; ratios and sizes show as texts that order otherwise.
    const TDateTime y1975 = EncodeDateTime(1975, 6, 1),
                    y1999 = EncodeDateTime(1999, 12, 31, 23, 59),
                    y2001 = EncodeDateTime(2001, 1, 1), y2075 = EncodeDateTime(2075, 1, 1);
    // As texts the dates would be 01-01-01, 12-31-99, 01-01-75 and 06-01-75 and sort as 0, 2, 3,
    // 1; by value the order is 3, 1, 0, 2. Likewise "10" would come before "9" among the packed
    // sizes.
    const std::vector<TArchiveRow> rows = {
        SortRow("b;x.txt", y2001, 10, 10), SortRow("sub\\A.txt", y1999, 9, 9),
        SortRow("C.TXT", y2075, 3000000000, 100), SortRow("sub/a.txt", y1975, 9, 9)};
    // Rows 1 and 3 tie by name, packed size and ratio, and keep their order of insertion in
    // descending sorts too, so descending is not ascending reversed. By folder, the empty ones
    // come first, then "sub/" before "sub\", as '/' has the lower code. Equal checksums leave the
    // rows as added.
    const struct {
        int column;
        Qt::SortOrder order;
        std::vector<int> expected; // indexes into rows
    } cases[] = {
        {colName, Qt::AscendingOrder, {1, 3, 0, 2}},
        {colName, Qt::DescendingOrder, {2, 0, 1, 3}},
        {colDate, Qt::AscendingOrder, {3, 1, 0, 2}},
        {colPacked, Qt::AscendingOrder, {1, 3, 0, 2}},
        {colRatio, Qt::AscendingOrder, {1, 3, 0, 2}},
        {colRatio, Qt::DescendingOrder, {2, 0, 1, 3}},
        {colFolder, Qt::AscendingOrder, {0, 2, 3, 1}},
        {colCrc, Qt::AscendingOrder, {0, 1, 2, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "column " << c.column << " order " << c.order);
        // A new store per case, so that ties are judged against the order of insertion and not
        // against an earlier sort.
        TArchiveRows store;
        for (const TArchiveRow& row : rows)
            store.Add(row);
        store.sort(c.column, c.order);
        std::vector<std::string> paths, expected;
        for (int row = 0; row < store.Count(); ++row)
            paths.push_back(store.Row(row).Path);
        // The four paths differ, if only by case or slash, so comparing paths identifies the rows.
        for (const int index : c.expected)
            expected.push_back(rows[static_cast<size_t>(index)].Path);
        EXPECT_EQ(paths, expected);
    }
    // This store stays unsorted, so its row numbers are the indexes into rows.
    TArchiveRows store;
    for (const TArchiveRow& row : rows)
        store.Add(row);
    EXPECT_EQ(store.Cell(0, colName), "b;x.txt");
    EXPECT_EQ(store.Cell(0, colDate), "01-01-01 00:00");
    EXPECT_EQ(store.Cell(2, colRatio), "100%");
    EXPECT_EQ(store.Cell(1, colFolder), "sub\\");
    EXPECT_EQ(StoredName(store.Row(3)), "sub/a.txt");
    // There are four rows, so row 4 is one past the end, as is the column below; both give an
    // empty text.
    EXPECT_EQ(store.Cell(4, colName), "");
    EXPECT_EQ(store.Cell(0, kArchiveColumnCount), "");
    // The predicate picks rows by number. Without row 1 the packed sizes are 10 + 3000000000 + 9 =
    // 3000000019, a sum that needs 64 bits.
    const TListTotals chosen = store.Totals([](int row) { return row != 1; });
    EXPECT_EQ(chosen.Count, 3);
    EXPECT_EQ(chosen.Packed, 3000000019);
}

} // namespace
} // namespace qm

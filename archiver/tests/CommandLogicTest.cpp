/*
 * Checks the lookups that lead from a new archive's name, an archive type or a dialog tag to the
 * component that reads or writes it, and the handling of an archive file that is being replaced.
 * The lookups are compared by address with the members of one component holder, with null or 0 for
 * no match. The replacement tests work on real files in a temporary folder: the old file is moved
 * aside, then Finish or the destructor decides where it ends up.
 */
#include "archiver/CommandComponents.h"
#include "archive/formats/ArchiveFormatList.h"
#include "archiver/ReplacedArchive.h"
#include "platform/testing/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace qm {
namespace {

namespace fs = std::filesystem;

TEST(CommandComponents, ANewArchivesExtensionChoosesAWriterBySubstring) {
    // The formats are registered in each lookup test, since a test may be run alone or in another
    // order.
    RegisterArchiveFormats();
    const struct {
        const char* name;
        int tag;
    } cases[] = {{"x.bh", tagBh},   {"x.CAB", tagCab}, {"x.lha", tagLha}, {"x.lzh", tagLha},
                 {"x.zip", tagZip}, {"x.Z", tagZip},   {"x.zoo", tagZoo}, {"x.gz", tagGZip},
                 {"x.G", tagGZip},  {"x.T", tagTar},   {"x.tar", tagTar}, {"x.jar", tagJar},
                 {"x.tgz", 0},      {"x", 0},          {"x.arj", 0},      {"x.H", 0}};
    // Case does not matter and a single letter can be enough, as "x.Z" and "x.G" show. The result
    // 0 stands for no choice, and WriterForTag gives null for it in the next test.
    for (const auto& c : cases)
        EXPECT_EQ(TagForNewArchiveName(c.name), c.tag) << c.name;
}

TEST(CommandComponents, WritersAndReadersByType) {
    RegisterArchiveFormats();
    TArchiveComponents c;
    EXPECT_EQ(WriterForArcType(c, atLzh), &c.Lha1);
    EXPECT_EQ(WriterForArcType(c, atJar), &c.Jar1);
    // GZip has no writer by type yet has one by tag, so the two lookups cannot be derived from
    // each other.
    EXPECT_EQ(WriterForArcType(c, atGZip), nullptr);
    EXPECT_EQ(WriterForArcType(c, atArj), nullptr);
    EXPECT_EQ(WriterForTag(c, tagZoo), nullptr);
    EXPECT_EQ(WriterForTag(c, tagGZip), &c.GZip1);
    EXPECT_EQ(ReaderForArcType(c, atZipMV), &c.UnZIP1);
    EXPECT_EQ(ReaderForArcType(c, atLhaExe), &c.UnLHA1);
    EXPECT_EQ(ReaderForArcType(c, atUUE), &c.UUDecode1);
    // Extraction is refused for every type whose row extracts none (and, by the readers'
    // table below, for ACE, whose reader the archiver does not hold).
    for (int type = 0; type < kArcTypeCount; ++type) {
        if (!IsArcDecompressable(type)) {
            EXPECT_EQ(ReaderForArcType(c, type), nullptr) << ArcTypeName(type);
        }
    }
    // Every type's writer, and the dialog's choice for it.
    const std::pair<TArcType, TCompBase*> writers[] = {
        {atBh, &c.BlakHole1}, {atCab, &c.MakeCab1}, {atJar, &c.Jar1}, {atLha, &c.Lha1},
        {atLzh, &c.Lha1},     {atTar, &c.Tar1},     {atZip, &c.Zip1}};
    // Zoo is in this table although its tag leads to no writer: having a tag does not imply that
    // the type can be written.
    const std::pair<TArcType, int> tags[] = {
        {atBh, tagBh},   {atCab, tagCab}, {atGZip, tagGZip}, {atJar, tagJar}, {atLha, tagLha},
        {atLzh, tagLha}, {atTar, tagTar}, {atZip, tagZip},   {atZoo, tagZoo}};
    const std::pair<TArcType, TUnBase*> readers[] = {
        {atArc, &c.UnARC1},  {atArcExe, &c.UnARC1}, {atArj, &c.UnARJ1},    {atArjExe, &c.UnARJ1},
        {atBh, &c.UnBH1},    {atBhExe, &c.UnBH1},   {atCab, &c.UnCAB1},    {atGZip, &c.UnGZIP1},
        {atJar, &c.UnJar1},  {atLha, &c.UnLHA1},    {atLhaExe, &c.UnLHA1}, {atLzh, &c.UnLHA1},
        {atLzhExe, &c.UnLHA1}, {atRar, &c.UnRAR1},  {atRarExe, &c.UnRAR1}, {atTar, &c.UnTAR1},
        {atUUE, &c.UUDecode1}, {atZip, &c.UnZIP1},  {atZipExe, &c.UnZIP1}, {atZipMV, &c.UnZIP1},
        {atZoo, &c.UnZOO1}};
    // Walks all type numbers, so a type absent from a table is checked too and must give null or
    // 0. For atArj this expects UnARJ1 as reader, no writer and tag 0. A newly added type fails
    // here as soon as a lookup answers for it and the tables don't.
    for (int type = 0; type < kArcTypeCount; ++type) {
        TUnBase* reader = nullptr;
        for (const auto& [t, r] : readers)
            if (t == type) reader = r;
        EXPECT_EQ(ReaderForArcType(c, type), reader) << ArcTypeName(type);
        TCompBase* writer = nullptr;
        for (const auto& [t, w] : writers)
            if (t == type) writer = w;
        EXPECT_EQ(WriterForArcType(c, type), writer) << ArcTypeName(type);
        int tag = 0;
        for (const auto& [t, g] : tags)
            if (t == type) tag = g;
        EXPECT_EQ(TagForArcType(type), tag) << ArcTypeName(type);
    }
    // The last two rows pin the answer for no tag and for a number outside the known tags.
    const std::pair<int, TCompBase*> tagWriters[] = {
        {tagArj, nullptr}, {tagBh, &c.BlakHole1}, {tagCab, &c.MakeCab1}, {tagGZip, &c.GZip1},
        {tagJar, &c.Jar1}, {tagLha, &c.Lha1},     {tagTar, &c.Tar1},     {tagZip, &c.Zip1},
        {tagZoo, nullptr}, {0, nullptr},          {99, nullptr}};
    for (const auto& [tag, writer] : tagWriters)
        EXPECT_EQ(WriterForTag(c, tag), writer) << tag;
}

class ReplacedArchive : public ::testing::Test {
protected:
    testing::TempDir dir_;
    // The old archive and its replacement share this path, so the content, "old" or "new", tells
    // which of them is there.
    fs::path Old() { return dir_ / "x.zip"; }
    QString Name() { return QString::fromStdString(Old().string()); }
};

// The three rounds build on each other: each of the first two must bring "old" back, or the next
// has nothing to move aside.
TEST_F(ReplacedArchive, ComesBackWhenNothingWasWrittenAndGoesToTheTrashOtherwise) {
    // Points the trash into the temporary folder, so that the test can look inside it and the
    // user's own trash stays untouched.
    testing::ScopedXdgDirs xdg(dir_ / "xdg");
    fs::create_directories(dir_ / "xdg" / "data");
    testing::WriteFile(Old(), "old");
    {
        TReplacedArchive replaced(Name());
        ASSERT_TRUE(replaced.MoveAside());
        EXPECT_FALSE(fs::exists(Old()));
        EXPECT_TRUE(replaced.Finish(false));
    }
    EXPECT_EQ(testing::ReadFile(Old()), "old");
    {
        // Without a Finish (an error escaped) it comes back too.
        TReplacedArchive replaced(Name());
        ASSERT_TRUE(replaced.MoveAside());
    }
    EXPECT_EQ(testing::ReadFile(Old()), "old");
    {
        TReplacedArchive replaced(Name());
        ASSERT_TRUE(replaced.MoveAside());
        testing::WriteFile(Old(), "new");
        EXPECT_TRUE(replaced.Finish(true));
    }
    // Read after the block has ended, so it also shows that the destructor does not put the old
    // file back over the new one once Finish(true) has run.
    EXPECT_EQ(testing::ReadFile(Old()), "new");
    EXPECT_EQ(testing::ReadFile(dir_ / "xdg/data/Trash/files/x.zip.replaced"), "old");
}

TEST_F(ReplacedArchive, WithoutATrashTheOldFileStaysAside) {
    testing::WriteFile(Old(), "old");
    // The callback takes the place of the move to the trash and reports failure.
    TReplacedArchive replaced(Name(), [](const QString&, const QString&) { return false; });
    ASSERT_TRUE(replaced.MoveAside());
    testing::WriteFile(Old(), "new");
    // False tells the caller that the old file was not disposed of; the new archive stays in place
    // all the same, and AsideName still leads to the old content.
    EXPECT_FALSE(replaced.Finish(true));
    EXPECT_EQ(testing::ReadFile(replaced.AsideName().toStdString()), "old");
    EXPECT_EQ(testing::ReadFile(Old()), "new");
}

} // namespace
} // namespace qm

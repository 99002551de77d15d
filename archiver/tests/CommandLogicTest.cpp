#include "archiver/CommandComponents.h"
#include "archiver/ReplacedArchive.h"
#include "platform/testing/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace qm {
namespace {

namespace fs = std::filesystem;

TEST(CommandComponents, ANewArchivesExtensionChoosesAWriterBySubstring) {
    const struct {
        const char* name;
        int tag;
    } cases[] = {{"x.bh", tagBh},   {"x.CAB", tagCab}, {"x.lha", tagLha}, {"x.lzh", tagLha},
                 {"x.zip", tagZip}, {"x.Z", tagZip},   {"x.zoo", tagZoo}, {"x.gz", tagGZip},
                 {"x.G", tagGZip},  {"x.T", tagTar},   {"x.tar", tagTar}, {"x.jar", tagJar},
                 {"x.tgz", 0},      {"x", 0},          {"x.arj", 0},      {"x.H", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(TagForNewArchiveName(c.name), c.tag) << c.name;
}

TEST(CommandComponents, WritersAndReadersByType) {
    TArchiveComponents c;
    EXPECT_EQ(WriterForArcType(c, atLzh), &c.Lha1);
    EXPECT_EQ(WriterForArcType(c, atJar), &c.Jar1);
    EXPECT_EQ(WriterForArcType(c, atGZip), nullptr);
    EXPECT_EQ(WriterForArcType(c, atArj), nullptr);
    EXPECT_EQ(WriterForTag(c, tagZoo), nullptr);
    EXPECT_EQ(WriterForTag(c, tagGZip), &c.GZip1);
    EXPECT_EQ(ReaderForArcType(c, atZipMV), &c.UnZIP1);
    EXPECT_EQ(ReaderForArcType(c, atLhaExe), &c.UnLHA1);
    EXPECT_EQ(ReaderForArcType(c, atUUE), &c.UUDecode1);
    // The types whose extraction is refused.
    for (int type = 0; type < kArcTypeCount; ++type) {
        const bool none = ReaderForArcType(c, type) == nullptr;
        const bool listedOnly = type == atAce || type == atAceExe || type == atHA ||
                                type == atPak || type == atPakExe || type == atMsGZ ||
                                type == atTarGZip || type == atJarExe || !IsArcValid(type);
        EXPECT_EQ(none, listedOnly) << ArcTypeName(type);
    }
}

class ReplacedArchive : public ::testing::Test {
protected:
    testing::TempDir dir_;
    fs::path Old() { return dir_ / "x.zip"; }
    QString Name() { return QString::fromStdString(Old().string()); }
};

TEST_F(ReplacedArchive, ComesBackWhenNothingWasWrittenAndGoesToTheTrashOtherwise) {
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
    EXPECT_EQ(testing::ReadFile(Old()), "new");
    EXPECT_EQ(testing::ReadFile(dir_ / "xdg/data/Trash/files/x.zip.replaced"), "old");
}

TEST_F(ReplacedArchive, WithoutATrashTheOldFileStaysAside) {
    testing::WriteFile(Old(), "old");
    TReplacedArchive replaced(Name(), [](const QString&) { return false; });
    ASSERT_TRUE(replaced.MoveAside());
    testing::WriteFile(Old(), "new");
    EXPECT_FALSE(replaced.Finish(true));
    EXPECT_EQ(testing::ReadFile(replaced.AsideName().toStdString()), "old");
    EXPECT_EQ(testing::ReadFile(Old()), "new");
}

} // namespace
} // namespace qm

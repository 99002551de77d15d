#include "archiver/tests/CommandsSupport.h"
#include "common/tests/QtTestApplication.h"

namespace qm {
namespace {

using namespace testing;

// Archives whose stored names leave the extract folder ("../", absolute), made by
// python's archive modules: the extract command writes nothing outside the chosen
// folder. Names climbing out are refused and reported; an absolute name is taken
// relative to the folder.
TEST_F(CommandsTest, StoredNamesLeavingTheFolderLandNowhereAndAreReported) {
    QM_REQUIRE_TOOL("python3");
    const fs::path outside = dir_ / "outside";
    const std::string script = R"(
import sys, tarfile, zipfile, io
kind, archive, outside = sys.argv[1:4]
names = ['ok.txt', '../up.txt', '../../up2.txt', outside + '/abs.txt', 'sub/../../side.txt']
if kind == 'zip':
    with zipfile.ZipFile(archive, 'w') as z:
        for n in names:
            z.writestr(zipfile.ZipInfo(n), 'data ' + n)
else:
    with tarfile.open(archive, 'w') as t:
        for n in names:
            data = ('data ' + n).encode()
            info = tarfile.TarInfo(n)
            info.size = len(data)
            t.addfile(info, io.BytesIO(data))
)";
    WriteFile(dir_ / "make.py", script);
    for (const char* kind : {"zip", "tar"}) {
        SCOPED_TRACE(kind);
        const fs::path folder = dir_ / kind / "a" / "b";
        const fs::path archive = dir_ / kind / (std::string("x.") + kind);
        fs::create_directories(folder);
        ASSERT_EQ(RunCommand({"python3", (dir_ / "make.py").string(), kind, archive.string(),
                              outside.string()})
                      .exitCode,
                  0);
        Open(archive);
        ASSERT_EQ(View().RowCount(), 5);
        AnswerExtract(folder, true);
        Key(Qt::Key_E);
        const std::string absolute = fs::relative(outside / "abs.txt", "/").string();
        EXPECT_EQ(FilesUnder(folder), (std::map<std::string, std::string>{
                                          {"ok.txt", "data ok.txt"},
                                          {absolute, "data " + (outside / "abs.txt").string()}}));
        // Beside the folder: only the archive.
        EXPECT_EQ(FilesUnder(dir_ / kind).size(), 3u);
        EXPECT_FALSE(fs::exists(outside));
        EXPECT_FALSE(fs::exists(dir_ / kind / "up.txt"));
        // An error row for each refused entry.
        const std::vector<int> codes = ErrorCodes();
        EXPECT_EQ(std::count(codes.begin(), codes.end(), 25244), 3);
        EXPECT_EQ(messages_.value(0), "Files Extracted: 2");
        messages_.clear();
    }
}

} // namespace
} // namespace qm

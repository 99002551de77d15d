// Marlgate's INI file (written by crudini) and the icon indices.
#include "ftp/marlgate/IconIndex.h"
#include "ftp/marlgate/ProgramIni.h"
#include "platform/testing/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace qm::marlgate {
namespace {

// The INI file stays in the program's folder. The extension is dropped and the file name
// lower-cased, so "MarlGate.bin" gives "marlgate.ini".
TEST(ProgramIni, NamedAfterTheProgram) {
    EXPECT_EQ(IniFileNameFor("/opt/q/marlgate"), "/opt/q/marlgate.ini");
    EXPECT_EQ(IniFileNameFor("/opt/q/MarlGate.bin"), "/opt/q/marlgate.ini");
}

TEST(ProgramIni, PortFromDataSection) {
    QM_REQUIRE_TOOL("crudini");
    testing::TempDir dir;
    const auto ini = dir / "marlgate.ini";
    EXPECT_EQ(ReadPort(ini), "ftp") << "no file";
    // A Port key in another section must not be picked up, although the file now exists and holds
    // one.
    ASSERT_EQ(testing::RunCommand({"crudini", "--set", ini.string(), "Other", "Port", "1"}).exitCode, 0);
    EXPECT_EQ(ReadPort(ini), "ftp") << "no key";
    ASSERT_EQ(testing::RunCommand({"crudini", "--set", ini.string(), "Data", "Port", "2121"}).exitCode,
              0);
    EXPECT_EQ(ReadPort(ini), "2121");
    ::chmod(ini.c_str(), 0);
    // Root can read the file whatever its mode, so the check is left out when the test runs as
    // root.
    if (::geteuid() != 0) {
        EXPECT_EQ(ReadPort(ini), "ftp") << "unreadable";
    }
}

TEST(IconIndex, StableFixedIndicesAndFileIconsByExtension) {
    IconIndex icons;
    EXPECT_EQ(IconIndex::GetFolderIconIndex(), IconIndex::kFolder);
    EXPECT_EQ(IconIndex::GetSpecialFolderIconIndex(SpecialFolder::Drives), IconIndex::kDrives);
    EXPECT_EQ(IconIndex::GetSpecialFolderIconIndex(SpecialFolder::Network), IconIndex::kNetwork);
    // The file does not exist, so the icon is chosen by name alone. "TXT" and "txt" share one
    // index.
    const int txt = icons.GetFileIconIndex("/no/such/place/readme.TXT");
    EXPECT_GE(txt, IconIndex::kFirstFileIcon);
    EXPECT_EQ(icons.GetFileIconIndex("other.txt"), txt);
    // Names without an extension share an index of their own. In "dir.d/Makefile" the dot belongs
    // to the folder and must not count.
    const int none = icons.GetFileIconIndex("Makefile");
    EXPECT_NE(none, txt);
    EXPECT_EQ(icons.GetFileIconIndex("dir.d/Makefile"), none);
    EXPECT_EQ(icons.ExtensionOf(txt), "txt");
    EXPECT_EQ(icons.ExtensionOf(none), "");
    // A fixed index stands for no extension and gives an empty string, not an error.
    EXPECT_EQ(icons.ExtensionOf(IconIndex::kDrives), "");
}

} // namespace
} // namespace qm::marlgate

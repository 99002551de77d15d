/*
 * Pins how IniFile parses, looks up, edits and saves profile text. The parsing and editing tests
 * compare strings in memory, while the peer tests pass a real file between IniFile and crudini or
 * Python's configparser, once in each direction. Look-ups and edits match section and key names
 * without regard to case.
 */
#include "platform/FileUtil.h"
#include "platform/IniFile.h"
#include "platform/testing/TestSupport.h"

#include <gtest/gtest.h>

using namespace qm::platform;
using namespace qm::testing;

TEST(IniFile, PrivateProfileRules) {
    // Blanks around keys and values are dropped, and a matching pair of quotes is stripped while
    // the blanks inside it stay. Of two equal keys the first wins, so Port is 2121 and not second.
    // Only the first equals sign splits a line, which makes the value of Eq a=b. Neither the
    // commented Host nor the one under the later [ data ] is found through Data.
    const auto ini = IniFile::Parse("; leading comment\r\n"
                                    "orphan=ignored\r\n"
                                    "[Data]\r\n"
                                    "  Port  =  2121  \r\n"
                                    "port=second\r\n"
                                    ";Host=commented\r\n"
                                    "Quoted=\"  spaced  \"\r\n"
                                    "Single='x'\r\n"
                                    "Mixed=\"x'\r\n"
                                    "Colour=255,0,128\r\n"
                                    "Path=C:\\Vorn\\Skins\r\n"
                                    "Eq=a=b\r\n"
                                    "NoEquals\r\n"
                                    "[ data ]\r\n"
                                    "Host=from second section\r\n");
    struct Case {
        const char* section;
        const char* key;
        std::optional<std::string> value;
    } cases[] = {
        {"Data", "Port", "2121"},         {"DATA", "PORT", "2121"},
        {"Data", "Host", std::nullopt},   {"Data", "Quoted", "  spaced  "},
        {"Data", "Single", "x"},          {"Data", "Mixed", "\"x'"},
        {"Data", "Colour", "255,0,128"},  {"Data", "Path", "C:\\Vorn\\Skins"},
        {"Data", "Eq", "a=b"},            {"Data", "NoEquals", std::nullopt},
        {"Data", "orphan", std::nullopt}, {"Missing", "Port", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ini.Read(c.section, c.key), c.value) << c.section << "/" << c.key;
    EXPECT_EQ(ini.ReadString("Data", "Host", "ftp"), "ftp");
    // Keys come in file order with the spelling of their first line; the duplicate port, the
    // comment and the line without an equals sign are left out.
    EXPECT_EQ(ini.Keys("data"), (std::vector<std::string>{"Port", "Quoted", "Single", "Mixed",
                                                          "Colour", "Path", "Eq"}));
}

TEST(IniFile, WriteKeepsOtherLinesOrderAndLineEnds) {
    auto ini = IniFile::Parse("; top\r\n[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n");
    // A key that matches in another case is replaced where it stands and takes the new spelling:
    // x=1 becomes X=10.
    ini.Write("a", "X", "10");
    // A new key goes right after the last key of its section, ahead of the blank line before [B].
    ini.Write("A", "z", "3");
    ini.Write("C", "w", "4");
    EXPECT_EQ(ini.Text(), "; top\r\n[A]\r\nX=10\r\nz=3\r\n\r\n[B]\r\ny=2\r\n[C]\r\nw=4\r\n");

    // Line ends follow the text that was parsed, and a last line without one gets it before the
    // new key is added.
    auto lf = IniFile::Parse("[A]\nx=1");
    lf.Write("A", "y", "2");
    EXPECT_EQ(lf.Text(), "[A]\nx=1\ny=2\n");

    // With no text to go by, lines end in CR LF.
    IniFile empty;
    empty.Write("Data", "Port", "ftp");
    EXPECT_EQ(empty.Text(), "[Data]\r\nPort=ftp\r\n");
}

TEST(IniFile, MissingFileReadsEmptyAndUnreadableFileThrows) {
    TempDir dir;
    // A missing file counts as an empty profile, but something that exists and cannot be read as a
    // file is an error.
    EXPECT_EQ(IniFile::Load(dir / "none.ini").Read("A", "b"), std::nullopt);
    std::filesystem::create_directory(dir / "folder.ini");
    EXPECT_THROW(IniFile::Load(dir / "folder.ini"), FileError);
}

TEST(IniFile, ReadsWhatCrudiniAndConfigparserWrite) {
    // The macro returns from the test when the tool is missing, so it has to stand before the
    // first crudini run.
    QM_REQUIRE_TOOL("crudini");
    TempDir dir;
    const auto file = dir / "peer.ini";
    ASSERT_EQ(RunCommand({"crudini", "--set", file.string(), "Data", "Port", "2121"}).exitCode, 0);
    ASSERT_EQ(RunCommand({"crudini", "--set", file.string(), "Data", "Host", "ftp.example.org"})
                  .exitCode,
              0);
    // Setting optionxform to str keeps configparser from lower-casing the keys already in the
    // file. The four backslashes shrink to two in the Python source and to one in the file.
    const std::string script = "import configparser,sys\n"
                               "c=configparser.ConfigParser()\n"
                               "c.optionxform=str\n"
                               "c.read(sys.argv[1])\n"
                               "c['Colors']={'Back':'255,0,128','Path':'C:\\\\x\\\\y'}\n"
                               "c.write(open(sys.argv[1],'w'))\n";
    ASSERT_EQ(RunCommand({"python3", "-c", script, file.string()}).exitCode, 0);

    const auto ini = IniFile::Load(file);
    EXPECT_EQ(ini.Read("data", "port"), "2121");
    EXPECT_EQ(ini.Read("Data", "Host"), "ftp.example.org");
    EXPECT_EQ(ini.Read("Colors", "Back"), "255,0,128");
    EXPECT_EQ(ini.Read("Colors", "Path"), "C:\\x\\y");
}

TEST(IniFile, PeersReadWhatWeWrite) {
    QM_REQUIRE_TOOL("crudini");
    TempDir dir;
    const auto file = dir / "ours.ini";
    IniFile ini;
    ini.Write("Data", "Port", "2121");
    ini.Write("BackgroundColors", "Main", "255,0,128");
    // Host has to join the Data section written earlier: configparser by default rejects a file
    // that has the same section twice.
    ini.Write("Data", "Host", "ftp.example.org");
    ini.Save(file);

    EXPECT_EQ(RunCommand({"crudini", "--get", file.string(), "Data", "Port"}).output, "2121\n");
    EXPECT_EQ(RunCommand({"crudini", "--get", file.string(), "Data", "Host"}).output,
              "ftp.example.org\n");
    // Here configparser keeps its default and lower-cases keys, so Main is asked for as main.
    const std::string script = "import configparser,sys\n"
                               "c=configparser.ConfigParser()\n"
                               "c.read(sys.argv[1])\n"
                               "print(c['BackgroundColors']['main'])\n";
    EXPECT_EQ(RunCommand({"python3", "-c", script, file.string()}).output, "255,0,128\n");
}

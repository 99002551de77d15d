/*
 * Checks the viewer's decisions that need no window: which page a path goes to, which name Save As
 * proposes and which version lines a program yields. The first two are plain tables of inputs and
 * results. For the version lines, small programs are built from resource scripts and VersionLines
 * is compared with pefile's reading of the same file. The two write the language differently, so
 * WithLanguageIds aligns them before the comparison.
 */
#include "archiver/VersionLines.h"
#include "archiver/ViewerRouting.h"
#include "archiver/tests/ProgramFixtures.h"

#include <QDateTime>
#include <QFile>

#include <gtest/gtest.h>

namespace qm {
namespace {

using testing::StringTable;
using testing::VersionScript;

// Whether the file exists is passed in as a flag, so none of these paths has to be on the disk. In
// "/d.d/README" the dot belongs to the folder and gives no extension.
TEST(ViewerRouting, PathsGoToTheirPages) {
    struct Case {
        const char* path;
        bool exists;
        TViewerRoute route;
    } const cases[] = {
        {"/d/PAGE.HTML", true, TViewerRoute::WebFile}, // keys are lower-cased
        {"/d/a.ht", true, TViewerRoute::Text},         // only a listed key with its dot
        {"/d/a.mi", true, TViewerRoute::Text},
        {"/d/a.midi", true, TViewerRoute::WebFile},
        {"/d/a.dll", true, TViewerRoute::Program}, // never reaches the binary list
        {"/d/a.EXE", true, TViewerRoute::Program},
        {"/d/a.ocx", true, TViewerRoute::Binary},
        {"/d/a.LNK", true, TViewerRoute::Binary},
        {"/d/README", true, TViewerRoute::Text},
        {"/d/a.", true, TViewerRoute::Text},
        {"/d.d/README", true, TViewerRoute::Text},
        {"/d/a.bmp", true, TViewerRoute::Picture},
        {"/d/a.wmf", true, TViewerRoute::Picture},
        {"/d/a.pdf", true, TViewerRoute::Document},
        {"/d/a.txt", false, TViewerRoute::Missing},
        {"HTTP://example.org/x.txt", false, TViewerRoute::Web},
        {"httpd.conf", false, TViewerRoute::Web}, // the first four characters decide
    };
    for (const Case& c : cases)
        EXPECT_EQ(ViewerRoute(QString::fromLatin1(c.path), c.exists), c.route) << c.path;
    // The extension must match whole: ".bp" is the start of the listed ".bpl" and still does not
    // count.
    EXPECT_TRUE(IsBinaryExtension(".bpl"));
    EXPECT_FALSE(IsBinaryExtension(".bp"));
    EXPECT_FALSE(IsBinaryExtension(""));
}

TEST(ViewerRouting, TheSaveNameComesFromTheStatusText) {
    EXPECT_EQ(SaveAsDefaultName(""), "test");
    EXPECT_EQ(SaveAsDefaultName("2 Found"), "2 Found");
    // Without the escapes this is \\server\share\a.txt, and the server part falls away. With no
    // share behind it, as in the next line, the server's name itself is kept.
    EXPECT_EQ(SaveAsDefaultName("\\\\server\\share\\a.txt"), "share\\a.txt");
    EXPECT_EQ(SaveAsDefaultName("\\\\server"), "server");
    // Three backslashes leave no name at all, which gives the same fallback as an empty text.
    EXPECT_EQ(SaveAsDefaultName("\\\\\\"), "test");
    // Long texts are cut to 200 characters.
    EXPECT_EQ(SaveAsDefaultName(QString(300, 'x')).size(), 200);
}

// Our lines with the language name in place of pefile's id.
QStringList WithLanguageIds(QStringList lines, std::uint16_t id) {
    // The list is a copy, so the caller's lines stay as they are. A line is replaced when it names
    // exactly the expected language: 0x0409 turns "Language: English (United States)" into
    // "Language: 0409". A wrong language stays unreplaced and fails the comparison.
    for (QString& line : lines)
        if (line == "Language: " + LanguageName(id))
            line = QStringLiteral("Language: %1").arg(id, 4, 16, QLatin1Char('0'));
    return lines;
}

// Writes the file time into the fixed part of the version block.
void SetFileDate(const std::filesystem::path& file, std::uint64_t fileTime) {
    std::string bytes = testing::ReadFile(file);
    // The fixed part begins with the signature 0xFEEF04BD, stored low byte first.
    const auto at = bytes.find(std::string("\xBD\x04\xEF\xFE", 4));
    // A failed ASSERT leaves this function alone, with the file unwritten; the calling test goes
    // on and then misses its date line.
    ASSERT_NE(at, std::string::npos);
    // The date is stored as two 32-bit halves, the high one at 44 and the low one at 48, each low
    // byte first. For i = 0, bits 32 to 39 go to 44 and bits 0 to 7 to 48.
    for (int i = 0; i < 4; ++i) {
        bytes[at + 44 + i] = static_cast<char>((fileTime >> (32 + 8 * i)) & 0xFF);
        bytes[at + 48 + i] = static_cast<char>((fileTime >> (8 * i)) & 0xFF);
    }
    testing::WriteFile(file, bytes);
}

TEST(VersionLines, EqualPefilesReading) {
    QM_REQUIRE_PROGRAM_TOOLS();
    testing::TempDir dir;
    // The language is the one the version lines should name; plain.exe has a string table but no
    // version block, so its 0 is not looked for.
    struct Case {
        const char* name;
        bool dll;
        std::string script;
        std::uint16_t language;
    } const cases[] = {
        {"full.exe", false,
         VersionScript(StringTable("040904B0",
                                   "VALUE \"Comments\", \"Built for the viewer\"\n"
                                   "VALUE \"CompanyName\", \"Example Works\"\n"
                                   "VALUE \"FileDescription\", \"Sample tool\"\n"
                                   "VALUE \"FileVersion\", \"1.2.3.4\"\n"
                                   "VALUE \"InternalName\", \"sample\"\n"
                                   "VALUE \"LegalCopyright\", \"Copyright \\251 2026 Caf\\351\"\n"
                                   "VALUE \"LegalTrademarks\", \"Sample\\231\"\n"
                                   "VALUE \"OriginalFilename\", \"full.exe\"\n"
                                   "VALUE \"ProductName\", \"Sample\"\n"
                                   "VALUE \"ProductVersion\", \"1.2\"\n")),
         0x0409},
        // Two tables: the translation picks the second; missing strings are empty.
        {"two.dll", true,
         VersionScript(StringTable("040904E4", "VALUE \"CompanyName\", \"English\"\n") +
                           StringTable("040704E4", "VALUE \"CompanyName\", \"Deutsch\"\n"
                                                   "VALUE \"ProductVersion\", \"7\"\n"),
                       "0x407, 1252"),
         0x0407},
        // No table for the translation: the first table.
        {"other.dll", true,
         VersionScript(StringTable("080904B0", "VALUE \"FileVersion\", \"3.0\"\n"), "0x40C, 1200"),
         0x040C},
        {"plain.exe", false, "STRINGTABLE\nBEGIN\n1, \"only a string\"\nEND\n", 0},
    };
    for (const Case& c : cases) {
        const auto program = testing::MakeProgram(dir, c.name, c.script, c.dll);
        ASSERT_FALSE(program.empty()) << c.name;
        const QStringList ours = VersionLines(QString::fromStdString(program.string()));
        EXPECT_EQ(WithLanguageIds(ours, c.language), testing::PefileVersionLines(program))
            << c.name << ": " << ours.join(" | ").toStdString();
    }
    // The names are checked here because the comparison above has replaced them with ids.
    EXPECT_EQ(LanguageName(0x0409), "English (United States)");
    EXPECT_EQ(LanguageName(0x0407), "German (Germany)");

    // A file date in the fixed part adds its line.
    const auto dated = testing::MakeProgram(dir, "dated.exe", cases[0].script);
    ASSERT_FALSE(dated.empty());
    // Noon local time falls on the same day in UTC for offsets from -11 to +12 hours, so the
    // expected date does not hang on the machine's time zone.
    const QDateTime noon(QDate(2024, 2, 29), QTime(12, 0));
    // File times count 100-nanosecond steps from 1601: the milliseconds since 1970 are moved by
    // the distance between the two epochs, then multiplied by 10000.
    SetFileDate(dated,
                static_cast<std::uint64_t>(noon.toMSecsSinceEpoch() + 11644473600000) * 10000);
    const QStringList lines = VersionLines(QString::fromStdString(dated.string()));
    // The date is written month, day, two-digit year, and comes after the other lines.
    EXPECT_EQ(lines.last(), "File Date: 02-29-24");
    EXPECT_EQ(WithLanguageIds(lines, 0x0409), testing::PefileVersionLines(dated));
}

TEST(VersionLines, FilesWithoutVersionsSayTheyHaveNone) {
    testing::TempDir dir;
    testing::WriteFile(dir / "text.exe", "MZ not really a program");
    testing::WriteFile(dir / "empty.dll", "");
    // One file starts like a program but is none, one is empty and one is never created; all three
    // give the note.
    for (const char* name : {"text.exe", "empty.dll", "missing.exe"})
        EXPECT_EQ(VersionLines(QString::fromStdString((dir / name).string())),
                  QStringList{"No version information available"})
            << name;
}

} // namespace
} // namespace qm

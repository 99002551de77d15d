// Every field of every entry the lister reports, over archives of each format made
// from the same files with fixed dates, against the listing kept in
// data/listing-golden.txt. QM_WRITE_LISTING_GOLDEN=1 writes the file instead.
#include "archive/formats/ha/tests/HaFixture.h"
#include "archive/formats/msgz/tests/MsGzFixture.h"
#include "archive/core/DateTime.h"
#include "archive/formats/testing/ListerRun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>

namespace qm::testing {
namespace {

namespace fs = std::filesystem;

// Escapes control characters, bytes from 0x7F up and the backslash itself, so a value stays on one
// line and an escape can't be confused with real text: a line feed becomes \x0A and a backslash
// \x5C. The bytes are taken as unsigned, so 0xE9 prints as \xE9 and is not sign-extended.
std::string Printable(const std::string& text) {
    std::string out;
    for (const unsigned char c : text) {
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

// One line per entry with every value of the current entry, then the totals and the
// errors.
std::string Listing(const fs::path& archive) {
    // The handlers below write into out by reference while Activate runs, so out is declared
    // before the lister and outlives it.
    RegisterArchiveFormats();
    std::ostringstream out;
    TZipLister lister;
    lister.OnRead = [&out](TZipCommon& c, std::int64_t offset, int count) {
        // A format that stores no date shows the time of the listing.
        const bool now = std::abs(c.Entry.Date - UnixToDateTime(std::time(nullptr))) < 1.0 / 1440;
        // Dates count days, so 1.0 / 1440 is one minute. A date that close to the clock is written
        // as the word "now", since its value would differ in every run. In that case the format
        // has no placeholder and printf ignores the extra argument.
        char date[32];
        std::snprintf(date, sizeof date, now ? "now" : "%.6f", c.Entry.Date);
        // The volume is cut down to its file name, because the archives lie in a temporary folder
        // whose path is not the same from run to run. Adding, removing or reordering a field here
        // means writing the golden file again.
        out << "  " << Printable(c.Entry.FileName) << " | date " << date << " | sizes "
            << c.Entry.PackedSize << "/" << c.Entry.UnpackedSize << " | ratio " << c.Entry.Ratio
            << " | crc " << c.Entry.Crc << " | method " << c.Entry.Method << " "
            << Printable(c.Entry.MethodName) << " | versions " << c.Entry.VersionMadeBy << "/"
            << c.Entry.VersionNeeded << " | attr " << c.Entry.Attr << "/" << c.Entry.InternalAttr
            << " | encrypted " << c.Entry.Encrypted << " | folder " << c.Entry.IsFolder
            << " | host " << c.Entry.HostOS << " | volume "
            << fs::path(BackslashToSlash(c.Entry.VolumeID)).filename().string() << " | comment "
            << Printable(c.Entry.Comment) << " | offset " << offset << " | count " << count
            << "\n";
    };
    // Errors are gathered apart and printed after Activate, so they follow the entries and totals
    // whenever they were raised.
    std::vector<std::string> errors;
    CollectErrorCodes(lister, errors);
    lister.OnTotals = [&out](TZipCommon&, double unpacked, double packed, int ratio, int count) {
        out << "  totals " << unpacked << "/" << packed << " ratio " << ratio << " count "
            << count << "\n";
    };
    lister.FileSpec = {"*"};
    lister.ShowEmptyDirs = true;
    lister.SetArchiveFile(archive.string());
    out << archive.filename().string() << " type " << lister.ArcType() << "\n";
    // A listing that fails is recorded as "ok 0" with its errors and does not fail the test by
    // itself; only a difference from the golden file does.
    const bool ok = lister.Activate();
    for (const std::string& error : errors)
        out << "  error " << error << "\n";
    out << "  ok " << ok << "\n";
    return out.str();
}

// The folder is changed for the child alone, so the test's own working directory stays put. The
// shell is needed for the pipes and redirections, and a pipeline counts as successful when its
// last command does.
bool Shell(const fs::path& folder, const std::string& line) {
    return RunCommand({"env", "-C", folder.string(), "sh", "-c", line}).exitCode == 0;
}

// The source files, each with the same fixed date.
fs::path WriteSources(const fs::path& root) {
    const fs::path content = root / "content";
    WriteFile(content / "a.txt", "alpha alpha alpha alpha\n");
    WriteFile(content / "b.txt", std::string(300, 'b'));
    WriteFile(content / "sub" / "b.txt", "bravo\r\nbravo\r\n");
    std::string binary;
    // The bytes repeat every 251 and start 0, 138, 25, so the content is the same in each run yet
    // covers values from 0 to 250.
    for (int i = 0; i < 5000; ++i)
        binary += static_cast<char>((i * 7919) % 251);
    // This is the last write before the dates are set: creating a file in sub would give that
    // folder a new date.
    WriteFile(content / "sub" / "c.bin", binary);
    // 2021-03-04 05:06:08 UTC
    Shell(content, "touch -d @1614834368 a.txt b.txt sub/b.txt sub/c.bin sub");
    return content;
}


TEST(ListingGoldenTest, EveryFieldOfEveryEntryStaysAsListed) {
    for (const char* tool : {"zip", "jlha", "tar", "arj", "gzip", "gcab", "arc", "uuencode",
                             "compress"})
        QM_REQUIRE_TOOL(tool);
    // Zip and some other formats store local time without a zone, so the zone is fixed before any
    // tool runs. The tools inherit it, and tzset makes this process use it too.
    setenv("TZ", "UTC", 1);
    tzset();
    TempDir dir;
    const fs::path content = WriteSources(dir.path());
    const fs::path out = dir.path() / "out";
    fs::create_directories(out);
    // Starts with a space so that it can be appended directly to an archive name.
    const std::string files = " a.txt sub/b.txt sub/c.bin";
    // Each line must write to ../out under the name beside it, as the path to list is built from
    // that name. Switches such as -X for zip, the fixed owner for tar and -n for gzip keep out
    // values that depend on the user or the moment. The order here is the order in the golden
    // file.
    const std::vector<std::pair<std::string, std::string>> made = {
        {"t.zip", "zip -qX ../out/t.zip" + files},
        {"folders.zip", "zip -qXr ../out/folders.zip sub a.txt"},
        {"noted.zip", "printf 'first note\\nsecond\\n' | zip -qXc ../out/noted.zip a.txt sub/b.txt"},
        {"secret.zip", "zip -qX -P pw ../out/secret.zip" + files},
        {"t.lzh", "jlha a ../out/t.lzh" + files + " >/dev/null"},
        {"t.tar", "tar --format=ustar --owner=0 --group=0 --numeric-owner -cf ../out/t.tar"
                  " a.txt sub"},
        {"t.tgz", "tar --format=ustar --owner=0 --group=0 --numeric-owner -cf - a.txt sub"
                  " | gzip -n > ../out/t.tgz"},
        {"c.bin.gz", "gzip -c sub/c.bin > ../out/c.bin.gz && touch -r sub/c.bin ../out/c.bin.gz"},
        {"t.arj", "arj a -y ../out/t.arj" + files + " >/dev/null"},
        {"t.cab", "gcab -c ../out/t.cab" + files},
        {"t.arc", "arc a ../out/t.arc a.txt b.txt >/dev/null"},
        {"c.uue", "uuencode c.bin < sub/c.bin > ../out/c.uue"},
        {"c.bin.Z", "compress -c sub/c.bin > ../out/c.bin.Z"},
    };
    std::vector<fs::path> archives;
    for (const auto& [name, line] : made) {
        ASSERT_TRUE(Shell(content, line)) << line;
        archives.push_back(out / name);
    }
    // This archive and the next are built in memory by the fixtures, without an outside tool.
    WriteFile(out / "t.ha", HaArchive({{0x20, "", "one.txt", "hello", 5, 0x3610A686, 0},
                                       {0x20, "dir/", "two.txt", "world!", 6, 0, 0}}));
    archives.push_back(out / "t.ha");
    WriteFile(out / "t.gz0",
              MsGzArchive({"docs"}, {{0, "read.me", 10, 10, 0, 0x5A21, 0x6000, 0x20, false},
                                     {0, "note.txt", 4, 3, 10, 0x5A22, 0x6001, 0x21, false}}));
    archives.push_back(out / "t.gz0");
    // Formats without entry dates show the archive's.
    ASSERT_TRUE(Shell(out, "touch -d @1614834368 *"));
    // Added after the touch, so this stored archive is listed with the file date it has.
    // QM_ZIP_DATA must be set, because its value goes straight into the path.
    archives.push_back(fs::path(std::getenv("QM_ZIP_DATA")) / "mixed-password.zip");

    std::string listing;
    for (const fs::path& archive : archives)
        listing += Listing(archive);

    // QM_LISTING_GOLDEN is needed for writing as well as for comparing.
    const fs::path golden = std::getenv("QM_LISTING_GOLDEN");
    // Being set is enough here: even an empty value or 0 writes the file.
    if (std::getenv("QM_WRITE_LISTING_GOLDEN")) {
        std::ofstream(golden, std::ios::binary) << listing;
        GTEST_SKIP() << "wrote " << golden;
    }
    // A golden file that can't be opened reads as empty text, and the comparison then fails
    // because the listing has at least a header for each archive.
    std::ifstream in(golden, std::ios::binary);
    const std::string expected{std::istreambuf_iterator<char>(in), {}};
    EXPECT_EQ(OutputLines(listing), OutputLines(expected));
}

} // namespace
} // namespace qm::testing

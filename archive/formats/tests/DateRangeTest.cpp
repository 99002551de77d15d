// Dates far from the DOS range (before 1980, after 2038 and 2106) through every format
// that holds a Unix time: the listing shows the stored date and the extracted file gets
// it, whoever wrote the archive. The DOS-date formats are not here: they cannot hold
// these dates.
#include "platform/testing/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <sstream>
#include <string>
#include <vector>

namespace qm {
namespace {

namespace fs = std::filesystem;
using testing::RunCommand;
using testing::TempDir;

std::string Arctool() {
    const char* tool = std::getenv("QM_ARCTOOL");
    return tool ? tool : "arctool";
}

// The zone the listing runs in, five hours behind UTC all year: a date read as local
// time where it is UTC, or the other way round, shows.
constexpr const char* kZone = "TZ=EST5";
constexpr std::int64_t kZoneOffset = -5 * 3600;

// The UTC date-time of Unix seconds as the listing writes it.
std::string DateText(std::int64_t seconds) {
    const auto t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
    return text;
}

// The date column of the listing's row for name, or what the listing said instead.
std::string ListedDate(const std::string& listing, const std::string& name) {
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        std::istringstream cells(line);
        for (std::string cell; std::getline(cells, cell, '\t');)
            fields.push_back(cell);
        if (fields.size() == 7 && fields[0] == name) return fields[5];
    }
    return "no row in:\n" + listing;
}

std::int64_t ModTime(const fs::path& file) {
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 ? st.st_mtime : -1;
}

bool Sh(const fs::path& folder, const std::string& line) {
    return RunCommand({"env", "-C", folder.string(), "sh", "-c", line}).exitCode == 0;
}

// An archive writer, and the dates its archives can hold.
struct DateFormat {
    const char* name;
    const char* tool;
    // Run in the folder holding "f" ($A the archive, $T arctool).
    const char* create;
    const char* archive;
    // Extracts $A into $O with a peer as well: the archive is ours.
    const char* peerExtract;
    std::vector<std::int64_t> dates;
};

struct DateCase {
    std::string name;
    const DateFormat* format;
    std::int64_t seconds;
};

class DateRange : public ::testing::TestWithParam<DateCase> {};

TEST_P(DateRange, ListedAndExtractedWithTheStoredDate) {
    const DateCase& c = GetParam();
    const DateFormat& f = *c.format;
    QM_REQUIRE_TOOL(f.tool);
    TempDir dir;
    fs::create_directories(dir / "src");
    // More than two 50 KiB volumes of ARJ, stored.
    std::string data;
    for (int i = 0; data.size() < 120000; ++i)
        data += "line " + std::to_string(i) + "\n";
    testing::WriteFile(dir / "src/f", data);
    const struct timespec times[2] = {{c.seconds, 0}, {c.seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "src/f").c_str(), times, 0), 0);
    const std::string archive = (dir / "src" / f.archive).string();
    ASSERT_TRUE(Sh(dir / "src", "A='" + archive + "'; T='" + Arctool() + "'; " + f.create));

    const auto listing = RunCommand({"env", kZone, Arctool(), "list", archive});
    EXPECT_EQ(listing.exitCode, 0);
    EXPECT_EQ(ListedDate(listing.output, "f"), DateText(c.seconds + kZoneOffset));
    const auto extract =
        RunCommand({"env", kZone, Arctool(), "extract", archive, (dir / "ours").string()});
    EXPECT_EQ(extract.exitCode, 0);
    EXPECT_EQ(ModTime(dir / "ours/f"), c.seconds);
    if (f.peerExtract) {
        fs::create_directories(dir / "peer");
        ASSERT_TRUE(Sh(dir / "src", "A='" + archive + "'; O='" + (dir / "peer").string() + "'; " +
                                         f.peerExtract));
        EXPECT_EQ(ModTime(dir / "peer/f"), c.seconds);
    }
}

constexpr std::int64_t k1901 = -2146917600; // 1901-12-20 10:00 UTC
constexpr std::int64_t k1960 = -315583200;  // 1960-01-01 10:00
constexpr std::int64_t k1975 = 157802400;   // 1975-01-01 10:00
constexpr std::int64_t k2020 = 1577880000;  // 2020-01-01 12:00
constexpr std::int64_t k2060 = 2850976800;  // 2060-05-05 10:00
constexpr std::int64_t k2150 = 5685588000;  // 2150-03-03 10:00
constexpr std::int64_t k2300 = 10413828000; // 2300-01-01 10:00, past octal digits

// Level-2 headers, ARJ's Unix-host field and gzip hold 32 unsigned bits (1970 to 2106);
// a gzip time of 0 means none.
const DateFormat kFormats[] = {
    {"gnu", "tar", "tar --format=gnu -cf \"$A\" f", "a.tar", nullptr,
     {k1901, 0, k1975, k2060, k2150}},
    {"pax", "tar", "tar --format=pax -cf \"$A\" f", "a.tar", nullptr,
     {k1901, 0, k1975, k2060, k2150}},
    {"ours", "tar", "\"$T\" add \"$A\" f", "a.tar", "tar -xf \"$A\" -C \"$O\"",
     {k1901, k1960, 0, k2150, k2300}},
    {"lha2", "lha", "lha a \"$A\" f", "a.lzh", nullptr, {0, k1975, k2060}},
    {"arjvol", "arj", "arj a -i -y -m0 -v50k \"$A\" f && test -f v.a02", "v.arj", nullptr,
     {0, k1975, k2020, k2060}},
    {"gzip", "gzip", "gzip -k f && mv f.gz \"$A\"", "a.gz", nullptr, {k1975, k2060}},
    {"oursgz", "gzip", "\"$T\" add \"$A\" f", "f.gz",
     "cp \"$A\" \"$O\" && gzip -d -N \"$O/f.gz\"", {k1975, k2060}},
};

std::vector<DateCase> Cases() {
    std::vector<DateCase> cases;
    for (const DateFormat& format : kFormats)
        for (const std::int64_t seconds : format.dates)
            cases.push_back({std::string(format.name) + "_" + DateText(seconds).substr(0, 4),
                             &format, seconds});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Formats, DateRange, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.name; });

} // namespace
} // namespace qm

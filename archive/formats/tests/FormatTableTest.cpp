// Pins what the engine knows of each archive type -- capabilities, method names and
// volume naming -- against a captured report, so that moving that knowledge between
// files changes no answer. QM_FORMAT_TABLE_WRITE=1 rewrites the report.
#include "archive/core/ArcDetect.h"
#include "archive/core/ArchiveFormats.h"
#include "archive/core/CompBase.h"
#include "archive/core/ZipCommon.h"
#include "archive/formats/ArchiveFormatList.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace qm {
namespace {

// The build supplies this path as a macro. The comparison reads it and the rewrite run writes it,
// so a rewrite changes the very file later runs are held to.
const char* const kReportFile = QM_FORMAT_TABLE_REPORT;

// Flags print as 0 or 1. The two cipher digits stand side by side, the answer for false first and
// then for true, so "cipher 10" means yes for false and no for true.
void Capabilities(std::ostream& out, TArcType type) {
    out << "type " << type << " [" << ArcTypeName(type) << "] valid " << IsArcValid(type)
        << " extract " << IsArcDecompressable(type) << " test " << IsArcVerifyable(type)
        << " write " << IsArcCompressable(type) << " encrypt " << IsArcEncryptable(type) << " zip " << IsZipType(type)
        << " own " << OpensItsOwnArchive(type) << " cipher " << UsesZipCipher(type, false)
        << UsesZipCipher(type, true) << " garbled " << UsesArjGarbling(type) << " text "
        << WritesTextLines(type) << "\n";
}

// Every method code below 256 and every flag value that names a deflate level; lines
// only for the names that are not "Unsupported", one line when the flags do not matter.
void MethodNames(std::ostream& out, TArcType type, bool folder, std::uint32_t signature) {
    // One object serves the whole sweep: the name is asked of its type, folder flag and signature,
    // so all three are set before the first call.
    TZipCommon c;
    c.SetArcType(type);
    c.Entry.IsFolder = folder;
    c.ArchiveSignature = signature;
    for (int method = 0; method < 256; ++method) {
        std::string names[8];
        for (int flags = 0; flags < 8; ++flags)
            names[flags] = c.GetMethodName(method, flags);
        // Zip method 8 gives DeflateN for flags 1 and DeflateX for flags 2, so it gets a line for
        // each flag value. A method whose eight names agree gets a single line with "*" for the
        // flags.
        bool same = true;
        for (const std::string& n : names)
            same = same && n == names[0];
        // Unsupported names are dropped here, so a code that gains or loses a name shows up as an
        // added or missing line. The 0x1503 line after the loop does not pass through this filter
        // and is printed for every type.
        const auto line = [&](const std::string& flags, const std::string& name) {
            if (name != "Unsupported")
                out << "  method " << method << " flags " << flags << " folder " << folder
                    << " sig " << signature << ": " << name << "\n";
        };
        if (same) {
            line("*", names[0]);
            continue;
        }
        for (int flags = 0; flags < 8; ++flags)
            line(std::to_string(flags), names[flags]);
    }
    // Cabinet methods carry a window size above the low four bits.
    out << "  method 0x1503: " << c.GetMethodName(0x1503, 0) << "\n";
}

void Volumes(std::ostream& out, TArcType type) {
    // The names mix upper and lower case, a bare name, a plain .exe and digits too large for a
    // 32-bit int (123456789012), so the answers at those edges are pinned for every type, not only
    // for the one that uses the extension.
    for (const char* name : {"a.ace", "A.ACE", "a.c05", "b", "b.r99", "B.RAR", "c.arj",
                             "c.a01", "d.part1.rar", "e.exe", "f.c123456789012"}) {
        // These start values would show in the report if VolumeNaming said yes without setting its
        // results. A refused name prints nothing.
        char letter = '?';
        int number = -1;
        const bool named = VolumeNaming(type, name, letter, number);
        if (named) out << "  volume " << name << ": " << letter << " " << number << "\n";
    }
}

std::string Report() {
    // Registration comes before any question about a type. Each test makes this call itself, so
    // any of them can run alone.
    RegisterArchiveFormats();
    std::ostringstream out;
    // Types are walked by number and the number is printed, so inserting a type in the middle of
    // the enum shifts the report lines of those after it.
    for (int t = 0; t < kArcTypeCount; ++t) {
        const auto type = static_cast<TArcType>(t);
        Capabilities(out, type);
        for (const bool folder : {false, true})
            MethodNames(out, type, folder, 0);
        // For gzip the signature takes part in the name: method 3 is PackMAGIC under 0x1E1F and
        // LzhMAGIC under 0xA01F. The report shows signatures in decimal, so 0x1E1F appears as "sig
        // 7711".
        if (type == atGZip)
            for (const std::uint32_t signature : {0x1E1Fu, 0xA01Fu, 0x8B1Fu})
                MethodNames(out, type, false, signature);
        Volumes(out, type);
    }
    return out.str();
}

TEST(FormatTable, AnswersAsCaptured) {
    const std::string report = Report();
    // Only a value that starts with 1 rewrites the report; an empty value or 0 still compares. The
    // rewrite ends as a skip, so it can't be mistaken for a passed comparison.
    if (const char* write = std::getenv("QM_FORMAT_TABLE_WRITE"); write && *write == '1') {
        std::ofstream(kReportFile, std::ios::binary) << report;
        GTEST_SKIP() << "report written to " << kReportFile;
    }
    std::ifstream in(kReportFile, std::ios::binary);
    // A report that can't be opened fails here, before it could be read as empty text.
    ASSERT_TRUE(in) << kReportFile;
    std::stringstream expected;
    expected << in.rdbuf();
    std::istringstream got(report), want(expected.str());
    std::string gotLine, wantLine;
    int line = 0;
    // Both sides are read on every turn, and the loop ends only when both have run out. If one
    // ends first after a final newline, its string is left empty and differs from the other's next
    // non-empty line. The first difference stops the test, as one inserted line would make all
    // that follow differ.
    while (true) {
        const bool g = static_cast<bool>(std::getline(got, gotLine));
        const bool w = static_cast<bool>(std::getline(want, wantLine));
        ++line;
        if (!g && !w) break;
        ASSERT_EQ(gotLine, wantLine) << "line " << line << " of " << kReportFile;
    }
}

struct MethodRow {
    TArcType type;
    int method, flags;
    bool folder;
    std::string expected;
};

TEST(ComponentNames, MethodNames) {
    // Lzh, Lha and Rar methods are character codes, so '5' is passed as 53. For Cab the low four
    // bits choose the name: 0x1503 gives 3, Lzx, and 0x1501 gives 1, MsZIP. The folder flag does
    // not act alike everywhere: zip method 0 stays Stored for a folder, while Rar '3' turns from
    // Normal into <Dir>.
    const MethodRow rows[] = {
        {atZip, 8, 2, false, "DeflateX"},     {atZip, 8, 1, false, "DeflateN"},
        {atZip, 8, 6, false, "DeflateS"},     {atZipMV, 9, 4, false, "Def-64F"},
        {atJar, 10, 0, false, "DCL-implode"}, {atZip, 12, 0, true, "<Dir>"},
        {atZip, 12, 0, false, "Unsupported"}, {atZip, 0, 0, true, "Stored"},
        {atUUE, 0, 0, false, "Unsupported"},  {atAce, 5, 0, false, "Lzw"},
        {atArc, 11, 0, false, "Stored"},      {atArc, 0, 0, true, "<Dir>"},
        {atArj, 3, 0, false, "2nd Fast"},     {atBh, 1, 0, false, "Fused1"},
        {atBh, 8, 4, false, "DeflateF"},      {atCab, 0x1503, 0, false, "Lzx"},
        {atCab, 0x1501, 0, false, "MsZIP"},   {atCab, 0x0F, 0, false, "Lzx15"},
        {atGZip, 144, 0, false, "LzwMAGIC"},  {atHA, 14, 0, false, "<Dir>"},
        {atLzh, '5', 0, false, "Frozen-5"},   {atLha, 'd', 0, false, "<Dir>"},
        {atPak, 9, 0, false, "Varible"},      {atRar, '3', 0, false, "Normal"},
        {atRar, '3', 0, true, "<Dir>"},       {atTar, 0, 0, true, "Tarred"},
        {atTar, 5, 0, true, "<Dir>"},         {atZoo, 2, 0, false, "Greatest"},
    };
    RegisterArchiveFormats();
    TZipCommon c;
    for (const MethodRow& r : rows) {
        c.SetArcType(r.type);
        c.Entry.IsFolder = r.folder;
        EXPECT_EQ(c.GetMethodName(r.method, r.flags), r.expected)
            << ArcTypeName(r.type) << " " << r.method;
    }
    // The folder flag is still false from the last row of the table, and these three checks rely
    // on that. Only the signature changes between them.
    c.SetArcType(atGZip);
    c.ArchiveSignature = 0x1E1F;
    EXPECT_EQ(c.GetMethodName(3, 0), "PackMAGIC");
    c.ArchiveSignature = 0xA01F;
    EXPECT_EQ(c.GetMethodName(3, 0), "LzhMAGIC");
    c.ArchiveSignature = 0x8B1F;
    EXPECT_EQ(c.GetMethodName(3, 0), "Unsupported");
}

TEST(VolumeNames, LetterAndNumberFromTheExtension) {
    RegisterArchiveFormats();
    // The number is the extension's digits plus one: .a01 gives 2, .r00 gives 1 and .r99 gives
    // 100. The main names come before those, .arj as 1 and .rar as 0. The letter keeps the case of
    // the name, 'q' for set.rar and 'Q' for SET.RAR.
    struct Row {
        TArcType type;
        const char* name;
        char letter;
        int number;
    } rows[] = {
        {atArj, "set.a01", 'a', 2}, {atArj, "set.arj", 'a', 1}, {atRar, "set.rar", 'q', 0},
        {atRar, "set.r00", 'r', 1}, {atAce, "set", 'C', 0},     {atRarExe, "x.r99", 'r', 100},
        {atAce, "set.ace", 'c', 0}, {atAce, "SET.ACE", 'C', 0}, {atRar, "SET.RAR", 'Q', 0},
    };
    for (const Row& r : rows) {
        // Reset for each row to values no row expects, so a result left unset can't pass on the
        // row before.
        char letter = 0;
        int number = -1;
        ASSERT_TRUE(VolumeNaming(r.type, r.name, letter, number));
        EXPECT_EQ(letter, r.letter) << r.name;
        EXPECT_EQ(number, r.number) << r.name;
    }
    char letter = 0;
    int number = 0;
    EXPECT_FALSE(VolumeNaming(atZip, "a.z01", letter, number));
}

// The type a new archive's extension names among the written types (arctool's choice).
TEST(FormatTable, WrittenTypeByExtension) {
    RegisterArchiveFormats();
    // Case does not matter, but the whole extension must match: .ta does not find .tar. A type
    // that is known but can't be written, such as .zoo, gives atNA here.
    const std::pair<const char*, TArcType> rows[] = {
        {".jar", atJar}, {".JAR", atJar}, {".lzh", atLha},  {".lha", atLha}, {".bh", atBh},
        {".cab", atCab}, {".tar", atTar}, {".zip", atZip},  {".gz", atGZip}, {".zoo", atNA},
        {".arj", atNA},  {".exe", atNA},  {"", atNA},       {".ta", atNA},
    };
    for (const auto& [ext, type] : rows) {
        const TArcTypeInfo* named = FindArcTypeByExtension(ext, fcWrite);
        EXPECT_EQ(named ? named->Type : atNA, type) << ext;
    }
    // With 0 no capability is demanded, so the same .zoo that was refused above is found.
    ASSERT_NE(FindArcTypeByExtension(".zoo", 0), nullptr);
    EXPECT_EQ(FindArcTypeByExtension(".zoo", 0)->Type, atZoo);
    // Being writable does not imply being updatable: .cab was found among the written types above.
    EXPECT_FALSE(IsArcUpdatable(atCab));
    EXPECT_TRUE(IsArcUpdatable(atZip));
    EXPECT_FALSE(IsArcUpdatable(atZoo));
}

// The type a file name is written as (arctool's choice): the longest listed extension the name
// ends with, among the types that have the capabilities asked for.
TEST(FormatTable, TypeByFileName) {
    RegisterArchiveFormats();
    // The two capabilities pick different types: a.tar is found with fcWrite but not with
    // fcWrittenByName, and a.tgz the other way round. For d/a.tar.gz both .tar.gz and .gz fit the
    // end, and the longer one wins. A bare "zip" has no dot and matches nothing.
    const struct {
        const char* name;
        std::uint32_t capabilities;
        TArcType type;
    } rows[] = {
        {"d/a.tar.gz", fcWrittenByName, atTarGZip}, {"A.TGZ", fcWrittenByName, atTarGZip},
        {"a.Gz", fcWrittenByName, atGZip},          {"a.tar", fcWrittenByName, atNA},
        {"a.tar", fcWrite, atTar},                  {"a.b.LZH", fcWrite, atLha},
        {"a.zoo", fcWrite, atNA},                   {"a.tgz", fcWrite, atNA},
        {"a.zip.txt", fcWrite, atNA},               {"zip", fcWrite, atNA},
        {"a.xxe", 0, atUUE},                        {"a.exe", 0, atNA},
    };
    for (const auto& r : rows) {
        const TArcTypeInfo* named = FindArcTypeByName(r.name, r.capabilities);
        EXPECT_EQ(named ? named->Type : atNA, r.type) << r.name;
    }
    // The gzipped tar's writer comes from the tar row, which describes that type.
    const std::unique_ptr<TCompBase> tgz = MakeArchiveWriter(atTarGZip);
    // An assertion that stops the test, because the next line uses the pointer. A type without a
    // writer gives null, as Zoo does below.
    ASSERT_NE(tgz, nullptr);
    EXPECT_EQ(tgz->CompressMethod(), cmTarGzip);
    EXPECT_EQ(MakeArchiveWriter(atZoo), nullptr);
}

} // namespace
} // namespace qm

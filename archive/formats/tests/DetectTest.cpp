/*
 * Checks which type detection gives an archive and where it places the start. The signature table
 * is asked first, with bare four-byte values in both modes. Then made-up files go through a
 * lister, from plain zips and volumes to program stubs, text and tar, and at the end come archives
 * written by the peer tools. Tests on the fixture point one lister at file after file, so every
 * expectation reads what the latest detection left and has to stand before the next one.
 */
#include "archive/core/ArcDetect.h"
#include "archive/core/tests/PeFixture.h"
#include "archive/formats/zip/tests/ZipFixture.h"
#include "archive/formats/ArchiveFormatList.h"
#include "archive/formats/tar/Octal.h"
#include "archive/formats/zip/ZipDetect.h"
#include "archive/core/ZipLister.h"
#include "platform/testing/TestSupport.h"

#include <cstring>
#include <gtest/gtest.h>

namespace qm {
namespace {

using testing::ZipFixture;

// What the detection found of a zip archive.
const TZipDetection& Found(const TZipLister& lister) { return ZipDetection(lister.ArchiveDetail); }

// Copies four bytes in the machine's own order, so on a little-endian machine "PK\3\4" becomes
// 0x04034B50. The text must hold at least four bytes, its closing zero included.
std::uint32_t Value(const char* bytes) {
    std::uint32_t v = 0;
    std::memcpy(&v, bytes, 4);
    return v;
}

TEST(SignatureTable, StartAndStubModes) {
    RegisterArchiveFormats();
    // The column start is the answer for a value at the beginning of a file, stub the one for a
    // value behind a program. A family without a program form, such as MSCF, turns from its own
    // type into atUnsupported there.
    struct Row {
        const char* bytes;
        TArcType start;
        TArcType stub;
    } rows[] = {
        {"BH\5\7", atBh, atBhExe},
        {"Rar!", atRar, atRarExe},
        {"PKG5", atUnknown, atUnknown},
        {"MSCF", atCab, atUnsupported},
        {"\x13\x5D\x65\x8C", atMsGZ, atUnsupported},
        {"\x22\0-l", atLha, atLhaExe},
        {"\x1A\x02xx", atArc, atUnsupported},
        {"\x1A\x01xx", atArc, atUnsupported},
        {"\x1A\x04xx", atArc, atUnsupported},
        {"\x1A\x07xx", atArc, atUnsupported},
        {"\x1A\x09xx", atArc, atArcExe},
        {"\x1A\x0Bxx", atPak, atPakExe},
        {"\x1F\x8Bxx", atGZip, atUnsupported},
        {"\x1F\x9Dxx", atGZip, atUnsupported},
        {"%!PS", atGZip, atUnsupported},
        {"HAxx", atHA, atUnsupported},
        {"PK\3\4", atZip, atZipExe},
        {"PN\5\6", atZip, atZipExe},
        {"PK\7\x08", atZipMV, atZipMV},
        {"PL\1\2", atZipMV, atZipMV},
        {"PKG4", atNA, atNA},
        {"PKCI", atNA, atNA},
        {"ZOO ", atZoo, atUnsupported},
        {"\x60\xEA\x29\0", atArj, atArjExe},
        {"\x7F"
         "ELF",
         atNA, atNA},
    };
    for (const Row& r : rows) {
        std::int64_t start = -1;
        EXPECT_EQ(SignatureType(Value(r.bytes), false, start), r.start) << r.bytes;
        // The -1 must survive the call: these signatures tell the type and leave the position to
        // the caller.
        EXPECT_EQ(start, -1);
        EXPECT_EQ(SignatureType(Value(r.bytes), true, start), r.stub) << r.bytes;
    }
    // These two signatures bring a fixed offset of their own. The variable is set to 0 before each
    // call, so the number found must have been written by it.
    std::int64_t start = 0;
    EXPECT_EQ(SignatureType(Value("\xB7\xDFTW"), true, start), atArcExe);
    EXPECT_EQ(start, 7716);
    start = 0;
    // This one answers with the program type even when asked in start mode.
    EXPECT_EQ(SignatureType(Value("\xB7\x92xx"), false, start), atArcExe);
    EXPECT_EQ(start, 7716);
}

class Detection : public ::testing::Test {
protected:
    // Returns the shared lister, not a copy, so a type can be tested in the same expression; the
    // next call changes what an earlier reference shows.
    TRegisterZipLister& Detect(const std::string& name, const std::string& bytes) {
        RegisterArchiveFormats();
        testing::WriteFile(dir / name, bytes);
        lister.SetArchiveFile((dir / name).string());
        return lister;
    }
    testing::TempDir dir;
    TZipLister lister;
};

std::string SmallZip() {
    ZipFixture zip;
    zip.entries = {testing::Entry("a.txt", "hello"), testing::Entry("b.txt", "world")};
    return zip.Build();
}

TEST_F(Detection, ShortMissingAndUnknownFiles) {
    // Four bytes and fifteen more make 19, too short even with a valid zip signature. The next
    // file has 20 bytes and is recognised.
    EXPECT_EQ(Detect("short", "PK\3\4" + std::string(15, 'x')).ArcType(), atNA);
    EXPECT_EQ(Detect("twenty", "\x1F\x8B" + std::string(18, 'x')).ArcType(), atGZip);
    EXPECT_EQ(Detect("pkg5", "PKG5" + std::string(100, 'x')).ArcType(), atUnknown);
    EXPECT_EQ(Detect("pkg4", "PKG4" + std::string(100, 'x')).ArcType(), atNA);
    lister.SetArchiveFile((dir / "missing.zip").string());
    EXPECT_EQ(lister.ArcType(), atNA);
    // The name of the file detected before must not linger after a failed one.
    EXPECT_EQ(lister.ArchiveFile(), "");
}

TEST_F(Detection, ZipStartsHeaderStateAndJarNames) {
    const std::string zip = SmallZip();
    Detect("a.zip", zip);
    EXPECT_EQ(lister.ArcType(), atZip);
    EXPECT_EQ(Found(lister).HeaderState, 7);
    // For a plain zip the start is the offset of the central directory, not that of the first
    // local header.
    EXPECT_EQ(lister.ArchiveStart, std::int64_t{Found(lister).EndRecord.CentralDirOffset});
    EXPECT_EQ(lister.ArchiveFile(), (dir / "a.zip").string()); // a local path stays as it is
    lister.SetArcType(atTar); // detected again, the value is not taken
    EXPECT_EQ(lister.ArcType(), atZip);
    // The same bytes as a.zip: the extension alone makes it a jar, and its case does not matter.
    EXPECT_EQ(Detect("a.JAR", zip).ArcType(), atJar);

    // Behind 100 zero bytes, with offsets that do not account for them: the directory
    // ends where the end record begins, which tells the bytes in front.
    Detect("zeros.zip", std::string(100, '\0') + zip);
    EXPECT_EQ(lister.ArcType(), atZip);
    EXPECT_EQ(Found(lister).OffsetShift, 100);
    // The end record keeps the offset as stored, so the 100 bytes in front have to be added to it.
    EXPECT_EQ(lister.ArchiveStart, 100 + std::int64_t{Found(lister).EndRecord.CentralDirOffset});
    EXPECT_EQ(Found(lister).HeaderState, 7);

    // The empty archive: the end record alone, found at offset 0, is its whole directory.
    Detect("empty.zip", ZipFixture{}.Build());
    EXPECT_EQ(lister.ArcType(), atZip);
    EXPECT_EQ(Found(lister).HeaderState, 7);
}

TEST_F(Detection, SpreadArchives) {
    ZipFixture last;
    last.entries = {testing::Entry("a.txt", "hello")};
    // Disks count from 0, so this end record claims to be on the third volume, which makes the
    // answer atZipMV instead of atZip.
    last.diskNumber = 2;
    // One entry: 30 bytes of local header, 5 of name and 5 of data, so the directory begins at 40,
    // where the cut below is made.
    std::string bytes = last.Build();
    // The last volume begins with the central directory.
    const std::string central = bytes.substr(30 + 5 + 5);
    Detect("last.zip", central);
    EXPECT_EQ(lister.ArcType(), atZipMV);
    EXPECT_EQ(Detect("first.zip", "PK\7\x08" + bytes).ArcType(), atZipMV);
    // A last volume that begins with a local header.
    EXPECT_EQ(Detect("local.zip", bytes).ArcType(), atZipMV);
}

TEST_F(Detection, ProgramFiles) {
    const std::string zip = SmallZip();
    std::string stub(7612, '\0');
    stub[0] = 'M';
    stub[1] = 'Z';
    Detect("fixed.exe", stub + zip);
    EXPECT_EQ(lister.ArcType(), atZipExe);
    // Behind a stub of this size the start is that of the zip itself, its first local header, and
    // not of its directory.
    EXPECT_EQ(lister.ArchiveStart, 7612);
    EXPECT_EQ(Found(lister).HeaderState, 1);

    // The second string spells out 30000, the offset at which the appended archive begins, and
    // detection follows it there.
    std::string program = testing::MakeProgramWithStrings({"", "30000"}, 30000);
    Detect("rar.exe", program + "Rar!\x1A\x07" + std::string(100, '\0'));
    EXPECT_EQ(lister.ArcType(), atRarExe);
    EXPECT_EQ(lister.ArchiveStart, 30000);

    Detect("cab.exe", program + "MSCF" + std::string(100, '\0'));
    // Found by the same string, but a cabinet has no program form in the signature table.
    EXPECT_EQ(lister.ArcType(), atUnsupported);

    // A string that is no number ends the route; the byte scan finds the archive.
    program = testing::MakeProgramWithStrings({"", "3x000"}, 30000);
    Detect("scan.exe", program + std::string("\x22\0-lh5-", 7) + std::string(100, '\0'));
    EXPECT_EQ(lister.ArcType(), atLhaExe);
    EXPECT_EQ(lister.ArchiveStart, 30000);

    // The end of the DOS image names the archive.
    std::string image(2048, '\0');
    image[0] = 'M';
    image[1] = 'Z';
    image[2] = 0; // bytes in the last page
    image[4] = 3; // pages: the image ends at (3 - 1) x 512
    image.replace(1024, 4, "BH\5\7");
    EXPECT_EQ(Detect("bh.exe", image).ArcType(), atBhExe);
    EXPECT_EQ(lister.ArchiveStart, 1024);
}

TEST_F(Detection, TextAndTarAndAce) {
    EXPECT_EQ(Detect("a.uue", "begin 644 report.doc\nM86)C\n`\nend\n").ArcType(), atUUE);
    // Only the mode differs from the file above, and that is enough to lose the type.
    EXPECT_EQ(Detect("b.uue", "begin 444 report.doc\nM86)C\n`\nend\n").ArcType(), atNA);
    // The begin line need not come first; mail headers may stand before it.
    EXPECT_EQ(Detect("c.uue", "Subject: x\r\n\r\nbegin 755 tool\nM86)C\n").ArcType(), atUUE);

    std::string ace(100, 'x');
    // The ACE mark sits seven bytes into the file, behind bytes that match no signature.
    ace.replace(7, 7, "**ACE**");
    EXPECT_EQ(Detect("a.ace", ace).ArcType(), atAce);

    std::string tar(2048, '\0');
    // Builds a header in the 512-byte block at the given offset. Name, type and the eight spaces
    // must be in place before the sum is taken, and the sum covers this block alone.
    const auto header = [&](size_t at, char type) {
        tar.replace(at, 5, "a.txt");
        tar[at + 156] = type;
        std::memset(&tar[at + 148], ' ', 8);
        unsigned sum = 0;
        for (size_t i = 0; i < 512; ++i)
            sum += static_cast<unsigned char>(tar[at + i]);
        IntToOctal(sum, 8, true, &tar[at + 148]);
    };
    // The label block is passed over, so the start expected below is 512, the first real entry.
    // The 1024 bytes left are the two zero blocks that end a tar.
    header(0, 'V');
    header(512, '0');
    Detect("v.tar", tar);
    EXPECT_EQ(lister.ArcType(), atTar);
    EXPECT_EQ(lister.ArchiveStart, 512);
}

// Archives made by the peer tools: every family must be named right.
TEST(DetectionPeers, EveryFamilyOfThePeers) {
    for (const char* tool :
         {"zip", "tar", "gzip", "compress", "uuencode", "arj", "arc", "lha", "gcab"})
        QM_REQUIRE_TOOL(tool);
    testing::TempDir dir;
    const std::string d = dir.path().string() + "/";
    testing::WriteFile(dir / "a.txt", std::string(3000, 'a') + "tail\n");
    testing::WriteFile(dir / "b.txt", "second file\n");
    // Each argument is wrapped in single quotes for the shell, so it may hold double quotes and
    // line breaks but no single quote. A failed assertion leaves only this lambda; the steps after
    // it still run.
    const auto run = [&](std::vector<std::string> argv) {
        std::string line = "cd '" + d + "' && ";
        for (const std::string& a : argv)
            line += "'" + a + "' ";
        line += ">/dev/null 2>&1";
        ASSERT_EQ(testing::RunCommand({"sh", "-c", line}).exitCode, 0) << line;
    };
    run({"zip", "-q", "plain.zip", "a.txt", "b.txt"});
    run({"zip", "-q", "-P", "secret", "crypt.zip", "a.txt"});
    run({"cp", "plain.zip", "lib.jar"});
    run({"tar", "cf", "a.tar", "a.txt", "b.txt"});
    run({"sh", "-c", "gzip -c a.txt > a.txt.gz"});
    run({"sh", "-c", "compress -c a.txt > a.txt.Z"});
    run({"sh", "-c", "uuencode a.txt a.txt > a.uue"});
    run({"arj", "a", "a.arj", "a.txt"});
    run({"arc", "a", "a.arc", "a.txt"});
    run({"lha", "a", "a.lzh", "a.txt"});
    run({"gcab", "-c", "a.cab", "a.txt"});
    // zip -A rewrites the offsets to count from the start of the whole file. They then fit as they
    // stand, and the answer is atZip, not atZipExe as for the bare stub above.
    run({"sh", "-c", "cat /bin/true plain.zip > sfx && zip -q -A sfx"});
    run({"python3", "-c",
         "import zipfile\n"
         "with zipfile.ZipFile(\"py.zip\", \"w\") as z:\n"
         "  z.writestr(\"x.txt\", \"data\")\n"});
    struct Row {
        const char* file;
        TArcType type;
    } rows[] = {
        {"plain.zip", atZip}, {"crypt.zip", atZip}, {"lib.jar", atJar}, {"a.tar", atTar},
        {"a.txt.gz", atGZip}, {"a.txt.Z", atGZip},  {"a.uue", atUUE},   {"a.arj", atArj},
        {"a.arc", atArc},     {"a.lzh", atLha},     {"a.cab", atCab},   {"sfx", atZip},
        {"py.zip", atZip},    {"a.txt", atNA},
    };
    for (const Row& r : rows) {
        // A new lister for each row, so no answer can be left over from the file before.
        TZipLister lister;
        lister.SetArchiveFile(d + r.file);
        EXPECT_EQ(lister.ArcType(), r.type) << r.file;
    }
    TZipLister sfx;
    sfx.SetArchiveFile(d + "sfx");
    // The exact start depends on the size of this machine's /bin/true, so no fixed number can be
    // expected.
    EXPECT_GT(sfx.ArchiveStart, 0);
    EXPECT_EQ(Found(sfx).HeaderState, 7);
}

} // namespace
} // namespace qm

// The UU, XX and Base64 encoding: golden texts for the smallest inputs, peers decoding
// what it writes at every line size, volumes and "table" headers read back by the
// reader.
#include "archive/formats/uu/UuEncoder.h"
#include "archive/formats/uu/tests/UuTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace qm {
namespace {

namespace fs = std::filesystem;
using testing::DecodeInto;
using testing::ReaderRun;
using testing::TempDir;
using testing::Tree;

using Files = std::map<std::string, std::string>;

// The text an encoding gave, one string for each volume. It starts with one empty string, because
// Write appends to the last volume and NextVolume is called just from the second volume on.
struct Encoded {
    std::vector<std::string> volumes{""};
    bool done = false;
};

// Encodes bytes in memory, with lambdas in place of files. They refer to out, at and bytes, which
// all outlive the encoder. The last argument of EncodeText ends up in the first line of the text.
Encoded Encode(TCompressMethod method, const std::string& bytes, const std::string& name,
               int kBytesPerVolume = 0, bool table = false) {
    Encoded out;
    std::size_t at = 0;
    UuEncoder::Io io;
    io.Read = [&](void* buffer, std::int32_t count) {
        // Gives what is left, at most count, and so 0 once the input is used up, which is how the
        // encoder learns of its end.
        const std::size_t n = std::min(bytes.size() - at, static_cast<std::size_t>(count));
        std::memcpy(buffer, bytes.data() + at, n);
        at += n;
        return static_cast<std::int32_t>(n);
    };
    io.Write = [&](const char* text, std::size_t count) { out.volumes.back().append(text, count); };
    io.NextVolume = [&](int number) {
        // Checked before the new string is added: with one volume present the encoder must
        // announce number 2.
        EXPECT_EQ(number, static_cast<int>(out.volumes.size()) + 1);
        out.volumes.emplace_back();
    };
    UuEncoder encoder(method, io);
    encoder.KBytesPerVolume = kBytesPerVolume;
    encoder.WriteTableToFile = table;
    out.done = encoder.EncodeText(name, static_cast<std::int64_t>(bytes.size()), "4.8");
    // The count covers the input bytes and not the characters written, whatever the method.
    EXPECT_EQ(encoder.BytesEncoded(), bytes.size());
    return out;
}

std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// The expected texts can be worked out by hand. Three letters 'a' split into the values 24, 22, 5
// and 33: 86%A in UU, where 32 is added to each, MK3V in XX and YWFh in Base64. The count 45 is M
// in UU and h in XX, while Base64 has no count. A single 'A' gives 16, 16 and padding.
TEST(UuEncode, GoldenTexts) {
    const std::string uu = "UUEncode  4.8\r\n\r\nbegin 644 e.bin\r\n";
    const std::string xx = "XXEncode  4.8\r\n\r\nbegin 644 e.bin\r\n";
    const std::string b64 = "B64Encode 4.8\r\n\r\n"
                            "Content-Type: application/octet-stream; name=\"e.bin\";\r\n"
                            "Content-Transfer-Encoding: base64\r\n"
                            "Content-Disposition: attachment; filename=\"e.bin\"\r\n\r\n";
    const std::string a45(45, 'a');
    struct Case {
        TCompressMethod method;
        std::string bytes, text;
    };
    const Case cases[] = {
        {cmUUEncode, "", uu + "`\r\nend\r\n0 bytes\r\n"},
        {cmUUEncode, "A", uu + "!00``\r\n`\r\nend\r\n1 bytes\r\n"},
        {cmUUEncode, a45, uu + "M" + Repeat("86%A", 15) + "\r\n`\r\nend\r\n45 bytes\r\n"},
        {cmXXEncode, "", xx + "+\r\nend\r\n0 bytes\r\n"},
        {cmXXEncode, "A", xx + "-EE++\r\n+\r\nend\r\n1 bytes\r\n"},
        {cmXXEncode, a45, xx + "h" + Repeat("MK3V", 15) + "\r\n+\r\nend\r\n45 bytes\r\n"},
        {cmBase64, "", b64 + "\r\n"},
        {cmBase64, "A", b64 + "QQ==\r\n\r\n"},
        {cmBase64, a45, b64 + Repeat("YWFh", 15) + "\r\n\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.method) + " " + std::to_string(c.bytes.size()));
        const Encoded e = Encode(c.method, c.bytes, "e.bin");
        EXPECT_TRUE(e.done);
        // Comparing the whole list also proves that no second volume was begun.
        EXPECT_EQ(e.volumes, std::vector<std::string>{c.text});
    }
}

// Case does not matter, and index.HTML finds the type of .htm because only ".HTM" is compared. A
// dot in a folder name counts for nothing, and of two extensions the last one decides.
TEST(UuEncode, HeaderNamesAndMimeTypes) {
    EXPECT_EQ(UuMimeType("a.htm"), "text/html");
    EXPECT_EQ(UuMimeType("index.HTML"), "text/html");
    EXPECT_EQ(UuMimeType("r.txt"), "text/plain; Charset=US-ASCII");
    EXPECT_EQ(UuMimeType("s.au"), "audio/basic");
    EXPECT_EQ(UuMimeType("s.snd"), "audio/basic");
    EXPECT_EQ(UuMimeType("p.JPG"), "image/jpeg");
    // Four characters of the extension are compared: ".JPE" is in no row.
    EXPECT_EQ(UuMimeType("p.jpeg"), "application/octet-stream");
    EXPECT_EQ(UuMimeType("dir.txt/readme"), "application/octet-stream");
    EXPECT_EQ(UuMimeType("x.tar.gz"), "application/octet-stream");
    // A line feed in the name would break the header line in two, so it becomes an underscore; the
    // quote and the backslash, which have a meaning inside a quoted value, get a backslash before
    // them.
    const Encoded e = Encode(cmBase64, "A", "a\"b\\c\nd.txt");
    EXPECT_NE(e.volumes[0].find(
                  "Content-Type: text/plain; Charset=US-ASCII; name=\"a\\\"b\\\\c_d.txt\";\r\n"),
              std::string::npos);
    EXPECT_NE(e.volumes[0].find("filename=\"a\\\"b\\\\c_d.txt\"\r\n"), std::string::npos);
    // The begin line has no quotes; here the tab and the carriage return become underscores.
    EXPECT_NE(Encode(cmUUEncode, "A", "a\tb\r.txt").volumes[0].find("begin 644 a_b_.txt\r\n"),
              std::string::npos);
}

// Writes the volumes of e as name, name's volume 2, ... in dir; the first's path.
fs::path WriteVolumes(const TempDir& dir, const std::string& name, const Encoded& e) {
    // The element i is volume i + 1, so the first keeps the plain name and the second gets the
    // name for number 2. The reader looks for the further volumes under these names.
    for (std::size_t i = 0; i < e.volumes.size(); ++i)
        testing::WriteFile(
            dir /
                (i == 0 ? name : MakeVolumeName(name, static_cast<int>(i) + 1, nvChangeExt, false)),
            e.volumes[i]);
    return dir / name;
}

// The Base64 lines after the MIME header, with LF line ends.
std::string Body(const std::string& text) {
    // The search starts at Content-Disposition, because an earlier blank line already follows the
    // first line of the text. The 4 skips the two line ends, and without carriage returns base64
    // -d sees line feeds alone.
    std::string body = text.substr(text.find("\r\n\r\n", text.find("Content-Disposition")) + 4);
    std::erase(body, '\r');
    return body;
}

// Equal bytes, or where they first differ (large inputs print no diff).
::testing::AssertionResult Same(const std::string& actual, const std::string& expected) {
    if (actual == expected) return ::testing::AssertionSuccess();
    // With both ends given, mismatch stops at the end of the shorter string, so for a cut output
    // the reported place is simply its length.
    const auto diff = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
    return ::testing::AssertionFailure()
           << actual.size() << " bytes instead of " << expected.size() << ", first difference at "
           << (diff.first - actual.begin());
}

// The parameter is the number of input bytes.
class UuEncodePeers : public ::testing::TestWithParam<std::size_t> {};

// Takes one input through all three methods and lets independent decoders read the result. UU goes
// to uudecode and to binascii, Base64 to base64 and to python's mail parser. XX goes to the
// reader, and once more to uudecode after a change of alphabet, so an error shared by encoder and
// reader would still show.
TEST_P(UuEncodePeers, DecodeWhatItWrites) {
    for (const char* tool : {"uudecode", "base64", "python3"})
        QM_REQUIRE_TOOL(tool);
    const std::string script = "python3 '" + testing::UuTextScript() + "'";
    const std::size_t size = GetParam();
    TempDir dir;
    const std::string bytes = testing::SampleBytes(size);
    const Files expected{{"d.bin", bytes}};
    WriteVolumes(dir, "u.uue", Encode(cmUUEncode, bytes, "d.bin"));
    // Runs in a folder of its own, as uudecode writes to the name in the begin line; the tree then
    // holds nothing but its output.
    EXPECT_EQ(testing::Shell(dir.path(), "{ mkdir uu && cd uu && uudecode ../u.uue; }"), 0);
    QM_EXPECT_SAME_TREE(Tree(dir / "uu"), expected);
    // Stricter than uudecode: the text is split at CR LF, the begin line must match exactly, and
    // each line up to end, the zero line included, must decode by itself.
    EXPECT_TRUE(
        Same(testing::RunCommand({"python3", "-c",
                                  "import binascii,sys\n"
                                  "lines=open(sys.argv[1],'rb').read().split(b'\\r\\n')\n"
                                  "i=lines.index(b'begin 644 d.bin')+1\n"
                                  "out=b''\n"
                                  "while lines[i]!=b'end': out+=binascii.a2b_uu(lines[i]); i+=1\n"
                                  "sys.stdout.buffer.write(out)",
                                  (dir / "u.uue").string()})
                 .output,
             bytes));

    const Encoded b64 = Encode(cmBase64, bytes, "d.bin");
    EXPECT_TRUE(Same(testing::RunCommand({"base64", "-d"}, Body(b64.volumes[0])).output, bytes));
    // Drops the first line with the blank line after it. A mail header has to start at once with
    // its fields, here Content-Type.
    testing::WriteFile(dir / "m.mim", b64.volumes[0].substr(b64.volumes[0].find("\r\n\r\n") + 4));
    EXPECT_TRUE(
        Same(testing::RunCommand({"python3", "-c",
                                  "import email,sys\n"
                                  "m=email.message_from_binary_file(open(sys.argv[1],'rb'))\n"
                                  "assert m.get_filename()=='d.bin'\n"
                                  "sys.stdout.buffer.write(m.get_payload(decode=True))",
                                  (dir / "m.mim").string()})
                 .output,
             bytes));

    const fs::path xx = WriteVolumes(dir, "x.xxe", Encode(cmXXEncode, bytes, "d.bin"));
    const ReaderRun run = DecodeInto(xx, dir / "ours");
    EXPECT_TRUE(run.AllPassed());
    QM_EXPECT_SAME_TREE(Tree(dir / "ours"), expected);
    // The carriage returns are removed first, then the script turns the XX characters into UU
    // ones, which uudecode can read.
    EXPECT_EQ(
        testing::Shell(dir.path(), "{ tr -d '\\r' < x.xxe > x.lf && " + script + " unmap '" +
                                       testing::kXxAlphabetText +
                                       "' x.lf back.uue"
                                       " && mkdir back && cd back && uudecode ../back.uue; }"),
        0);
    QM_EXPECT_SAME_TREE(Tree(dir / "back"), expected);
}

// 44 to 46 lie around a full UU or XX line of 45 bytes, 56 to 58 around the 57 bytes that make 76
// Base64 characters. The sizes 0 to 3 cover the padding, and 256 * 1024 takes many reads or one
// large one.
INSTANTIATE_TEST_SUITE_P(LineSizes, UuEncodePeers,
                         ::testing::Values(0, 1, 2, 3, 44, 45, 46, 56, 57, 58, 100, 4096,
                                           256 * 1024));

TEST(UuEncode, VolumesAndTablesReadBack) {
    TempDir dir;
    const std::string bytes = testing::SampleBytes(2000);
    const Encoded e = Encode(cmUUEncode, bytes, "d.bin", 1);
    ASSERT_EQ(e.volumes.size(), 4u); // 45 lines of data: 13, 13, 13 and 6 with the zero line
    // Counts full lines only, since M is the count 45 at a line's start. The last data line holds
    // 2000 - 44 * 45 = 20 bytes and starts with another character, so the first volume, where all
    // lines are full, is the one to count in.
    const auto dataLines = [](const std::string& text) {
        int lines = 0;
        for (std::size_t at = 0; (at = text.find("\r\nM", at)) != std::string::npos; ++at)
            ++lines;
        return lines;
    };
    EXPECT_EQ(dataLines(e.volumes[0]), 13);
    // Each further volume begins with its number and repeats the begin line; the data goes on
    // right after it.
    EXPECT_EQ(e.volumes[1].substr(0, 26), "part 2\r\nbegin 644 d.bin\r\nM");
    EXPECT_NE(e.volumes[3].find("end\r\n2000 bytes\r\nencoded into 4 file(s)\r\n"),
              std::string::npos);
    const ReaderRun run = DecodeInto(WriteVolumes(dir, "v.uue", e), dir / "out");
    EXPECT_TRUE(run.AllPassed());
    EXPECT_EQ(Tree(dir / "out"), (Files{{"d.bin", bytes}}));

    // Both methods are written under .uue, so the alphabet must come from the text. Without a
    // table, 10 bytes in XX show how: the line starts with 8 and has 16 characters after it. In XX
    // 8 means 10 bytes, which take 16 characters; in UU it would mean 24 bytes and 32 characters.
    for (const TCompressMethod method : {cmUUEncode, cmXXEncode})
        for (const std::size_t size : {0, 10, 100}) {
            SCOPED_TRACE(std::to_string(method) + " " + std::to_string(size));
            // A fresh folder for each round, because the file names are the same in all of them;
            // the two decodings inside a round go to separate targets.
            TempDir tables;
            const std::string small = testing::SampleBytes(size);
            const Encoded t = Encode(method, small, "t.bin", 0, true);
            EXPECT_NE(t.volumes[0].find("\r\ntable\r\n"), std::string::npos);
            EXPECT_TRUE(DecodeInto(WriteVolumes(tables, "t.uue", t), tables / "out").AllPassed());
            EXPECT_EQ(Tree(tables / "out"), (Files{{"t.bin", small}}));
            // Without the table, the first line's length picks the alphabet.
            EXPECT_TRUE(DecodeInto(WriteVolumes(tables, "n.uue", Encode(method, small, "n.bin")),
                                   tables / "plain")
                            .AllPassed());
            EXPECT_EQ(Tree(tables / "plain"), (Files{{"n.bin", small}}));
        }
}

} // namespace
} // namespace qm

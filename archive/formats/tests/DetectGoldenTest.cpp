// Pins detection against a captured report: the signature answer of every value of
// the first two bytes under each tail that a signature looks at, in both modes, and
// the type and start that DetectArchive finds for each head at the start of a file,
// behind zero bytes and behind a program stub. QM_DETECT_GOLDEN_WRITE=1 rewrites it.
#include "archive/core/ArcDetect.h"
#include "archive/formats/ArchiveFormatList.h"
#include "archive/formats/tar/Octal.h"
#include "archive/formats/zip/ZipDetect.h"
#include "platform/testing/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace qm {
namespace {

// The path is fixed at build time by a macro. The same file is read for the comparison and
// overwritten in a capturing run.
const char* const kReportFile = QM_DETECT_GOLDEN_REPORT;

// Two upper-case digits a byte, so "PK" gives 504B. The loop takes unsigned char because a
// negative char would be widened to FFFFFFB7 and cut to FFF by the four-byte buffer.
std::string Hex(const std::string& bytes) {
    std::string out;
    for (const unsigned char c : bytes) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X", c);
        out += hex;
    }
    return out;
}

// The bytes 2 and 3 that some signature tests.
const std::uint16_t kTails[] = {0x0000, 0x7878, 0x6C2D, 0x0201, 0x0807, 0x0403, 0x0605,
                                0x3447, 0x4943, 0x3547, 0x0705, 0x2172, 0x4643, 0x5754,
                                0x8C65, 0x2000, 0x5350};

// Runs of first-two-byte values with the same answer, one line a run.
void Signatures(std::ostream& out) {
    for (const std::uint16_t tail : kTails) {
        for (const bool stub : {false, true}) {
            int runStart = 0;
            std::string runAnswer;
            // Takes the end as the first value past the run and reads runStart and runAnswer by
            // reference, so it must be called before either moves on to the next run.
            const auto flush = [&](int end) {
                out << "sig tail " << tail << " stub " << stub << " " << runStart << ".."
                    << end - 1 << ": " << runAnswer << "\n";
            };
            // An int, because a 16-bit counter would wrap at 0xFFFF and the loop would not end.
            for (int head = 0; head <= 0xFFFF; ++head) {
                // Reset for each value, so a reported start of -1 means that the signature set
                // none.
                std::int64_t start = -1;
                const TArcType type =
                    SignatureType(static_cast<std::uint32_t>(head) | (std::uint32_t{tail} << 16),
                                  stub, start);
                const std::string answer =
                    std::to_string(type) + " start " + std::to_string(start);
                // At head 0 there is no earlier answer yet; without that test an empty run 0..-1
                // would be written first.
                if (head > 0 && answer != runAnswer) {
                    flush(head);
                    runStart = head;
                }
                runAnswer = answer;
            }
            // The last run has no change after it to end it, so it is closed here and reads up to
            // 65535.
            flush(0x10000);
        }
    }
}

std::string TarHeader(char type) {
    std::string block(512, '\0');
    block.replace(0, 5, "a.txt");
    block[156] = type;
    // The tar checksum counts its own eight bytes as spaces, so they are filled before summing and
    // overwritten after. For type '0' the sum is 495 for the name, 48 for the type and 256 for the
    // spaces: 799, octal 1437.
    std::memset(&block[148], ' ', 8);
    unsigned sum = 0;
    for (const unsigned char c : block)
        sum += c;
    IntToOctal(sum, 8, true, &block[148]);
    return block;
}

// The heads a file may begin with: each signature, and the texts and headers that
// detection tests without one.
std::vector<std::string> Heads() {
    std::vector<std::string> heads;
    for (const std::uint16_t tail : kTails)
        for (const char* two :
             {"BH", "Ra", "PK", "MS", "\xB7\xDF", "\x13\x5D", "\x1A\x02", "\x1A\x09", "\x1A\x0B",
              "\x1A\x1E", "\x1F\x8B", "\x1F\x9D", "%!", "HA", "PL", "PN", "ZO", "\xB7\x92",
              "\x60\xEA", "MZ", "xx"}) {
            std::string head(two, 2);
            // Low byte first, as SignatureType sees it: after "PK" the tail 0x0403 gives the bytes
            // 50 4B 03 04.
            head += static_cast<char>(tail & 0xFF);
            head += static_cast<char>(tail >> 8);
            heads.push_back(head);
        }
    for (const char* text : {"Rar!", "MSCF", "BH\5\7", "PKG5"})
        heads.emplace_back(text);
    // The length is given because the zero in second place would otherwise end the string after
    // one byte.
    heads.push_back(std::string("\x22\0-lh5-", 7));
    heads.push_back("xxxxxxx**ACE**");
    heads.push_back("**ACE**");
    heads.push_back("begin 644 a\nM86)C\n`\nend\n");
    heads.push_back("begin 444 a\nM86)C\n`\nend\n");
    heads.push_back("Subject: x\r\n\r\nbegin 755 tool\nM86)C\n");
    heads.push_back(std::string(5000, 'x') + "\nbegin 644 a\n");
    heads.push_back(TarHeader('0'));
    // A volume label in front of a real header, and below it the same label in front of a block
    // that is no header.
    heads.push_back(TarHeader('V') + TarHeader('0'));
    heads.push_back(TarHeader('V') + std::string(512, 'x'));
    return heads;
}

// Puts each head at five places: offset 0, 7, 7612, 7716 and 17100, the last being the whole stub.
// File names count on across heads, so no file is written twice, and they stay out of the report.
std::string Files(const std::filesystem::path& dir) {
    std::ostringstream out;
    TZipKeys keys{};
    std::string stub(17100, '\0');
    stub[0] = 'M';
    stub[1] = 'Z';
    const std::string pad(700, 'x');
    int n = 0;
    for (const std::string& head : Heads()) {
        const std::pair<const char*, std::string> places[] = {
            {"start", head + pad},
            {"zeros", std::string(7, '\0') + head + pad},
            {"at7612", stub.substr(0, 7612) + head + pad},
            {"at7716", stub.substr(0, 7716) + head + pad},
            {"scan", stub + head + pad},
        };
        for (const auto& [place, bytes] : places) {
            const std::filesystem::path file = dir / ("f" + std::to_string(n++));
            testing::WriteFile(file, bytes);
            const TDetectResult r = DetectArchive(file.string(), keys);
            // Sixteen bytes and the size do not name each head: the two 1024-byte tar heads share
            // both and are told apart by their order alone. Reordering the heads or places
            // therefore changes the report.
            out << "file " << Hex(head.substr(0, 16)) << " size " << head.size() << " "
                << place << ": type " << r.Type << " start " << r.ArchiveStart << " state "
                << static_cast<int>(ZipDetection(r.Detail).HeaderState) << "\n";
        }
    }
    return out.str();
}

TEST(DetectGolden, AnswersAsCaptured) {
    RegisterArchiveFormats();
    testing::TempDir dir;
    std::ostringstream report;
    Signatures(report);
    report << Files(dir.path());
    // A value has to begin with 1 to rewrite the report; an empty value or 0 still compares. The
    // writing run ends as skipped, since it has checked nothing.
    if (const char* write = std::getenv("QM_DETECT_GOLDEN_WRITE"); write && *write == '1') {
        std::ofstream(kReportFile, std::ios::binary) << report.str();
        GTEST_SKIP() << "report written to " << kReportFile;
    }
    std::ifstream in(kReportFile, std::ios::binary);
    ASSERT_TRUE(in) << kReportFile;
    std::stringstream expected;
    expected << in.rdbuf();
    std::istringstream got(report.str()), want(expected.str());
    std::string gotLine, wantLine;
    // Stops at the first line that differs. The loop ends only when both reports run out together;
    // if one is shorter, its empty line is compared with the other's next one and fails.
    for (int line = 1;; ++line) {
        const bool g = static_cast<bool>(std::getline(got, gotLine));
        const bool w = static_cast<bool>(std::getline(want, wantLine));
        if (!g && !w) break;
        ASSERT_EQ(gotLine, wantLine) << "line " << line << " of " << kReportFile;
    }
}

} // namespace
} // namespace qm

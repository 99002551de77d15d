// Crafted program files and damaged pictures: the viewer shows what it can and never
// reads out of bounds, loops or allocates without limit.
#include "archiver/VersionLines.h"
#include "archiver/tests/ProgramFixtures.h"
#include "archiver/ui/ViewerPanel.h"
#include "common/tests/QtTestApplication.h"
#include "platform/testing/RecordingMessages.h"

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QStackedWidget>

#include <gtest/gtest.h>

#include <random>

namespace qm {
namespace {

using testing::TempDir;

QString Path(const std::filesystem::path& file) {
    return QString::fromStdString(file.string());
}

// The viewer gives either all its version lines or the single note.
void ExpectSane(const QStringList& lines, const std::string& what) {
    // Eleven lines are the full set, and a twelfth appears when the fixed part holds a file date.
    // Any other count means the walk stopped halfway and let a partial result out.
    if (lines.size() == 1)
        EXPECT_EQ(lines[0], "No version information available") << what;
    else
        EXPECT_TRUE(lines.size() == 11 || lines.size() == 12) << what;
}

// Writes the low byte first, as the version block stores its numbers: 60000 (0xEA60) becomes 60
// EA. Both at and at + 1 must lie inside bytes, since the index is not checked.
void Put16(std::string& bytes, std::size_t at, std::uint16_t value) {
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>(value >> 8);
}

// Where the UTF-16 key starts in the bytes.
std::size_t FindKey(const std::string& bytes, const std::string& key) {
    // A zero byte after each character makes UTF-16 little-endian, which holds for plain ASCII
    // keys. The result is a byte offset, or npos when the key is absent.
    std::string wide;
    for (char c : key) {
        wide.push_back(c);
        wide.push_back('\0');
    }
    return bytes.find(wide);
}

TEST(ViewerHostile, CraftedVersionBlocksEndTheWalkSafely) {
    QM_REQUIRE_PROGRAM_TOOLS();
    TempDir dir;
    const auto program = testing::MakeProgram(
        dir, "base.exe",
        testing::VersionScript(testing::StringTable(
            "040904B0",
            "VALUE \"CompanyName\", \"Example Works\"\nVALUE \"ProductName\", \"Sample\"\n")));
    ASSERT_FALSE(program.empty());
    const std::string base = testing::ReadFile(program);
    const std::size_t root = FindKey(base, "VS_VERSION_INFO"),
                      company = FindKey(base, "CompanyName"),
                      strings = FindKey(base, "StringFileInfo");
    ASSERT_NE(root, std::string::npos);
    ASSERT_NE(company, std::string::npos);
    const auto file = dir / "crafted.exe";
    // Each variant goes through a real file, overwritten every time, so the whole path from
    // opening to the finished lines is exercised.
    const auto lines = [&](const std::string& bytes) {
        testing::WriteFile(file, bytes);
        return VersionLines(Path(file));
    };

    // A block's header is three 16-bit numbers right before its key: length, value length and
    // type. So key - 6 is the length and key - 4 the value length.
    struct Field {
        const char* what;
        std::size_t at;
        std::uint16_t value;
    } const fields[] = {
        {"root length 0", root - 6, 0},
        {"root length 5", root - 6, 5},
        {"root length huge", root - 6, 0xFFFF},
        {"root value length huge", root - 4, 0xFFFF},
        {"info length huge", strings - 6, 0xFFFF},
        {"info length short", strings - 6, 8},
        {"string length huge", company - 6, 0xFFFF},
        {"string value length huge", company - 4, 0xFFFF},
    };
    for (const Field& f : fields) {
        // A fresh copy for each entry keeps the damage to one field, so a failure points at the
        // field named in what.
        std::string bytes = base;
        Put16(bytes, f.at, f.value);
        ExpectSane(lines(bytes), f.what);
    }
    // A key without its terminating zero runs to the block's end, not beyond.
    std::string unterminated = base;
    // Starting at the key leaves the length fields before it as they were built, while no zero is
    // left from there to the end of the file.
    for (std::size_t at = company; at < unterminated.size(); at += 2)
        Put16(unterminated, at, 'x');
    ExpectSane(lines(unterminated), "unterminated");
    // The 20 bytes kept are the first ten characters of the root key, "VS_VERSION", so the exact
    // note is expected here and not just a sane count.
    EXPECT_EQ(lines(base.substr(0, root + 20)), QStringList{"No version information available"});

    // Truncations everywhere and byte changes inside the version block.
    for (std::size_t size = 0; size < base.size(); size += 7)
        ExpectSane(lines(base.substr(0, size)), "cut at " + std::to_string(size));
    // The fixed seed gives the same 250 variants on every run, so a failing round number can be
    // reproduced.
    std::mt19937 random(35);
    for (int round = 0; round < 250; ++round) {
        std::string bytes = base;
        // Up to four bytes change, from the root's length field (root - 6) through the 199 bytes
        // after it.
        for (int change = 0; change < 4; ++change)
            bytes[root - 6 + random() % 200] = static_cast<char>(random());
        ExpectSane(lines(bytes), "round " + std::to_string(round));
    }
}

TEST(ViewerHostile, DamagedPicturesGiveAnErrorAndNoPicture) {
    TempDir dir;
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::green);
    QByteArray bmp;
    QBuffer buffer(&bmp);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "BMP"));
    std::string huge = bmp.toStdString();
    // Width and height of 60000 x 60000 (far above the reader's allocation limit).
    for (std::size_t at : {18u, 22u}) {
        // The BMP header keeps the width at 18 and the height at 22, four bytes each. The low half
        // takes 60000 and the high half zero, while the pixel data stays that of a 16 x 16
        // picture.
        Put16(huge, at, 60000);
        Put16(huge, at + 2, 0);
    }
    // The extension in name sends the file to the picture page whatever its bytes are. The 40
    // bytes of cut.bmp end inside the 54 bytes of BMP headers.
    struct Case {
        const char* name;
        std::string bytes;
    } const cases[] = {
        {"cut.bmp", bmp.left(40).toStdString()},
        {"huge.bmp", huge},
        {"noise.ico", std::string(300, '\x5A')},
        {"empty.bmp", ""},
    };
    QLabel lblStatus, statusPos;
    testing::RecordingMessages messages;
    TViewerPanel panel(lblStatus, statusPos, messages);
    for (const Case& c : cases) {
        testing::WriteFile(dir / c.name, c.bytes);
        // Cleared for each file, so that the single entry expected below belongs to this one.
        messages.entries.clear();
        panel.ViewFile(Path(dir / c.name));
        EXPECT_EQ(panel.PageControl1().currentWidget()->objectName(), "TabImage") << c.name;
        EXPECT_TRUE(panel.ImageView().pixmap().isNull()) << c.name;
        ASSERT_EQ(messages.entries.size(), 1u) << c.name;
        EXPECT_TRUE(messages.entries[0].error) << c.name;
    }
}

} // namespace
} // namespace qm

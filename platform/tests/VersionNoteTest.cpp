/*
 * Checks the reading of product and file versions from a note inside an ELF file. ElfImage builds
 * small images in memory from a list of notes, for both word sizes and both byte orders. The
 * fixture writes the bytes to a file and passes its path to ReadVersionNote, which gives an empty
 * optional when it finds no usable note. The later tests start from a good image and cut it or
 * overwrite single fields, so they depend on the exact layout that Build produces.
 */
#include "platform/VersionNote.h"
#include "platform/testing/TestSupport.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace qm::platform;
using namespace std::string_literals;
using qm::testing::TempDir;
using qm::testing::WriteFile;

namespace {

struct Note {
    std::string owner;
    uint32_t type;
    std::string desc;
};

// A minimal ELF image: header, a PT_LOAD and a PT_NOTE program header, the notes.
class ElfImage {
public:
    ElfImage(bool is64, bool bigEndian) : is64_(is64), big_(bigEndian) {}

    // Lays out the file header, two program headers and then the notes. The segment is built first
    // because the program headers need its size.
    std::string Build(const std::vector<Note>& notes) {
        std::string segment;
        for (const auto& note : notes) {
            std::string head(12, '\0');
            // The stored name size counts the closing NUL, so "GNU" gives 4 and "Quillmark" gives
            // 10.
            Put(head, 0, note.owner.size() + 1, 4);
            Put(head, 4, note.desc.size(), 4);
            Put(head, 8, note.type, 4);
            segment += head + note.owner + '\0';
            // Names and descriptors are padded to 4 bytes. Rounding the whole segment works
            // because each note starts at a multiple of 4: a 12-byte head and a 10-byte name make
            // 22, padded to 24.
            segment.resize((segment.size() + 3) / 4 * 4, '\0');
            segment += note.desc;
            segment.resize((segment.size() + 3) / 4 * 4, '\0');
        }
        const size_t ehsize = is64_ ? 64 : 52, phentsize = is64_ ? 56 : 32;
        image_.assign(ehsize + 2 * phentsize, '\0');
        image_.replace(0, 4,
                       "\x7f"
                       "ELF");
        image_[4] = is64_ ? 2 : 1;
        image_[5] = big_ ? 2 : 1;
        image_[6] = 1;
        Put(image_, 16, 2, 2);
        Put(image_, is64_ ? 32 : 28, ehsize, is64_ ? 8 : 4); // e_phoff
        Put(image_, is64_ ? 54 : 42, phentsize, 2);
        Put(image_, is64_ ? 56 : 44, 2, 2);
        // The load segment covers the entire file, so its size includes the notes that are
        // appended only on return.
        Phdr(0, 1, 0, image_.size() + segment.size()); // PT_LOAD
        Phdr(1, 4, image_.size(), segment.size());     // PT_NOTE
        return image_ + segment;
    }

    void Put(std::string& s, size_t at, uint64_t value, size_t width) const {
        // Writes the low byte first for little endian and last for big endian: with width 4, value
        // 1 sets the byte at + 0 or at + 3. The string must already be long enough, and bits above
        // the width are dropped.
        for (size_t i = 0; i < width; ++i)
            s[at + (big_ ? width - 1 - i : i)] = static_cast<char>((value >> (8 * i)) & 0xff);
    }
    // An index of 2 gives the end of the two-entry table, which is where the notes begin: 64 + 2 *
    // 56 = 176 in a 64-bit image.
    size_t PhdrAt(int index) const { return (is64_ ? 64 : 52) + index * (is64_ ? 56 : 32); }
    // Offsets of fields inside a program header.
    size_t OffsetField() const { return is64_ ? 8 : 4; }
    size_t SizeField() const { return is64_ ? 32 : 16; }
    size_t Width() const { return is64_ ? 8 : 4; }

private:
    void Phdr(int index, uint32_t type, uint64_t offset, uint64_t size) {
        const size_t at = PhdrAt(index);
        Put(image_, at, type, 4);
        Put(image_, at + OffsetField(), offset, Width());
        Put(image_, at + SizeField(), size, Width());
        Put(image_, at + (is64_ ? 40 : 20), size, Width());
        Put(image_, at + (is64_ ? 48 : 28), 4, Width());
    }

    bool is64_, big_;
    std::string image_;
};

// The first note belongs to another owner, so the reader has to step over it. Descriptors hold
// names and values in turn, each closed by a NUL that is written out because the s literal does
// not count its implicit one.
const std::vector<Note> kNotes = {
    {"GNU", 3, std::string(20, '\x5a')},
    {"Quillmark", 1,
     "ProductVersion\0"
     "7.1\0"
     "FileVersion\0"
     "7.1.0.42\0"s},
};

class VersionNoteTest : public ::testing::Test {
protected:
    std::optional<VersionNote> ReadBytes(const std::string& bytes) {
        // The same file is overwritten on each call, so only the latest bytes count.
        WriteFile(dir_ / "file", bytes);
        return ReadVersionNote(dir_ / "file");
    }
    TempDir dir_;
};

} // namespace

TEST_F(VersionNoteTest, ReadsEveryClassAndByteOrder) {
    for (const bool is64 : {false, true}) {
        for (const bool big : {false, true}) {
            const auto note = ReadBytes(ElfImage(is64, big).Build(kNotes));
            ASSERT_TRUE(note) << is64 << big;
            EXPECT_EQ(note->productVersion, "7.1");
            EXPECT_EQ(note->fileVersion, "7.1.0.42");
        }
    }
}

TEST_F(VersionNoteTest, NotesThatAreNotOursOrIncomplete) {
    const struct {
        std::vector<Note> notes;
        // No value means that no note is found, while a pair of empty strings means that the note
        // is there but lacks those entries.
        std::optional<std::pair<std::string, std::string>> versions;
    } cases[] = {
        {{{"GNU", 3, "abcd"}}, std::nullopt},
        {{{"Quillmark", 2,
           "ProductVersion\0"
           "1\0"s}},
         std::nullopt},
        {{{"Quillmarks", 1,
           "ProductVersion\0"
           "1\0"s}},
         std::nullopt},
        {{{"Quillmark", 1,
           "FileVersion\0"
           "2.0\0"s}},
         std::pair("", "2.0")},
        {{{"Quillmark", 1,
           "ProductVersion\0"
           "1.5\0"
           "FileVersion\0"
           "2.0"s}},
         std::pair("1.5", "")}, // an unterminated value is not taken
        {{{"Quillmark", 1, ""}}, std::pair("", "")},
    };
    for (const auto& c : cases) {
        const auto note = ReadBytes(ElfImage(true, false).Build(c.notes));
        // Must be an ASSERT: the lines below use both optionals, and the check guarantees that
        // they are filled or empty together.
        ASSERT_EQ(note.has_value(), c.versions.has_value()) << c.notes[0].desc;
        if (!note) continue;
        EXPECT_EQ(note->productVersion, c.versions->first);
        EXPECT_EQ(note->fileVersion, c.versions->second);
    }
}

TEST_F(VersionNoteTest, EveryCutOfTheImageHasNoNote) {
    for (const bool is64 : {false, true}) {
        const std::string image = ElfImage(is64, false).Build(kNotes);
        // The last descriptor is 40 bytes and needs no padding, so even the longest cut removes a
        // byte of the note, its final NUL.
        for (size_t length = 0; length < image.size(); ++length)
            EXPECT_FALSE(ReadBytes(image.substr(0, length))) << is64 << " cut at " << length;
        EXPECT_TRUE(ReadBytes(image));
    }
}

TEST_F(VersionNoteTest, CraftedSizesAndOffsetsStayInsideTheFile) {
    // The fixed offsets below, such as 32, 54 and 56, hold only for the 64-bit layout chosen here.
    ElfImage elf(true, false);
    const std::string good = elf.Build(kNotes);
    const size_t noteSeg = elf.PhdrAt(1);
    const size_t firstNote = elf.PhdrAt(2);
    // Skips the first note's 12-byte head, 4-byte name and 20-byte descriptor, giving 176 + 36 =
    // 212.
    const size_t ourNote = firstNote + 12 + 4 + 20; // after the GNU note
    // The largest values test sums that wrap around: a table of 112 bytes at UINT64_MAX - 7 would
    // seem to end at 104, inside the file. The last case sets 41 where the descriptor really has
    // 40 bytes.
    const struct {
        size_t at;
        uint64_t value;
        size_t width;
        const char* what;
    } cases[] = {
        {32, UINT64_MAX - 7, 8, "program headers at the end of the address space"},
        {32, 1ull << 40, 8, "program headers far beyond the file"},
        {54, 8, 2, "program header entries too small"},
        {56, 40, 2, "more program headers than the file holds"},
        {56, 0xffff, 2, "a program header table over the reading limit"},
        {noteSeg + 8, UINT64_MAX - 3, 8, "note segment at the end of the address space"},
        {noteSeg + 32, UINT64_MAX, 8, "note segment of the largest size"},
        {noteSeg + 32, 1ull << 21, 8, "note segment over the reading limit"},
        {firstNote, 0xffffffff, 4, "name size beyond the segment"},
        {firstNote + 4, 0xfffffff0, 4, "descriptor size beyond the segment"},
        {ourNote + 4, 41, 4, "descriptor running one byte past the segment"},
    };
    for (const auto& c : cases) {
        // Each case starts from a fresh copy, so only one field is wrong at a time.
        std::string image = good;
        elf.Put(image, c.at, c.value, c.width);
        EXPECT_FALSE(ReadBytes(image)) << c.what;
    }
}

TEST_F(VersionNoteTest, FilesThatAreNotElfImages) {
    EXPECT_FALSE(ReadVersionNote(dir_ / "missing"));
    EXPECT_FALSE(ReadVersionNote(dir_.path()));
    EXPECT_FALSE(ReadBytes(""));
    EXPECT_FALSE(ReadBytes("MZ\x90\0 a Windows program"s));
    // With 4 + 60 = 64 bytes the input is as long as a 64-bit header, so it is not refused merely
    // for being too short.
    EXPECT_FALSE(ReadBytes("\x7f"
                           "ELF" +
                           std::string(60, '\0'))); // no class, no byte order
    ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
    EXPECT_FALSE(ReadVersionNote(dir_ / "fifo")); // does not wait for a writer
}

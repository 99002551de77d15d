/*
 * Checks the building blocks for reading zip headers: record layouts that must match the file byte
 * for byte, the sorting of signatures into record kinds, the header cipher and the walk over extra
 * fields. The tests work on values in memory and share no state. The cipher test runs a header and
 * a name through both directions, while the extra-field test drives two callers of the walk and
 * then looks at the walk's own result.
 */
#include "archive/formats/zip/ZipRecords.h"

#include "archive/formats/zip/ZipHeaderCodec.h"

#include <cstddef>
#include <cstring>
#include <string>
#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(ZipRecords, FieldsLieAtTheirFileOffsets) {
    EXPECT_EQ(offsetof(TZipLocalHeader, DosDateTime), 10u);
    EXPECT_EQ(offsetof(TZipLocalHeader, ExtraLength), 28u);
    EXPECT_EQ(offsetof(TZipCentralHeader, CommentLength), 32u);
    // Offsets 38 and 42 are not multiples of 4, so ordinary alignment of a 4-byte field would move
    // them. The structs must stay free of padding, or records read from a file would land in the
    // wrong fields.
    EXPECT_EQ(offsetof(TZipCentralHeader, ExternalAttr), 38u);
    EXPECT_EQ(offsetof(TZipCentralHeader, LocalHeaderOffset), 42u);
    EXPECT_EQ(offsetof(TZipEndOfCentralDir, CentralDirOffset), 16u);
    EXPECT_EQ(offsetof(TZipEndOfCentralDir, CommentLength), 20u);
}

TEST(ZipRecords, SignatureClassifier) {
    struct Row {
        const char* bytes;
        int kind;
        int result;
        bool enciphered;
    } rows[] = {
        {"PK\3\4", zrLocal, zrLocal, false},
        {"PL\3\4", zrLocal, zrLocal, true},
        {"PM\3\4", zrLocal, zrLocal, false},
        {"PN\3\4", zrLocal, zrLocal, true},
        {"PK\1\2", zrCentral, zrCentral, false},
        {"PN\1\2", zrCentral, zrCentral, true},
        {"PK\5\6", zrEnd, zrEnd, false},
        {"PL\5\6", zrEnd, zrEnd, true},
        {"PM\5\6", zrEnd, zrNone, false},
        {"PK\1\2", zrLocal, zrNone, false},
        {"PK\3\4", 5, zrNone, false},
        {"PO\3\4", zrLocal, zrNone, false},
        {"PK\7\x08", zrLocal, zrNone, false},
    };
    for (const Row& r : rows) {
        std::uint32_t value = 0;
        std::memcpy(&value, r.bytes, 4);
        // Starts as the opposite of the expected value, so the check passes only if the classifier
        // sets it. For zrNone it is not checked.
        bool enciphered = !r.enciphered;
        EXPECT_EQ(ClassifyZipSignature(value, r.kind, enciphered), r.result) << r.bytes;
        if (r.result != zrNone) {
            EXPECT_EQ(enciphered, r.enciphered) << r.bytes;
        }
        EXPECT_EQ(IsEncipheredSignature(value), r.enciphered && r.result != zrNone) << r.bytes;
    }
    EXPECT_EQ(ZipSignature(zrLocal, true), ZipSig('P', 'L', 3, 4));
    EXPECT_EQ(ZipSignature(zrEnd, true), kZipEndSig);
    EXPECT_EQ(ZipSignature(9, false), kZipSpanMarker);
    // A central header has 46 bytes, and its 4 signature bytes are not enciphered.
    EXPECT_EQ(EncipheredHeaderLength(zrCentral), 42);
    EXPECT_EQ(EncipheredHeaderLength(zrNone), 0);
}

TEST(ZipRecords, HeaderCipherCoversTheRecordAfterItsSignatureAndTheName) {
    TZipLocalHeader local{};
    local.Signature = ZipSignature(zrLocal, true);
    local.PackedSize = 1234;
    local.NameLength = 5;
    char name[] = "a.txt";
    TZipKeys writer;
    // Header and then name pass through one key object, and the reader below repeats that order
    // with a fresh one.
    EncipherZipHeader(writer, &local, zrLocal);
    EncipherZipName(writer, name, 5);
    // The braces make a plain integer copy, since the gtest macros take their arguments by
    // reference.
    EXPECT_EQ(std::uint32_t{local.Signature}, ZipSig('P', 'L', 3, 4)); // the signature stays clear
    EXPECT_NE(std::uint32_t{local.PackedSize}, 1234u);
    EXPECT_NE(std::string(name, 5), "a.txt");

    TZipKeys reader; // any component: the header keys are fixed
    DecipherZipHeader(reader, &local, zrLocal);
    DecipherZipName(reader, name, 5);
    EXPECT_EQ(std::uint32_t{local.PackedSize}, 1234u);
    EXPECT_EQ(std::uint16_t{local.NameLength}, 5);
    EXPECT_EQ(std::string(name, 5), "a.txt");
}

// One walk over extra fields for the Zip64 refusal and the Unicode Path name: a block
// whose length runs past the field is found (so a Zip64 block is refused) but not whole
// (so no name is taken from it).
TEST(ZipRecords, ExtraBlocksAreFoundByOneWalk) {
    // Writes id and size low byte first. The size is given apart from the data, so a row can claim
    // more bytes than follow.
    const auto block = [](std::uint16_t id, std::uint16_t size, std::string_view data) {
        return std::string{static_cast<char>(id & 0xFF), static_cast<char>(id >> 8),
                           static_cast<char>(size & 0xFF), static_cast<char>(size >> 8)} +
               std::string(data);
    };
    // A Unicode Path block for the stored name "x": version 1, CRC-32 of "x", "é".
    const std::string path = std::string("\x01\x83\x16\xDC\x8C", 5) + "\xC3\xA9";
    struct Row {
        const char* label;
        std::string extra;
        bool zip64;
        std::string name;
    };
    const Row rows[] = {
        {"none", "", false, "x"},
        {"Unicode Path", block(0x7075, 7, path), false, "\xC3\xA9"},
        {"Zip64 after another block", block(0x5455, 1, "t") + block(0x0001, 8, std::string(8, '\0')),
         true, "x"},
        {"Zip64 running past the field", block(0x0001, 16, std::string(8, '\0')), true, "x"},
        {"Unicode Path running past the field", block(0x7075, 9, path), false, "x"},
        {"a block running past the field hides the rest", block(0x5455, 40, "") + block(0x0001, 0, ""),
         false, "x"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(HasExtraBlock(row.extra, kZip64ExtraId), row.zip64);
        // Without a whole Unicode Path block the stored name "x" comes back.
        EXPECT_EQ(ZipNameText("x", 0, 0, true, row.extra), row.name);
    }
    const std::string cutField = block(0x0001, 16, "12345678");
    // The block claims 16 bytes but 8 follow, so Data is cut to those 8 and Whole is false.
    const auto cut = FindExtraBlock(cutField, kZip64ExtraId);
    ASSERT_TRUE(cut.has_value());
    EXPECT_EQ(cut->Data, "12345678");
    EXPECT_FALSE(cut->Whole);
}

} // namespace
} // namespace qm

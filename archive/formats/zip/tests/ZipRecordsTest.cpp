#include "archive/formats/zip/ZipRecords.h"

#include <cstddef>
#include <cstring>
#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(ZipRecords, FieldsLieAtTheirFileOffsets) {
    EXPECT_EQ(offsetof(TZipLocalHeader, DosDateTime), 10u);
    EXPECT_EQ(offsetof(TZipLocalHeader, ExtraLength), 28u);
    EXPECT_EQ(offsetof(TZipCentralHeader, CommentLength), 32u);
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
    EncipherZipHeader(writer, &local, zrLocal);
    EncipherZipName(writer, name, 5);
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

} // namespace
} // namespace qm

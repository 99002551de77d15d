#pragma once
// The fixed records of zip archives, byte for byte as they stand in the file
// (little-endian), their signatures with the enciphered-header variants, and the
// header cipher.
#include "archive/core/ZipCrypt.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace qm {

static_assert(std::endian::native == std::endian::little,
              "zip records are read and written in place");

#pragma pack(push, 1)
struct TZipLocalHeader {
    std::uint32_t Signature;
    std::uint16_t VersionNeeded;
    std::uint16_t Flags;
    std::uint16_t Method;
    std::uint32_t DosDateTime;
    std::uint32_t Crc32;
    std::uint32_t PackedSize;
    std::uint32_t UnpackedSize;
    std::uint16_t NameLength;
    std::uint16_t ExtraLength;
};

struct TZipCentralHeader {
    std::uint32_t Signature;
    std::uint16_t VersionMadeBy;
    std::uint16_t VersionNeeded;
    std::uint16_t Flags;
    std::uint16_t Method;
    std::uint32_t DosDateTime;
    std::uint32_t Crc32;
    std::uint32_t PackedSize;
    std::uint32_t UnpackedSize;
    std::uint16_t NameLength;
    std::uint16_t ExtraLength;
    std::uint16_t CommentLength;
    std::uint16_t DiskNumberStart;
    std::uint16_t InternalAttr;
    std::uint32_t ExternalAttr;
    std::uint32_t LocalHeaderOffset;
};

struct TZipEndOfCentralDir {
    std::uint32_t Signature;
    std::uint16_t DiskNumber;
    std::uint16_t CentralDirDisk;
    std::uint16_t EntriesOnDisk;
    std::uint16_t TotalEntries;
    std::uint32_t CentralDirSize;
    std::uint32_t CentralDirOffset;
    std::uint16_t CommentLength;
};
#pragma pack(pop)

static_assert(sizeof(TZipLocalHeader) == 30);
static_assert(sizeof(TZipCentralHeader) == 46);
static_assert(sizeof(TZipEndOfCentralDir) == 22);

// Record kinds as the classifier reports them.
enum TZipRecordKind : int { zrLocal = 0, zrCentral = 1, zrEnd = 2, zrNone = 3 };

// The four bytes of a signature as one little-endian value.
constexpr std::uint32_t ZipSig(char a, char b, std::uint8_t c, std::uint8_t d) {
    return static_cast<std::uint8_t>(a) |
           (static_cast<std::uint32_t>(static_cast<std::uint8_t>(b)) << 8) |
           (static_cast<std::uint32_t>(c) << 16) | (static_cast<std::uint32_t>(d) << 24);
}
inline constexpr std::uint32_t kZipLocalSig = ZipSig('P', 'K', 3, 4);
inline constexpr std::uint32_t kZipCentralSig = ZipSig('P', 'K', 1, 2);
inline constexpr std::uint32_t kZipEndSig = ZipSig('P', 'K', 5, 6);
inline constexpr std::uint32_t kZipSpanMarker = ZipSig('P', 'K', 7, 8);

// Zip64 records are not read: these tell an archive or an entry that needs them. A
// record's field at its largest value says that the real value is in a Zip64 record
// or extra field.
bool EndNeedsZip64(const TZipEndOfCentralDir& end);
template <typename Record> bool SizesNeedZip64(const Record& r) {
    return r.PackedSize == 0xFFFFFFFFu || r.UnpackedSize == 0xFFFFFFFFu;
}
bool CentralNeedsZip64(const TZipCentralHeader& c);
// The first block of id in an extra field (blocks of a 16-bit id and a 16-bit data
// length, then the data). A block whose length runs past the field is still found, its
// data cut at the field's end and Whole false: a Zip64 block must be seen to be refused.
struct TExtraBlock {
    std::string_view Data;
    bool Whole = true;
};
std::optional<TExtraBlock> FindExtraBlock(std::string_view extra, std::uint16_t id);
// Whether an extra field holds a block of the given id (0x0001: Zip64 sizes).
bool HasExtraBlock(std::string_view extra, std::uint16_t id);
inline constexpr std::uint16_t kZip64ExtraId = 0x0001;
// The Unicode Path block: a UTF-8 name and the CRC of the stored name it stands for.
inline constexpr std::uint16_t kUnicodePathExtraId = 0x7075;

// kind when value is one of that kind's signatures ("PK", "PL", "PM", "PN"; no "PM"
// or "PN" for the end record), else zrNone. enciphered: a "PL" or "PN" variant.
int ClassifyZipSignature(std::uint32_t value, int kind, bool& enciphered);
bool IsEncipheredSignature(std::uint32_t value);
// The signature a writer writes: "PL"/"PK" 03 04, "PL"/"PK" 01 02, always "PK" 05 06
// for the end record, and the spanning marker for any other kind.
std::uint32_t ZipSignature(int kind, bool enciphered);
// Bytes after the signature that the header cipher covers: 26, 42, 18; else 0.
int EncipheredHeaderLength(int kind);

// The header cipher: the fixed header key triple loaded into keys, then the record's
// bytes after its signature; the name continues the same key stream.
void DecipherZipHeader(TZipKeys& keys, void* record, int kind);
void EncipherZipHeader(TZipKeys& keys, void* record, int kind);
void DecipherZipName(TZipKeys& keys, void* buffer, std::size_t length);
void EncipherZipName(TZipKeys& keys, void* buffer, std::size_t length);

} // namespace qm

#include "archive/core/EngineTypes.h"

#include <array>

namespace qm {

namespace {

enum Capability : std::uint16_t {
    kValid = 1,
    kExtract = 2,
    kTest = 4,
    kWrite = 8,
    kEncrypt = 16,
    kZip = 32,
    // The reader's outside library opens the archive itself.
    kOwnArchive = 64,
    // Entries are enciphered with the zip cipher when written; when read too.
    kZipCipher = 128,
    kZipCipherRead = 256,
    // Entries are garbled with the password (ARJ).
    kGarbled = 512,
    // The reader may write text with CR LF line ends.
    kTextLines = 1024
};

struct ArcTypeRow {
    std::string_view name;
    std::uint16_t capabilities;
};

constexpr std::uint16_t kReadable = kValid | kExtract | kTest;
constexpr std::uint16_t kZipCiphered = kZipCipher | kZipCipherRead;

// clang-format off
constexpr std::array<ArcTypeRow, kArcTypeCount> kArcTypes = {{
    {"Not avail. ", 0},
    {"Unsupport.", 0},
    {"File Error", 0},
    {"Unknown   ", 0},
    {"ACE       ", kReadable | kOwnArchive},
    {"ACE SFX   ", kReadable | kOwnArchive},
    {"ARC       ", kReadable},
    {"ARC SFX   ", kReadable},
    {"ARJ       ", kReadable | kGarbled},
    {"ARJ SFX   ", kReadable | kGarbled},
    {"BH        ", kReadable | kWrite | kEncrypt | kZipCiphered},
    {"BH  SFX   ", kReadable | kZipCiphered},
    {"CAB       ", kValid | kExtract | kWrite | kOwnArchive},
    {"GZip      ", kReadable | kWrite | kTextLines},
    {"HA        ", kValid},
    {"Java JAR  ", kReadable | kWrite | kEncrypt | kZipCiphered},
    {"JJAR SFX  ", kValid | kTest | kZipCipherRead},
    {"LHA       ", kReadable | kWrite},
    {"LHA SFX   ", kReadable},
    {"LZH       ", kReadable | kWrite},
    {"LZH SFX   ", kReadable},
    {"MsGZ     \t", kValid | kTextLines},
    {"PAK       ", kValid},
    {"PAK SFX   ", kValid},
    {"RAR       ", kReadable | kOwnArchive},
    {"RAR SFX   ", kReadable | kOwnArchive},
    {"TAR       ", kReadable | kWrite},
    {"TarGzip   ", kValid},
    {"UUE       ", kReadable},
    {"ZIP       ", kReadable | kWrite | kEncrypt | kZip | kZipCiphered},
    {"ZIP SFX   ", kReadable | kZip | kZipCiphered},
    {"Zip MVol  ", kReadable | kZipCiphered},
    {"ZOO       ", kReadable},
}};
// clang-format on

bool Has(int type, Capability c) {
    return type >= 0 && type < kArcTypeCount && (kArcTypes[type].capabilities & c) != 0;
}

} // namespace

std::string_view ArcTypeName(int type) {
    return type >= 0 && type < kArcTypeCount ? kArcTypes[type].name : std::string_view{};
}

bool IsArcValid(int type) {
    return Has(type, kValid);
}
bool IsArcDecompressable(int type) {
    return Has(type, kExtract);
}
bool IsArcVerifyable(int type) {
    return Has(type, kTest);
}
bool IsArcCompressable(int type) {
    return Has(type, kWrite);
}
bool IsArcEncryptable(int type) {
    return Has(type, kEncrypt);
}
bool IsZipType(int type) {
    return Has(type, kZip);
}
bool OpensItsOwnArchive(int type) {
    return Has(type, kOwnArchive);
}
bool UsesZipCipher(int type, bool reading) {
    return Has(type, reading ? kZipCipherRead : kZipCipher);
}
bool UsesArjGarbling(int type) {
    return Has(type, kGarbled);
}
bool WritesTextLines(int type) {
    return Has(type, kTextLines);
}

} // namespace qm

#include "archive/core/EngineTypes.h"

#include <array>

namespace qm {

namespace {

enum Capability : std::uint8_t {
    kValid = 1,
    kExtract = 2,
    kTest = 4,
    kWrite = 8,
    kEncrypt = 16,
    kZip = 32
};

struct ArcTypeRow {
    std::string_view name;
    std::uint8_t capabilities;
};

constexpr std::uint8_t kReadable = kValid | kExtract | kTest;

// clang-format off
constexpr std::array<ArcTypeRow, kArcTypeCount> kArcTypes = {{
    {"Not avail. ", 0},
    {"Unsupport.", 0},
    {"File Error", 0},
    {"Unknown   ", 0},
    {"ACE       ", kReadable},
    {"ACE SFX   ", kReadable},
    {"ARC       ", kReadable},
    {"ARC SFX   ", kReadable},
    {"ARJ       ", kReadable},
    {"ARJ SFX   ", kReadable},
    {"BH        ", kReadable | kWrite | kEncrypt},
    {"BH  SFX   ", kReadable},
    {"CAB       ", kValid | kExtract | kWrite},
    {"GZip      ", kReadable | kWrite},
    {"HA        ", kValid},
    {"Java JAR  ", kReadable | kWrite | kEncrypt},
    {"JJAR SFX  ", kValid | kTest},
    {"LHA       ", kReadable | kWrite},
    {"LHA SFX   ", kReadable},
    {"LZH       ", kReadable | kWrite},
    {"LZH SFX   ", kReadable},
    {"MsGZ     \t", kValid},
    {"PAK       ", kValid},
    {"PAK SFX   ", kValid},
    {"RAR       ", kReadable},
    {"RAR SFX   ", kReadable},
    {"TAR       ", kReadable | kWrite},
    {"TarGzip   ", kValid},
    {"UUE       ", kReadable},
    {"ZIP       ", kReadable | kWrite | kEncrypt | kZip},
    {"ZIP SFX   ", kReadable | kZip},
    {"Zip MVol  ", kReadable},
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

} // namespace qm

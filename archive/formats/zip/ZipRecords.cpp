/*
 * Recognises zip records by their signatures, spots values that call for Zip64, searches extra
 * fields and runs the header cipher. The cipher calls share the caller's key object: the header
 * call loads the fixed keys, and the name call carries on from the state it leaves. Header first,
 * then name, with no other use of those keys between them, is therefore the required order.
 */
#include "archive/formats/zip/ZipRecords.h"

namespace qm {

namespace {

// The header key triple: fixed, the same in every component and run.
constexpr std::uint32_t kHeaderKey0 = 0x5157494Cu;
constexpr std::uint32_t kHeaderKey1 = 0x4C4D524Bu;
constexpr std::uint32_t kHeaderKey2 = 0x48445253u;

void LoadHeaderKeys(TZipKeys& keys) {
    keys.Key0 = kHeaderKey0;
    keys.Key1 = kHeaderKey1;
    keys.Key2 = kHeaderKey2;
}

} // namespace

int ClassifyZipSignature(std::uint32_t value, int kind, bool& enciphered) {
    enciphered = false;
    if ((value & 0xFF) != 'P') return zrNone;
    // Read little-endian, "PK" 03 04 is 0x04034B50, so the upper half is 0x0403.
    const std::uint32_t tail = value >> 16;
    static constexpr std::uint32_t kTails[] = {0x0403, 0x0201, 0x0605};
    // The range test stands first so that zrNone or a negative kind never indexes kTails.
    if (kind < zrLocal || kind > zrEnd || tail != kTails[kind]) return zrNone;
    const char second = static_cast<char>((value >> 8) & 0xFF);
    const bool known =
        second == 'K' || second == 'L' || (kind != zrEnd && (second == 'M' || second == 'N'));
    if (!known) return zrNone;
    enciphered = second == 'L' || second == 'N';
    return kind;
}

// The three kinds have different tails, so at most one matches; a value that is no signature gives
// false.
bool IsEncipheredSignature(std::uint32_t value) {
    bool enciphered = false;
    for (int kind = zrLocal; kind <= zrEnd; ++kind)
        if (ClassifyZipSignature(value, kind, enciphered) != zrNone) return enciphered;
    return false;
}

std::uint32_t ZipSignature(int kind, bool enciphered) {
    switch (kind) {
    case zrLocal:
        return enciphered ? ZipSig('P', 'L', 3, 4) : kZipLocalSig;
    case zrCentral:
        return enciphered ? ZipSig('P', 'L', 1, 2) : kZipCentralSig;
    case zrEnd:
        return kZipEndSig;
    default:
        return kZipSpanMarker;
    }
}

// Each length is the record's size less the 4 signature bytes: 30 - 4, 46 - 4 and 22 - 4.
int EncipheredHeaderLength(int kind) {
    switch (kind) {
    case zrLocal:
        return 26;
    case zrCentral:
        return 42;
    case zrEnd:
        return 18;
    default:
        return 0;
    }
}

bool EndNeedsZip64(const TZipEndOfCentralDir& end) {
    // The entry counts are not needed: the directory's records tell where it ends.
    return end.DiskNumber == 0xFFFF || end.CentralDirDisk == 0xFFFF ||
           end.CentralDirSize == 0xFFFFFFFFu || end.CentralDirOffset == 0xFFFFFFFFu;
}

bool CentralNeedsZip64(const TZipCentralHeader& c) {
    return SizesNeedZip64(c) || c.LocalHeaderOffset == 0xFFFFFFFFu || c.DiskNumberStart == 0xFFFF;
}

std::optional<TExtraBlock> FindExtraBlock(std::string_view extra, std::uint16_t id) {
    for (std::size_t at = 0; at + 4 <= extra.size();) {
        const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(extra[at + i]); };
        const auto size = static_cast<std::size_t>(byte(2) | byte(3) << 8);
        if ((byte(0) | byte(1) << 8) == id)
            return TExtraBlock{extra.substr(at + 4, size), at + 4 + size <= extra.size()};
        // Moves on by at least 4, so blocks of length 0 cannot stall the loop. In a 12-byte field
        // a first block of length 4 leads to offset 8, and one of length 20 to 24, which ends the
        // search.
        at += 4 + size;
    }
    return std::nullopt;
}

bool HasExtraBlock(std::string_view extra, std::uint16_t id) {
    return FindExtraBlock(extra, id).has_value();
}

void DecipherZipHeader(TZipKeys& keys, void* record, int kind) {
    LoadHeaderKeys(keys);
    keys.DecryptBuffer(static_cast<std::uint8_t*>(record) + 4,
                       static_cast<std::size_t>(EncipheredHeaderLength(kind)));
}

// Works in place: lengths needed later must be read from the record before this call.
void EncipherZipHeader(TZipKeys& keys, void* record, int kind) {
    LoadHeaderKeys(keys);
    keys.EncryptBuffer(static_cast<std::uint8_t*>(record) + 4,
                       static_cast<std::size_t>(EncipheredHeaderLength(kind)));
}

void DecipherZipName(TZipKeys& keys, void* buffer, std::size_t length) {
    keys.DecryptBuffer(buffer, length);
}

void EncipherZipName(TZipKeys& keys, void* buffer, std::size_t length) {
    keys.EncryptBuffer(buffer, length);
}

} // namespace qm

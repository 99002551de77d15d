#include "archive/formats/tar/TarHeader.h"

#include "archive/core/DateTime.h"
#include "archive/core/EngineError.h"
#include "archive/formats/HeaderDamage.h"
#include "archive/formats/tar/Octal.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

namespace qm {
namespace {

constexpr std::size_t kNameAt = 0, kNameSize = kTarNameSize;
constexpr std::size_t kModeAt = 100, kUidAt = 108, kGidAt = 116, kIdWidth = 8;
constexpr std::size_t kUNameAt = 265, kGNameAt = 297, kOwnerNameSize = 32;
constexpr std::size_t kSizeAt = 124, kSizeWidth = 12;
constexpr std::size_t kModTimeAt = 136, kModTimeWidth = 12;
constexpr std::size_t kChecksumAt = 148, kChecksumWidth = 8;
constexpr std::size_t kTypeFlagAt = 156;
constexpr std::size_t kLinkNameAt = 157, kLinkNameSize = 100;
constexpr std::size_t kMagicAt = 257;
constexpr std::size_t kPrefixAt = 345, kPrefixSize = 155;
// Positions beyond this are not addressed: the walk's arithmetic stays in range.
constexpr std::int64_t kFarthest = std::numeric_limits<std::int64_t>::max() / 4;

std::string FieldText(const std::uint8_t* field, std::size_t width) {
    const auto* text = reinterpret_cast<const char*>(field);
    return std::string(text, strnlen(text, width));
}

void PutText(std::uint8_t* field, const std::string& text, std::size_t width) {
    std::memcpy(field, text.data(), std::min(text.size(), width));
}

void PutOctal(std::uint8_t* field, std::uint64_t value, std::size_t width) {
    IntToOctal(value, static_cast<int>(width), true, reinterpret_cast<char*>(field));
}

// A signed value in octal digits when they hold it, else in the base-256 form GNU tar
// writes (a first byte of 0x80, or 0xFF for a negative value, then the value's
// two's-complement bytes, most significant first).
void PutSignedNumber(std::uint8_t* field, std::int64_t value, std::size_t width) {
    const std::uint64_t octalLimit = std::uint64_t{1} << (3 * (width - 1));
    if (value >= 0 && static_cast<std::uint64_t>(value) < octalLimit) {
        PutOctal(field, static_cast<std::uint64_t>(value), width);
        return;
    }
    auto bits = static_cast<std::uint64_t>(value);
    std::memset(field, value < 0 ? 0xFF : 0, width);
    for (std::size_t i = 0; i < sizeof bits; ++i, bits >>= 8)
        field[width - 1 - i] = static_cast<std::uint8_t>(bits);
    if (value >= 0) field[0] = 0x80;
}

void SealTarHeader(std::uint8_t* block) {
    PutOctal(block + kChecksumAt, TarHeaderSum(block), kChecksumWidth);
}

} // namespace

namespace {

std::uint32_t ByteSum(const std::uint8_t* bytes, std::size_t count) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < count; ++i)
        sum += bytes[i];
    return sum;
}

} // namespace

TarHeaderWriter::TarHeaderWriter(std::uint32_t uid, std::uint32_t gid, const std::string& uname,
                                 const std::string& gname) {
    for (Layout* layout : {&file_, &folder_}) {
        std::uint8_t* block = layout->Block.data();
        const bool folder = layout == &folder_;
        PutText(block + kModeAt, folder ? "0040555" : "0100444", kIdWidth);
        PutOctal(block + kUidAt, uid, kIdWidth);
        PutOctal(block + kGidAt, gid, kIdWidth);
        block[kTypeFlagAt] = folder ? '5' : '0';
        std::memcpy(block + kMagicAt, "ustar  ", 8);
        PutText(block + kUNameAt, uname, kOwnerNameSize);
        PutText(block + kGNameAt, gname, kOwnerNameSize);
        // The name, size and date fields are zero bytes here: they add nothing.
        layout->Sum = TarHeaderSum(block);
    }
}

bool TarHeaderWriter::Write(std::string_view name, bool folder, std::uint64_t size,
                            std::int64_t modTime, std::uint8_t* block) const {
    const Layout& layout = folder ? folder_ : file_;
    std::memcpy(block, layout.Block.data(), kTarBlockSize);
    const bool fits = !name.empty() && name.size() <= kNameSize;
    if (fits) std::memcpy(block + kNameAt, name.data(), name.size());
    PutOctal(block + kSizeAt, folder ? 0 : size, kSizeWidth);
    PutSignedNumber(block + kModTimeAt, modTime, kModTimeWidth);
    static_assert(kModTimeAt == kSizeAt + kSizeWidth);
    const std::uint32_t sum = layout.Sum + ByteSum(block + kNameAt, fits ? name.size() : 0) +
                              ByteSum(block + kSizeAt, kSizeWidth + kModTimeWidth);
    PutOctal(block + kChecksumAt, sum, kChecksumWidth);
    return fits;
}

bool RenameTarHeader(std::uint8_t* block, const std::string& name) {
    if (name.empty() || name.size() > kNameSize) return false;
    std::memset(block + kNameAt, 0, kNameSize);
    PutText(block + kNameAt, name, kNameSize);
    SealTarHeader(block);
    return true;
}

std::uint64_t TarPadding(std::uint64_t size) {
    return (kTarBlockSize - size % kTarBlockSize) % kTarBlockSize;
}

std::uint32_t TarDosDate(std::int64_t seconds) {
    return DateTimeToDosDateTime(TarDateTime(seconds));
}

TDateTime TarDateTime(std::int64_t seconds) {
    return UnixSecondsToDateTime(seconds);
}

std::uint64_t TarNumber(const std::uint8_t* field, std::size_t width) {
    return TarField(field, width).value_or(std::numeric_limits<std::uint64_t>::max());
}

std::int64_t TarEntry::Next() const {
    const auto block = static_cast<std::uint64_t>(kTarBlockSize);
    if (Size > static_cast<std::uint64_t>(kFarthest)) return kFarthest;
    const auto next = DataStart() + static_cast<std::int64_t>((Size + block - 1) / block * block);
    return std::min(next, kFarthest);
}

std::uint32_t TarChecksumField(const std::uint8_t* block) {
    return static_cast<std::uint32_t>(TarNumber(block + kChecksumAt, kChecksumWidth));
}

std::uint32_t TarEntry::Checksum() const {
    return TarChecksumField(Header.data());
}

namespace {

// The message for a member continued from an earlier volume.
constexpr int kBrokenVolumeChain = 25135;

// The types of a regular file: '0', the old NUL, and '7' (contiguous).
bool IsRegularFileType(char type) {
    return type == '0' || type == '\0' || type == '7';
}

bool IsZeroBlock(const std::uint8_t* block) {
    return std::all_of(block, block + kTarBlockSize, [](std::uint8_t b) { return b == 0; });
}

// The size of a block that is a header the walk can read: its checksum holds and its
// size is a number; nothing for any other block.
std::optional<std::uint64_t> ReadableHeaderSize(const std::uint8_t* block) {
    return IsTarHeader(block) ? TarField(block + kSizeAt, kSizeWidth) : std::nullopt;
}

// The first block from offset on that is a readable header or a zero block, as the
// walk goes on past a damaged header; -1 when the file ends first.
std::int64_t NextHeader(const ReadAtFn& readAt, std::int64_t offset) {
    std::array<std::uint8_t, kTarBlockSize> block{};
    for (; offset < kFarthest; offset += static_cast<std::int64_t>(kTarBlockSize)) {
        if (readAt(offset, block.data(), kTarBlockSize) != kTarBlockSize) return -1;
        if (IsZeroBlock(block.data()) || ReadableHeaderSize(block.data())) return offset;
    }
    return -1;
}

std::string HeaderName(const std::uint8_t* h) {
    std::string name = FieldText(h + kNameAt, kNameSize);
    const std::string prefix = FieldText(h + kPrefixAt, kPrefixSize);
    if (std::memcmp(h + kMagicAt, "ustar\0", 6) == 0 && !prefix.empty()) name = prefix + "/" + name;
    return name;
}

// The entry's sparse map, from its old GNU header or its pax keys; false when the
// map is damaged.
bool ReadSparse(const ReadAtFn& readAt, const TarPaxKeys& pax, TarEntry& entry) {
    if (entry.TypeFlag == 'S') {
        const auto blocks = ReadOldGnuSparse(readAt, entry.HeaderStart, entry.Header.data(), entry.Sparse);
        if (!blocks) return false;
        entry.ExtensionBlocks = *blocks;
        entry.IsSparse = true;
    } else if (pax.SparseMajor >= 0 || pax.SparseRealSize || !pax.SparseNumbers.empty()) {
        if (pax.SparseMapBad || !pax.SparseRealSize || pax.SparseMajor > 1) return false;
        entry.Sparse.RealSize = *pax.SparseRealSize;
        if (pax.SparseMajor == 1 ? !ReadSparseMap10(readAt, entry.DataStart(), entry.Size, entry.Sparse)
                                 : !SparseFromPairs(pax.SparseNumbers, entry.Sparse))
            return false;
        entry.IsSparse = true;
    }
    return !entry.IsSparse || entry.Sparse.Fits(entry.Size);
}

} // namespace

bool TarDataWhole(const ReadAtFn& readAt, const TarEntry& entry) {
    return HasByteBefore(readAt, entry.Next());
}

TarRead ReadTarEntry(const ReadAtFn& readAt, std::int64_t offset, TarEntry& entry) {
    entry = TarEntry{};
    std::vector<TarDamage> damage;
    std::string longName, longLinkName;
    bool haveLongName = false, haveLongLinkName = false, described = false;
    TarPaxKeys pax;
    std::vector<std::uint8_t> data;
    std::int64_t start = offset;
    // Notes the damage at offset and starts the entry again at next (-1: the end).
    auto skipTo = [&](std::int64_t next, int code, std::string name = {}) {
        damage.push_back({entry.HeaderStart, code, std::move(name)});
        offset = start = next;
        longName.clear();
        longLinkName.clear();
        haveLongName = haveLongLinkName = described = false;
        pax = TarPaxKeys{};
    };
    for (;;) {
        const std::size_t got =
            offset < 0 || offset >= kFarthest ? 0 : readAt(offset, entry.Header.data(), kTarBlockSize);
        const bool zero = got == kTarBlockSize && IsZeroBlock(entry.Header.data());
        if (offset < 0 || (got == 0 && HasByteBefore(readAt, offset)) || zero) {
            const bool cut = described && offset >= 0;
            entry = TarEntry{};
            entry.HeaderStart = entry.ExtentStart = offset;
            entry.Damage = std::move(damage);
            return cut ? TarRead::Cut : TarRead::End;
        }
        if (got != kTarBlockSize) {
            entry.HeaderStart = offset;
            entry.Damage = std::move(damage);
            return TarRead::Cut;
        }
        entry.ExtentStart = start;
        entry.HeaderStart = offset;
        const std::uint8_t* h = entry.Header.data();
        const auto size = ReadableHeaderSize(h);
        if (!size) {
            skipTo(NextHeader(readAt, offset + static_cast<std::int64_t>(kTarBlockSize)), msgBadFileHeader);
            continue;
        }
        entry.Size = *size;
        entry.TypeFlag = static_cast<char>(h[kTypeFlagAt]);
        entry.ExtensionBlocks = 0;
        const char type = entry.TypeFlag;
        const TarRecordKind kind = TarKind(type);
        if (kind != TarRecordKind::Describes && kind != TarRecordKind::Skipped) {
            if (pax.Size) entry.Size = *pax.Size;
            // A hard link's size is that of its target, whose data it does not hold;
            // only a pax entry may carry a body.
            if (type == '1' && !pax.Present) entry.Size = 0;
            entry.Name = pax.SparseName ? *pax.SparseName
                         : pax.Path     ? *pax.Path
                         : haveLongName ? longName
                                        : HeaderName(h);
            entry.LinkName = pax.LinkPath       ? *pax.LinkPath
                             : haveLongLinkName ? longLinkName
                                                : FieldText(h + kLinkNameAt, kLinkNameSize);
            entry.ModTime = pax.ModTime ? *pax.ModTime
                                        : TarSignedField(h + kModTimeAt, kModTimeWidth).value_or(0);
            // A regular file's header whose name ends in '/' is how tars before POSIX
            // stored a folder.
            if (IsRegularFileType(type) && !entry.Name.empty() && entry.Name.back() == '/')
                entry.TypeFlag = '5';
            // A folder holds no data, whatever its size field says.
            if (entry.TypeFlag == '5') entry.Size = 0;
            // The rest of a member whose start lies in an earlier volume.
            if (type == 'M') {
                skipTo(entry.Next(), kBrokenVolumeChain, entry.Name);
                continue;
            }
            if (!entry.Name.empty() && ReadSparse(readAt, pax, entry)) break;
            // A header whose checksum holds but that cannot be an entry: its data is
            // skipped by its size.
            entry.IsSparse = false;
            entry.ExtensionBlocks = 0;
            skipTo(entry.Next(), msgBadFileHeader);
            continue;
        }
        if (type == 'L' || type == 'K' || type == 'x' || type == 'X') {
            if (entry.Size > kTarMaxNameRecord) {
                entry.Damage = std::move(damage);
                return TarRead::TooLong;
            }
            data.resize(entry.Size);
            if (readAt(entry.DataStart(), data.data(), data.size()) != data.size()) {
                entry.Damage = std::move(damage);
                return TarRead::Cut;
            }
            const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
            if (type == 'L') {
                longName = std::string(text.substr(0, text.find('\0')));
                haveLongName = true;
            } else if (type == 'K') {
                longLinkName = std::string(text.substr(0, text.find('\0')));
                haveLongLinkName = true;
            } else {
                pax.Read(text);
            }
        }
        described = described || kind == TarRecordKind::Describes;
        offset = entry.Next();
    }
    entry.Damage = std::move(damage);
    return TarRead::Entry;
}

} // namespace qm

#include "archive/formats/tar/TarHeader.h"

#include "archive/core/DateTime.h"
#include "archive/formats/tar/Octal.h"

#include <algorithm>
#include <cstring>
#include <limits>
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
constexpr std::size_t kMagicAt = 257;
constexpr std::size_t kPrefixAt = 345, kPrefixSize = 155;
// Positions beyond this are not addressed: the walk's arithmetic stays in range.
constexpr std::int64_t kFarthest = std::numeric_limits<std::int64_t>::max() / 4;

std::string FieldText(const std::uint8_t* field, std::size_t width) {
    const auto* text = reinterpret_cast<const char*>(field);
    return std::string(text, strnlen(text, width));
}

// The value of the pax record "path" in data, or nothing. Records are
// "<length> <key>=<value>\n"; a malformed record ends the reading.
bool PaxPath(std::string_view data, std::string& path) {
    bool found = false;
    while (!data.empty()) {
        std::size_t length = 0, at = 0;
        while (at < data.size() && at < 20 && data[at] >= '0' && data[at] <= '9')
            length = length * 10 + static_cast<std::size_t>(data[at++] - '0');
        if (at == 0 || at >= data.size() || data[at] != ' ' || length <= at + 1 ||
            length > data.size() || data[length - 1] != '\n')
            break;
        const std::string_view record = data.substr(at + 1, length - at - 2);
        const std::size_t equals = record.find('=');
        if (equals != std::string_view::npos && record.substr(0, equals) == "path") {
            path = std::string(record.substr(equals + 1));
            found = true;
        }
        data.remove_prefix(length);
    }
    return found;
}

void PutText(std::uint8_t* field, const std::string& text, std::size_t width) {
    std::memcpy(field, text.data(), std::min(text.size(), width));
}

void PutOctal(std::uint8_t* field, std::uint64_t value, std::size_t width) {
    IntToOctal(value, static_cast<int>(width), true, reinterpret_cast<char*>(field));
}

void SealTarHeader(std::uint8_t* block) {
    PutOctal(block + kChecksumAt, TarHeaderSum(block), kChecksumWidth);
}

} // namespace

bool WriteTarHeader(const TarHeaderFields& fields, std::uint8_t* block) {
    std::memset(block, 0, kTarBlockSize);
    const bool fits = !fields.Name.empty() && fields.Name.size() <= kNameSize;
    if (fits) PutText(block + kNameAt, fields.Name, kNameSize);
    PutText(block + kModeAt, fields.Folder ? "0040555" : "0100444", kIdWidth);
    PutOctal(block + kUidAt, fields.Uid, kIdWidth);
    PutOctal(block + kGidAt, fields.Gid, kIdWidth);
    PutOctal(block + kSizeAt, fields.Folder ? 0 : fields.Size, kSizeWidth);
    PutOctal(block + kModTimeAt, static_cast<std::uint64_t>(std::max<std::int64_t>(fields.ModTime, 0)),
             kModTimeWidth);
    block[kTypeFlagAt] = fields.Folder ? '5' : '0';
    std::memcpy(block + kMagicAt, "ustar  ", 8);
    PutText(block + kUNameAt, fields.UName, kOwnerNameSize);
    PutText(block + kGNameAt, fields.GName, kOwnerNameSize);
    SealTarHeader(block);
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

std::uint32_t TarDosDate(std::uint64_t seconds) {
    return DateTimeToDosDateTime(UnixToDateTime(static_cast<std::int64_t>(
        std::min<std::uint64_t>(seconds, std::numeric_limits<std::int32_t>::max()))));
}

std::uint64_t TarNumber(const std::uint8_t* field, std::size_t width) {
    if ((field[0] & 0x80) == 0)
        return OctalToInt(std::string_view(reinterpret_cast<const char*>(field), width));
    if (field[0] != 0x80) return std::numeric_limits<std::uint64_t>::max();
    std::uint64_t value = 0;
    for (std::size_t i = 1; i < width; ++i) {
        if (value >> 55) return std::numeric_limits<std::uint64_t>::max();
        value = value << 8 | field[i];
    }
    return value;
}

std::int64_t TarEntry::Next() const {
    const auto block = static_cast<std::uint64_t>(kTarBlockSize);
    if (Size > static_cast<std::uint64_t>(kFarthest)) return kFarthest;
    const auto next = DataStart() + static_cast<std::int64_t>((Size + block - 1) / block * block);
    return std::min(next, kFarthest);
}

std::uint64_t TarEntry::ModTime() const {
    return TarNumber(Header.data() + kModTimeAt, kModTimeWidth);
}

std::uint32_t TarEntry::Checksum() const {
    return static_cast<std::uint32_t>(TarNumber(Header.data() + kChecksumAt, kChecksumWidth));
}

TarRead ReadTarEntry(const ReadAtFn& readAt, std::int64_t offset, TarEntry& entry) {
    entry = TarEntry{};
    entry.ExtentStart = offset;
    std::string longName, paxPath;
    bool haveLongName = false, havePaxPath = false;
    std::vector<std::uint8_t> data;
    for (;;) {
        if (offset >= kFarthest) return TarRead::End;
        entry.HeaderStart = offset;
        if (readAt(offset, entry.Header.data(), kTarBlockSize) != kTarBlockSize ||
            !IsTarHeader(entry.Header.data()))
            return TarRead::End;
        const std::uint8_t* h = entry.Header.data();
        entry.Size = TarNumber(h + kSizeAt, kSizeWidth);
        entry.TypeFlag = static_cast<char>(h[kTypeFlagAt]);
        const char type = entry.TypeFlag;
        if (type != 'L' && type != 'x' && type != 'K' && type != 'g') break;
        if ((type == 'L' || type == 'x') && entry.Size > kTarMaxNameRecord) return TarRead::TooLong;
        if (type == 'L' || type == 'x') {
            data.resize(entry.Size);
            if (readAt(entry.DataStart(), data.data(), data.size()) != data.size())
                return TarRead::End;
            const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
            if (type == 'L') {
                longName = std::string(text.substr(0, text.find('\0')));
                haveLongName = true;
            } else if (PaxPath(text, paxPath)) {
                havePaxPath = true;
            }
        }
        offset = entry.Next();
    }
    const std::uint8_t* h = entry.Header.data();
    if (havePaxPath) {
        entry.Name = paxPath;
    } else if (haveLongName) {
        entry.Name = longName;
    } else {
        entry.Name = FieldText(h + kNameAt, kNameSize);
        const std::string prefix = FieldText(h + kPrefixAt, kPrefixSize);
        if (std::memcmp(h + kMagicAt, "ustar\0", 6) == 0 && !prefix.empty())
            entry.Name = prefix + "/" + entry.Name;
    }
    return entry.Name.empty() ? TarRead::End : TarRead::Entry;
}

} // namespace qm

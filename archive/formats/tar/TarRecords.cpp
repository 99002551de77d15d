/*
 * Decodes numeric header fields, the records of a pax extended header, and the sparse maps in
 * their old and pax forms. Each map ends as runs in a TarSparse: ReadOldGnuSparse fills it from
 * the header and its extension blocks, ReadSparseMap10 from the start of the entry's data,
 * SparseFromPairs from a flat list of numbers. None of these checks how the runs lie, so Fits has
 * to pass before they are used to restore a file. A malformed map comes back as an empty optional,
 * false or SparseMapBad.
 */
#include "archive/formats/tar/TarRecords.h"

#include <algorithm>
#include <array>
#include <limits>

namespace qm {
namespace {

constexpr std::size_t kBlock = 512;
// Four entries of two 12-byte fields take 96 bytes, so they end at 482, where the flag for
// extension blocks lies.
constexpr std::size_t kOldSparseAt = 386, kOldSparseCount = 4;
constexpr std::size_t kOldExtendedAt = 482, kOldRealSizeAt = 483;
// The same layout in an extension block: 21 entries of 24 bytes end at 504, the place of its own
// flag.
constexpr std::size_t kExtensionCount = 21, kExtensionExtendedAt = 504;
constexpr std::size_t kSparseFieldWidth = 12;
// Bounds that keep a lying map from taking much memory or time.
constexpr std::size_t kMaxSparseRuns = 1u << 20;
constexpr std::size_t kMaxMapLine = 24;

// Nineteen digits stay below 2^64, so the sum cannot wrap, though it may exceed a signed 64-bit
// value. Empty text is refused, not read as 0.
std::optional<std::uint64_t> Decimal(std::string_view text) {
    if (text.empty() || text.size() > 19) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return value;
}

// Reads the old map's entries at fields (count of them) up to the first empty one.
void TakeOldEntries(const std::uint8_t* fields, std::size_t count, TarSparse& sparse, bool& bad) {
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* field = fields + i * 2 * kSparseFieldWidth;
        // Ends this group without setting bad: the caller still follows the flag for further
        // blocks.
        if (field[0] == 0) return;
        const auto offset = TarField(field, kSparseFieldWidth);
        const auto size = TarField(field + kSparseFieldWidth, kSparseFieldWidth);
        if (!offset || !size || sparse.Runs.size() >= kMaxSparseRuns) {
            bad = true;
            return;
        }
        sparse.Runs.push_back({*offset, *size});
    }
}

} // namespace

TarRecordKind TarKind(char type) {
    switch (type) {
    case 'L':
    case 'K':
    case 'x':
    case 'X':
    case 'A':
        return TarRecordKind::Describes;
    case 'g':
    case 'V':
    case 'N':
        return TarRecordKind::Skipped;
    case '5':
    case 'D':
        return TarRecordKind::Folder;
    default:
        return TarRecordKind::File;
    }
}

std::optional<std::uint64_t> TarField(const std::uint8_t* field, std::size_t width) {
    if (field[0] == 0x80) {
        std::uint64_t value = 0;
        for (std::size_t i = 1; i < width; ++i) {
            // A value below 2^55 stays below 2^63 after eight more bits. The octal loop keeps the
            // same limit with 2^60 and three bits, so the result fits a signed 64-bit integer in
            // both forms.
            if (value >> 55) return std::nullopt;
            value = value << 8 | field[i];
        }
        return value;
    }
    std::size_t at = 0;
    while (at < width && field[at] == ' ')
        ++at;
    std::uint64_t value = 0;
    for (; at < width && field[at] >= '0' && field[at] <= '7'; ++at) {
        if (value >> 60) return std::nullopt;
        value = value * 8 + (field[at] - '0');
    }
    // "0000644" ended by a NUL gives 420. A field without digits, all spaces or NULs, gives 0 and
    // is no error.
    if (at < width && field[at] != 0 && field[at] != ' ') return std::nullopt;
    return value;
}

std::optional<std::int64_t> TarSignedField(const std::uint8_t* field, std::size_t width) {
    if (field[0] != 0xFF) {
        const auto value = TarField(field, width);
        if (!value || *value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return static_cast<std::int64_t>(*value);
    }
    // Negative: every byte but the last eight must be 0xFF, and the value's sign bit set.
    if (width < 8 ||
        std::any_of(field, field + width - 8, [](std::uint8_t b) { return b != 0xFF; }) ||
        (field[width - 8] & 0x80) == 0)
        return std::nullopt;
    // In a 12-byte field the first four bytes only extend the sign and the last eight are the
    // value: twelve 0xFF bytes give -1.
    std::uint64_t bits = 0;
    for (std::size_t i = width - 8; i < width; ++i)
        bits = bits << 8 | field[i];
    return static_cast<std::int64_t>(bits);
}

// A record is a decimal length, a space, key=value and a newline, and the length counts all of
// these, its own digits included: "12 path=a/b" with its newline is 12 bytes, of which 8 are key
// and value. A later record of the same key replaces the earlier value, and what was read before a
// malformed record is kept.
void TarPaxKeys::Read(std::string_view data) {
    Present = true;
    while (!data.empty()) {
        std::size_t length = 0, at = 0;
        while (at < data.size() && at < 20 && data[at] >= '0' && data[at] <= '9')
            length = length * 10 + static_cast<std::size_t>(data[at++] - '0');
        // The length must cover at least the digits, the space and the newline, or length - at - 2
        // below would wrap.
        if (at == 0 || at >= data.size() || data[at] != ' ' || length <= at + 1 ||
            length > data.size() || data[length - 1] != '\n')
            return;
        const std::string_view record = data.substr(at + 1, length - at - 2);
        data.remove_prefix(length);
        const std::size_t equals = record.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string_view key = record.substr(0, equals);
        const std::string_view value = record.substr(equals + 1);
        if (key == "path") {
            Path = std::string(value);
        } else if (key == "linkpath") {
            LinkPath = std::string(value);
        } else if (key == "size") {
            Size = Decimal(value);
        } else if (key == "mtime") {
            // "-1.5" gives -1, as the fraction is cut from the text. A time that does not parse
            // leaves ModTime unchanged.
            const std::string_view whole = value.substr(0, value.find('.'));
            const bool negative = !whole.empty() && whole[0] == '-';
            const auto seconds = Decimal(negative ? whole.substr(1) : whole);
            if (seconds &&
                *seconds <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                ModTime = negative ? -static_cast<std::int64_t>(*seconds)
                                   : static_cast<std::int64_t>(*seconds);
        } else if (key == "GNU.sparse.name") {
            SparseName = std::string(value);
        } else if (key == "GNU.sparse.size" || key == "GNU.sparse.realsize") {
            SparseRealSize = Decimal(value);
            SparseMapBad |= !SparseRealSize;
        } else if (key == "GNU.sparse.major") {
            const auto major = Decimal(value);
            // An unreadable version, or one above 15, becomes 99, which stays distinct from the -1
            // of a header without the key.
            SparseMajor = major && *major < 16 ? static_cast<int>(*major) : 99;
        } else if (key == "GNU.sparse.offset" || key == "GNU.sparse.numbytes") {
            const auto number = Decimal(value);
            // Once set, SparseMapBad stays set and no further number is stored. These two keys
            // repeat for each run, so their numbers append in record order.
            SparseMapBad |= !number || SparseNumbers.size() >= 2 * kMaxSparseRuns;
            if (!SparseMapBad) SparseNumbers.push_back(*number);
        } else if (key == "GNU.sparse.map") {
            // This key holds the whole map in one value, so it replaces numbers gathered before
            // it. "0,512,1024,512" makes two runs; an empty value or a trailing comma leaves an
            // empty number, which marks the map bad.
            SparseNumbers.clear();
            for (std::size_t from = 0; from <= value.size() && !SparseMapBad;) {
                const std::size_t comma = std::min(value.find(',', from), value.size());
                const auto number = Decimal(value.substr(from, comma - from));
                SparseMapBad |= !number || SparseNumbers.size() >= 2 * kMaxSparseRuns;
                if (!SparseMapBad) SparseNumbers.push_back(*number);
                from = comma + 1;
            }
        }
    }
}

// With RealSize 2000, runs of 512 bytes at 0 and 1024 fit when packed is at least MapBytes + 1024.
// No runs at all also fit: the file is one hole. TarUnSparse subtracts offsets unsigned and relies
// on the order checked here.
bool TarSparse::Fits(std::uint64_t packed) const {
    if (MapBytes > packed) return false;
    std::uint64_t end = 0, bytes = 0;
    for (const TarSparseRun& run : Runs) {
        // The size is compared first, so that RealSize - run.Size cannot wrap.
        if (run.Offset < end || run.Size > RealSize || run.Offset > RealSize - run.Size)
            return false;
        end = run.Offset + run.Size;
        bytes += run.Size;
        if (bytes > packed - MapBytes) return false;
    }
    return true;
}

std::optional<std::int64_t> ReadOldGnuSparse(const ReadAtFn& readAt, std::int64_t headerStart,
                                             const std::uint8_t* header, TarSparse& sparse) {
    sparse = TarSparse{};
    bool bad = false;
    const auto realSize = TarField(header + kOldRealSizeAt, kSparseFieldWidth);
    if (!realSize) return std::nullopt;
    sparse.RealSize = *realSize;
    TakeOldEntries(header + kOldSparseAt, kOldSparseCount, sparse, bad);
    bool more = header[kOldExtendedAt] != 0;
    std::int64_t blocks = 0;
    std::array<std::uint8_t, kBlock> extension{};
    while (more && !bad) {
        // Bounds a chain of blocks whose flags never end, even when their entries are empty and
        // add no runs.
        if (++blocks > static_cast<std::int64_t>(kMaxSparseRuns / kExtensionCount)) return std::nullopt;
        // Block 0 is the header itself, so the first extension lies 512 bytes after headerStart.
        if (readAt(headerStart + blocks * static_cast<std::int64_t>(kBlock), extension.data(),
                   kBlock) != kBlock)
            return std::nullopt;
        TakeOldEntries(extension.data(), kExtensionCount, sparse, bad);
        more = extension[kExtensionExtendedAt] != 0;
    }
    if (bad) return std::nullopt;
    return blocks;
}

bool ReadSparseMap10(const ReadAtFn& readAt, std::int64_t dataStart, std::uint64_t packed,
                     TarSparse& sparse) {
    std::array<std::uint8_t, kBlock> block{};
    std::uint64_t used = 0, filled = 0;
    // The next decimal number of the map, each ended by a newline.
    auto next = [&]() -> std::optional<std::uint64_t> {
        std::string line;
        for (;;) {
            if (used == filled) {
                // Blocks are read only as numbers need them, and never past the entry's own data.
                if (filled + kBlock > packed ||
                    readAt(dataStart + static_cast<std::int64_t>(filled), block.data(), kBlock) !=
                        kBlock)
                    return std::nullopt;
                filled += kBlock;
            }
            const char c = static_cast<char>(block[used++ % kBlock]);
            if (c == '\n') return Decimal(line);
            // Bounds the memory a map without newlines can take.
            if (line.size() >= kMaxMapLine) return std::nullopt;
            line.push_back(c);
        }
    };
    const auto count = next();
    if (!count || *count > kMaxSparseRuns) return false;
    std::vector<std::uint64_t> numbers;
    for (std::uint64_t i = 0; i < 2 * *count; ++i) {
        const auto number = next();
        if (!number) return false;
        numbers.push_back(*number);
    }
    // The map is padded to whole blocks, so the runs' data starts after the last block read: a map
    // of 8 bytes still gives MapBytes 512.
    sparse.MapBytes = filled;
    return SparseFromPairs(numbers, sparse);
}

// Replaces only the runs; RealSize and MapBytes stay as the caller set them. An odd count leaves
// sparse untouched.
bool SparseFromPairs(const std::vector<std::uint64_t>& numbers, TarSparse& sparse) {
    if (numbers.size() % 2 != 0) return false;
    sparse.Runs.clear();
    for (std::size_t i = 0; i < numbers.size(); i += 2)
        sparse.Runs.push_back({numbers[i], numbers[i + 1]});
    return true;
}

} // namespace qm

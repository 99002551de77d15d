/*
 * Finds the version resource, reads it into memory and walks its nested blocks into a
 * TPeVersionInfo. Block turns a position into a checked block, and Children steps through the
 * siblings and hands each to a visitor, so string tables and translations are gathered by nested
 * visits. Positions count from the start of the resource, because alignment is measured from
 * there. MainTable, Value and Language then work on the gathered result alone.
 */
#include "archive/core/PeVersionInfo.h"

#include "platform/Text.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace qm {

namespace {

constexpr std::uint32_t kRtVersion = 16;
constexpr std::uint32_t kFixedSignature = 0xFEEF04BD;
// Version blocks are small; a larger resource is read only this far.
constexpr std::uint64_t kMaxVersionBytes = 1 << 20;

// One block of the version tree: a length, a value length, a type, a UTF-16 key, the
// value and the children, each 32-bit aligned from the resource's start.
struct TBlock {
    std::size_t Start = 0, End = 0; // End: bounded by the parent
    std::u16string Key;
    std::size_t ValueAt = 0, ValueLength = 0; // ValueLength as stored (bytes or characters)
    std::size_t ChildrenAt = 0;
};

class VersionBytes {
public:
    explicit VersionBytes(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

    bool Word(std::size_t at, std::uint16_t& value) const {
        // Compares the bytes left with 2 instead of adding to at, so a huge at cannot wrap round.
        if (at > bytes_.size() || bytes_.size() - at < 2) return false;
        value = static_cast<std::uint16_t>(bytes_[at] | (bytes_[at + 1] << 8));
        return true;
    }
    bool DWord(std::size_t at, std::uint32_t& value) const {
        std::uint16_t low = 0, high = 0;
        if (!Word(at, low) || !Word(at + 2, high)) return false;
        value = (std::uint32_t{high} << 16) | low;
        return true;
    }
    // A zero-terminated UTF-16 string starting at at, ending before end; at moves past it.
    std::u16string Text(std::size_t& at, std::size_t end) const {
        std::u16string s;
        std::uint16_t c = 0;
        while (at + 2 <= end && Word(at, c)) {
            at += 2;
            if (c == 0) break;
            s.push_back(static_cast<char16_t>(c));
        }
        return s;
    }

    // The block at start that ends no later than limit.
    std::optional<TBlock> Block(std::size_t start, std::size_t limit) const {
        std::uint16_t length = 0, valueLength = 0;
        // The header's three words take 6 bytes, so a shorter length is refused; this also puts
        // each block's end past its start, which lets the loop in Children finish.
        if (!Word(start, length) || !Word(start + 2, valueLength) || length < 6 ||
            length > limit - start)
            return std::nullopt;
        TBlock b;
        b.Start = start;
        b.End = start + length;
        std::size_t at = start + 6;
        b.Key = Text(at, b.End);
        // The key VS_VERSION_INFO takes 32 bytes with its zero, so in the root at is 6 + 32 = 38
        // and the value starts at 40. The cut to End covers a block that stops right after its
        // key.
        b.ValueAt = std::min(Align(at), b.End);
        b.ValueLength = valueLength;
        return b;
    }

    static std::size_t Align(std::size_t at) { return (at + 3) & ~std::size_t{3}; }
    std::size_t Size() const { return bytes_.size(); }

private:
    std::vector<std::uint8_t> bytes_;
};

// Calls visit for each child block of parent, in order, until one does not fit.
template <typename Visit>
void Children(const VersionBytes& bytes, const TBlock& parent, std::size_t firstChild,
              Visit visit) {
    std::size_t at = VersionBytes::Align(firstChild);
    while (at < parent.End) {
        const std::optional<TBlock> child = bytes.Block(at, parent.End);
        if (!child) return;
        visit(*child);
        at = VersionBytes::Align(child->End);
    }
}

void ReadStringFileInfo(const VersionBytes& bytes, const TBlock& info, TPeVersionInfo& result) {
    Children(bytes, info, info.ValueAt, [&](const TBlock& table) {
        TPeVersionInfo::TStringTable t;
        t.Key = platform::Utf16ToUtf8(table.Key);
        Children(bytes, table, table.ValueAt, [&](const TBlock& string) {
            std::size_t at = string.ValueAt;
            // The stored length may count bytes or characters, so it only tells an empty value
            // from a filled one; the text runs to its zero or to the block's end.
            const std::u16string value =
                string.ValueLength == 0 ? std::u16string() : bytes.Text(at, string.End);
            t.Strings.emplace_back(platform::Utf16ToUtf8(string.Key), platform::Utf16ToUtf8(value));
        });
        result.Tables.push_back(std::move(t));
    });
}

void ReadVarFileInfo(const VersionBytes& bytes, const TBlock& info, TPeVersionInfo& result) {
    Children(bytes, info, info.ValueAt, [&](const TBlock& var) {
        std::uint32_t pair = 0;
        // The first usable pair is kept and later ones are passed over.
        if (result.Translation || var.Key != u"Translation" || var.ValueLength < 4 ||
            var.ValueAt + 4 > var.End || !bytes.DWord(var.ValueAt, pair))
            return;
        // The language word is stored first and so lands in the low half: the bytes 09 04 B0 04
        // read as 0x04B00409, and swapping the halves gives 0x040904B0.
        result.Translation = (pair << 16) | (pair >> 16);
    });
}

} // namespace

const TPeVersionInfo::TStringTable* TPeVersionInfo::MainTable() const {
    if (Tables.empty()) return nullptr;
    if (Translation) {
        char key[9];
        // Eight digits with leading zeros, to match the form of the table keys: 0x040904B0 gives
        // "040904b0", and the ninth character holds the ending zero.
        std::snprintf(key, sizeof key, "%08x", static_cast<unsigned>(*Translation));
        for (const TStringTable& table : Tables)
            if (platform::EqualsNoCase(table.Key, key)) return &table;
    }
    return &Tables.front();
}

std::string TPeVersionInfo::Value(std::string_view name) const {
    const TStringTable* table = MainTable();
    if (!table) return {};
    // The name must match in case, and the first of several equal names wins.
    for (const auto& [key, value] : table->Strings)
        if (key == name) return value;
    return {};
}

std::optional<std::uint16_t> TPeVersionInfo::Language() const {
    if (Translation) return static_cast<std::uint16_t>(*Translation >> 16);
    const TStringTable* table = MainTable();
    unsigned language = 0;
    // from_chars must stop exactly after the fourth character, so a key with anything but
    // hexadecimal digits there gives no language; "0409" gives 0x0409.
    if (!table || table->Key.size() < 4 ||
        std::from_chars(table->Key.data(), table->Key.data() + 4, language, 16).ptr !=
            table->Key.data() + 4)
        return std::nullopt;
    return static_cast<std::uint16_t>(language);
}

std::optional<TPeVersionInfo> PeVersionInfo(const TReadAtProc& readAt, std::uint64_t size) {
    const std::optional<TPeResourceSpan> span =
        PeResourceData(readAt, size, kRtVersion, std::nullopt);
    if (!span) return std::nullopt;
    std::vector<std::uint8_t> data(std::min(span->Size, kMaxVersionBytes));
    if (readAt(span->Offset, data.data(), data.size()) != data.size()) return std::nullopt;
    const VersionBytes bytes(std::move(data));

    const std::optional<TBlock> root = bytes.Block(0, bytes.Size());
    if (!root || root->Key != u"VS_VERSION_INFO") return std::nullopt;
    TPeVersionInfo result;
    std::uint32_t signature = 0, dateHigh = 0, dateLow = 0;
    // The date's halves lie at 44 and 48 of the 52-byte fixed part, high half first. When the size
    // or signature does not fit, FileDate stays 0 and the walk still goes on.
    if (root->ValueLength >= 52 && root->ValueAt + 52 <= root->End &&
        bytes.DWord(root->ValueAt, signature) && signature == kFixedSignature &&
        bytes.DWord(root->ValueAt + 44, dateHigh) && bytes.DWord(root->ValueAt + 48, dateLow))
        result.FileDate = (std::uint64_t{dateHigh} << 32) | dateLow;
    Children(bytes, *root, root->ValueAt + root->ValueLength, [&](const TBlock& info) {
        if (info.Key == u"StringFileInfo")
            ReadStringFileInfo(bytes, info, result);
        else if (info.Key == u"VarFileInfo")
            ReadVarFileInfo(bytes, info, result);
    });
    return result;
}

} // namespace qm

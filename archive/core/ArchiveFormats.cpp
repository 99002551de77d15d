#include "archive/core/ArchiveFormats.h"

#include "archive/core/EngineNames.h"

#include <algorithm>
#include <cctype>
#include <deque>
#include <string_view>

namespace qm {
namespace {

// A deque keeps the rows in place as later ones are added.
std::deque<TArchiveFormat>& Rows() {
    static std::deque<TArchiveFormat> rows;
    return rows;
}

// The row whose types include type.
const TArchiveFormat* DescribingRow(int type) {
    for (const TArchiveFormat& row : Rows())
        for (const TArcTypeInfo& info : row.Types)
            if (info.Type == type) return &row;
    return nullptr;
}

} // namespace

void AddArchiveFormat(const TArchiveFormat& format) {
    auto& rows = Rows();
    const bool known = std::any_of(rows.begin(), rows.end(), [&](const TArchiveFormat& row) {
        return std::string_view(row.Name) == format.Name;
    });
    if (!known) rows.push_back(format);
}

const TArchiveFormat* FindArchiveFormat(TArcType type) {
    for (const TArchiveFormat& row : Rows())
        if (row.Serves && row.Serves(type)) return &row;
    return nullptr;
}

const TArcTypeInfo* FindArcTypeInfo(int type) {
    const TArchiveFormat* row = DescribingRow(type);
    if (!row) return nullptr;
    return &*std::find_if(row->Types.begin(), row->Types.end(),
                          [&](const TArcTypeInfo& info) { return info.Type == type; });
}

std::string DecodeArchiveName(TArcType type, std::string_view stored, const TNameOrigin& origin,
                              bool translateOem) {
    const TArchiveFormat* row = DescribingRow(type);
    const TNameEncoding encoding =
        row && row->NameEncoding ? row->NameEncoding(origin) : TNameEncoding::Dos;
    return SlashToBackslash(DecodeStoredName(stored, encoding, translateOem));
}

std::string EncodeArchiveName(TArcType type, std::string_view name, bool translateOem) {
    const TArchiveFormat* row = DescribingRow(type);
    return EncodeStoredName(name, row ? row->WrittenNames : TNameEncoding::Dos, translateOem);
}

const TArcTypeInfo* FindArcTypeByExtension(std::string_view extension,
                                           std::uint16_t capabilities) {
    const auto sameNoCase = [&](std::string_view listed) {
        return listed.size() == extension.size() &&
               std::equal(listed.begin(), listed.end(), extension.begin(), [](char a, char b) {
                   return std::tolower(static_cast<unsigned char>(a)) ==
                          std::tolower(static_cast<unsigned char>(b));
               });
    };
    for (const TArchiveFormat& row : Rows())
        for (const TArcTypeInfo& info : row.Types) {
            if ((info.Capabilities & capabilities) != capabilities) continue;
            for (std::string_view rest = info.Extensions; !rest.empty();) {
                const std::size_t space = rest.find(' ');
                if (sameNoCase(rest.substr(0, space))) return &info;
                rest = space == std::string_view::npos ? std::string_view{} : rest.substr(space + 1);
            }
        }
    return nullptr;
}

bool ProbeArchiveFormat(TArcType type, const TProbeInput& input) {
    const TArchiveFormat* row = FindArchiveFormat(type);
    return row && row->Probe && row->Probe(input);
}

TSignatureMatch MatchArchiveSignature(TArcType type, const TProbeInput& input) {
    const TArchiveFormat* row = FindArchiveFormat(type);
    return row && row->Signature ? row->Signature(input) : TSignatureMatch{};
}

std::uint32_t SignatureValue(const TProbeInput& input) {
    if (input.Size < 4) return 0;
    const std::uint8_t* p = input.Data;
    return p[0] | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
           (std::uint32_t{p[3]} << 24);
}

std::optional<std::string_view> FindMethodName(TMethodNames names, int code) {
    for (const auto& [c, name] : names)
        if (c == code) return name;
    return std::nullopt;
}

std::string MethodNameOr(std::optional<std::string_view> name, bool folderFallback,
                         const TMethodContext& context) {
    if (!name && folderFallback && context.EntryIsFolder) name = kDirMethodName;
    return std::string(name.value_or("Unsupported"));
}

std::optional<TVolumeNaming> ArchiveVolumeNaming(TArcType type) {
    const TArchiveFormat* row = FindArchiveFormat(type);
    return row && row->VolumeNaming ? row->VolumeNaming(type) : std::nullopt;
}

std::string ArchiveMethodName(int method, int flags, const TMethodContext& context) {
    const TArchiveFormat* row = FindArchiveFormat(context.Type);
    if (!row || !row->MethodName) return MethodNameOr(std::nullopt, false, context);
    return row->MethodName(method, flags, context);
}

} // namespace qm

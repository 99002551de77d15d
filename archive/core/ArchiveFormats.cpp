/*
 * Keeps the registered format rows in one list and answers questions about an archive type by
 * finding a row and calling its hook, with a neutral answer when the row or hook is absent.
 * Lookups go two ways: through a row's Serves test for probes, signatures, volumes and method
 * names, or through its described types for capabilities, writers and name encoding. The two ways
 * need not agree, since a type may be described without being served. Rows have to be added before
 * a lookup that needs them, and their order settles ties.
 */
#include "archive/core/ArchiveFormats.h"

#include "archive/core/CompBase.h"
#include "archive/core/DetectFile.h"
#include "archive/core/EngineNames.h"

#include <algorithm>
#include <cctype>
#include <deque>
#include <string_view>

namespace qm {
namespace {

// A deque keeps the rows in place as later ones are added.
std::deque<TArchiveFormat>& Rows() {
    // Built on the first call, so the list exists however early a caller registers a row.
    static std::deque<TArchiveFormat> rows;
    return rows;
}

struct TDescribed {
    const TArchiveFormat* Row = nullptr;
    const TArcTypeInfo* Info = nullptr;
};

// Info points into the array behind the row's Types span, which the row does not own, so that
// array must live as long as the list.
TDescribed FindDescribed(int type) {
    for (const TArchiveFormat& row : Rows())
        for (const TArcTypeInfo& info : row.Types)
            if (info.Type == type) return {&row, &info};
    return {};
}

bool SameNoCase(std::string_view a, std::string_view b) {
    // The size test comes first because std::equal reads as many characters of b as a has. The
    // casts keep tolower defined for characters above 127, which may be negative as plain char.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// The first described type with every bit of capabilities that lists an extension matches
// accepts, and the extension; the longest one wins when longest is set.
template <class Matches>
std::pair<const TArcTypeInfo*, std::string_view> FindListed(std::uint32_t capabilities,
                                                            bool longest, Matches matches) {
    std::pair<const TArcTypeInfo*, std::string_view> found{nullptr, {}};
    for (const TArchiveFormat& row : Rows())
        for (const TArcTypeInfo& info : row.Types) {
            // Every requested bit must be present: asking for fcWrite and fcEncrypt (8 + 16 = 24)
            // skips a type with only fcWrite, as 8 is not 24. A request of 0 accepts every type.
            if ((info.Capabilities & capabilities) != capabilities) continue;
            for (std::string_view extension : SplitExtensions(info.Extensions)) {
                if (!matches(extension)) continue;
                if (!longest) return {&info, extension};
                // Strictly longer, so the earlier row keeps a tie. For "a.tar.gz", ".gz" (3) gives
                // way to ".tar.gz" (7), whichever is listed first.
                if (!found.first || extension.size() > found.second.size())
                    found = {&info, extension};
            }
        }
    return found;
}

} // namespace

void AddArchiveFormat(const TArchiveFormat& format) {
    auto& rows = Rows();
    // Names are compared as text; comparing the bare pointers would miss equal names stored at
    // different addresses.
    const bool known = std::any_of(rows.begin(), rows.end(), [&](const TArchiveFormat& row) {
        return std::string_view(row.Name) == format.Name;
    });
    if (!known) rows.push_back(format);
}

const TArchiveFormat* FindArchiveFormat(TArcType type) {
    // A row without Serves is passed over here, yet its types can still be found through
    // FindDescribed.
    for (const TArchiveFormat& row : Rows())
        if (row.Serves && row.Serves(type)) return &row;
    return nullptr;
}

const TArcTypeInfo* FindArcTypeInfo(int type) {
    return FindDescribed(type).Info;
}

bool ArcTypeHas(int type, std::uint32_t capabilities) {
    const TArcTypeInfo* info = FindArcTypeInfo(type);
    return info && (info->Capabilities & capabilities) == capabilities;
}

// The pieces are views into list's characters and stay valid only as long as those do.
std::vector<std::string_view> SplitExtensions(std::string_view list) {
    std::vector<std::string_view> extensions;
    while (!list.empty()) {
        const std::size_t space = list.find(' ');
        // A space at position 0 means a leading or doubled space, which yields no piece. ".a  .b"
        // gives ".a", then skips the empty piece, then takes ".b" whole because no space is left.
        if (space != 0) extensions.push_back(list.substr(0, space));
        list = space == std::string_view::npos ? std::string_view{} : list.substr(space + 1);
    }
    return extensions;
}

const TArcTypeInfo* FindArcTypeByExtension(std::string_view extension,
                                           std::uint32_t capabilities) {
    return FindListed(capabilities, false, [&](std::string_view listed) {
               return SameNoCase(listed, extension);
           }).first;
}

const TArcTypeInfo* FindArcTypeByName(std::string_view fileName, std::uint32_t capabilities) {
    return FindListed(capabilities, true, [&](std::string_view listed) {
               // The size test guards the subtraction, which would wrap for a name shorter than
               // the extension and make substr throw.
               return fileName.size() >= listed.size() &&
                      SameNoCase(listed, fileName.substr(fileName.size() - listed.size()));
           }).first;
}

std::unique_ptr<TCompBase> MakeArchiveWriter(TArcType type) {
    // Looks the type up by description rather than by Serves, so a type that is written but not
    // walked still gets its writer.
    const TArchiveFormat* row = FindDescribed(type).Row;
    return row && row->MakeWriter ? row->MakeWriter(type) : nullptr;
}

bool ProbeArchiveFormat(TArcType type, const TProbeInput& input) {
    const TArchiveFormat* row = FindArchiveFormat(type);
    return row && row->Probe && row->Probe(input);
}

TSignatureMatch MatchArchiveSignature(TArcType type, const TProbeInput& input) {
    const TArchiveFormat* row = FindArchiveFormat(type);
    // The default match carries atNA and a start of -1, the same answer as a signature that does
    // not fit.
    return row && row->Signature ? row->Signature(input) : TSignatureMatch{};
}

std::uint32_t SignatureValue(const TProbeInput& input) {
    return input.Size < 4 ? 0 : Le32(input.Data);
}

std::optional<std::string_view> FindMethodName(TMethodNames names, int code) {
    for (const auto& [c, name] : names)
        if (c == code) return name;
    return std::nullopt;
}

std::string MethodNameOr(std::optional<std::string_view> name, bool folderFallback,
                         const TMethodContext& context) {
    // The folder name only fills a gap: a code that the table names keeps its name even for a
    // folder.
    if (!name && folderFallback && context.EntryIsFolder) name = kDirMethodName;
    return std::string(name.value_or("Unsupported"));
}

std::optional<TVolumeNaming> ArchiveVolumeNaming(TArcType type) {
    const TArchiveFormat* row = FindArchiveFormat(type);
    return row && row->VolumeNaming ? row->VolumeNaming(type) : std::nullopt;
}

TArcType ArchiveTypeOnRemovableDisk(TArcType type, std::int64_t archiveStart) {
    const TArchiveFormat* row = FindArchiveFormat(type);
    return row && row->TypeOnRemovableDisk ? row->TypeOnRemovableDisk(type, archiveStart) : atNA;
}

std::string ArchiveMethodName(int method, int flags, const TMethodContext& context) {
    const TArchiveFormat* row = FindArchiveFormat(context.Type);
    // Passes false for the folder fallback, so without a hook a folder reads "Unsupported" too.
    if (!row || !row->MethodName) return MethodNameOr(std::nullopt, false, context);
    return row->MethodName(method, flags, context);
}

std::string DecodeArchiveText(TArcType type, std::string_view stored, const TNameOrigin& origin,
                              bool translateOem) {
    const TArchiveFormat* row = FindDescribed(type).Row;
    const TNameEncoding encoding =
        row && row->NameEncoding ? row->NameEncoding(origin) : TNameEncoding::Dos;
    return DecodeStoredName(stored, encoding, translateOem);
}

std::string DecodeArchiveName(TArcType type, std::string_view stored, const TNameOrigin& origin,
                              bool translateOem) {
    // Separators change after decoding, so the replacement works on decoded text and not on stored
    // bytes.
    return SlashToBackslash(DecodeArchiveText(type, stored, origin, translateOem));
}

std::string EncodeArchiveName(TArcType type, std::string_view name, bool translateOem) {
    const TArchiveFormat* row = FindDescribed(type).Row;
    // Writing takes the row's fixed WrittenNames, while reading asks NameEncoding about each
    // header's origin; change them together so that written names read back the same.
    return EncodeStoredName(name, row ? row->WrittenNames : TNameEncoding::Dos, translateOem);
}

} // namespace qm

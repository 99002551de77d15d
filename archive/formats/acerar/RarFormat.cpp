/*
 * Describes the RAR format as one row of the format table: types, reader factory, lister walk,
 * method names, volume naming, signature, scan pattern and name encoding. RegisterRarFormat
 * registers the library backend, then fills the row and adds it. The scan pattern reuses the
 * signature test, so both recognise the same mark.
 */
#include "archive/formats/acerar/RarFormat.h"

#include "archive/core/ArchiveFormats.h"
#include "archive/formats/acerar/RarWalk.h"
#include "archive/formats/acerar/UnRar.h"
#include "platform/Text.h"
#include "platform/rarlib/RarBlocks.h"

#include <filesystem>

namespace qm {
namespace {

// clang-format off
constexpr TArcTypeInfo kTypes[] = {
    {atRar, "RAR       ", fcReadable | fcOwnArchive | fcUnixAttributes | fcBrowsed, ".rar"},
    {atRarExe, "RAR SFX   ", fcReadable | fcOwnArchive | fcUnixAttributes, "", ".exe"},
};
// clang-format on

bool ServesRar(TArcType type) {
    return type == atRar || type == atRarExe;
}

std::unique_ptr<TUnBase> MakeRarReader(TArcType) {
    return std::make_unique<TUnRar>();
}

// Methods are numbered by their digit characters, so 51, which is '3', gives "Normal". A folder
// gets the folder name whatever its method.
std::string RarMethodName(int method, int, const TMethodContext& context) {
    if (context.EntryIsFolder) return std::string(kDirMethodName);
    return MethodNameOr(FindMethodName({{'0', "Stored"},
                                        {'1', "Fastest"},
                                        {'2', "Fast"},
                                        {'3', "Normal"},
                                        {'4', "Good"},
                                        {'5', "Best"}},
                                       method),
                        false, context);
}

// A set whose first volume is named name.partN.rar numbers its volumes so.
std::string RarPartName(const std::string& first, int number) {
    const std::string name = std::filesystem::path(first).filename().string();
    // For "set.part12.rar" part is 3, the digits start at 8 and the extension at 10; the first
    // non-digit from 8 on is at 10, so the name fits. Finding ".part" proves at least five
    // characters, so size() - 4 cannot wrap. An empty result means the name does not follow this
    // scheme.
    const std::string::size_type part = name.rfind(".part");
    if (part == std::string::npos || part + 5 >= name.size() - 4 ||
        !platform::EqualsNoCase(name.substr(name.size() - 4), ".rar") ||
        name.find_first_not_of("0123456789", part + 5) != name.size() - 4)
        return {};
    // The set's first next volume is number 0.
    return platform::rarlib::RarVolumeName(first, number + 1, true);
}

std::optional<TVolumeNaming> RarVolumes(TArcType) {
    // RarPartName is passed along for sets named by part number.
    return TVolumeNaming{'q', "Rar", 0, 100, RarPartName};
}

TSignatureMatch RarSignature(const TProbeInput& input) {
    if (SignatureValue(input) != SignatureOf("Rar!")) return {};
    // The same mark serves both types; ByPlace chooses between the plain and the program form.
    return {ByPlace(input, atRar, atRarExe)};
}

} // namespace

void RegisterRarFormat() {
    platform::rarlib::RegisterRarLibrary();
    TArchiveFormat row;
    row.Name = "rar";
    row.Types = kTypes;
    row.Serves = ServesRar;
    row.MakeReader = MakeRarReader;
    row.PrepareWalk = PrepareRarWalk;
    row.WalkStep = RarWalkStep;
    row.MethodName = RarMethodName;
    row.VolumeNaming = RarVolumes;
    row.Signature = RarSignature;
    row.ScanPattern = [](const TProbeInput& input) { return TScanMatch{RarSignature(input).Type}; };
    // Names stored in their Unicode form (read as UTF-8) or by a Unix host (3) are
    // UTF-8, the others DOS names.
    row.NameEncoding = [](const TNameOrigin& origin) {
        return origin.Utf8Mark || origin.Host == 3 ? TNameEncoding::Utf8 : TNameEncoding::Dos;
    };
    AddArchiveFormat(row);
}

} // namespace qm

#include "archive/formats/acerar/RarFormat.h"

#include "archive/core/ArchiveFormats.h"
#include "archive/formats/acerar/RarWalk.h"
#include "archive/formats/acerar/UnRar.h"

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

std::optional<TVolumeNaming> RarVolumes(TArcType) {
    return TVolumeNaming{'q', "Rar", 0, 100};
}

TSignatureMatch RarSignature(const TProbeInput& input) {
    if (SignatureValue(input) != SignatureOf("Rar!")) return {};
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
    // Names stored in their Unicode form (read as UTF-8) or by a Unix host (3) are
    // UTF-8, the others DOS names.
    row.NameEncoding = [](const TNameOrigin& origin) {
        return origin.Utf8Mark || origin.Host == 3 ? TNameEncoding::Utf8 : TNameEncoding::Dos;
    };
    AddArchiveFormat(row);
}

} // namespace qm

#include "archive/formats/arj/ArjFormat.h"

#include "archive/core/ArchiveFormats.h"
#include "archive/formats/arj/UnArj.h"
#include "archive/formats/arj/ArjWalk.h"

namespace qm {
namespace {

// clang-format off
constexpr TArcTypeInfo kTypes[] = {
    {atArj, "ARJ       ", fcReadable | fcGarbled | fcBrowsed, ".arj"},
    {atArjExe, "ARJ SFX   ", fcReadable | fcGarbled, "", ".exe"},
};
// clang-format on

bool ServesArj(TArcType type) {
    return type == atArj || type == atArjExe;
}

std::unique_ptr<TUnBase> MakeArjReader(TArcType /*type*/) {
    return std::make_unique<TUnArj>();
}

std::string ArjMethodName(int method, int, const TMethodContext& context) {
    return MethodNameOr(
        FindMethodName({{0, "Stored"}, {1, "Most"}, {2, "2nd Most"}, {3, "2nd Fast"}}, method),
        true, context);
}

// Only a plain ARJ set is named by volumes; its second volume is .a01.
std::optional<TVolumeNaming> ArjVolumes(TArcType type) {
    if (type != atArj) return std::nullopt;
    return TVolumeNaming{'a', "Arj", 1, 0};
}

TSignatureMatch ArjSignature(const TProbeInput& input) {
    if ((SignatureValue(input) & 0xFFFF) != 0xEA60) return {};
    return {ByPlace(input, atArj, atArjExe)};
}

} // namespace

void RegisterArjFormat() {
    TArchiveFormat row;
    row.Name = "arj";
    row.Types = kTypes;
    row.Serves = ServesArj;
    row.PrepareWalk = PrepareArjWalk;
    row.WalkStep = ArjWalkStep;
    row.MakeReader = MakeArjReader;
    row.MethodName = ArjMethodName;
    row.VolumeNaming = ArjVolumes;
    row.Signature = ArjSignature;
    // Names from Unix hosts (2) are UTF-8, the others DOS names.
    row.NameEncoding = [](const TNameOrigin& origin) {
        return origin.Host == 2 ? TNameEncoding::Utf8 : TNameEncoding::Dos;
    };
    AddArchiveFormat(row);
}

} // namespace qm

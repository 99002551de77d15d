#include "archive/formats/arc/ArcFormat.h"

#include "archive/core/ArchiveFormats.h"
#include "archive/formats/arc/UnArc.h"
#include "archive/formats/arc/ArcWalk.h"

namespace qm {
namespace {

// clang-format off
constexpr TArcTypeInfo kTypes[] = {
    {atArc, "ARC       ", fcReadable | fcBrowsed, ".arc"},
    {atArcExe, "ARC SFX   ", fcReadable, "", ".exe"},
    {atPak, "PAK       ", fcValid | fcBrowsed, ".pak"},
    {atPakExe, "PAK SFX   ", fcValid, "", ".exe"},
};
// clang-format on

bool ServesArc(TArcType type) {
    return type == atArc || type == atArcExe || type == atPak || type == atPakExe;
}

std::unique_ptr<TUnBase> MakeArcReader(TArcType type) {
    if (type == atPak || type == atPakExe) return nullptr;
    return std::make_unique<TUnArc>();
}

std::string ArcMethodName(int method, int, const TMethodContext& context) {
    if (context.Type == atPak || context.Type == atPakExe)
        return MethodNameOr(FindMethodName({{2, "Stored"},
                                            {3, "RLE"},
                                            {4, "Squeezed"},
                                            {5, "FixedLen"},
                                            {6, "FixedLen"},
                                            {7, "FixedLen"},
                                            {8, "Varible"},
                                            {9, "Varible"},
                                            {10, "Crushed"},
                                            {11, "Distill"}},
                                           method),
                            false, context);
    return MethodNameOr(FindMethodName({{1, "Stored"},
                                        {2, "Stored"},
                                        {3, "Packed"},
                                        {4, "Squeezed"},
                                        {5, "Crunched"},
                                        {6, "Crunched"},
                                        {7, "Squashed"},
                                        {8, "Pack10"},
                                        {9, "Pack11"},
                                        {10, "Pack12"},
                                        {11, "Stored"}},
                                       method),
                        true, context);
}

// Where the archive begins in the ARC self-extracting programs.
constexpr std::int64_t kArcProgramStart = 7716;

TSignatureMatch ArcSignature(const TProbeInput& input) {
    const std::uint32_t value = SignatureValue(input);
    if (value == 0x5754DFB7u)
        return {ByPlace(input, atArc, atArcExe), input.InProgram ? kArcProgramStart : -1};
    const std::uint8_t b0 = value & 0xFF, b1 = (value >> 8) & 0xFF;
    if (b0 == 0x1A) {
        // An archive may begin with an entry of any of its methods (1 to 7 here).
        if ((b1 >= 0x01 && b1 <= 0x07) || b1 == 0x1E) return {ByPlace(input, atArc, atUnsupported)};
        if (b1 == 0x08 || b1 == 0x09) return {ByPlace(input, atArc, atArcExe)};
        if (b1 == 0x0A || b1 == 0x0B) return {ByPlace(input, atPak, atPakExe)};
    }
    if (b0 == 0xB7 && (b1 == 0x92 || b1 == 0xDF)) return {atArcExe, kArcProgramStart};
    return {};
}

} // namespace

void RegisterArcFormat() {
    TArchiveFormat row;
    row.Name = "arc";
    row.Types = kTypes;
    row.Serves = ServesArc;
    row.PrepareWalk = PrepareArcWalk;
    row.WalkStep = ArcWalkStep;
    row.MakeReader = MakeArcReader;
    row.MethodName = ArcMethodName;
    row.Signature = ArcSignature;
    AddArchiveFormat(row);
}

} // namespace qm

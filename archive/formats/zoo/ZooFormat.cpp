/*
 * Ties the ZOO reader, the lister's walk, the method names and the signature test together in one
 * row, which registration adds to the format table.
 */
#include "archive/formats/zoo/ZooFormat.h"

#include "archive/core/ArchiveFormats.h"
#include "archive/formats/zoo/UnZoo.h"
#include "archive/formats/zoo/ZooWalk.h"

namespace qm {
namespace {

// clang-format off
constexpr TArcTypeInfo kTypes[] = {
    {atZoo, "ZOO       ", fcReadable | fcBrowsed, ".zoo"},
};
// clang-format on

bool ServesZoo(TArcType type) {
    return type == atZoo;
}

std::unique_ptr<TUnBase> MakeZooReader(TArcType /*type*/) {
    return std::make_unique<TUnZoo>();
}

// A method outside 0 to 2 is not found, and MethodNameOr then settles the name from the context.
std::string ZooMethodName(int method, int, const TMethodContext& context) {
    return MethodNameOr(
        FindMethodName({{0, "Stored"}, {1, "Fastest"}, {2, "Greatest"}}, method), false,
        context);
}

TSignatureMatch ZooSignature(const TProbeInput& input) {
    // Only the low 16 bits count: 'Z' is 0x5A and 'O' is 0x4F, so they must be 0x4F5A. The third
    // letter is not compared.
    if ((SignatureValue(input) & 0xFFFF) != ('Z' | ('O' << 8))) return {};
    return {ByPlace(input, atZoo, atUnsupported)};
}

} // namespace

void RegisterZooFormat() {
    TArchiveFormat row;
    row.Name = "zoo";
    row.Types = kTypes;
    row.Serves = ServesZoo;
    row.PrepareWalk = PrepareZooWalk;
    row.WalkStep = ZooWalkStep;
    row.MakeReader = MakeZooReader;
    row.MethodName = ZooMethodName;
    row.Signature = ZooSignature;
    AddArchiveFormat(row);
}

} // namespace qm

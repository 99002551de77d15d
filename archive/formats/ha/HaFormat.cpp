/*
 * Registers HA with the archive formats: a file is recognised by its first two bytes, its entries
 * are listed by the walk from HaWalk, and method numbers become names.
 */
#include "archive/formats/ha/HaFormat.h"

#include "archive/core/ArchiveFormats.h"
#include "archive/formats/ha/HaWalk.h"

namespace qm {
namespace {

// clang-format off
constexpr TArcTypeInfo kTypes[] = {
    {atHA, "HA        ", fcValid, ".ha"},
};
// clang-format on

std::string HaMethodName(int method, int, const TMethodContext& context) {
    return MethodNameOr(
        FindMethodName(
            {{0, "Cpy"}, {1, "Asc"}, {2, "HSC"}, {14, kDirMethodName}, {15, "Special"}}, method),
        false, context);
}

TSignatureMatch HaSignature(const TProbeInput& input) {
    // The mask keeps the two low bytes; 'H' is the lower one, so the value matched is 0x4148.
    if ((SignatureValue(input) & 0xFFFF) != ('H' | ('A' << 8))) return {};
    return {ByPlace(input, atHA, atUnsupported)};
}

} // namespace

void RegisterHaFormat() {
    TArchiveFormat row;
    row.Name = "HA";
    row.Types = kTypes;
    row.Serves = [](TArcType type) { return type == atHA; };
    row.PrepareWalk = PrepareHaWalk;
    row.WalkStep = HaWalkStep;
    row.MethodName = HaMethodName;
    row.Signature = HaSignature;
    AddArchiveFormat(row);
}

} // namespace qm

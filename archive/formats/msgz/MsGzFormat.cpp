/*
 * Adds the table row through which MsGZ archives are recognised by their first four bytes and
 * listed by the walk functions of MsGzWalk.
 */
#include "archive/formats/msgz/MsGzFormat.h"

#include "archive/core/ArchiveFormats.h"
#include "archive/formats/msgz/MsGzWalk.h"

namespace qm {
namespace {

// clang-format off
constexpr TArcTypeInfo kTypes[] = {
    {atMsGZ, "MsGZ     \t", fcValid | fcTextLines, "", ".pk_"},
};
// clang-format on

TSignatureMatch MsGzSignature(const TProbeInput& input) {
    // The file begins with the bytes 13 5D 65 8C, which read as this number in little-endian
    // order.
    if (SignatureValue(input) != 0x8C655D13u) return {};
    return {ByPlace(input, atMsGZ, atUnsupported)};
}

} // namespace

void RegisterMsGzFormat() {
    TArchiveFormat row;
    row.Name = "MsGZ";
    row.Types = kTypes;
    row.Serves = [](TArcType type) { return type == atMsGZ; };
    row.PrepareWalk = PrepareMsGzWalk;
    row.WalkStep = MsGzWalkStep;
    row.Signature = MsGzSignature;
    AddArchiveFormat(row);
}

} // namespace qm

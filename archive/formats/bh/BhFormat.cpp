/*
 * Puts BH archives into the table of formats: RegisterBhFormat fills one row with the type list,
 * the walk functions for listing, the makers of reader and writer, the method names and the
 * signature test, then hands it to AddArchiveFormat. Both BH types share one reader class and one
 * writer class.
 */
#include "archive/formats/bh/BhFormat.h"

#include "archive/core/ArchiveFormats.h"
#include "archive/core/EngineUtils.h"
#include "archive/formats/bh/BlakHole.h"
#include "archive/formats/bh/BhWalk.h"
#include "archive/formats/bh/UnBh.h"

namespace qm {
namespace {

// clang-format off
constexpr TArcTypeInfo kTypes[] = {
    {atBh, "BH        ", fcReadable | fcWrite | fcEncrypt | fcZipCiphered | fcBrowsed, ".bh"},
    {atBhExe, "BH  SFX   ", fcReadable | fcZipCiphered, "", ".exe"},
};
// clang-format on

bool ServesBh(TArcType type) {
    return type == atBh || type == atBhExe;
}

std::unique_ptr<TUnBase> MakeBhReader(TArcType /*type*/) {
    return std::make_unique<TUnBh>();
}

std::unique_ptr<TCompBase> MakeBhWriter(TArcType /*type*/) {
    return std::make_unique<TBlakHole>();
}

// Method 8 takes its name from the flags; other numbers are looked up in the fixed table, so
// method 2 reads plain Deflate although the reader inflates it just like 8.
std::string BhMethodName(int method, int flags, const TMethodContext& context) {
    return MethodNameOr(
        method == 8
            ? DeflateMethodName(flags)
            : FindMethodName({{0, "Stored"}, {1, "Fused1"}, {2, "Deflate"}, {3, "Fused3"}},
                             method),
        false, context);
}

TSignatureMatch BhSignature(const TProbeInput& input) {
    if (SignatureValue(input) != SignatureOf("BH\x05\x07")) return {};
    return {ByPlace(input, atBh, atBhExe)};
}

} // namespace

void RegisterBhFormat() {
    TArchiveFormat row;
    row.Name = "bh";
    row.Types = kTypes;
    row.Serves = ServesBh;
    row.PrepareWalk = PrepareBhWalk;
    row.WalkStep = BhWalkStep;
    row.MakeReader = MakeBhReader;
    row.MakeWriter = MakeBhWriter;
    row.MethodName = BhMethodName;
    row.Signature = BhSignature;
    AddArchiveFormat(row);
}

} // namespace qm

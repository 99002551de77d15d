/*
 * Builds the cabinet row of the format table and hands it to AddArchiveFormat. The row ties the
 * one type atCab to its walk, reader, writer, method names, signature check and name encodings,
 * through callbacks that share no state.
 */
#include "archive/formats/cab/CabFormat.h"

#include "archive/core/ArchiveFormats.h"
#include "archive/core/CompBase.h"
#include "archive/formats/cab/CabWalk.h"
#include "archive/formats/cab/MakeCab.h"
#include "archive/formats/cab/UnCab.h"
#include "platform/cabinet/CabinetCompressorApi.h"

namespace qm {
namespace {

// clang-format off
constexpr TArcTypeInfo kTypes[] = {
    {atCab, "CAB       ", fcValid | fcExtract | fcWrite | fcOwnArchive | fcNoUpdate | fcContinuousStream | fcBrowsed, ".cab"},
};
// clang-format on

bool ServesCab(TArcType type) {
    return type == atCab;
}

// The type argument goes unused, since the row serves atCab alone.
std::unique_ptr<TUnBase> MakeCabReader(TArcType) {
    return std::make_unique<TUnCab>();
}

std::unique_ptr<TCompBase> MakeCabWriter(TArcType) {
    return std::make_unique<TMakeCab>();
}

// The low four bits name the method; LZX windows above 2^3 add their size.
std::string CabMethodName(int method, int, const TMethodContext& context) {
    // Higher bits are dropped: 0x1503 gives 3, shown as Lzx, and 0x15 gives 5, shown as Lzx5.
    const int code = method & 0x0F;
    if (code >= 4) return "Lzx" + std::to_string(code);
    // Only 0 to 3 get here, and the table names all four.
    return MethodNameOr(
        FindMethodName({{0, "Stored"}, {1, "MsZIP"}, {2, "Quantum"}, {3, "Lzx"}}, code), false,
        context);
}

TSignatureMatch CabSignature(const TProbeInput& input) {
    if (SignatureValue(input) != SignatureOf("MSCF")) return {};
    return {ByPlace(input, atCab, atUnsupported)};
}

} // namespace

void RegisterCabFormat() {
    // Both backends are registered before the row that leads to them is added.
    platform::cabinet::RegisterCabinetDecompressor();
    platform::cabinet::RegisterCabinetCompressor();
    TArchiveFormat row;
    row.Name = "cab";
    row.Types = kTypes;
    row.Serves = ServesCab;
    row.PrepareWalk = PrepareCabWalk;
    row.WalkStep = CabWalkStep;
    row.MakeReader = MakeCabReader;
    row.MakeWriter = MakeCabWriter;
    row.MethodName = CabMethodName;
    row.Signature = CabSignature;
    // A file's attribute 0x80 marks its name UTF-8; without it the name is a DOS one.
    row.NameEncoding = [](const TNameOrigin& origin) {
        return origin.Utf8Mark ? TNameEncoding::Utf8 : TNameEncoding::Dos;
    };
    // Written names need the 0x80 mark, or the rule above reads them back as DOS.
    row.WrittenNames = TNameEncoding::Utf8;
    AddArchiveFormat(row);
}

} // namespace qm

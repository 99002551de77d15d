#include "archive/formats/lha/LhaFormat.h"

#include "archive/core/ArchiveFormats.h"
#include "archive/formats/lha/Lha.h"
#include "archive/formats/lha/LhaWalk.h"
#include "archive/formats/lha/UnLha.h"

namespace qm {
namespace {

// clang-format off
constexpr TArcTypeInfo kTypes[] = {
    {atLha, "LHA       ", fcReadable | fcWrite | fcBrowsed, ".lha .lzh"},
    {atLhaExe, "LHA SFX   ", fcReadable, "", ".exe"},
    {atLzh, "LZH       ", fcReadable | fcWrite, ""},
    {atLzhExe, "LZH SFX   ", fcReadable, "", ".exe"},
};
// clang-format on

bool ServesLha(TArcType type) {
    return type == atLha || type == atLhaExe || type == atLzh || type == atLzhExe;
}

std::unique_ptr<TUnBase> MakeLhaReader(TArcType /*type*/) {
    return std::make_unique<TUnLha>();
}

std::unique_ptr<TCompBase> MakeLhaWriter(TArcType /*type*/) {
    return std::make_unique<TLha>();
}

std::string LhaMethodName(int method, int, const TMethodContext& context) {
    return MethodNameOr(FindMethodName({{'0', "Stored"},
                                        {'1', "Frozen-1"},
                                        {'2', "Frozen-2"},
                                        {'3', "Frozen-3"},
                                        {'4', "Frozen-4"},
                                        {'5', "Frozen-5"},
                                        {'6', "Frozen-6"},
                                        {'d', kDirMethodName}},
                                       method),
                        false, context);
}

// "-l" after the header's size and checksum bytes.
TSignatureMatch LhaSignature(const TProbeInput& input) {
    if ((SignatureValue(input) >> 16) != ('-' | ('l' << 8))) return {};
    return {ByPlace(input, atLha, atLhaExe)};
}

// A method name "-lh?-" found by the byte scan: the header begins two bytes before it.
TScanMatch LhaScanPattern(const TProbeInput& input) {
    const std::uint8_t* p = input.Data;
    if (input.Size < 5 || p[0] != '-' || p[1] != 'l' || p[2] != 'h' || p[4] != '-') return {};
    return {ByPlace(input, atLha, atLhaExe), 2};
}

} // namespace

void RegisterLhaFormat() {
    TArchiveFormat row;
    row.Name = "lha";
    row.Types = kTypes;
    row.Serves = ServesLha;
    row.PrepareWalk = PrepareLhaWalk;
    row.WalkStep = LhaWalkStep;
    row.MakeReader = MakeLhaReader;
    row.MakeWriter = MakeLhaWriter;
    row.MethodName = LhaMethodName;
    row.Signature = LhaSignature;
    row.ScanPattern = LhaScanPattern;
    // Headers from Unix hosts hold UTF-8 names; those of other hosts, and level-0
    // headers (which name no host), follow the DOS rule. Names are written as UTF-8.
    row.NameEncoding = [](const TNameOrigin& origin) {
        return origin.Host == 'U' ? TNameEncoding::Utf8 : TNameEncoding::Dos;
    };
    row.WrittenNames = TNameEncoding::Utf8;
    AddArchiveFormat(row);
}

} // namespace qm

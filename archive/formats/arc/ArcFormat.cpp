#include "archive/formats/arc/ArcFormat.h"

#include "archive/core/ArchiveFormats.h"
#include "archive/core/DetectFile.h"
#include "archive/formats/arc/ArcHeader.h"
#include "archive/formats/arc/ArcWalk.h"
#include "archive/formats/arc/UnArc.h"

#include <cstring>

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

constexpr std::int64_t kArcStubStarts[] = {kArcProgramStart};

// A header mark and method 9 where the program's archive begins.
TArcType ArcStubProbe(const TProbeInput& input) {
    return input.Size >= 2 && input.Data[0] == 0x1A && input.Data[1] == 0x09 ? atArcExe : atNA;
}

// A file that begins with a marker and a method whose first header cannot be one is
// no ARC archive (any two bytes of data may read so): its name runs on past its 13
// bytes, or its data past the end of the file. A header cut short is left to the
// walk, which reports it.
TLocated LocateArc(TDetectFile& file, const TLocateRequest& request) {
    if (request.Place != TDetectPlace::Head || request.Match.Start != request.At)
        return request.Match;
    std::uint8_t b[kArcHeaderSize] = {};
    const std::size_t got = file.ReadAt(request.Match.Start, b, sizeof b);
    if (got >= kArcNameAt + kArcNameSize && !std::memchr(b + kArcNameAt, 0, kArcNameSize))
        return {};
    if (got >= kArcPackedSizeAt + 4 && b[1] != kArcFolder) {
        const std::int64_t dataAt =
            request.Match.Start + (b[1] == 1 ? kArcStoredOldHeaderSize : kArcHeaderSize);
        if (dataAt + Le32(b + kArcPackedSizeAt) > file.Size()) return {};
    }
    return request.Match;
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
    row.StubStarts = kArcStubStarts;
    row.StubProbe = ArcStubProbe;
    row.Locate = LocateArc;
    AddArchiveFormat(row);
}

} // namespace qm

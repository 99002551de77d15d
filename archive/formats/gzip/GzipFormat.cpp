#include "archive/formats/gzip/GzipFormat.h"

#include "archive/core/ArchiveFormats.h"
#include "archive/formats/gzip/GZip.h"
#include "archive/formats/gzip/GzipListerWalk.h"
#include "archive/formats/gzip/UnGZip.h"

namespace qm {
namespace {

// clang-format off
constexpr TArcTypeInfo kTypes[] = {
    {atGZip, "GZip      ", fcReadable | fcWrite | fcTextLines | fcHoldsArchive | fcWrittenByName | fcBrowsed, ".gz", ".z"},
};
// clang-format on

bool ServesGzip(TArcType type) {
    return type == atGZip;
}

std::unique_ptr<TUnBase> MakeGzipReader(TArcType) {
    return std::make_unique<TUnGZip>();
}

std::unique_ptr<TCompBase> MakeGzipWriter(TArcType) {
    return std::make_unique<TGZip>();
}

std::unique_ptr<TCompBase> MakeGzipTarFilter() {
    auto gzip = std::make_unique<TGZip>();
    gzip->TarMode = true;
    gzip->Extension = exNone;
    return gzip;
}

// The methods of the .z family that share the reader are told by their signature.
std::string GzipMethodName(int method, int, const TMethodContext& context) {
    std::optional<std::string_view> name =
        FindMethodName({{0, "Stored"}, {8, "Deflate"}, {144, "LzwMAGIC"}}, method);
    if (!name && context.ArchiveSignature == 0x1E1F) name = "PackMAGIC";
    if (!name && context.ArchiveSignature == 0xA01F) name = "LzhMAGIC";
    return MethodNameOr(name, false, context);
}

TSignatureMatch GzipSignature(const TProbeInput& input) {
    const std::uint32_t value = SignatureValue(input);
    const std::uint8_t b0 = value & 0xFF, b1 = (value >> 8) & 0xFF;
    if ((b0 == 0x1F && (b1 == 0x1E || b1 == 0x8B || b1 == 0x9D || b1 == 0x9E || b1 == 0xA0)) ||
        (b0 == '%' && b1 == '!'))
        return {ByPlace(input, atGZip, atUnsupported)};
    return {};
}

// A compressed file of a few bytes is whole: its header is 3 bytes.
TArcType GzipShortFile(const TProbeInput& input) {
    return input.Size >= 3 && input.Data[0] == 0x1F && input.Data[1] == 0x9D ? atGZip : atNA;
}

} // namespace

void RegisterGzipFormat() {
    TArchiveFormat row;
    row.Name = "gzip";
    row.Types = kTypes;
    row.Serves = ServesGzip;
    row.PrepareWalk = PrepareGzipWalk;
    row.WalkStep = GzipWalkStep;
    row.MakeReader = MakeGzipReader;
    row.MethodName = GzipMethodName;
    row.MakeWriter = MakeGzipWriter;
    row.WritesOneFilePerSource = true;
    row.MakeTarFilter = MakeGzipTarFilter;
    row.Signature = GzipSignature;
    row.ShortFile = GzipShortFile;
    // The original name is a file's name as the system that made it has it: read and
    // written as UTF-8, a byte that is none kept in the escaped form.
    row.NameEncoding = [](const TNameOrigin&) { return TNameEncoding::Utf8; };
    row.WrittenNames = TNameEncoding::Utf8;
    AddArchiveFormat(row);
}

} // namespace qm

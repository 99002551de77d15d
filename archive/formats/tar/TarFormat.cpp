#include "archive/formats/tar/TarFormat.h"

#include "archive/core/ArchiveFormats.h"
#include "archive/core/CompBase.h"
#include "archive/core/DetectFile.h"
#include "archive/formats/tar/Octal.h"
#include "archive/formats/tar/Tar.h"
#include "archive/formats/tar/TarListerWalk.h"
#include "archive/formats/tar/UnTar.h"

#include <algorithm>

namespace qm {
namespace {

// clang-format off
constexpr TArcTypeInfo kTypes[] = {
    {atTar, "TAR       ", fcReadable | fcWrite | fcWholeAttributes | fcHeldArchive | fcBrowsed, ".tar"},
    {atTarGZip, "TarGzip   ", fcValid | fcWrittenByName, ".tgz .tar.gz"},
};
// clang-format on

bool ServesTar(TArcType type) {
    return type == atTar;
}

std::unique_ptr<TUnBase> MakeTarReader(TArcType) {
    return std::make_unique<TUnTar>();
}

// A first block that is a tar header.
bool ProbeTar(const TProbeInput& input) {
    return input.Size >= 512 && IsTarHeader(input.Data);
}

// An archive of nothing but its end: whole zero blocks, at least the two that end the
// entries and at most the largest record the peers write (what "tar -cf a.tar -T
// /dev/null" writes is 10240 zero bytes).
bool IsEmptyTar(TDetectFile& file) {
    constexpr std::int64_t kMostZeros = 1 << 20;
    const std::int64_t size = file.Size();
    if (size < 1024 || size > kMostZeros || size % 512 != 0) return false;
    const std::vector<std::uint8_t> bytes = file.ReadBlock(0, static_cast<std::size_t>(size));
    return static_cast<std::int64_t>(bytes.size()) == size &&
           std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

// Where nothing else matched: a tar header first, or a volume label (which may be
// all the archive holds) and then a header, or the end blocks alone. Not in program
// files.
TLocated LocateTar(TDetectFile& file, const TLocateRequest& request) {
    if (request.Place != TDetectPlace::Directory || request.InProgram || file.Size() <= 512)
        return {};
    if (IsEmptyTar(file)) return {atTar, 0};
    std::vector<std::uint8_t> block = file.ReadBlock(0, 512);
    std::int64_t start = 0;
    bool label = false;
    if (block.size() == 512 && block[156] == 'V') {
        label = ProbeTar({block.data(), block.size()});
        block = file.ReadBlock(512, 512);
        start = 512;
    }
    if (!label && !ProbeTar({block.data(), block.size()})) return {};
    return {atTar, start};
}

// atTarGZip: a tar that the writer then gzips.
std::unique_ptr<TCompBase> MakeTarWriter(TArcType type) {
    auto tar = std::make_unique<TTar>();
    if (type == atTarGZip) tar->SetCompressMethod(cmTarGzip);
    return tar;
}

std::string TarMethodName(int method, int, const TMethodContext& context) {
    return MethodNameOr(FindMethodName({{0, "Tarred"}}, method), true, context);
}

} // namespace

void RegisterTarFormat() {
    TArchiveFormat row;
    row.Name = "tar";
    row.Types = kTypes;
    row.Serves = ServesTar;
    row.PrepareWalk = PrepareTarWalk;
    row.WalkStep = TarWalkStep;
    row.MakeReader = MakeTarReader;
    row.MakeWriter = MakeTarWriter;
    row.Probe = ProbeTar;
    row.Locate = LocateTar;
    row.MethodName = TarMethodName;
    // Names (ustar fields, long-name records, pax paths) are the bytes a Unix system
    // gave them: UTF-8.
    row.NameEncoding = [](const TNameOrigin&) { return TNameEncoding::Utf8; };
    row.WrittenNames = TNameEncoding::Utf8;
    AddArchiveFormat(row);
}

} // namespace qm

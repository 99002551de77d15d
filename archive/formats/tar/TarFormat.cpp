#include "archive/formats/tar/TarFormat.h"

#include "archive/core/ArchiveFormats.h"
#include "archive/core/CompBase.h"
#include "archive/formats/tar/Octal.h"
#include "archive/formats/tar/Tar.h"
#include "archive/formats/tar/TarListerWalk.h"
#include "archive/formats/tar/UnTar.h"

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
    row.MethodName = TarMethodName;
    // Names (ustar fields, long-name records, pax paths) are the bytes a Unix system
    // gave them: UTF-8.
    row.NameEncoding = [](const TNameOrigin&) { return TNameEncoding::Utf8; };
    row.WrittenNames = TNameEncoding::Utf8;
    AddArchiveFormat(row);
}

} // namespace qm

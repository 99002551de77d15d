#include "archive/formats/zip/ZipFormat.h"

#include "archive/core/ArchiveFormats.h"
#include "archive/formats/zip/UnZip.h"
#include "archive/formats/zip/Zip.h"
#include "archive/formats/zip/ZipListerWalk.h"

namespace qm {
namespace {

bool ServesZip(TArcType type) {
    return IsZipType(type) || type == atJar || type == atJarExe || type == atZipMV;
}

std::unique_ptr<TUnBase> MakeZipReader(TArcType type) {
    if (type == atJar || type == atJarExe) return std::make_unique<TUnJar>();
    return std::make_unique<TUnZip>();
}

std::unique_ptr<TCompBase> MakeZipWriter(TArcType type) {
    if (type == atJar || type == atJarExe) return std::make_unique<TJar>();
    return std::make_unique<TZip>();
}

} // namespace

void RegisterZipFormat() {
    TArchiveFormat row;
    row.Name = "zip";
    row.Serves = ServesZip;
    row.PrepareWalk = PrepareZipWalk;
    row.WalkStep = ZipWalkStep;
    row.MakeReader = MakeZipReader;
    row.MakeWriter = MakeZipWriter;
    AddArchiveFormat(row);
}

} // namespace qm

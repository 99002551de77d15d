#include "archive/formats/gzip/GzipFormat.h"

#include "archive/core/ArchiveFormats.h"
#include "archive/formats/gzip/GzipListerWalk.h"
#include "archive/formats/gzip/UnGZip.h"

namespace qm {
namespace {

bool ServesGzip(TArcType type) {
    return type == atGZip;
}

std::unique_ptr<TUnBase> MakeGzipReader(TArcType) {
    return std::make_unique<TUnGZip>();
}

} // namespace

void RegisterGzipFormat() {
    TArchiveFormat row;
    row.Name = "gzip";
    row.Serves = ServesGzip;
    row.PrepareWalk = PrepareGzipWalk;
    row.WalkStep = GzipWalkStep;
    row.MakeReader = MakeGzipReader;
    AddArchiveFormat(row);
}

} // namespace qm

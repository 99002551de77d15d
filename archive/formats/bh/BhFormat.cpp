#include "archive/formats/bh/BhFormat.h"

#include "archive/core/ArchiveFormats.h"
#include "archive/formats/bh/BlakHole.h"
#include "archive/formats/bh/BhWalk.h"
#include "archive/formats/bh/UnBh.h"

namespace qm {
namespace {

bool ServesBh(TArcType type) {
    return type == atBh || type == atBhExe;
}

std::unique_ptr<TUnBase> MakeBhReader(TArcType /*type*/) {
    return std::make_unique<TUnBh>();
}

std::unique_ptr<TCompBase> MakeBhWriter(TArcType /*type*/) {
    return std::make_unique<TBlakHole>();
}

} // namespace

void RegisterBhFormat() {
    TArchiveFormat row;
    row.Name = "bh";
    row.Serves = ServesBh;
    row.PrepareWalk = PrepareBhWalk;
    row.WalkStep = BhWalkStep;
    row.MakeReader = MakeBhReader;
    row.MakeWriter = MakeBhWriter;
    AddArchiveFormat(row);
}

} // namespace qm

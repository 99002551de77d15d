#include "archive/formats/uu/UuFormat.h"

#include "archive/core/ArchiveFormats.h"
#include "archive/formats/uu/UUDecode.h"
#include "archive/formats/uu/UuListerWalk.h"

namespace qm {
namespace {

bool ServesUu(TArcType type) {
    return type == atUUE;
}

std::unique_ptr<TUnBase> MakeUuReader(TArcType) {
    return std::make_unique<TUUDecode>();
}

} // namespace

void RegisterUuFormat() {
    TArchiveFormat row;
    row.Name = "uu";
    row.Serves = ServesUu;
    row.PrepareWalk = PrepareUuWalk;
    row.MakeReader = MakeUuReader;
    AddArchiveFormat(row);
}

} // namespace qm

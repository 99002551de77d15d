#include "archive/formats/uu/UuFormat.h"

#include "archive/core/ArchiveFormats.h"
#include "archive/formats/uu/UUDecode.h"
#include "archive/formats/uu/UuListerWalk.h"

#include <cstring>

namespace qm {
namespace {

// clang-format off
constexpr TArcTypeInfo kTypes[] = {
    {atUUE, "UUE       ", fcReadable | fcBrowsed, ".uue .xxe .enc", ".mim .mbf"},
};
// clang-format on

bool ServesUu(TArcType type) {
    return type == atUUE;
}

std::unique_ptr<TUnBase> MakeUuReader(TArcType) {
    return std::make_unique<TUUDecode>();
}

// A "begin" line of mode 6xx or 7xx at the start or at the start of a line.
bool UuProbe(const TProbeInput& input) {
    const auto isBegin = [&](std::size_t i) {
        return i + 7 <= input.Size && std::memcmp(input.Data + i, "begin ", 6) == 0 &&
               (input.Data[i + 6] == '6' || input.Data[i + 6] == '7');
    };
    if (isBegin(0)) return true;
    for (std::size_t i = 0; i + 2 < input.Size; ++i)
        if (input.Data[i] == '\n' && isBegin(i + 1)) return true;
    return false;
}

} // namespace

void RegisterUuFormat() {
    TArchiveFormat row;
    row.Name = "uu";
    row.Types = kTypes;
    row.Serves = ServesUu;
    row.PrepareWalk = PrepareUuWalk;
    row.MakeReader = MakeUuReader;
    row.Probe = UuProbe;
    AddArchiveFormat(row);
}

} // namespace qm

#include "archive/formats/tar/TarReport.h"

#include "archive/core/EngineError.h"
#include "archive/core/ZipCommon.h"

#include <string>

namespace qm {
void ReportTarHeader(TZipCommon& component, std::int64_t offset, int code) {
    component.ReportError(component.ArchiveFile(), "header at offset " + std::to_string(offset),
                          "0", code);
}

bool ReportTarRead(TZipCommon& component, const TarEntry& entry, TarRead read) {
    for (const TarDamage& damage : entry.Damage)
        ReportTarHeader(component, damage.Offset, damage.Code);
    if (read == TarRead::Cut) ReportTarHeader(component, entry.HeaderStart, msgUnexpectedEnd);
    if (read == TarRead::TooLong) ReportTarHeader(component, entry.HeaderStart, msgBadFileHeader);
    return read == TarRead::Entry;
}

} // namespace qm

#include "archive/formats/tar/TarReport.h"

#include "archive/core/EngineError.h"
#include "archive/formats/HeaderDamage.h"

namespace qm {

bool ReportTarRead(TZipCommon& component, const TarEntry& entry, TarRead read) {
    for (const TarDamage& damage : entry.Damage)
        ReportHeaderError(component, damage.Offset, damage.Code);
    if (read == TarRead::Cut) ReportHeaderError(component, entry.HeaderStart, msgUnexpectedEnd);
    if (read == TarRead::TooLong) ReportHeaderError(component, entry.HeaderStart, msgBadFileHeader);
    return read == TarRead::Entry;
}

} // namespace qm

/*
 * Turns the outcome of reading one tar entry into error reports, and into the answer by which the
 * listing and extraction loops go on or stop.
 */
#include "archive/formats/tar/TarReport.h"

#include "archive/core/EngineError.h"
#include "archive/core/ZipCommon.h"
#include "archive/formats/HeaderDamage.h"

namespace qm {

bool ReportTarRead(TZipCommon& component, const TarEntry& entry, TarRead read) {
    for (const TarDamage& damage : entry.Damage) {
        if (damage.Name.empty())
            ReportHeaderError(component, damage.Offset, damage.Code);
        else
            component.ReportError(damage.Name, "header at offset " + std::to_string(damage.Offset),
                                  "0", damage.Code);
    }
    if (read == TarRead::Cut) ReportHeaderError(component, entry.HeaderStart, msgUnexpectedEnd);
    if (read == TarRead::TooLong) ReportHeaderError(component, entry.HeaderStart, msgBadFileHeader);
    // A result other than Entry, Cut or TooLong ends the walk without a message of its own.
    return read == TarRead::Entry;
}

} // namespace qm

/*
 * Turns the outcome of a header read into an engine message, and tests whether a record's data is
 * all there.
 */
#include "archive/formats/HeaderDamage.h"

#include "archive/core/EngineError.h"
#include "archive/core/ZipCommon.h"

namespace qm {

int HeaderReadMessage(HeaderRead read) {
    return read == HeaderRead::Bad ? msgBadFileHeader : read == HeaderRead::Cut ? msgUnexpectedEnd : 0;
}

void ReportHeaderError(TZipCommon& component, std::int64_t offset, int code,
                       const std::string& volumeId) {
    component.ReportError(component.ArchiveFile(), "header at offset " + std::to_string(offset),
                          volumeId, code);
}

bool HasByteBefore(const ReadAtFn& readAt, std::int64_t offset) {
    std::uint8_t byte = 0;
    // For offset 100 the byte at 99 must be readable; an offset of 0 or less passes without a
    // read.
    return offset <= 0 || readAt(offset - 1, &byte, 1) == 1;
}

} // namespace qm

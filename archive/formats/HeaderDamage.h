#pragma once
// What a walk or a reader finds where a header should be, and how a header it cannot
// read is reported: with the engine's message and the header's offset, so that no
// walk ends quietly short of the format's end mark.
#include "archive/formats/HeaderSource.h"

#include <cstdint>
#include <string>

namespace qm {

class TZipCommon;

enum class HeaderRead {
    Ok,
    End, // the format's end mark
    Bad, // no header of the format here, or one that cannot be one
    Cut, // the file ends where a header should be, or inside one
};

// The engine message for a read that failed (Bad, Cut); 0 for the others.
int HeaderReadMessage(HeaderRead read);
// Reports code for the header at offset of component's archive.
void ReportHeaderError(TZipCommon& component, std::int64_t offset, int code,
                       const std::string& volumeId = "0");
// Whether the file holds the byte before offset: a record ending where the file does
// is whole, one whose data runs past it is cut.
bool HasByteBefore(const ReadAtFn& readAt, std::int64_t offset);

} // namespace qm

#pragma once
// One entry of an archive as a walk reads it and a component exposes it: the value a
// lister's walk hands to the frame, and a component's current entry.
#include "archive/core/DateTime.h"

#include <cstdint>
#include <string>

namespace qm {

struct TArchiveEntry {
    std::string FileName;
    TDateTime Date = kDosDateFallback;
    std::int64_t PackedSize = 0;
    std::int64_t UnpackedSize = 0;
    int Ratio = 0;
    std::string MethodName;
    int Method = 0;
    int VersionMadeBy = 0;
    int VersionNeeded = 0;
    int Attr = 0;
    int InternalAttr = 0;
    std::uint32_t Crc = 0;
    bool Encrypted = false;
    // The volume the entry's header lies in.
    std::string VolumeID;
    std::string Comment;
    // Set from the format's folder test before the method name is asked.
    bool IsFolder = false;
    // The host system of the entry (ACE and RAR: 3 is Unix).
    int HostOS = 0;
    // Where the entry's header lies in its volume.
    std::int64_t Offset = 0;
};

} // namespace qm

#pragma once
// The archive formats the engine walks and reads, one row per format. The lister's
// frame and the reader dispatch find an archive type's walk and reader here, so the
// engine's base names no format.
//
// How a format registers: its folder (archive/formats/<format>/) defines one
// TArchiveFormat row and a Register<Format>Format() function that passes the row to
// AddArchiveFormat, and RegisterArchiveFormats() (archive/formats/ArchiveFormatList.cpp)
// calls that function. Programs and tests call RegisterArchiveFormats() before they
// list or read; rows are never added by static initialisers, which the linker drops
// from static libraries. Fields a format does not have stay null.
#include "archive/core/EngineTypes.h"

#include <memory>

namespace qm {

class TCompBase;
class TUnBase;
class TZipLister;

struct TArchiveFormat {
    const char* Name = "";
    // Whether the row serves archives of type.
    bool (*Serves)(TArcType type) = nullptr;
    // The lister's walk. PrepareWalk finds the first header and sets the lister's
    // header size and buffer (a size of 0 walks nothing); WalkStep takes one header
    // that the frame read into the buffer and moves the position past its entry.
    void (*PrepareWalk)(TZipLister& lister) = nullptr;
    void (*WalkStep)(TZipLister& lister) = nullptr;
    // A reader for archives of type.
    std::unique_ptr<TUnBase> (*MakeReader)(TArcType type) = nullptr;
    // A writer for archives of type, for the formats that are written.
    std::unique_ptr<TCompBase> (*MakeWriter)(TArcType type) = nullptr;
};

// Adds format; a second row of the same name is ignored, so registering twice is
// harmless.
void AddArchiveFormat(const TArchiveFormat& format);
// The row that serves type (the first added), or null.
const TArchiveFormat* FindArchiveFormat(TArcType type);

} // namespace qm

#pragma once
// The calls of libmspack the cabinet decompressor makes, taken from the library when
// the first cabinet is read rather than linked, so that no other run maps it. Its
// decompressor's own calls come through the structure it returns.
#include <mspack.h>

namespace qm::platform::cabinet {

// The library's file name with the version of the interface the header describes.
inline constexpr const char* kMspackFile = "libmspack.so.0";

struct MspackCalls {
    decltype(&::mspack_create_cab_decompressor) createCabDecompressor;
    decltype(&::mspack_destroy_cab_decompressor) destroyCabDecompressor;
};

// The calls, loaded at the first use and kept; null when the library or one of its
// calls cannot be found.
const MspackCalls* Mspack();

} // namespace qm::platform::cabinet

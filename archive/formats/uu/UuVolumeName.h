#pragma once
// Names of the further volumes of a UU, XX or Base64 set: the volume name rule applied
// to the file part of the first volume's path, so that dots in folder names play no
// part.
#include "archive/core/EngineTypes.h"

#include <string>

namespace qm {

// Empty when number has no volume name.
std::string UuVolumeName(const std::string& firstVolume, int number, TNextVolumeName how,
                         bool shortNames);

} // namespace qm

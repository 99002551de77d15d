/*
 * Splits the path, has MakeVolumeName work on the file part alone, and joins the folder back on
 * unless the new name is empty.
 */
#include "archive/formats/uu/UuVolumeName.h"

#include "archive/core/EngineNames.h"

#include <filesystem>

namespace qm {

std::string UuVolumeName(const std::string& firstVolume, int number, TNextVolumeName how,
                         bool shortNames) {
    const std::filesystem::path first(firstVolume);
    const std::string name = MakeVolumeName(first.filename().string(), number, how, shortNames);
    return name.empty() ? name : (first.parent_path() / name).string();
}

} // namespace qm

#pragma once
#include <filesystem>

namespace qm::platform {

// The folder of the running executable; "DataMain", "Sites" and "Skins" live under it.
std::filesystem::path ProgramFolder();

} // namespace qm::platform

#pragma once
#include <filesystem>

namespace qm::platform {

// The running executable, by the path it was started through; empty when unknown.
std::filesystem::path ProgramFile();

// The folder of the running executable; "DataMain", "Sites" and "Skins" live under it.
std::filesystem::path ProgramFolder();

} // namespace qm::platform

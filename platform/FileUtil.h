#pragma once
// Whole-file reads and atomic whole-file replacement.
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qm::platform {

class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The file's bytes; empty optional when it does not exist. Throws FileError when it
// exists but cannot be read.
std::optional<std::string> ReadFileIfExists(const std::filesystem::path& path);

// Replaces the file's content: writes a temporary file in the same folder, flushes it
// to disk and renames it over the target, so readers see the old or the new content,
// never a mix. The file gets `mode` when one is given, else an existing file keeps its
// permission bits and a new one gets 0644. Throws FileError.
void WriteFileAtomically(const std::filesystem::path& path, std::string_view data,
                         std::optional<unsigned> mode = std::nullopt);

} // namespace qm::platform

#pragma once
// The version note that the build writes into each of our executables: an ELF note
// of owner "Quillmark", type 1, whose descriptor is a list of zero-terminated
// name/value string pairs ("ProductVersion", "FileVersion").
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qm::platform {

inline constexpr std::string_view kVersionNoteOwner = "Quillmark";
inline constexpr unsigned kVersionNoteType = 1;

struct VersionNote {
    std::string productVersion; // empty when the note lacks it
    std::string fileVersion;
};

// The version note of an ELF file (32 or 64 bits, either byte order), found through
// its program headers. Empty for a file without one, a file that is not ELF, a cut or
// damaged one, or anything that is not a regular file. Reads only the headers and the
// note segments, each within the file and at most 1 MiB.
std::optional<VersionNote> ReadVersionNote(const std::filesystem::path& file);

} // namespace qm::platform

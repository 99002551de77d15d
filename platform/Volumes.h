#pragma once
// What the engine asks about the volume (mounted file system) that holds a path:
// whether it can be read, whether it takes writes, its label, serial number, kind
// and space. Removable media are reported only where the kernel says so.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace qm::platform {

// Kinds of volume, numbered as the engine's drive types.
enum class DriveKind : int {
    Unknown = 0,
    NoRoot = 1,
    Removable = 2,
    Fixed = 3,
    Network = 4,
    CdRom = 5,
    Ram = 6,
};

struct VolumeInfo {
    std::filesystem::path MountPoint;
    std::string Label;        // empty when the volume has none
    std::uint32_t Serial = 0; // from the volume's id where it has one
    std::string FileSystem;   // as mounted, for example "ext4" or "vfat"
    bool ReadOnly = false;    // mounted read-only
    DriveKind Kind = DriveKind::Unknown;
    std::uint64_t FreeBytes = 0;
    std::uint64_t TotalBytes = 0;
};

class Volumes {
public:
    virtual ~Volumes() = default;
    // The volume of path, or of its nearest existing parent folder; empty when that
    // volume cannot be read (errno tells why).
    virtual std::optional<VolumeInfo> Query(const std::filesystem::path& path) = 0;
    // False when the file system refuses writes to folder (read-only media); a folder
    // that merely lacks permission counts as writeable here.
    virtual bool AcceptsWrites(const std::filesystem::path& folder) = 0;

    // The machine's volumes, read from statvfs, the mount table and /dev/disk.
    static Volumes& System();
};

} // namespace qm::platform

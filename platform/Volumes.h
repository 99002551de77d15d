#pragma once
// What the engine asks about the volume (mounted file system) that holds a path:
// whether it can be read, whether it takes writes, its label, serial number, kind
// and space, and giving it a label. Only floppy-class media count as removable:
// memory sticks and card readers are fixed drives here.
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
    // Gives the volume that holds path the label; false when its file system or the
    // caller's rights do not allow it (nothing can be labelled here by default).
    virtual bool SetLabel(const std::filesystem::path& /*path*/, const std::string& /*label*/) {
        return false;
    }

    // The machine's volumes, read from statvfs, the mount table and /dev/disk.
    static Volumes& System();
};

// Floppy-class media: a device of the floppy driver (block major 2), or a removable
// device no larger than a 2.88 MB diskette (a floppy drive on USB). sectors counts
// 512-byte units.
bool IsFloppyClass(unsigned major, bool removable, std::uint64_t sectors);

} // namespace qm::platform

/*
 * Answers questions about the file system under a path by combining several Linux sources. Query
 * climbs to the nearest existing folder, takes space and flags from statvfs and the device number
 * from stat, and uses that number as the key into the mount table, the /dev/disk links and /sys.
 * Only a failing statvfs or stat makes it return nothing; a source that has no match leaves a
 * default or fallback in its field. SetLabel builds on Query to find the mount point, while
 * AcceptsWrites asks the system directly.
 */
#include "platform/Volumes.h"

#include <array>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <linux/fs.h>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace qm::platform {

namespace fs = std::filesystem;

namespace {

// The path made absolute, climbing to the nearest folder that exists.
fs::path ExistingAncestor(const fs::path& path) {
    std::error_code ec;
    fs::path p = fs::absolute(path, ec);
    if (ec) p = path;
    while (!p.empty() && !fs::exists(p, ec)) {
        // The root is its own parent, so without this the climb could go on forever.
        if (p == p.parent_path()) break;
        p = p.parent_path();
    }
    return p;
}

// Undoes the escapes of mount table fields (\ooo octal) and of /dev/disk link
// names (\xHH); anything that is not a complete escape stays as it is.
std::string Unescape(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // Both "\040" and "\x20" become a blank: the first has three octal digits after the
        // backslash, the second two hexadecimal ones after the x.
        const bool hex = s.compare(i, 2, "\\x") == 0;
        const size_t digits = hex ? 2 : 3, from = i + (hex ? 2 : 1);
        if (s[i] == '\\' && from + digits <= s.size()) {
            const std::string code = s.substr(from, digits);
            char* end = nullptr;
            const long value = std::strtol(code.c_str(), &end, hex ? 16 : 8);
            // strtol stops at the first character that is no digit, so end must have reached the
            // end of the code. The limit turns down octal values beyond one byte, such as \777,
            // which is 511.
            if (*end == '\0' && value < 256) {
                out.push_back(static_cast<char>(value));
                i = from + digits - 1;
                continue;
            }
        }
        out.push_back(s[i]);
    }
    return out;
}

struct MountEntry {
    fs::path mountPoint;
    std::string fileSystem;
};

// The mount of device dev that holds path (the longest matching mount point).
std::optional<MountEntry> FindMount(dev_t dev, const fs::path& path) {
    std::ifstream in("/proc/self/mountinfo");
    const std::string wanted = std::to_string(major(dev)) + ":" + std::to_string(minor(dev));
    std::optional<MountEntry> best;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string id, parent, devField, root, mountPoint;
        if (!(fields >> id >> parent >> devField >> root >> mountPoint) || devField != wanted)
            continue;
        std::string word, fileSystem;
        // A varying number of optional fields precedes the lone "-", and the file system type is
        // the word after it.
        while (fields >> word && word != "-") {
        }
        fields >> fileSystem;
        const fs::path point = Unescape(mountPoint);
        const std::string p = path.string(), m = point.string();
        // The added slash makes /mnt/usb hold /mnt/usb/a but not /mnt/usb2.
        const bool holds = m == "/" || p == m || p.compare(0, m.size() + 1, m + "/") == 0;
        // With equal lengths the later line wins, since a later mount on the same point covers the
        // earlier one.
        if (holds && (!best || m.size() >= best->mountPoint.string().size()))
            best = MountEntry{point, fileSystem};
    }
    return best;
}

// The name of the link in folder that leads to the block device dev.
std::optional<std::string> DeviceLinkName(const fs::path& folder, dev_t dev) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        struct stat st {};
        // stat follows the link, so st_rdev is the number of the device it leads to, comparable
        // with the st_dev of a file on that volume.
        if (::stat(entry.path().c_str(), &st) == 0 && S_ISBLK(st.st_mode) && st.st_rdev == dev)
            return Unescape(entry.path().filename().string());
    }
    return std::nullopt;
}

// A file that cannot be opened gives an empty string, which the callers take as no answer.
std::string ReadFirstLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

bool IsFloppyDevice(dev_t dev) {
    const fs::path sys =
        "/sys/dev/block/" + std::to_string(major(dev)) + ":" + std::to_string(minor(dev));
    // A partition has no flag of its own; its disk is the parent folder.
    bool removable = false;
    // The first flag that can be read decides. The entry in /sys/dev/block is a link, and the
    // system resolves ".." from its target, which for a partition leads to the disk.
    for (const fs::path& flag : {sys / "removable", sys / ".." / "removable"}) {
        const std::string value = ReadFirstLine(flag);
        if (!value.empty()) {
            removable = value == "1";
            break;
        }
    }
    const std::string size = ReadFirstLine(sys / "size");
    const std::uint64_t sectors = size.empty() ? 0 : std::strtoull(size.c_str(), nullptr, 10);
    return IsFloppyClass(major(dev), removable, sectors);
}

// The file system's name decides first; the device is looked up only for names that match none of
// the lists. An empty name, left when no mount was found, stops before that lookup.
DriveKind KindOf(const std::string& fileSystem, dev_t dev) {
    static constexpr std::array<std::string_view, 11> kNetwork = {
        "nfs",        "nfs4", "cifs", "smb3", "smbfs",    "sshfs",
        "fuse.sshfs", "9p",   "afs",  "ceph", "glusterfs"};
    for (const auto n : kNetwork)
        if (fileSystem == n) return DriveKind::Network;
    if (fileSystem == "iso9660" || fileSystem == "udf") return DriveKind::CdRom;
    if (fileSystem == "tmpfs" || fileSystem == "ramfs") return DriveKind::Ram;
    if (fileSystem.empty()) return DriveKind::Unknown;
    return IsFloppyDevice(dev) ? DriveKind::Removable : DriveKind::Fixed;
}

// The first eight hexadecimal digits of a volume id ("1234-ABCD" gives 0x1234ABCD).
std::uint32_t SerialFromId(const std::string& id) {
    std::uint32_t serial = 0;
    int digits = 0;
    // Dashes and other characters are skipped without counting as digits. An id with fewer than
    // eight digits gives a smaller number, "12-3" giving 0x123, and one with none gives 0.
    for (const char c : id) {
        if (digits == 8) break;
        if (!std::isxdigit(static_cast<unsigned char>(c))) continue;
        const char digit[2] = {c, '\0'};
        serial = (serial << 4) | static_cast<std::uint32_t>(std::strtoul(digit, nullptr, 16));
        ++digits;
    }
    return serial;
}

class SystemVolumes : public Volumes {
public:
    std::optional<VolumeInfo> Query(const fs::path& path) override {
        const fs::path existing = ExistingAncestor(path);
        struct statvfs vfs {};
        struct stat st {};
        if (::statvfs(existing.c_str(), &vfs) != 0 || ::stat(existing.c_str(), &st) != 0)
            return std::nullopt;
        VolumeInfo info;
        // f_bavail leaves out blocks reserved for privileged users. Both counts are in units of
        // f_frsize, not f_bsize.
        info.FreeBytes = static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize;
        info.TotalBytes = static_cast<std::uint64_t>(vfs.f_blocks) * vfs.f_frsize;
        info.ReadOnly = (vfs.f_flag & ST_RDONLY) != 0;
        // A provisional serial, the low 32 bits of the file system id; it stays when no by-uuid
        // link leads to the device.
        info.Serial = static_cast<std::uint32_t>(vfs.f_fsid);
        if (const auto mount = FindMount(st.st_dev, existing)) {
            info.MountPoint = mount->mountPoint;
            info.FileSystem = mount->fileSystem;
        } else {
            info.MountPoint = "/";
        }
        info.Kind = KindOf(info.FileSystem, st.st_dev);
        if (auto label = DeviceLinkName("/dev/disk/by-label", st.st_dev)) info.Label = *label;
        if (auto id = DeviceLinkName("/dev/disk/by-uuid", st.st_dev))
            info.Serial = SerialFromId(*id);
        return info;
    }

    bool AcceptsWrites(const fs::path& folder) override {
        const fs::path existing = ExistingAncestor(folder);
        struct statvfs vfs {};
        if (::statvfs(existing.c_str(), &vfs) == 0 && (vfs.f_flag & ST_RDONLY) != 0) return false;
        // Only EROFS counts as a refusal here, so a folder that fails with EACCES still returns
        // true.
        return ::access(existing.c_str(), W_OK) == 0 || errno != EROFS;
    }

    bool SetLabel(const fs::path& path, const std::string& label) override {
        const auto info = Query(path);
        char buffer[FSLABEL_MAX] = {};
        // A label as long as the buffer is refused too, because the last byte must stay zero to
        // end the string.
        if (!info || label.size() >= sizeof buffer) return false;
        label.copy(buffer, label.size());
        // The ioctl acts on the file system of the opened descriptor, so opening the mount point's
        // folder is enough and the device itself is not opened.
        const int fd = ::open(info->MountPoint.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return false;
        const bool done = ::ioctl(fd, FS_IOC_SETFSLABEL, buffer) == 0;
        ::close(fd);
        return done;
    }
};

} // namespace

// 5760 sectors of 512 bytes are 2,949,120 bytes. A size of 0, which is what an unreadable one
// becomes, never qualifies by size, though a device with major 2 counts whatever its size.
bool IsFloppyClass(unsigned major, bool removable, std::uint64_t sectors) {
    constexpr unsigned kFloppyMajor = 2;
    constexpr std::uint64_t kLargestDiskette = 5760; // 2.88 MB
    return major == kFloppyMajor || (removable && sectors > 0 && sectors <= kLargestDiskette);
}

// Built on the first call and shared by all callers, who must not delete it.
Volumes& Volumes::System() {
    static SystemVolumes volumes;
    return volumes;
}

} // namespace qm::platform

/*
 * Simulates a drive whose disk can be swapped: AddDisk makes the folders, Insert points the drive
 * link at one, and the volume calls answer from that disk's record after OnDrive has placed the
 * path under the link. Used space is counted from the real files at each query, so free space
 * follows what a test writes.
 */
#include "platform/testing/FakeDrive.h"

#include <algorithm>

namespace qm::testing {

namespace fs = std::filesystem;

FakeDrive::FakeDrive(fs::path root)
    : root_(fs::absolute(root).lexically_normal()), drive_(root_ / "drive") {
    fs::create_directories(root_ / "disks");
}

int FakeDrive::AddDisk(std::uint64_t capacity, std::uint32_t serial, std::string label) {
    FakeDisk disk;
    disk.Folder = root_ / "disks" / std::to_string(disks_.size());
    fs::create_directories(disk.Folder);
    disk.Capacity = capacity;
    disk.Serial = serial;
    disk.Label = std::move(label);
    // Growing the vector may move the disks, so a reference taken from Disk() must not be kept
    // across this call.
    disks_.push_back(std::move(disk));
    return DiskCount() - 1;
}

void FakeDrive::Insert(int number) {
    std::error_code ec;
    // Removes the link itself, never the disk's folder behind it.
    fs::remove(drive_, ec);
    inserted_ = number;
    if (number >= 0) fs::create_directory_symlink(Disk(number).Folder, drive_);
}

std::uint64_t FakeDrive::Used(int number) const {
    std::uint64_t used = 0;
    for (const auto& e : fs::recursive_directory_iterator(disks_.at(number).Folder))
        if (e.is_regular_file()) used += e.file_size();
    return used;
}

bool FakeDrive::OnDrive(const fs::path& path) const {
    const fs::path p = fs::absolute(path).lexically_normal();
    // Compares whole path elements: with the drive at /t/drive, /t/drive/a matches but /t/drive2
    // does not.
    const auto [end, unused] = std::mismatch(drive_.begin(), drive_.end(), p.begin(), p.end());
    return end == drive_.end();
}

std::optional<platform::VolumeInfo> FakeDrive::Query(const fs::path& path) {
    if (!OnDrive(path)) return platform::Volumes::System().Query(path);
    if (inserted_ < 0) return std::nullopt;
    const FakeDisk& disk = Disk(inserted_);
    platform::VolumeInfo info;
    info.MountPoint = drive_;
    info.Label = disk.Label;
    info.Serial = disk.Serial;
    info.FileSystem = "vfat";
    info.ReadOnly = disk.WriteProtected;
    info.Kind = Kind;
    info.TotalBytes = disk.Capacity;
    const std::uint64_t used = Used(inserted_);
    // Held at 0, since 1200 bytes used of a capacity of 1000 would wrap round in unsigned
    // arithmetic.
    info.FreeBytes = used < disk.Capacity ? disk.Capacity - used : 0;
    return info;
}

bool FakeDrive::AcceptsWrites(const fs::path& folder) {
    if (!OnDrive(folder)) return platform::Volumes::System().AcceptsWrites(folder);
    return inserted_ >= 0 && !Disk(inserted_).WriteProtected;
}

bool FakeDrive::SetLabel(const fs::path& path, const std::string& label) {
    // A path off the drive is refused, not passed on, so a test cannot relabel a volume of the
    // machine.
    if (!OnDrive(path) || inserted_ < 0 || !Disk(inserted_).Labelable) return false;
    Disk(inserted_).Label = label;
    ++Disk(inserted_).LabelChanges;
    return true;
}

} // namespace qm::testing

#pragma once
// A drive of removable disks for tests. Each disk is a folder with a capacity, a
// serial number and a label; the drive is a symbolic link to the folder of the disk
// inserted (none: the link is gone and the drive is not ready). Volume queries for
// paths under the drive describe that disk; other paths go to the machine's volumes.
#include "platform/Volumes.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qm::testing {

struct FakeDisk {
    std::filesystem::path Folder;
    std::uint64_t Capacity = 0;
    std::uint32_t Serial = 0;
    std::string Label;
    bool WriteProtected = false;
    // Whether SetLabel may change the label.
    bool Labelable = true;
    int LabelChanges = 0;
};

class FakeDrive : public platform::Volumes {
public:
    // Disks and the drive link live under root.
    explicit FakeDrive(std::filesystem::path root);

    // A new empty disk; its number (from 0).
    int AddDisk(std::uint64_t capacity, std::uint32_t serial, std::string label = {});
    FakeDisk& Disk(int number) { return disks_.at(static_cast<std::size_t>(number)); }
    int DiskCount() const { return static_cast<int>(disks_.size()); }
    // Puts disk number in the drive; -1 empties the drive.
    void Insert(int number);
    int Inserted() const { return inserted_; }
    // The drive's folder (the link).
    const std::filesystem::path& Drive() const { return drive_; }
    // Bytes held by the files of a disk.
    std::uint64_t Used(int number) const;

    std::optional<platform::VolumeInfo> Query(const std::filesystem::path& path) override;
    bool AcceptsWrites(const std::filesystem::path& folder) override;
    bool SetLabel(const std::filesystem::path& path, const std::string& label) override;

    platform::DriveKind Kind = platform::DriveKind::Removable;

private:
    bool OnDrive(const std::filesystem::path& path) const;

    std::filesystem::path root_, drive_;
    std::vector<FakeDisk> disks_;
    int inserted_ = -1;
};

} // namespace qm::testing

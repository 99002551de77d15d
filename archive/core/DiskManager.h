#pragma once
// Checks the volume an archive is read from or written to before a run: it must be
// readable, and it must take writes where the run will write. Remembers what it
// learnt about the volume.
#include "platform/UserPrompt.h"
#include "platform/Volumes.h"

#include <cstdint>
#include <functional>
#include <string>

namespace qm {

// The owning component's questions and error routines. A question starts with
// abort true; false asks for another try.
struct TDiskCallbacks {
    std::function<void(bool& abort)> DiskNotReady;
    std::function<void(bool& abort)> WriteProtected;
    std::function<void(const std::string& fileName, const std::string& extendedMsg,
                       const std::string& volumeID, int code)>
        ReportError;
};

class TDiskManager {
public:
    explicit TDiskManager(platform::Volumes& volumes = platform::Volumes::System(),
                          platform::UserPrompt* prompt = nullptr)
        : volumes_(&volumes), prompt_(prompt) {}

    void SetVolumes(platform::Volumes& volumes) { volumes_ = &volumes; }
    void SetPrompt(platform::UserPrompt* prompt) { prompt_ = prompt; }

    // archiveName's volume must be readable; writeFolder, when not empty, must take
    // writes (nothing is created to find out). Problems are reported with the folder
    // as file name and volume "0" (25170 not accessible, 25171 write protected,
    // 25443 when a question was answered with abort); false then.
    bool PrepareDrive(const std::string& archiveName, const std::string& writeFolder,
                      const TDiskCallbacks& callbacks);

    // Labels the volume found by the last successful PrepareDrive; false when refused.
    bool SetVolumeLabel(const std::string& label) { return volumes_->SetLabel(Root, label); }

    // What the last successful PrepareDrive found.
    std::string Root; // the mount point, with a trailing '/'
    std::string VolumeLabel;
    int LabelNumber = 0; // the number of a label "PKBACK# nnn", else 0
    std::uint32_t SerialNumber = 0;
    std::string SerialText; // 8 upper-case hexadecimal digits
    std::string FileSystemName;
    bool ReadOnly = false;
    int DriveType = 0; // platform::DriveKind
    std::string DriveTypeName;
    std::uint64_t FreeSpace = 0;
    std::uint64_t TotalSpace = 0;

    static std::string_view DriveKindName(int driveType);
    // The decimal number after the last "PKBACK# " of a label when all of it is digits.
    static int LabelNumberOf(std::string_view label);

private:
    bool Ask(const std::function<void(bool&)>& question, const std::string& drive, int code);

    platform::Volumes* volumes_;
    platform::UserPrompt* prompt_;
    TDiskCallbacks callbacks_;
};

} // namespace qm

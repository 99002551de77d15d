/*
 * Checks a volume before a run and then records what was found. PrepareDrive first queries the
 * volume, then probes the write folder, and fills the public fields only after both have passed,
 * so a failed check leaves the values of the run before. Each failed check goes through Ask, which
 * either lets the loop try again or reports the problem and ends the call with false.
 */
#include "archive/core/DiskManager.h"

#include "archive/core/EngineError.h"
#include "archive/core/EngineNames.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace qm {

namespace fs = std::filesystem;

std::string_view TDiskManager::DriveKindName(int driveType) {
    // A removable medium's form factor is not known here: it shows as "Unknown".
    static constexpr std::array<std::string_view, 7> kNames = {
        "Unknown", "None", "Unknown", "Fixed", "Network", "CD-ROM", "RAM"};
    // The kind's number is the index, so the names must keep the order of platform::DriveKind; a
    // number outside the table shows as "Unknown".
    return driveType >= 0 && driveType < static_cast<int>(kNames.size()) ? kNames[driveType]
                                                                         : kNames[0];
}

// Searches from the end, so the last marker counts: "PKBACK# 012" gives 12, while "PKBACK# 12a"
// gives 0.
int TDiskManager::LabelNumberOf(std::string_view label) {
    constexpr std::string_view kMarker = "PKBACK# ";
    const size_t at = label.rfind(kMarker);
    if (at == std::string_view::npos) return 0;
    const std::string_view digits = label.substr(at + kMarker.size());
    // Nine digits at most fit an int, so stoi cannot overflow; the empty case needs its own test
    // because IsAllDigits accepts it.
    if (digits.empty() || digits.size() > 9 || !IsAllDigits(digits)) return 0;
    return std::stoi(std::string(digits));
}

// Puts a question until it is answered with retry (true) or abort (25443, false).
// Without the question the problem is reported as code (false).
bool TDiskManager::Ask(const std::function<void(bool&)>& question, const std::string& drive,
                       int code) {
    if (!question) {
        callbacks_.ReportError(drive, {}, "0", code);
        return false;
    }
    // Starts as true, so a handler that leaves it alone ends the retry loop.
    bool abort = true;
    question(abort);
    if (abort) callbacks_.ReportError(drive, {}, "0", msgUserCanceled);
    return !abort;
}

bool TDiskManager::PrepareDrive(const std::string& archiveName, const std::string& writeFolder,
                                const TDiskCallbacks& callbacks) {
    callbacks_ = callbacks;
    if (!callbacks_.ReportError) callbacks_.ReportError = [](auto&&...) {};
    try {
        std::error_code ec;
        const fs::path archive = fs::absolute(archiveName.empty() ? "." : archiveName, ec);
        const std::string drive = archive.parent_path().string();

        std::optional<platform::VolumeInfo> info;
        while (!(info = volumes_->Query(drive)))
            if (!Ask(callbacks_.DiskNotReady, drive, msgNotAccessible)) return false;
        if (!writeFolder.empty()) {
            while (!volumes_->AcceptsWrites(writeFolder))
                if (!Ask(callbacks_.WriteProtected, writeFolder, msgWriteProtected)) return false;
            // Another disk may have been put in while the question was open.
            info = volumes_->Query(drive);
        }
        // Entered only when the second query, after the write probe, found no volume.
        while (!info && !(info = volumes_->Query(drive))) {
            const std::string text = drive + " " + std::string(MessageText(msgNotAccessible)) +
                                     "\n\n" + std::strerror(errno);
            if (!prompt_ || !prompt_->AskRetryCancel(text)) {
                callbacks_.ReportError(drive, {}, "0", msgNotAccessible);
                return false;
            }
        }
        if (info->Kind == platform::DriveKind::NoRoot) {
            callbacks_.ReportError(drive, {}, "0", msgNotAccessible);
            return false;
        }

        Root = AppendDirTail(info->MountPoint.string());
        VolumeLabel = info->Label;
        LabelNumber = LabelNumberOf(VolumeLabel);
        SerialNumber = info->Serial;
        // Eight digits and the terminating null.
        char hex[9];
        std::snprintf(hex, sizeof hex, "%08X", SerialNumber);
        SerialText = hex;
        FileSystemName = info->FileSystem;
        ReadOnly = info->ReadOnly;
        DriveType = static_cast<int>(info->Kind);
        DriveTypeName = DriveKindName(DriveType);
        FreeSpace = info->FreeBytes;
        TotalSpace = info->TotalBytes;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace qm

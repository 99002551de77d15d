#pragma once
// Spreads archives over the disks of a fake drive through a plain component: the disk
// questions are answered by putting the disks in in order, and what was asked and
// reported is recorded.
#include "archive/formats/zip/DiskSpan.h"
#include "archive/core/ZipCommon.h"
#include "platform/testing/FakeDrive.h"

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace qm::testing {

class SpanRig {
public:
    explicit SpanRig(const std::filesystem::path& root) : drive(root) {
        zip.DiskManager.SetVolumes(drive);
        zip.OnError = [this](TZipCommon&, const std::string& file, const std::string& extended,
                             const std::string& volume, int code) {
            errors.push_back(std::to_string(code) + " " +
                             std::filesystem::path(file).filename().string() + " " + extended +
                             " " + volume);
        };
        insert = [this](int volume) {
            if (volume > drive.DiskCount()) return false;
            drive.Insert(volume - 1);
            return true;
        };
    }

    // count empty disks of capacity bytes, the first of them in the drive.
    void AddDisks(int count, std::uint64_t capacity) {
        for (int i = 0; i < count; ++i)
            drive.AddDisk(capacity, 0x5000u + static_cast<std::uint32_t>(drive.DiskCount()));
        if (drive.Inserted() < 0) drive.Insert(0);
    }

    bool Spread(TStream32& source, const std::function<void(TDiskSpanObj&)>& adjust = {}) {
        TDiskSpanObj span(zip, source, Archive().string());
        span.OnInsertDisk = [this](TZipCommon&, const std::string& number, bool& cancel) {
            questions.push_back(number);
            // A run that keeps asking is a fault of the test's own: it ends here.
            if (questions.size() < 50) cancel = !insert(std::stoi(number));
        };
        if (adjust) adjust(span);
        return span.WriteArchive();
    }

    std::filesystem::path Archive() const { return drive.Drive() / "x.zip"; }
    std::filesystem::path Volume(int disk) { return drive.Disk(disk).Folder / "x.zip"; }

    // Copies the volumes of the first count disks out as a split set: x.z01, x.z02, ...
    // and x.zip for the last.
    void CopyOut(const std::filesystem::path& folder, int count) {
        std::filesystem::create_directories(folder);
        for (int disk = 0; disk < count; ++disk) {
            char name[16];
            std::snprintf(name, sizeof name, "x.z%02d", disk + 1);
            std::filesystem::copy_file(Volume(disk),
                                       folder / (disk + 1 == count ? std::string("x.zip") : name),
                                       std::filesystem::copy_options::overwrite_existing);
        }
    }

    FakeDrive drive;
    TZipCommon zip;
    std::vector<std::string> questions, errors;
    // Puts the disk for a volume number in; false cancels the question.
    std::function<bool(int volume)> insert;
};

} // namespace qm::testing

#pragma once
// Spreads a finished zip archive over removable disks for the zip writer: the entries
// as they stand, each local header kept whole on one disk; the directory records
// naming the disk and offset of their local headers; the directory, end record and
// archive comment together on the last disk when they fit on one. The first volume of
// an archive that needs several disks begins with the spanning marker; every disk is
// labelled "PKBACK# nnn". The volumes all carry the archive's name: the application
// changes the disk in OnInsertDisk.
#include "archive/core/EngineEvents.h"
#include "archive/formats/zip/SpanSource.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qm {

class TZipCommon;

class TDiskSpanObj {
public:
    // zip is the writer served: the sender of the questions, its cancel flag, disk
    // manager, delete options, error reporting and progress. source holds the finished
    // archive; archiveName is where each volume is written.
    TDiskSpanObj(TZipCommon& zip, TStream32& source, std::string archiveName);
    ~TDiskSpanObj();
    TDiskSpanObj(const TDiskSpanObj&) = delete;
    TDiskSpanObj& operator=(const TDiskSpanObj&) = delete;

    // The writer's questions, copied in by it. OnDiskSpanFileExists unassigned skips:
    // a disk that holds the archive's name already ends the run.
    TOnInsertDisk OnInsertDisk;
    TOnClearDisk OnClearDisk;
    TOnFileExists OnDiskSpanFileExists;
    // Left free on the first disk besides the 10000 bytes every first disk keeps.
    std::int64_t LeaveSpaceOnFirstDisk = 0;

    // Writes the archive over as many disks as it needs. False when the source is not
    // a whole single-file zip archive (nothing is asked, nothing written), when a disk
    // question is cancelled or unassigned, or when a volume cannot be written.
    bool WriteArchive();

private:
    bool WriteEntries(std::vector<TSpanEntry>& entries);
    bool WriteDirectory(const std::vector<TSpanEntry>& entries, std::int64_t directorySize,
                        const std::string& comment);
    // Next disk: the volume is closed and the next one prepared.
    bool NextDisk();
    // Changes disk first when count bytes do not fit on this one but something is
    // written to it already.
    bool KeepTogether(std::int64_t count);
    // Writes across volumes, changing disk whenever the current one is full.
    bool Write(const void* buffer, std::int64_t count);
    bool Copy(std::int64_t from, std::int64_t count);

    bool PrepareDisk();
    bool Refresh();
    bool AskInsert();
    // The archive's name on the disk in place may be written over (the file is gone
    // then): the question's answer.
    bool ClearOldVolume();
    bool ClearDisk();
    bool CreateVolume();
    bool Fail();
    void Progress(int done, int total);

    TZipCommon& zip_;
    TStream32& source_;
    std::string archiveName_;
    std::unique_ptr<TFileStream32> volume_;
    int volumeNumber_ = 1;
    std::uint32_t lastSerial_ = 0;
    std::int64_t reserve_ = 0;
    // Free space left on the disk for this volume, and the volume's size.
    std::int64_t free_ = 0;
    std::int64_t volumeSize_ = 0;
    TZipEndOfCentralDir end_{};
};

} // namespace qm

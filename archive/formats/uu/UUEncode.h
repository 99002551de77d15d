#pragma once
// The UU, XX and Base64 writer: encodes ArchiveFile, the file to encode, into
// OutFilename, split into volumes of KBytesPerVolume KiB when that is above 0.
#include "archive/core/CompBase.h"
#include "archive/formats/uu/UuEncoder.h"

#include "platform/PosixFile.h"

#include <memory>
#include <string>
#include <vector>

namespace qm {

// Compress runs the encoding (one file: FilesCompressed is 1 when it was written
// whole). Unlike an archive writer's, ArchiveFile is the input: it never gets DefaultExt.
class TUUEncode : public TCompBase {
public:
    TUUEncode();

    // As the writer's, but ArchiveFile keeps its name.
    void SetDefaultExt(const std::string& value);
    // The file to encode; OutFilename becomes its name with DefaultExt in place of its
    // extension. ArcType is atUUE while it is set.
    void SetArchiveFile(const std::string& name) override;
    void SetArcType(TArcType value) override;
    const std::string& OutFilename() const { return outFilename_; }
    // DefaultExt is appended to a name without a dot; "." clears the name.
    void SetOutFilename(const std::string& name);
    // 0: one output file; else volumes of this many KiB.
    int KBytesPerVolume = 0;
    bool WriteTableToFile = false;
    // The files the last run put in place, OutFilename first and then each further
    // volume in order; empty when the run wrote nothing.
    const std::vector<std::string>& WrittenFiles() const { return written_; }

protected:
    void DoCompress(TCompHeaderObj& headerList) override;
    int GetHeadSize() const override { return 0; }
    const void* GetHeadPtr() const override { return nullptr; }
    std::string OwnDefaultExt() const override { return ".uue"; }

private:
    // Whether the existing output may be replaced (it was removed, or the answer was
    // to overwrite); true when there is none.
    bool ClearOutput();
    bool UuEncodeFile();
    void OpenVolume(const std::string& name);
    void CloseVolume();
    // Puts every volume written in place of its name; false when one cannot be.
    bool CommitVolumes();

    std::string outFilename_;
    // Each volume is written beside its name and renamed over it at the end.
    struct Volume {
        std::string name;
        std::unique_ptr<platform::ReplacementFile> file;
    };
    std::vector<Volume> volumes_;
    std::vector<std::string> written_;
    platform::FileHandle volume_ = platform::kInvalidHandle;
    // The source file's modification time, given to every volume with daFileDate.
    struct timespec sourceTime_ {};
};

} // namespace qm

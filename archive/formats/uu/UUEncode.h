#pragma once
// The UU, XX and Base64 writer: encodes ArchiveFile, the file to encode, into
// OutFilename, split into volumes of KBytesPerVolume KiB when that is above 0.
#include "archive/core/ZipCommon.h"
#include "archive/formats/uu/UuEncoder.h"

#include <string>

namespace qm {

class TUUEncode : public TZipCommon {
public:
    TUUEncode();

    // Encodes ArchiveFile; the number of files encoded (0 or 1).
    int Compress();

    TSwitch Switch = swAdd;
    TCompressMethod CompressMethod() const { return compressMethod_; }
    // Only cmUUEncode, cmXXEncode and cmBase64 are taken.
    void SetCompressMethod(TCompressMethod value);
    const std::string& DefaultExt() const { return defaultExt_; }
    // Kept in lower case; empty or "." restores ".uue".
    void SetDefaultExt(const std::string& value);
    // The file to encode; OutFilename becomes its name with DefaultExt in place of its
    // extension. The name itself is never changed.
    void SetArchiveFile(const std::string& name) override;
    const std::string& OutFilename() const { return outFilename_; }
    // DefaultExt is appended to a name without a dot; "." clears the name.
    void SetOutFilename(const std::string& name);
    // 0: one output file; else volumes of this many KiB.
    int KBytesPerVolume = 0;
    bool WriteTableToFile = false;

protected:
    void DoCompress();

private:
    // Whether the existing output may be replaced (it was removed, or the answer was
    // to overwrite); true when there is none.
    bool ClearOutput();
    bool UuEncodeFile();
    void OpenVolume(const std::string& name);
    void CloseVolume();

    TCompressMethod compressMethod_ = cmUUEncode;
    std::string defaultExt_ = ".uue";
    std::string outFilename_;
    platform::FileHandle volume_ = platform::kInvalidHandle;
    // The source file's modification time, given to every volume with daFileDate.
    struct timespec sourceTime_ {};
    int filesEncoded_ = 0;
};

} // namespace qm

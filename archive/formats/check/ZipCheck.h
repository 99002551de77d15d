#pragma once
// The integrity tester: tests every selected entry of ArchiveFile through a reader of
// the archive's type, writing nothing, and reports each entry's verdict through
// OnStatus.
#include "archive/core/UnBase.h"

#include <functional>
#include <string>

namespace qm {

using TOnIntegrityEnd = std::function<void(TZipCommon& sender, const std::string& fileName)>;
using TOnIntegrityStatus =
    std::function<void(TZipCommon& sender, const std::string& fileName, bool passFail)>;

class TZipCheck : public TZipCommon {
public:
    TZipCheck();

    // Tests ArchiveFile; the outcome arrives through OnStatus, errors through OnError.
    void Activate();

    TOnChangeArchive OnChangeArchive;
    TOnIntegrityEnd OnEnd;
    TOnIntegrityStatus OnStatus;
    // The readers' form of the question, handed to the reader.
    TUnBase_OnFileExists OnFileExists;

    // The reader's output routine: no output, the block decrypted when asked and summed
    // into the reader's CRC.
    static std::int32_t TestOutput(TUnBase& reader, int updateCrc, std::int32_t count, int crcKind,
                                   bool decrypt, void* buffer);

private:
    void Configure(TUnBase& reader);
    void RunReader();
    // The reader's OnEnd: OnStatus with the verdict, then OnEnd, both with the reader as
    // sender.
    void RelayEnd(TZipCommon& reader, const std::string& fileName, bool crcPass);
    // The reader's OnNextVolume, passed on with the tester as sender.
    void RelayNextVolume(std::string& volumeName, const std::string& volumeID, bool exists,
                         bool& cancel);

    // The tar a gzip handed over during the run, when it did.
    std::string nestedTar_;
};

} // namespace qm

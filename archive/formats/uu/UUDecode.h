#pragma once
// The UU and XX reader: decodes the one file a uuencoded or xxencoded text carries,
// across the volumes of a set when the text was split.
#include "archive/core/UnBase.h"
#include "archive/formats/uu/UuDecoder.h"

#include <cstdint>
#include <vector>

namespace qm {

class TUUDecode : public TUnBase {
public:
    TUUDecode();

    // Header lines examined for "begin".
    int MaxHeaderLines = 100;
    // The number of the archive in its set; the next volume has the next number.
    int VolumeStartNum() const { return volumeStartNum_; }
    // Values above 10 are taken as 10.
    void SetVolumeStartNum(int value);
    TNextVolumeName NextVolumeName = nvChangeExt;
    bool VolumeLongFilenames = false;

protected:
    void ExtractIt(std::unique_ptr<TFileStream32>& archive) override;

private:
    // Reads the input from archive, with progress.
    void AttachInput(TFileStream32& archive);
    // Decodes the volumes from the current one on; true when "end" was reached.
    bool DecodeVolumes(std::unique_ptr<TFileStream32>& archive);
    // Opens the volume after the current one and passes its header; false when none
    // was given or it could not be opened.
    bool NextVolume(std::unique_ptr<TFileStream32>& archive, int number);
    void UuWriteBytes(const std::uint8_t* bytes, std::size_t count);
    void FlushOutput();
    // The verdict of the run: the data decoded whole and agrees with its "size" line.
    bool DecodedWhole(bool ended);

    int volumeStartNum_ = 1;
    UuDecoder decoder_;
    UuLineInput input_;
    std::string volume_;
    std::int64_t volumeRead_ = 0, volumeSize_ = 0;
    std::vector<std::uint8_t> output_;
    std::size_t outputFill_ = 0;
    std::uint64_t written_ = 0;
    platform::FileHandle handle_ = platform::kInvalidHandle;
};

} // namespace qm

#pragma once
// Extracts and tests ARJ archives: stored entries, methods 1 to 3 through the LZH
// decoder, method 4 ("fastest"), garbled entries, folders and volume labels, and
// files continued from one volume to the next.
#include "archive/core/UnBase.h"
#include "archive/formats/arj/ArjHeader.h"

#include <string>
#include <vector>

namespace qm {

inline constexpr int msgArjUnknownFileType = 25327;
inline constexpr int msgArjVersionError = 25402;

class TUnArj : public TUnBase {
protected:
    void ExtractIt(std::unique_ptr<TFileStream32>& archive) override;

private:
    struct Record {
        std::int64_t offset;
        std::uint16_t accessMode;
        // Why the entry cannot be decoded (a message), 0 when it can.
        int refusal = 0;
    };
    // The first pass over the current volume from walkPos_: the selected entries.
    std::vector<Record> ArjCollect(TFileStream32& archive);
    void ArjExtractAll(TFileStream32& archive, const std::vector<Record>& records);
    void ArjExtractEntry(TFileStream32& archive, const TArjHeader& header);
    // Decodes one attempt of the entry's data into handle.
    void DecodeData(TFileStream32& archive, const TArjHeader& header, platform::FileHandle handle);
    bool ArjGetPassword(const TArjHeader& header);
    // Asks for and opens the next volume; false when there is none.
    bool OpenNextVolume(std::unique_ptr<TFileStream32>& archive);
    // Gives the failed verdict of a file whose later parts never came.
    void FailWithheld();

    std::int64_t walkPos_ = 0;
    int volume_ = 0;
    // The main header's name joined with the archive's folder: volumes are named from it.
    std::string volumeBase_;
    // The last header of the pass continues in the next volume.
    bool continues_ = false;
    // The first entry of a volume opened to continue a file.
    bool continuing_ = false;
    // A file that goes on in the next volume has one verdict, given with its last part:
    // its entry and output names until then, and whether its parts so far passed.
    std::string withheld_;
    std::string withheldOutput_;
    bool partsPassed_ = true;
    std::string remembered_;
    bool dialogCancelled_ = false;
};

} // namespace qm

#include "tools/arctool/ZipDisks.h"

#include "archive/core/EngineError.h"
#include "archive/formats/zip/ZipDetect.h"

#include <cctype>
#include <filesystem>

namespace arctool {

using namespace qm;

namespace {

// The volume letter of a split zip set: z, in the case of the archive's extension.
char ZipVolumeLetter(const std::string& archive) {
    const std::string ext = std::filesystem::path(archive).extension().string();
    return ext.size() > 1 && std::isupper(static_cast<unsigned char>(ext[1])) ? 'Z' : 'z';
}

// Puts disk number (1 the first) of archive's set in place, or reports it missing.
void PutDisk(TZipCommon& c, const std::string& archive, int number, bool& cancel) {
    const bool last = number == ZipDetection(c.ArchiveDetail).EndRecord.DiskNumber + 1;
    c.VolumeLetter = ZipVolumeLetter(archive);
    const std::string name = last ? archive : c.BuildVolumeName(archive, number);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(name, ec)) {
        c.ReportError(name, {}, std::to_string(number), msgFileNotFound);
        return;
    }
    c.StoreArchiveFile(name);
    cancel = false;
}

} // namespace

void AnswerZipDisks(TZipCommon& component, const std::string& archive) {
    component.OnGetZipLastDisk = [archive](TZipCommon& c, bool& cancel) {
        c.StoreArchiveFile(archive);
        cancel = false;
    };
    component.OnGetZipFirstDisk = [archive](TZipCommon& c, bool& cancel) {
        PutDisk(c, archive, 1, cancel);
    };
    component.OnGetZipNextDisk = [archive](TZipCommon& c, const std::string& number, bool& cancel) {
        PutDisk(c, archive, std::stoi(number), cancel);
    };
}

} // namespace arctool

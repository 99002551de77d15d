/*
 * Gives the callback signatures through which components tell their owner of progress and put
 * questions to it. Plain values and const references carry information out; non-const references
 * other than the sender carry the answer back, so the raiser must set each one to a sensible
 * default before the call, as a handler may leave it untouched. The handlers are std::function
 * objects: an empty one throws std::bad_function_call when called, so it has to be tested first.
 * Handlers return nothing, and a raiser reads the answer from its own variable after the call.
 */
#pragma once
// The events of the archive components: the sender first, answers by reference.
#include "archive/core/DateTime.h"
#include "archive/core/EngineTypes.h"

#include <cstdint>
#include <functional>
#include <string>

namespace qm {

// A forward declaration is enough because the signatures use the class only by reference; a
// handler that touches the sender's members needs the full definition. Aliases with equal
// signatures are one type to the compiler: TOnDiskError and TOnGetZipDisk are interchangeable, and
// so are TOnRecurseDir, TOnRemoveTempfile and TOnReadFile, so a handler assigned to the wrong
// event of such a group compiles without complaint. In the header state below the bits add up: 5
// means a local header and an end record were found, but no central record.
class TZipCommon;

// The bits of a zip archive's header state: 1 local header, 2 central record, 4 end
// record found.
using THeaderTypeState = std::uint8_t;

using TNotifyEvent = std::function<void(TZipCommon& sender)>;
using TOnBegin =
    std::function<void(TZipCommon& sender, const std::string& fileName, int count, bool& extract)>;
using TOnEnd = std::function<void(TZipCommon& sender, const std::string& fileName, bool crcPass)>;
using TOnError =
    std::function<void(TZipCommon& sender, const std::string& fileName,
                       const std::string& extendedMsg, const std::string& volumeID, int eCode)>;
using TOnProgress = std::function<void(TZipCommon& sender, std::uint8_t progressByFile,
                                       std::uint8_t progressByArchive)>;
using TOnRead = std::function<void(TZipCommon& sender, std::int64_t offset, int filenum)>;
using TOnElapsedTime = std::function<void(TZipCommon& sender, float elapsedTime)>;
using TOnGetPassword = std::function<void(TZipCommon& sender, const std::string& fileName,
                                          std::string& password, bool& tryAgain)>;
using TOnNextVolume = std::function<void(TZipCommon& sender, std::string& volumeName,
                                         const std::string& volumeID, bool exists, bool& cancel)>;
// Writers' form.
using TOnFileExists = std::function<void(TZipCommon& sender, const std::string& fileName,
                                         TDateTime fileDate, TOverwriteMode& overwriteMode)>;
// Readers' form.
using TUnBase_OnFileExists =
    std::function<void(TZipCommon& sender, const std::string& fileName, std::string& newFilename,
                       TOverwriteMode& overwriteMode)>;
using TOnDeleteFile =
    std::function<void(TZipCommon& sender, const std::string& fileName, int count, int maxCount)>;
using TOnScanFileEvent = std::function<void(TZipCommon& sender, const std::string& fileName,
                                            int filesCount, double filesSize)>;
using TOnRecurseDir = std::function<void(TZipCommon& sender, const std::string& directory)>;
using TOnChangeArchive =
    std::function<void(TZipCommon& sender, const std::string& archiveName, TArcType arcType)>;
using TOnNestedTarFile =
    std::function<void(TZipCommon& sender, const std::string& fileName, bool& doUnTar)>;
using TOnCorruptZipHeader =
    std::function<void(TZipCommon& sender, THeaderTypeState headFlag, bool& cancel)>;
using TOnGetZipDisk = std::function<void(TZipCommon& sender, bool& cancel)>;
using TOnGetZipFirstDisk = TOnGetZipDisk;
using TOnGetZipLastDisk = TOnGetZipDisk;
using TOnInsertDisk =
    std::function<void(TZipCommon& sender, const std::string& volumeName, bool& cancel)>;
using TOnGetZipNextDisk = TOnInsertDisk;
using TOnDiskError = std::function<void(TZipCommon& sender, bool& abort)>;
using TOnClearDisk =
    std::function<void(TZipCommon& sender, const std::string& drive, std::int64_t requiredSpace,
                       std::int64_t freeSpace, std::int64_t totalSpace, bool& cancel)>;
using TOnNonWriteableArchive =
    std::function<void(TZipCommon& sender, const std::string& archiveFile, bool& writeToFile)>;
using TOnRenameFile =
    std::function<void(TZipCommon& sender, const std::string& fileName, std::string& newFilename)>;
using TOnRenameDupeFile = std::function<void(TZipCommon& sender, const std::string& fileName,
                                             std::string& newFilename, bool& rename)>;
using TOnReplaceFile = std::function<void(
    TZipCommon& sender, const std::string& fileName, const std::string& newFilename, TDateTime date,
    TDateTime newDate, std::uint32_t fileSize, std::uint32_t newFileSize, int attr, int newAttr,
    bool& replace)>;
using TOnRemoveTempfile = std::function<void(TZipCommon& sender, const std::string& fileName)>;
using TOnTotals = std::function<void(TZipCommon& sender, double unpackSize, double packSize,
                                     int ratio, int numFiles)>;
using TOnReadFile = std::function<void(TZipCommon& sender, const std::string& fileName)>;

} // namespace qm

#pragma once
// The base of every archive component (lister, readers, writers, tester, runner):
// the archive and its type, the settings and events all of them carry, the values of
// the current entry and the totals, the block input and output that readers and
// writers go through (decryption, encryption, CRC, text translation), output naming,
// volume naming, progress, cancel and error reporting.
#include "archive/core/ArcDetect.h"
#include "archive/core/ArcTimer.h"
#include "archive/core/ArchiveEntry.h"
#include "archive/core/CoderInfo.h"
#include "archive/core/DiskManager.h"
#include "archive/core/EngineError.h"
#include "archive/core/EngineEvents.h"
#include "archive/core/TempFileStream.h"
#include "archive/core/ZipCrypt.h"
#include "platform/EventPump.h"
#include "platform/PosixFile.h"
#include "platform/UserPrompt.h"

#include <algorithm>
#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qm {

// A question about a volume answered this many times in a row with the same answer,
// which does not give what was asked, fails: a handler that cannot bring the volume
// is not asked for ever.
inline constexpr int kSameAnswerLimit = 8;

// The archive a component works on, with what the type detection learns about it.
class TRegisterZipLister {
public:
    virtual ~TRegisterZipLister() = default;

    const std::string& ArchiveFile() const { return archiveFile_; }
    // Detects the file's type; a missing file leaves the name empty and the type atNA.
    // A valid type also sets the volume letter and number.
    virtual void SetArchiveFile(const std::string& name);
    TArcType ArcType() const { return arcType_; }
    // The type of ArchiveFile is detected again; without an archive the value is kept.
    virtual void SetArcType(TArcType value);
    // Plain stores, for components that set the archive and its type themselves.
    void StoreArchiveFile(const std::string& name) { archiveFile_ = name; }
    void StoreArcType(TArcType value) { arcType_ = value; }

    // The detection proper: the type of fileName, filling the archive size and start
    // and the archive's detail.
    TArcType GetArcType(const std::string& fileName);
    // Takes what a detection found as the archive's size, start and detail; its type.
    TArcType TakeDetection(TDetectResult found);
    // Opens fileName for reading and records its size (0 on failure); false when it
    // cannot be opened.
    bool OpenArchiveHandle(platform::FileHandle& handle, const std::string& fileName);

    int ZipCmntBufSize() const { return zipCmntBufSize_; }
    // Clamped to 2000..32767.
    void SetZipCmntBufSize(int value);

    std::int64_t ArchiveSize = 0;
    // Offset of the first header that a walk reads.
    std::int64_t ArchiveStart = 0;
    // Multi-volume sets: the number of the next volume and the letter of volume names.
    int VolumeNumber = 0;
    char VolumeLetter = 0;
    bool EncryptHeaders = false;

    // What the detection's format search learnt of the archive (where its directory
    // lies, ...); only the archive's format reads it, and empty for most formats.
    std::any ArchiveDetail;

protected:
    std::string archiveFile_;
    TArcType arcType_ = atNA;
    int zipCmntBufSize_ = 0;
};

// Output modes of a component.
enum TOutputMode : int { omFile = 0, omTest = 7, omAppend = 8 };

using TReadBlockProc = std::function<std::int32_t(platform::FileHandle handle, void* buffer,
                                                  std::int32_t count, bool decrypt, int crcKind)>;
// Writes a block; it changes the block's bytes only to (de)cipher them, when crypt is
// set, so a reader may hand it bytes it holds elsewhere.
using TWriteBlockProc =
    std::function<std::int32_t(platform::FileHandle& handle, int updateCrc, std::int32_t count,
                               int crcKind, bool crypt, void* buffer)>;
using TProgressProc = std::function<void(int byFile, int byArchive)>;

// The settings every component carries. A component hands them to another one it
// runs in one assignment (Settings() = ...).
struct TComponentSettings {
    std::vector<std::string> FileSpec;
    std::vector<std::string> ExcludeSpec;
    TarcFileAttrs Attributes = AttrSet(fsZeroAttr, fsReadOnly, fsArchive);
    TarcFileAttrs AttributesEx = 0;
    bool AsciiTranslation = false;
    bool ConfirmOverwrites = false;
    TDateAttribute DateAttribute = daFileDate;
    TDeleteOptions DeleteOptions = doAllowUndo;
    bool IncludeHiddenDirs = false;
    TOverwriteMode OverwriteMode = omOverwrite;
    std::string Password;
    std::vector<std::string> Passwords;
    int PasswordAttempts = 3;
    bool RecurseDirs = true;
    TStoredDirNames StoredDirNames = sdRelative;
    bool UseStoredDirs = true;
    bool TranslateOemChar = true;
    // A writer's common folder of its masks (sdExplorer_* stored names).
    std::string DefaultDir;
};

// The events every component carries, handed over like the settings (Events() = ...).
struct TComponentEvents {
    TNotifyEvent OnActivate, OnDeactivate;
    TOnBegin OnBegin;
    TOnEnd OnEnd;
    TOnError OnError;
    TOnProgress OnProgress;
    TOnRead OnRead;
    TOnElapsedTime OnElapsedTime;
    TOnGetPassword OnGetPassword;
    TOnNextVolume OnNextVolume;
    TOnFileExists OnFileExists;
    TOnDeleteFile OnDeleteFile;
    TOnCorruptZipHeader OnCorruptZipHeader;
    TOnGetZipFirstDisk OnGetZipFirstDisk;
    TOnGetZipNextDisk OnGetZipNextDisk;
    TOnGetZipLastDisk OnGetZipLastDisk;
    TOnInsertDisk OnInsertDisk;
    TOnDiskError OnDiskInDrvErr, OnDiskWriteProtectErr;
    TOnNestedTarFile OnNestedTarFile;
    TOnRemoveTempfile OnRemoveTempfile;
};

class TZipCommon : public TRegisterZipLister,
                   public TComponentSettings,
                   public TComponentEvents {
public:
    TComponentSettings& Settings() { return *this; }
    const TComponentSettings& Settings() const { return *this; }
    TComponentEvents& Events() { return *this; }
    const TComponentEvents& Events() const { return *this; }

    TZipCommon();
    ~TZipCommon() override = default;
    TZipCommon(const TZipCommon&) = delete;
    TZipCommon& operator=(const TZipCommon&) = delete;

    void SetAttribute(TarcFileAttr attr, bool include);
    void SetAttributeEx(TarcFileAttr attr, bool include);

    // The folder for temporary files: an empty value means the system's. A missing
    // folder is created when the user agrees (Prompt), else the system's is taken.
    void SetTempDir(const std::string& value);
    // The stored folder when it exists, else (stored from then on) the system's.
    std::string GetTempDir();

    // The folder entries are extracted into, with a trailing '/'; an empty value means
    // the archive's own folder (empty without an archive).
    const std::string& ExtractDir() const { return extractDir_; }
    virtual void SetExtractDir(const std::string& value);

    // The current entry, valid in OnRead, OnBegin and OnEnd and after a run.
    TArchiveEntry Entry;
    // The first two bytes of the archive, little-endian (the gzip family's signature).
    std::uint16_t ArchiveSignature = 0;
    int FileCount = 0;
    double TotalPackedSize = 0;
    double TotalUnpackedSize = 0;

    // The cancel flag in force: the component's own unless it shares another's.
    bool* CancelPtr;
    virtual bool GetCancel() const { return *CancelPtr; }
    // Setting it reports 25443 for the archive, with the output name as extended text.
    virtual void SetCancel(bool value);

    // Run state.
    int OutputMode = omFile;
    std::string OutputName;
    TArchiveCounters Counters;
    // The newest file date of the run (Unix seconds), for daMaxFileDate.
    std::optional<std::int64_t> MaxFileTime;
    std::vector<std::string> SkipExtensions;
    static constexpr int kVersionMajor = 4;
    static constexpr int kVersionMinor = 8;
    TCodecState Codec;
    TarcTimer Timer;
    TDiskManager DiskManager;
    platform::EventPump* Pump = nullptr;
    platform::UserPrompt* Prompt = nullptr;

    // Block routines, pointing at the component's own unless replaced.
    TReadBlockProc ReadBlockProc;
    TWriteBlockProc EncryptAndWriteProc;
    TWriteBlockProc DecryptAndWriteProc;
    TProgressProc ProgressProc;

    virtual std::int32_t EncryptAndWrite(platform::FileHandle& handle, int updateCrc,
                                         std::int32_t count, int crcKind, bool encrypt,
                                         void* buffer);
    virtual TDateTime DosDateToDateTime(std::uint32_t dosDate) const;
    virtual std::int32_t DecryptAndWrite(platform::FileHandle& handle, int updateCrc,
                                         std::int32_t count, int crcKind, bool decrypt,
                                         void* buffer);
    // The name of volume number of the archive name; empty for an empty name or a
    // negative number.
    virtual std::string BuildVolumeName(const std::string& name, int number);
    // Reads count bytes (one read; a failure counts as 0), decodes and sums them.
    virtual std::int32_t ReadBlock(platform::FileHandle handle, void* buffer, std::int32_t count,
                                   bool decrypt, int crcKind);
    virtual void ClearSkipExtensions() { SkipExtensions.clear(); }
    // The one way from a stored name to a local path (see the .cpp); empty name clears
    // the output name; a name of nothing but "." parts ("./") names ExtractDir itself.
    // A name that would leave ExtractDir, or lead through a link below it, is refused
    // with 25244 and leaves the output name empty: false then.
    virtual bool SetOutputName(const std::string& name);
    virtual void DecodeBuffer(bool decrypt, void* buffer, std::int32_t length);
    // Runs once the archive file is written, before it is checked and moved sources are
    // erased: a writer whose archive takes a further step (tar's gzip) takes it here.
    virtual void FinishWrittenArchive() {}
    // Fires OnError (code 25443 while cancelled), then raises kind with the message's
    // text unless cancelled. The timer does not count the handler's time.
    virtual void RaiseError(TExceptClass kind, const std::string& fileName,
                            const std::string& extendedMsg, const std::string& volumeID, int code);
    // Fires OnError (code 25443 while cancelled); the caller goes on.
    virtual void ReportError(const std::string& fileName, const std::string& extendedMsg,
                             const std::string& volumeID, int code);
    // 25136 for the current output name, raised as E_RAISE.
    void RaiseWriteError();
    // A write to the output that stored less than given: the disk-full message raised
    // as a write error, else 25136 (nothing is raised while cancelled).
    void RaiseWriteFailure(bool diskFull);

    // The method column text of an entry of the current archive type.
    std::string GetMethodName(int method, int flags) const;
    // The attribute column text: "ardh"-style, or "drwxr-xr-x"-style for ACE (not
    // self-extracting) and RAR entries from Unix hosts; empty for an invalid type.
    std::string GetAttrString(int attr, char fillChar) const;
    static std::string GetFileTypeName(const std::string& fileName);
    // The date given to a written or extracted file, by DateAttribute.
    std::uint32_t GetFileDate(std::uint32_t dosDate) const;
    // The same in Unix seconds.
    std::int64_t GetFileTime(std::int64_t unixTime) const;
    // Notes a file date of the run (DOS or Unix) for daMaxFileDate.
    void NoteFileDate(std::uint32_t dosDate) { NoteFileTime(DosDateTimeToUnix(dosDate)); }
    void NoteFileTime(std::int64_t unixTime) {
        MaxFileTime = std::max(MaxFileTime.value_or(unixTime), unixTime);
    }

    // The stored form of a local file name, by StoredDirNames.
    std::string StoredName(const std::string& name, const std::string& rootDir) const;
    bool MatchesExclude(const std::string& name, const std::string& rootDir) const;

    // Reads a name of length bytes, whole, through ReadBlockProc.
    std::string ReadNameBuffer(platform::FileHandle source, std::int32_t length);
    void UpdateCrc(int crcKind, const void* buffer, std::int32_t length);
    // Writes count bytes in the file modes (nothing in test mode, which still counts
    // and sums them). With AsciiTranslation a line feed not preceded by a carriage
    // return, also across blocks, goes out as CR LF; the CRC covers the bytes given.
    // A short write is reported for the output name and raised (RaiseError): EWriteError
    // 25160 when the disk is full, else E_RAISE 25136.
    std::int32_t WriteBlock(platform::FileHandle handle, void* buffer, int updateCrc,
                            std::int32_t count, int crcKind);
    // Ends a file's output: its handle is closed unless the caller keeps it open.
    bool CloseOutput(platform::FileHandle handle, bool keepOpen = false);
    bool OutputIsFile() const { return OutputMode == omFile; }
    // A new file, or the rest of one continued from the volume before.
    bool OutputWritesFile() const { return OutputMode == omFile || OutputMode == omAppend; }

    // File opening with a 25235 report on failure.
    platform::FileHandle CreateFileHandle(const std::string& fileName, platform::FileAccess access,
                                          platform::FileDisposition disposition);
    platform::FileHandle CreateWriteFile(const std::string& fileName, bool overwrite);
    platform::FileHandle OpenAppendFile(const std::string& fileName);

    // Asks OnNextVolume until the named volume exists; false when refused, or when
    // kSameAnswerLimit answers in a row named the same missing file (25192).
    bool AskNextVolume(std::string& volumeName, int volumeID);
    // Replaces stream with the next volume of volumeName's set.
    bool OpenNextVolume(std::unique_ptr<TFileStream32>& stream, std::string& volumeName);

    // Percentages of the file and of the archive to ProgressProc; exceptions on the
    // way are swallowed.
    void DoProgress(double bytes, double archiveTotal, double fileSize);
    // Pumps pending events, then fires OnProgress.
    void ProgressPump(int byFile, int byArchive);
    // The progress routine of the component's temporary streams.
    void TempFileProgress(TStream32& stream);

    // Checks the volume of the archive, and that writeFolder takes writes when given,
    // asking through OnDiskInDrvErr and OnDiskWriteProtectErr.
    bool PrepareDrive(const std::string& archiveName, const std::string& writeFolder);

protected:
    // ExtractDir as an absolute path without a trailing separator, worked out once for
    // each value (a run forgets it: the current folder may have changed).
    const std::string& AbsoluteExtractDir();
    void ForgetAbsoluteExtractDir() { absoluteFor_.clear(); }

    std::string extractDir_;
    std::string tempDir_;

private:
    std::int32_t WriteTranslated(platform::FileHandle handle, const std::uint8_t* data,
                                 std::int32_t count, std::int32_t& expected);
    bool cancel_ = false;
    bool lastWrittenCr_ = false;
    std::string absoluteExtractDir_, absoluteFor_;
};

// Held for the length of one engine operation. The engine runs on the caller's
// thread and pumps events between blocks; an operation started from a handler of
// such an event while another runs is refused.
class TEngineBusyGuard {
public:
    TEngineBusyGuard();
    ~TEngineBusyGuard();
    TEngineBusyGuard(const TEngineBusyGuard&) = delete;
    TEngineBusyGuard& operator=(const TEngineBusyGuard&) = delete;
    // True when another operation was running: this one must not start.
    bool Refused() const { return refused_; }

private:
    bool refused_;
};

} // namespace qm

#pragma once
// The base of every archive reader: the extraction and test run around the format's
// ExtractIt, and the services every format uses per entry (the begin question with
// overwrite and rename handling, the output file, stored copies, date and attributes,
// the CRC verdict, password checks).
#include "archive/core/ZipCommon.h"
#include "archive/core/ZipCrypt.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qm {

class TStream32;

// Rejected password for an encrypted entry that is skipped.
inline constexpr int msgEntrySkippedPassword = 26522;

// Deletes fileName; true when it went (a missing file gives false). doAllowUndo sends it
// to the installed trash, and deletes finally when there is none.
bool EraseFile(const std::string& fileName, TDeleteOptions options);

// Every character of s moved by delta up, or down when subtract, modulo 256 (how ARJ
// passwords are modified).
std::string ShiftChars(bool subtract, std::string s, int delta);

class TUnBase : public TZipCommon {
public:
    TUnBase();

    // Extracts the selected entries; the number of files extracted.
    int Extract();
    // Decodes the selected entries and checks their CRCs, writing nothing; the number
    // of files processed.
    int Test();
    // Extract (omFile) or Test (omTest) from inside another reader's run, which holds
    // the engine: how the gzip reader hands a tar it wrote to the tar reader.
    int RunWithin(int outputMode) { return RunUnguarded(outputMode); }

    bool CreateStoredDirs = false;
    bool RestoreFileAttr = true;
    // Kept for the settings; no work depends on it.
    TCpuType CpuType = cptAuto;
    // Readers' form of the question about an existing target.
    TUnBase_OnFileExists OnFileExists;
    // A reader that hands the archive it wrote to another reader (gzip to tar) says so
    // when that reader handled it.
    TOnChangeArchive OnChangeArchive;

    // Set when a password check failed: encrypted entries are passed over for the rest
    // of the run.
    bool PasswordFailed = false;

protected:
    // The format's extraction of every selected entry. archive is the open archive, or
    // null for the types whose outside library opens it; a format may replace it with
    // another volume.
    virtual void ExtractIt(std::unique_ptr<TFileStream32>& archive) = 0;
    // Whether Password opens the entry whose encryption header is given; formats
    // without encryption keep the base's false.
    virtual bool CheckPassword(const TEncryptionHeader& /*header*/) { return false; }

    // Whether to extract the current entry (the file count grows when it says yes).
    // In append mode only the file this run opened last takes the continuation: the
    // output name goes back to the name that file got, and the count stays.
    bool BeginFile(bool isFolder);
    // Opens the output of the current entry without following links, creating its
    // folders the same way: a new file beside OutputName, which takes that name only
    // when the entry passes (EntryVerdict) and is removed when it fails, leaving what
    // held the name before as it was; in append mode, that file of the part before
    // (OutputContinues), at its end. True in test mode without opening anything.
    bool OpenOutput(platform::FileHandle& handle);
    // Creates the folder OutputName goes into, without following links.
    bool MakeOutputFolder();
    // Creates OutputName as the folder of a stored folder entry, without following
    // links; its stored permissions (attr) are given when the run ends, so that a
    // read-only folder still takes its entries.
    bool CreateStoredFolder(std::uint32_t attr);
    // Copies packedSize bytes of a stored entry to handle, summing them into the CRC of
    // crcKind; the bytes not copied.
    std::int64_t UnStore(TStream32& source, platform::FileHandle handle, std::int64_t packedSize,
                         bool encrypted, int crcKind = ckCrc32);
    // Date, close and attributes of a written file; in test mode only the name is reset.
    // The output is placed or removed here when its entry's verdict came first.
    void FinishOutput(platform::FileHandle handle, std::uint32_t attr, std::uint32_t dosDate,
                      const std::string& storedName);
    // The same for a format that holds the date as Unix seconds.
    void FinishOutputUnix(platform::FileHandle handle, std::uint32_t attr, std::int64_t unixTime,
                          const std::string& storedName);
    // Writes text as the whole file of the current entry (a link stored as its target
    // is extracted as a small file holding it), then the entry's verdict: passed when
    // it was written (the return value).
    bool ExtractText(std::string text, std::uint32_t attr, std::int64_t unixTime, int crcKind);
    // Closes an output given up before its entry ended and removes it.
    void DiscardOutput(platform::FileHandle handle);
    // The verdict for the running CRC of kind (16 or 32) or its complement.
    bool CheckCrc(int kind, std::uint32_t storedCrc) { return EntryVerdict(CrcMatches(kind, storedCrc)); }
    // Whether the running CRC of kind or its complement is storedCrc (never once cancelled).
    bool CrcMatches(int kind, std::uint32_t storedCrc);
    // The entry's verdict, told to OnEnd (or reported when it failed): a passed entry's
    // output takes its name now, a failed one's goes once it is closed (a later verdict
    // on the same output, after another password, still stands). False when the entry
    // failed or its output could not take its name.
    bool EntryVerdict(bool pass);
    // What a part's verdict does to the output, told to no one: the part of a file that
    // goes on in the next volume. False when the part failed or its output is spoiled.
    bool SettleOutput(bool pass);
    // The failed verdict of an entry that was accepted but not decoded.
    void FailCheck(int kind) { CheckCrc(kind, Codec.Accumulator(kind) ^ 1); }
    // Reads the 12-byte encryption header and finds a password that opens it.
    bool VerifyPassword(TStream32& source);
    void SkipProgress(std::int64_t packedSize);

    std::string StoredEntryName;
    // Set while the current entry's data goes on in the next volume: its output, when
    // this part passes, stays aside for the continuation instead of taking its name.
    bool OutputContinues = false;

private:
    int Run(int outputMode);
    int RunUnguarded(int outputMode);
    bool TryPassword(const TEncryptionHeader& header);
    // Removes the output of an entry that ended without a verdict for it.
    void DropStagedOutput();
    // Forgets the output, closing its handle when it is held here.
    void ReleaseStagedOutput();
    void CloseHeldHandle();
    void RestoreFolderModes();

    // The output name a file entry had before the overwrite questions, and the name
    // of the file then opened: an append continues that file only.
    std::string begunName_;
    std::string appendFrom_, appendTo_;
    std::vector<std::pair<std::string, unsigned>> folderModes_;
    // The output of the current entry until its verdict and its close have both come.
    struct StagedOutput {
        std::string staged; // the hidden name it is written under; empty while unnamed
        std::string target;
        // The output's handle; held open here once the entry is done with it while the
        // output is unnamed.
        platform::FileHandle handle = platform::kInvalidHandle;
        bool held = false;
        bool placed = false;
        bool failed = false;
        bool closed = false;
        bool spoiled = false;   // it could not be closed: it never passes
        bool continues = false; // it passed so far and goes on in the next volume
    };
    std::optional<StagedOutput> staged_;
    std::unique_ptr<std::uint8_t[]> storeBuffer_;
};

} // namespace qm

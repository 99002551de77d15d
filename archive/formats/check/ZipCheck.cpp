/*
 * Tests an archive by running a reader whose output routine throws the data away. Activate checks
 * the preconditions and times the run, RunReader makes the reader, and Configure lends it the
 * tester's settings and handlers. During Test the reader calls back into the tester, which relays
 * the events. Afterwards the passwords, and a nested tar if there was one, are taken back into the
 * tester.
 */
#include "archive/formats/check/ZipCheck.h"

#include "archive/formats/check/CheckReaders.h"

namespace qm {

TZipCheck::TZipCheck() = default;

// Decoding comes before the CRC, so the sum covers the decoded bytes. Returning count reports the
// whole block as taken although nothing is written; a count of zero or less leaves buffer and CRC
// alone.
std::int32_t TZipCheck::TestOutput(TUnBase& reader, int updateCrc, std::int32_t count, int crcKind,
                                   bool decrypt, void* buffer) {
    if (count <= 0) return 0;
    reader.DecodeBuffer(decrypt, buffer, count);
    if (updateCrc == 1) reader.UpdateCrc(crcKind, buffer, count);
    return count;
}

// OnStatus is called without a test because Activate refuses to run when it is not set.
void TZipCheck::RelayEnd(TZipCommon& reader, const std::string& fileName, bool crcPass) {
    OnStatus(reader, fileName, crcPass);
    if (OnEnd) OnEnd(reader, fileName);
}

void TZipCheck::RelayNextVolume(std::string& volumeName, const std::string& volumeID, bool exists,
                                bool& cancel) {
    if (OnNextVolume) OnNextVolume(*this, volumeName, volumeID, exists, cancel);
}

void TZipCheck::Configure(TUnBase& reader) {
    using platform::FileHandle;
    reader.DecryptAndWriteProc = [&reader](FileHandle&, int updateCrc, std::int32_t count,
                                           int crcKind, bool decrypt, void* buffer) {
        return TestOutput(reader, updateCrc, count, crcKind, decrypt, buffer);
    };
    reader.Settings() = Settings();
    // Copied as a whole before the single handlers are set: the set includes OnEnd and
    // OnNextVolume, so copying it later would replace the relays below.
    reader.Events() = Events();
    // The test is timed as a whole, by this component.
    reader.OnElapsedTime = nullptr;
    reader.TUnBase::OnFileExists = OnFileExists;
    reader.CreateStoredDirs = false;
    reader.UseStoredDirs = false;
    reader.SetArchiveFile(ArchiveFile());
    reader.SetTempDir(GetTempDir());
    // The reader shares the tester's flag, so a cancel set on the tester during the run reaches
    // the reader.
    reader.CancelPtr = CancelPtr;
    reader.Pump = Pump;
    reader.Prompt = Prompt;
    reader.OnEnd = [this](TZipCommon& sender, const std::string& fileName, bool crcPass) {
        RelayEnd(sender, fileName, crcPass);
    };
    reader.OnNextVolume = [this](TZipCommon&, std::string& volumeName, const std::string& volumeID,
                                 bool exists, bool& cancel) {
        RelayNextVolume(volumeName, volumeID, exists, cancel);
    };
    reader.OnChangeArchive = [this](TZipCommon& sender, const std::string& archiveName,
                                    TArcType arcType) {
        nestedTar_ = archiveName;
        if (OnChangeArchive) OnChangeArchive(sender, archiveName, arcType);
    };
}

void TZipCheck::RunReader() {
    std::unique_ptr<TUnBase> reader = MakeColumnReader(TCheckColumn::Tester, ArcType());
    if (!reader) {
        ReportError(ArchiveFile(), {}, "0", msgUnsupportedArchiveType);
        return;
    }
    // Cleared for each run, or a tar from an earlier one could be taken for this one's.
    nestedTar_.clear();
    Configure(*reader);
    reader->Test();
    // A gzip run that ended on its tar has both a noted name and a changed type; only then do
    // ArchiveFile and ArcType move on to the tar.
    if (!nestedTar_.empty() && reader->ArcType() != ArcType()) {
        StoreArchiveFile(nestedTar_);
        StoreArcType(reader->ArcType());
    }
    Passwords = reader->Passwords;
}

void TZipCheck::Activate() {
    try {
        if (ArchiveFile().empty() || !IsArcVerifyable(ArcType()))
            RaiseError(TExceptClass::Raise, ArchiveFile(), {}, "0", msgUnsupportedArchiveType);
        if (!OnStatus)
            RaiseError(TExceptClass::Raise, ArchiveFile(), "OnStatus", "0",
                       msgRequiredEventNotAssigned);
        FileCount = 0;
        *CancelPtr = false;
        if (OnElapsedTime) Timer.Start();
        // Caught separately so that a failed run still stops the timer and reports its elapsed
        // time.
        try {
            RunReader();
        } catch (const std::exception&) {
        }
        Timer.Stop();
        if (OnElapsedTime) OnElapsedTime(*this, Timer.ElapsedTime());
    } catch (const std::exception&) {
    }
}

} // namespace qm

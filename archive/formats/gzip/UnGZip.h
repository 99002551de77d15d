#pragma once
// The gzip and .Z reader: extracts and tests the one file a gzip (one or more
// members) or a .Z file holds. A gzip whose content is a tar archive can be handed to
// the tar reader after OnNestedTarFile agrees: the tar is written (in a test run: into
// TempDir) and then extracted or tested flat into ExtractDir.
#include "archive/core/QueuedFileWriter.h"
#include "archive/core/UnBase.h"
#include "archive/formats/gzip/GzipHeader.h"

namespace qm {

class TUnBaseHeaderObj;

class TUnGZip : public TUnBase {
public:
    TUnGZip();

protected:
    void ExtractIt(std::unique_ptr<TFileStream32>& archive) override;
    // The output routine of a run's first block: decides the hand-over of a tar.
    virtual std::int32_t NestedTarOutput(platform::FileHandle& handle, int updateCrc,
                                         std::int32_t count, int crcKind, bool decrypt,
                                         void* buffer);

private:
    bool CollectEntries(TStream32& archive, TUnBaseHeaderObj& list);
    void ExtractMatching(TFileStream32& archive, const TUnBaseHeaderObj& list);
    bool ReadGzipHeader(TStream32& archive);
    void ExtractEntry(TFileStream32& archive);
    bool DecodeEntry(TFileStream32& archive, platform::FileHandle& handle);
    // The bytes the decoder reads: a gzip's after its header, a .Z file whole.
    std::int64_t DataLength() const;
    // In a test run, where the nested tar goes instead: TempDir, asking OnFileExists
    // about an existing file. False when the hand-over is off.
    bool NestedTarTarget(platform::FileHandle& handle);
    void HandOverTar();
    // The run's output routine after its first block. Plain output to a file is
    // written on a thread of its own while the decoder goes on.
    std::int32_t WriteOutput(platform::FileHandle& handle, int updateCrc, std::int32_t count,
                             int crcKind, bool decrypt, void* buffer);
    // Waits for the queued output; false (reported unless seen before) when a write failed.
    bool FinishQueuedOutput();

    GzipHeader header_;
    std::string entryName_;
    std::int64_t modTime_ = 0; // Unix seconds
    bool doUnTar_ = false;
    bool firstBlock_ = false;
    TOnEnd savedOnEnd_;
    TWriteBlockProc savedOutput_;
    int savedOutputMode_ = 0;
    std::unique_ptr<QueuedFileWriter> queued_;
    bool queuedFailureSeen_ = false;
};

} // namespace qm

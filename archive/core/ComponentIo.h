#pragma once
// The plumbing between a codec and an archive component: packed input through the
// component's input routine, output through its decrypt-and-write (readers) or
// encrypt-and-write (writers) routine, which keep the entry's CRC in the component's
// accumulator, progress through DoProgress and cancel through its flag.
#include "archive/codecs/CodecIo.h"
#include "archive/core/ZipCommon.h"

#include <cstdint>
#include <vector>

namespace qm {

// Packed bytes of one entry through the component's ReadBlockProc, never more than
// the entry's count. A read that brings nothing ends the entry's input.
class ComponentSource : public ByteSource {
public:
    ComponentSource(TZipCommon& component, platform::FileHandle handle, std::uint64_t packedSize,
                    bool decrypt, int crcKind)
        : component_(component), handle_(handle), size_(packedSize), left_(packedSize),
          decrypt_(decrypt), crcKind_(crcKind) {}
    std::size_t Read(std::uint8_t* buffer, std::size_t max) override;
    std::uint64_t PackedLeft() const override { return ended_ ? 0 : left_; }
    std::uint64_t Consumed() const { return size_ - left_; }

private:
    TZipCommon& component_;
    platform::FileHandle handle_;
    std::uint64_t size_;
    std::uint64_t left_;
    bool decrypt_;
    int crcKind_;
    bool ended_ = false;
};

// Output through one of the component's write routines, with the CRC update on.
// A ciphering routine gets a copy of the bytes, as it ciphers them in place. A write
// routine that stores fewer bytes than given without raising has its failure
// raised here (25136), unless the run is cancelled.
class ComponentSink : public ByteSink {
public:
    ComponentSink(TZipCommon& component, const TWriteBlockProc& proc, platform::FileHandle& handle,
                  int crcKind, bool crypt)
        : component_(component), proc_(proc), handle_(handle), crcKind_(crcKind), crypt_(crypt) {}
    bool Write(const std::uint8_t* data, std::size_t size) override;

private:
    TZipCommon& component_;
    const TWriteBlockProc& proc_;
    platform::FileHandle& handle_;
    int crcKind_;
    bool crypt_;
    std::vector<std::uint8_t> scratch_;
};

// The component's cancel flag; progress lowers the archive's bytes left by the
// bytes since the last report and reports the entry's share of fileSize.
class ComponentHooks : public CodecHooks {
public:
    ComponentHooks(TZipCommon& component, double fileSize)
        : component_(component), fileSize_(fileSize) {}
    bool Cancelled() override { return component_.GetCancel(); }
    void Progress(std::uint64_t bytesDone) override;

protected:
    TZipCommon& component_;
    double fileSize_;

private:
    std::uint64_t reported_ = 0;
};

// Progress by the bytes produced only: the caller lowers the archive's bytes left by
// the entry's packed size once the entry is done.
class EntryProgressHooks : public ComponentHooks {
public:
    using ComponentHooks::ComponentHooks;
    void Progress(std::uint64_t bytesDone) override;
};

// One entry as a reader or writer hands it over: the input positioned at the data,
// the output (a write routine may replace it, as on a volume change) and the sizes.
struct CodecEntry {
    platform::FileHandle Source = platform::kInvalidHandle;
    platform::FileHandle Target = platform::kInvalidHandle;
    std::uint64_t PackedSize = 0;   // encoder: the source's size
    std::uint64_t UnpackedSize = 0; // decoders: the bytes to produce
};

} // namespace qm

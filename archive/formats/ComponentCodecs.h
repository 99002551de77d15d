#pragma once
// The codecs as the archive components run them: packed input through the
// component's input routine, output through its decrypt-and-write (readers) or
// encrypt-and-write (writers) routine, which keep the entry's CRC in the component's
// accumulator, progress through DoProgress, cancel through its flag, and failures
// reported as the engine's messages through the component.
#include "archive/core/ZipCommon.h"
#include "archive/formats/CodecIo.h"
#include "archive/formats/LzhDecoder.h"
#include "archive/formats/LzhEncoder.h"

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
// The routine gets a copy of the bytes, as it may cipher them in place. A write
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

// One entry as a reader or writer hands it over: the input positioned at the data,
// the output (a write routine may replace it, as on a volume change) and the sizes.
struct CodecEntry {
    platform::FileHandle Source = platform::kInvalidHandle;
    platform::FileHandle Target = platform::kInvalidHandle;
    std::uint64_t PackedSize = 0;   // encoder: the source's size
    std::uint64_t UnpackedSize = 0; // decoders: the bytes to produce
};

// The static-Huffman decoder's settings of one entry (by archive type and method).
struct LzhDecodeParams {
    LzhParams Codec;
    int CrcKind;  // 16 or 32, kept over the decoded bytes
    bool Decrypt; // the packed input is deciphered as it is read
};

// Decodes an -lh4/5/6- style entry. Code lengths that form no valid code report
// 25120 "Bad Huffman code" and end the entry (what was decoded is written); packed
// data that ends early ends it quietly: the caller's CRC check judges the entry.
// A write failure leaves as the write routine's exception, already reported.
CodecStatus LzhDecodeEntry(TZipCommon& component, const LzhDecodeParams& params, CodecEntry& entry);

// Decodes an -lh1- entry (CRC-16). Data errors end it quietly; a write failure is
// reported by the write routine and ends the entry without an exception.
CodecStatus Lh1DecodeEntry(TZipCommon& component, CodecEntry& entry);

// Compresses the whole source (entry.PackedSize bytes, read with crcKind so that the
// component keeps the source's CRC) through EncryptAndWriteProc, enciphered when
// encrypt. Returns Done, Unpackable (the caller stores the entry instead),
// Cancelled, or WriteFailed/OutOfMemory (reported); it never raises.
CodecStatus LzhEncodeEntry(TZipCommon& component, const LzhEncodeParams& params, int crcKind,
                           bool encrypt, CodecEntry& entry);

// Inflates the gzip member(s) whose first deflate byte the input stands at, with
// entry.PackedSize the most it may read. The output's CRC-32 restarts with every
// member, so the component's accumulator ends as the last member's CRC, which the
// caller checks against the file's trailer. Anything but Done also fails the entry:
// a member whose own trailer disagrees, damaged or truncated data. Data errors are
// quiet, write failures reported by the write routine; it never raises. gzip input
// is never deciphered.
CodecStatus GzipInflateEntry(TZipCommon& component, CodecEntry& entry);

} // namespace qm

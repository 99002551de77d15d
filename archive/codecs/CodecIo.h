#pragma once
// The byte-level plumbing shared by the compression codecs: where packed bytes come
// from, where decoded bytes go, and how a long run reports progress and learns that
// the user cancelled. The archive components plug their streams in behind these.
#include <cstddef>
#include <cstdint>
#include <span>

namespace qm {

// Packed input of one entry. Read returns at most `max` bytes and 0 only when no
// packed bytes are left or the underlying stream failed; short reads are allowed.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::size_t Read(std::uint8_t* buffer, std::size_t max) = 0;
    // Packed bytes of the entry not yet read.
    virtual std::uint64_t PackedLeft() const = 0;
};

// Output of one entry. Write returns false when the bytes could not be stored.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual bool Write(const std::uint8_t* data, std::size_t size) = 0;
};

// Progress and cancel of the running operation.
class CodecHooks {
public:
    virtual ~CodecHooks() = default;
    virtual bool Cancelled() { return false; }
    // Called after every block written, with the bytes of the entry produced so far
    // (for encoders: the source bytes consumed so far).
    virtual void Progress(std::uint64_t /*bytesDone*/) {}
};

enum class CodecStatus {
    Done,             // the entry was coded to its end
    Cancelled,        // the user's cancel stopped the run
    BadData,          // the packed data is not valid for the format
    InputEnded,       // the packed data ended before the entry was complete
    WriteFailed,      // the sink refused a block
    ChecksumMismatch, // a check value stored in the packed data disagrees with the output
    Unpackable,       // encoder: the packed form would not be smaller than the source
    OutOfMemory,      // the codec's tables or buffers could not be allocated
};

const char* CodecStatusName(CodecStatus status);

// A source over bytes in memory, optionally handing them out in small pieces.
class MemorySource : public ByteSource {
public:
    explicit MemorySource(std::span<const std::uint8_t> data, std::size_t maxPerRead = SIZE_MAX)
        : data_(data), maxPerRead_(maxPerRead) {}
    std::size_t Read(std::uint8_t* buffer, std::size_t max) override;
    std::uint64_t PackedLeft() const override { return data_.size() - pos_; }

private:
    std::span<const std::uint8_t> data_;
    std::size_t maxPerRead_;
    std::size_t pos_ = 0;
};

} // namespace qm

#pragma once
// The sliding window of the LZ decoders, which is also their output buffer: decoded
// bytes collect in it and the whole window goes to the sink each time it is full;
// its contents stay as the dictionary of the matches that follow.
#include "archive/codecs/CodecIo.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace qm {

class RingWindow {
public:
    // reach: the farthest back a match may go (at most size). A ring at least a step
    // longer than that may copy matches in whole steps past their end, as the bytes
    // there are never read again before they are produced anew.
    RingWindow(std::uint32_t size, ByteSink& sink, CodecHooks& hooks, std::uint32_t reach = 0)
        : buffer_(size + kStep, 0), size_(size), sink_(sink), hooks_(hooks),
          wholeSteps_(reach != 0 && size - reach >= kStep) {}

    std::uint32_t Size() const { return size_; }
    // Bytes produced so far, written or still in the window.
    std::uint64_t Done() const { return written_ + pos_; }

    CodecStatus PutByte(std::uint8_t b) {
        buffer_[pos_++] = b;
        return pos_ == size_ ? Flush() : CodecStatus::Done;
    }

    // Repeats `length` bytes from `offset` bytes back (1..Size()); overlapping
    // copies repeat the bytes just produced.
    CodecStatus CopyMatch(std::uint32_t offset, std::uint32_t length) {
        std::uint32_t src = pos_ >= offset ? pos_ - offset : pos_ + size_ - offset;
        std::uint8_t* b = buffer_.data();
        if (pos_ + length < size_ && src + length <= size_) {
            const std::uint32_t gap = src < pos_ ? pos_ - src : src - pos_;
            if (wholeSteps_)
                CopyInSteps(b + pos_, b + src, length, gap);
            else
                CopyForward(b + pos_, b + src, length, gap);
            pos_ += length;
            return CodecStatus::Done;
        }
        for (; length > 0; --length) {
            b[pos_++] = b[src++];
            if (src == size_) src = 0;
            if (pos_ == size_) {
                const CodecStatus status = Flush();
                if (status != CodecStatus::Done) return status;
            }
        }
        return CodecStatus::Done;
    }

    // Room for bytes copied straight in (stored data), then Commit what was filled.
    std::uint8_t* Tail() { return buffer_.data() + pos_; }
    std::uint32_t Room() const { return size_ - pos_; }
    CodecStatus Commit(std::uint32_t n) {
        pos_ += n;
        return pos_ == size_ ? Flush() : CodecStatus::Done;
    }

    // Writes what the window holds; tests the cancel flag afterwards.
    CodecStatus Flush();
    // Drops what the window holds unwritten.
    void Discard() { pos_ = 0; }
    // Ends a run: writes what is left unless the sink already failed.
    CodecStatus Finish(CodecStatus status);
    // Starts afresh (a new member): empty and zeroed, nothing produced.
    void Reset();

private:
    static constexpr std::uint32_t kStep = 16;

    // As CopyForward, but whole steps only: writes up to kStep - 1 bytes past the end.
    static void CopyInSteps(std::uint8_t* to, const std::uint8_t* from, std::uint32_t length,
                            std::uint32_t gap) {
        if (gap >= kStep) {
            for (std::uint32_t i = 0; i < length; i += kStep)
                std::memcpy(to + i, from + i, kStep);
        } else if (gap >= 8) {
            for (std::uint32_t i = 0; i < length; i += 8)
                std::memcpy(to + i, from + i, 8);
        } else if (gap == 1) {
            std::memset(to, *from, length);
        } else {
            CopyForward(to, from, length, gap);
        }
    }
    // Copies front to back as one byte at a time would, in steps no wider than the
    // gap between the two places, so that a step reads only bytes already copied.
    static void CopyForward(std::uint8_t* to, const std::uint8_t* from, std::uint32_t length,
                            std::uint32_t gap) {
        std::uint32_t i = 0;
        if (gap >= 16) {
            for (; i + 16 <= length; i += 16)
                std::memcpy(to + i, from + i, 16);
        } else if (gap >= 8) {
            for (; i + 8 <= length; i += 8)
                std::memcpy(to + i, from + i, 8);
        }
        for (; i < length; ++i)
            to[i] = from[i];
    }
    bool WritePending();

    std::vector<std::uint8_t> buffer_;
    std::uint32_t size_;
    std::uint32_t pos_ = 0;
    std::uint64_t written_ = 0;
    ByteSink& sink_;
    CodecHooks& hooks_;
    bool wholeSteps_;
};

} // namespace qm

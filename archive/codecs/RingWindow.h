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
    RingWindow(std::uint32_t size, ByteSink& sink, CodecHooks& hooks)
        : buffer_(size, 0), size_(size), sink_(sink), hooks_(hooks) {}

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
            if (src < pos_ && pos_ - src < length) {
                for (std::uint32_t done = 0; done < length;) {
                    const std::uint32_t n = std::min(pos_ - src, length - done);
                    std::memcpy(b + pos_ + done, b + src + done, n);
                    done += n;
                }
            } else {
                std::memmove(b + pos_, b + src, length);
            }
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
    bool WritePending();

    std::vector<std::uint8_t> buffer_;
    std::uint32_t size_;
    std::uint32_t pos_ = 0;
    std::uint64_t written_ = 0;
    ByteSink& sink_;
    CodecHooks& hooks_;
};

} // namespace qm

#pragma once
// The engine's stream hierarchy. Sizes and positions are 64-bit throughout; block
// counts of one Read or Write are 32-bit. Every stream can carry a progress
// callback and the event pump that long copies call between blocks; copies take the
// owning component's cancel flag.
#include "platform/EventPump.h"
#include "platform/PosixFile.h"

#include <cstdint>
#include <filesystem>
#include <functional>

namespace qm {

class TStream32;

// Receives the stream whose position advanced; the owning component turns it into
// its progress display.
using TProgressCallback = std::function<void(TStream32&)>;

enum TSeekOrigin : int { soFromBeginning = 0, soFromCurrent = 1, soFromEnd = 2 };

class TStream32 {
public:
    TStream32() = default;
    virtual ~TStream32() = default;
    TStream32(const TStream32&) = delete;
    TStream32& operator=(const TStream32&) = delete;

    // Remembers the position, seeks to the end and back; the end position.
    virtual std::int64_t GetSize();
    // Nothing in the base.
    virtual void SetSize64(std::int64_t newSize);
    // Copies count bytes from source's current position (count 0: all of source from
    // its beginning) in blocks, pumping events before each block and stopping before
    // the next block once *cancel is set (also when the pump set it). The bytes copied. A source
    // that ends early raises EReadError; a refused write raises EWriteError.
    virtual std::int64_t CopyFrom(TStream32& source, const bool* cancel,
                                  const TProgressCallback& progress, std::int64_t count);
    // The bytes transferred; 0 (or a negative code from a coder) on failure.
    virtual std::int32_t Read(void* buffer, std::int32_t count) = 0;
    virtual std::int32_t Write(const void* buffer, std::int32_t count) = 0;
    // origin: TSeekOrigin. The new position; -1 when the stream cannot move there. The
    // base raises EStreamError "Seek not implemented".
    virtual std::int64_t Seek64(std::int64_t offset, int origin);

    std::int64_t GetPosition() { return Seek64(0, soFromCurrent); }
    void SetPosition(std::int64_t position) { Seek64(position, soFromBeginning); }

    // Raise EReadError / EWriteError when fewer than count bytes move.
    void ReadBuffer(void* buffer, std::int32_t count);
    void WriteBuffer(const void* buffer, std::int32_t count);

    // Room for count bytes at the position that a writer may fill in place, instead of
    // filling a buffer of its own and writing it; nullptr when the stream has none.
    // TakeRoom then takes the first count bytes of it as written there; until then the
    // stream is as it was.
    virtual std::uint8_t* WriteRoom(std::size_t /*count*/) { return nullptr; }
    virtual void TakeRoom(std::size_t /*count*/) {}
    // The read-side counterpart: up to count bytes at the position that the stream
    // holds in memory, for a reader to take where they are instead of reading them into
    // a buffer of its own. count becomes the number given and the position moves past
    // them; the bytes stay valid until the next call on the stream. nullptr (nothing
    // moved) when the stream holds none there.
    virtual std::uint8_t* ReadHeld(std::int32_t& /*count*/) { return nullptr; }

    // Calls the progress callback with this stream when one is assigned.
    void DoProgress();
    // Raises the EWriteError of a write the file did not take: msgDiskFull when the
    // disk is full.
    [[noreturn]] static void RaiseWriteFailure();

    TProgressCallback Progress;
    platform::EventPump* Pump = nullptr;

protected:
    std::int64_t CopyInBlocks(TStream32& source, const bool* cancel,
                              const TProgressCallback& progress, std::int64_t count,
                              std::int64_t blockLimit);
    void PumpEvents() {
        if (Pump) Pump->ProcessEvents();
    }
};

// A stream over an open file handle that it does not own.
class THandleStream32 : public TStream32 {
public:
    explicit THandleStream32(platform::FileHandle handle) : handle_(handle) {}

    // Whoever takes the handle may move it or write through it: the stream asks the
    // system for its position and size again.
    virtual platform::FileHandle Handle() {
        position_ = size_ = kUnknown;
        return handle_;
    }
    bool IsValid() const { return handle_ != platform::kInvalidHandle; }

    std::int32_t Read(void* buffer, std::int32_t count) override;
    std::int32_t Write(const void* buffer, std::int32_t count) override;
    std::int64_t Seek64(std::int64_t offset, int origin) override;
    // 0 when the size cannot be read.
    std::int64_t GetSize() override;
    // Truncates or extends the file; raises EStreamError on failure.
    void SetSize64(std::int64_t newSize) override;

protected:
    platform::FileHandle handle_;
    // The handle's position as this stream last moved it, so that position queries
    // and seeks to where the stream already stands cost no system call.
    static constexpr std::int64_t kUnknown = -1;
    mutable std::int64_t position_ = kUnknown;
    // Set by a stream whose file nothing else writes: its size is then followed
    // through its own writes instead of asked for each time.
    bool keepsSize_ = false;
    mutable std::int64_t size_ = kUnknown;
};

// Open modes of file streams: the low 16 bits 0xFFFF create the file; otherwise the
// access (0 read, 1 write, 2 read-write) with a sharing wish in bits 4 to 6, which
// this platform does not enforce.
inline constexpr std::uint32_t fmCreate = 0xFFFF;
inline constexpr std::uint32_t fmOpenRead = 0x0000;
inline constexpr std::uint32_t fmOpenWrite = 0x0001;
inline constexpr std::uint32_t fmOpenReadWrite = 0x0002;
inline constexpr std::uint32_t fmShareExclusive = 0x0010;
inline constexpr std::uint32_t fmShareDenyWrite = 0x0020;
inline constexpr std::uint32_t fmShareDenyNone = 0x0040;

inline constexpr int kCreateFailed = 254;
inline constexpr int kOpenFailed = 255;

// A handle stream that opens or creates a named file and closes it when destroyed.
// Failures raise nothing: errorCode becomes kCreateFailed or kOpenFailed (else 0)
// and the handle stays invalid.
class TFileStream32 : public THandleStream32 {
public:
    TFileStream32(const std::filesystem::path& fileName, int& errorCode, std::uint32_t mode);
    ~TFileStream32() override;

protected:
    TFileStream32() : THandleStream32(platform::kInvalidHandle) {}
    // Opens fileName by mode; the error code.
    int Open(const std::filesystem::path& fileName, std::uint32_t mode);
    void CloseHandle();
};

} // namespace qm

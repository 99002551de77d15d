#pragma once
// Reads of a stream through a window of it held in memory, so that a walk over many
// small records near one another costs a read call per window rather than a seek and
// a read per record.
#include "archive/core/Stream32.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qm {

// A read-only view of source with a position of its own. A read takes what the window
// holds at the position; for the rest the window is read anew: on from where source
// stands when that is the window's end and the position lies less than a window
// beyond it (so a walk front to back never seeks), else from the position. Each
// refill reads size bytes (or the rest of the request when it is larger); what source
// reads there is what the view gives.
class TReadWindow : public TStream32 {
public:
    TReadWindow(TStream32& source, std::size_t size) : source_(source), size_(size) {}

    std::int32_t Read(void* buffer, std::int32_t count) override;
    // What the window holds at the position (read anew when it holds nothing there).
    std::uint8_t* ReadHeld(std::int32_t& count) override;
    std::int32_t Write(const void* buffer, std::int32_t count) override;
    std::int64_t Seek64(std::int64_t offset, int origin) override;

    // The bytes the window holds from the position on, which a read takes without
    // reading source.
    std::size_t Held() const;

private:
    // Reads the window anew to hold the position and up to wanted bytes after it;
    // false when source has nothing there. whole: source gave all that was asked.
    bool Refill(std::size_t wanted, bool& whole);

    TStream32& source_;
    std::size_t size_;
    std::vector<std::uint8_t> window_;
    std::int64_t start_ = 0;
    std::int64_t position_ = 0;
};

} // namespace qm

#pragma once
// Bits written most significant first, gathered in units of unitBytes bytes that go
// out little-endian (LZX: 16-bit words; Quantum: bytes).
#include <cstdint>
#include <utility>
#include <vector>

namespace qm::platform::cabinet {

template <unsigned unitBytes>
class MsbBits {
public:
    // bits: at most 32.
    void Put(std::uint32_t value, unsigned bits) {
        acc_ = (acc_ << bits) | (value & ((std::uint64_t(1) << bits) - 1));
        count_ += bits;
        while (count_ >= kUnitBits) {
            count_ -= kUnitBits;
            const std::uint64_t unit = acc_ >> count_;
            for (unsigned i = 0; i < unitBytes; ++i) out_.push_back(static_cast<std::uint8_t>(unit >> (8 * i)));
        }
        acc_ &= (std::uint64_t(1) << count_) - 1;
    }
    // Zero bits up to the next unit.
    void Align() {
        if (count_) Put(0, kUnitBits - count_);
    }
    std::vector<std::uint8_t> Take() { return std::exchange(out_, {}); }

private:
    static constexpr unsigned kUnitBits = 8 * unitBytes;
    std::vector<std::uint8_t> out_;
    std::uint64_t acc_ = 0;
    unsigned count_ = 0;
};

} // namespace qm::platform::cabinet

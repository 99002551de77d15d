#pragma once
// Local-time answers remembered by instant for the length of one engine run. A run
// converts the same few instants again and again (a tree unpacked or copied shares
// its dates; each file's date is converted on its way in and on its way out), and
// each conversion asks the C library's time zone. While a TLocalTimeMemo lives, the
// conversions of its thread keep their answers in it: the zone is taken to stay as
// it is meanwhile, so every answer is the one the C library gave for that instant.
#include <array>
#include <cstddef>
#include <cstdint>

namespace qm {

// Answers by instant (seconds), in a small table: an instant's slot holds the answer
// last kept for any instant of that slot.
template <typename Value>
class TInstantTable {
public:
    const Value* Find(std::int64_t at) const {
        const Slot& slot = slots_[SlotOf(at)];
        return slot.used && slot.at == at ? &slot.value : nullptr;
    }
    void Keep(std::int64_t at, const Value& value) { slots_[SlotOf(at)] = {at, value, true}; }

private:
    static constexpr std::size_t kSlotBits = 6;
    // Instants a day or a power of two apart fall into different slots.
    static std::size_t SlotOf(std::int64_t at) {
        return static_cast<std::size_t>(static_cast<std::uint64_t>(at) * 0x9E3779B97F4A7C15ull >>
                                        (64 - kSlotBits));
    }
    struct Slot {
        std::int64_t at = 0;
        Value value{};
        bool used = false;
    };
    std::array<Slot, std::size_t{1} << kSlotBits> slots_{};
};

class TLocalTimeMemo {
public:
    // Takes effect on this thread unless another memo already does (that one goes on
    // serving).
    TLocalTimeMemo();
    ~TLocalTimeMemo();
    TLocalTimeMemo(const TLocalTimeMemo&) = delete;
    TLocalTimeMemo& operator=(const TLocalTimeMemo&) = delete;

    // The memo in effect on this thread, else null.
    static TLocalTimeMemo* Active();

    // The zone's offset from UTC (seconds east) and daylight flag at an instant.
    struct Offset {
        long Seconds = 0;
        bool Daylight = false;
    };
    TInstantTable<Offset> Offsets;
    // The DOS form of a file time.
    TInstantTable<std::uint32_t> DosDates;

private:
    bool installed_ = false;
};

// ask(at), kept in and taken from that table of the memo in effect, if any.
template <typename Value, typename Ask>
Value Remembered(TInstantTable<Value> TLocalTimeMemo::*table, std::int64_t at, Ask ask) {
    TLocalTimeMemo* memo = TLocalTimeMemo::Active();
    if (!memo) return ask(at);
    TInstantTable<Value>& kept = memo->*table;
    if (const Value* value = kept.Find(at)) return *value;
    const Value value = ask(at);
    kept.Keep(at, value);
    return value;
}

} // namespace qm

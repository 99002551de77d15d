// Crunched entries with the fixed 12-bit table (methods 5 to 7): every string lands
// in the slot its hash picks (or the first free one after it), and the codes are
// those slots.
#include "archive/codecs/ArcCodecParts.h"

#include <array>
#include <vector>

namespace qm::arc {
namespace {

constexpr unsigned kSlots = 4096;
constexpr std::uint16_t kNone = 0xFFFF;
constexpr unsigned kStackSize = 4095;
constexpr int kEnd = -1;

struct Slot {
    bool used = false;
    std::uint16_t next = 0; // 0: the end of the chain
    std::uint16_t pred = kNone;
    std::uint8_t foll = 0;
};

class CrunchTable {
public:
    explicit CrunchTable(bool hashB) : hashB_(hashB), slots_(kSlots) {
        for (unsigned c = 0; c < 256; ++c)
            Enter(kNone, static_cast<std::uint8_t>(c));
    }

    const Slot& operator[](unsigned code) const { return slots_[code]; }

    // Enters (pred, foll) while strings may still be entered.
    void Add(std::uint16_t pred, std::uint8_t foll) {
        if (left_ == 0) return;
        --left_;
        Enter(pred, foll);
    }

private:
    // Hash A squares the sum with bit 11 set and takes the middle bits; hash B
    // multiplies it.
    unsigned Hash(std::uint16_t pred, std::uint8_t foll) const {
        const std::uint32_t sum = (pred + foll) & 0xFFFFu;
        if (hashB_) return (sum * 15073u) & 0xFFFu;
        const std::uint32_t v = (sum | 0x0800u) & 0xFFFFu;
        return ((v * v) >> 6) & 0xFFFu;
    }

    void Enter(std::uint16_t pred, std::uint8_t foll) {
        unsigned slot = Hash(pred, foll);
        if (slots_[slot].used) {
            while (slots_[slot].next != 0)
                slot = slots_[slot].next;
            unsigned free = (slot + 101) & 0xFFFu;
            while (slots_[free].used)
                free = (free + 1) & 0xFFFu;
            slots_[slot].next = static_cast<std::uint16_t>(free);
            slot = free;
        }
        slots_[slot] = {true, 0, pred, foll};
    }

    bool hashB_;
    std::vector<Slot> slots_;
    // 256 + 3840 strings fill the table, so a free slot always exists when entering.
    unsigned left_ = kSlots - 256;
};

// ArcGetCode12: two 12-bit codes in every three bytes.
class Code12Reader {
public:
    explicit Code12Reader(InputBuffer& in) : in_(in) {}
    int Next() {
        if (!half_) {
            const int b1 = in_.NextByte();
            const int b2 = b1 < 0 ? -1 : in_.NextByte();
            if (b2 < 0) return kEnd;
            held_ = b2 & 0x0F;
            half_ = true;
            return (b1 << 4) | (b2 >> 4);
        }
        half_ = false;
        const int b3 = in_.NextByte();
        return b3 < 0 ? kEnd : (held_ << 8) | b3;
    }

private:
    InputBuffer& in_;
    int held_ = 0;
    bool half_ = false;
};

} // namespace

CodecStatus ArcDecodeCrunched(InputBuffer& in, ArcOutput& out, bool hashB, ArcFault& fault) {
    CrunchTable table(hashB);
    Code12Reader codes(in);
    int code = codes.Next();
    if (code == kEnd) return CodecStatus::Done;
    std::uint16_t old = static_cast<std::uint16_t>(code);
    std::uint8_t last = table[old].foll;
    CodecStatus status = out.Put(last);
    std::array<std::uint8_t, kStackSize> stack;
    while (status == CodecStatus::Done && (code = codes.Next()) != kEnd) {
        unsigned depth = 0;
        unsigned walk = static_cast<unsigned>(code);
        if (!table[walk].used) {
            stack[depth++] = last;
            walk = old;
        }
        while (table[walk].pred != kNone) {
            if (depth == kStackSize) {
                fault = ArcFault::StackOverflow;
                return CodecStatus::BadData;
            }
            stack[depth++] = table[walk].foll;
            walk = table[walk].pred;
        }
        if (depth == kStackSize) {
            fault = ArcFault::StackOverflow;
            return CodecStatus::BadData;
        }
        last = table[walk].foll;
        stack[depth++] = last;
        table.Add(old, last);
        old = static_cast<std::uint16_t>(code);
        while (depth > 0 && status == CodecStatus::Done)
            status = out.Put(stack[--depth]);
    }
    return status;
}

} // namespace qm::arc

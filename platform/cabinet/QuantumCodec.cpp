// Quantum folders. Every symbol is coded arithmetically against an adaptive model
// whose state the decoder mirrors step by step; the extra bits of lengths and
// positions are raw bits in the same stream, placed where the decoder, which holds the
// next 16 coded bits, reads them. A selector (model 7) says what follows: 0-3 a literal
// from the model of its quarter of the byte values, 4 and 5 a match of 3 or 4 bytes
// whose position slot has its own model, 6 a longer match (a length slot, then a
// position slot). Each 32 KiB frame (one data block) begins the coder anew, ends on a
// byte boundary, and holds no match that runs across it or across the window's end.
#include "platform/cabinet/FolderCodec.h"
#include "platform/cabinet/MatchFinder.h"
#include "platform/cabinet/MsbBits.h"

#include <algorithm>
#include <array>
#include <deque>
#include <utility>

namespace qm::platform::cabinet {

namespace {

constexpr std::uint32_t kMinMatch = 3, kMaxMatch = 259;
constexpr std::array<std::uint8_t, 27> kLengthBase = {0,  1,  2,  3,  4,  5,  6,   8,   10,
                                                      12, 14, 18, 22, 26, 30, 38,  46,  54,
                                                      62, 78, 94, 110, 126, 158, 190, 222, 254};
constexpr std::array<std::uint8_t, 27> kLengthExtra = {0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2,
                                                       3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// A model's total is rescaled when it passes this; each use adds kStep to a symbol.
constexpr unsigned kRescaleAbove = 3800, kStep = 8;

unsigned ExtraBits(unsigned slot) {
    return slot < 4 ? 0 : (slot - 2) / 2;
}
std::uint32_t PositionBase(unsigned slot) {
    return slot < 4 ? slot : (2u | (slot & 1)) << ExtraBits(slot);
}
unsigned PositionSlot(std::uint32_t value) {
    if (value < 4) return value;
    const unsigned high = 31 - static_cast<unsigned>(__builtin_clz(value));
    return 2 * high + ((value >> (high - 1)) & 1);
}
unsigned LengthSlot(std::uint32_t value) {
    return static_cast<unsigned>(std::upper_bound(kLengthBase.begin(), kLengthBase.end(), value) -
                                 kLengthBase.begin() - 1);
}

// An adaptive model: symbols in order of falling frequency, cum[i] the total of the
// frequencies from position i on (cum[entries] is 0).
class Model {
public:
    Model(unsigned start, unsigned entries)
        : start_(start), cum_(entries + 1), sym_(entries + 1), index_(entries) {
        for (unsigned i = 0; i <= entries; ++i) {
            sym_[i] = static_cast<std::uint16_t>(start + i);
            cum_[i] = static_cast<std::uint16_t>(entries - i);
        }
        for (unsigned i = 0; i < entries; ++i) index_[i] = i;
    }
    unsigned Entries() const { return static_cast<unsigned>(index_.size()); }
    // The position of a symbol, its interval's top and bottom, and the total.
    unsigned Position(unsigned symbol) const { return index_[symbol - start_]; }
    unsigned Top(unsigned position) const { return cum_[position]; }
    unsigned Bottom(unsigned position) const { return cum_[position + 1]; }
    unsigned Total() const { return cum_[0]; }
    void Used(unsigned position) {
        for (unsigned i = 0; i <= position; ++i) cum_[i] = static_cast<std::uint16_t>(cum_[i] + kStep);
        if (cum_[0] > kRescaleAbove) Rescale();
    }

private:
    void Rescale() {
        const unsigned n = Entries();
        if (--shiftsLeft_) {
            for (unsigned i = n; i-- > 0;) {
                cum_[i] = static_cast<std::uint16_t>(cum_[i] >> 1);
                if (cum_[i] <= cum_[i + 1]) cum_[i] = static_cast<std::uint16_t>(cum_[i + 1] + 1);
            }
            return;
        }
        shiftsLeft_ = 50;
        for (unsigned i = 0; i < n; ++i)
            cum_[i] = static_cast<std::uint16_t>((cum_[i] - cum_[i + 1] + 1) >> 1);
        // The decoder's exchange sort, so equal frequencies end in the same order.
        for (unsigned i = 0; i + 1 < n; ++i)
            for (unsigned j = i + 1; j < n; ++j)
                if (cum_[i] < cum_[j]) {
                    std::swap(cum_[i], cum_[j]);
                    std::swap(sym_[i], sym_[j]);
                }
        for (unsigned i = n; i-- > 0;) cum_[i] = static_cast<std::uint16_t>(cum_[i] + cum_[i + 1]);
        for (unsigned i = 0; i < n; ++i) index_[sym_[i] - start_] = i;
    }

    unsigned start_;
    unsigned shiftsLeft_ = 4;
    std::vector<std::uint16_t> cum_, sym_;
    std::vector<unsigned> index_;
};

// The arithmetic coder of one frame: 16-bit bounds, with underflow bits held back
// until the next settled bit says which way they go.
class Coder {
public:
    void Encode(Model& model, unsigned symbol) {
        const unsigned position = model.Position(symbol);
        const std::uint32_t range = high_ - low_ + 1, total = model.Total();
        const std::uint32_t high = low_ + model.Top(position) * range / total - 1;
        const std::uint32_t low = low_ + model.Bottom(position) * range / total;
        high_ = high & 0xFFFF;
        low_ = low & 0xFFFF;
        model.Used(position);
        for (;;) {
            if (((low_ ^ high_) & 0x8000) == 0) {
                Settle(high_ >> 15);
            } else if ((low_ & 0x4000) && !(high_ & 0x4000)) {
                ++held_;
                low_ &= 0x3FFF;
                high_ |= 0x4000;
            } else {
                break;
            }
            low_ = (low_ << 1) & 0xFFFF;
            high_ = ((high_ << 1) | 1) & 0xFFFF;
            ++shifts_;
        }
    }
    // Raw bits, read by the decoder after the 16 coded bits it holds.
    void Raw(std::uint32_t value, unsigned bits) {
        if (bits) raw_.push_back({16 + shifts_, value, bits});
    }
    // Ends the frame: two bits that place the value inside the last interval, then
    // zeros up to the 16 bits the decoder holds and two bits beyond them, then up to
    // a byte boundary. A decoder that fetches those two bits as it settles the last
    // interval, and checks that the frame ends where its reading does, finds its
    // last byte there; one that does not fetch them ignores the padding.
    std::vector<std::uint8_t> Finish() {
        ++held_;
        Settle((low_ & 0x4000) ? 1 : 0);
        while (written_ < 18 + shifts_) Bit(0);
        out_.Align();
        std::vector<std::uint8_t> bytes = out_.Take();
        *this = Coder();
        return bytes;
    }

private:
    struct RawBits {
        std::uint64_t at;
        std::uint32_t value;
        unsigned bits;
    };
    void Settle(std::uint32_t bit) {
        Bit(bit);
        for (; held_ > 0; --held_) Bit(bit ^ 1);
    }
    void Bit(std::uint32_t bit) {
        out_.Put(bit, 1);
        ++written_;
        while (!raw_.empty() && raw_.front().at == written_) {
            out_.Put(raw_.front().value, raw_.front().bits);
            raw_.pop_front();
        }
    }

    std::uint32_t low_ = 0, high_ = 0xFFFF;
    std::uint64_t held_ = 0, shifts_ = 0, written_ = 0;
    std::deque<RawBits> raw_;
    MsbBits<1> out_;
};

struct Choice {
    std::uint32_t length = 0, distance = 0;
};

class QuantumCodec final : public FolderCodec {
public:
    QuantumCodec(int level, int windowBits)
        : window_(std::uint32_t(1) << windowBits),
          finder_(window_, 1u << (level - 1), std::min<unsigned>(kMaxMatch, 32u * level + 3), true),
          selector_(0, 7), lengths_(0, 27), near_(0, std::min(2u * windowBits, 24u)),
          middle_(0, std::min(2u * windowBits, 36u)),
          far_(0, 2u * windowBits), literals_{Model(0, 64), Model(64, 64), Model(128, 64),
                                              Model(192, 64)} {}

    void Frame(const std::uint8_t* data, std::size_t size, std::vector<DataBlock>& out) override {
        finder_.Append(data, size);
        Parse(pos_, pos_ + size);
        pos_ += size;
        out.push_back({coder_.Finish(), static_cast<std::uint32_t>(size)});
    }
    void Finish(std::vector<DataBlock>&) override {}

private:
    // The farthest distance a model's position slots reach, within the window.
    std::uint32_t Reach(const Model& m) const {
        const unsigned last = m.Entries() - 1;
        return std::min(window_ - 1, PositionBase(last) + (1u << ExtraBits(last)));
    }
    Choice Best(std::uint64_t p, std::uint64_t end) {
        const std::uint64_t windowEnd = (p / window_ + 1) * window_;
        const auto maxLength = static_cast<std::uint32_t>(
            std::min<std::uint64_t>({kMaxMatch, end - p, windowEnd - p}));
        const auto reach = static_cast<std::uint32_t>(std::min<std::uint64_t>(Reach(far_), p));
        std::array<MatchFinder::Match, MatchFinder::maxMatches> found;
        const std::size_t count = finder_.FindAll(p, maxLength, reach, 0, found.data());
        Choice best;
        for (std::size_t i = 0; i < count; ++i) {
            MatchFinder::Match m = found[i];
            if (m.length == 4 && m.distance > Reach(middle_)) m.length = 3;
            if (m.length == 3 && m.distance > Reach(near_)) continue;
            // Short matches far back cost more than their literals.
            if (m.length < 6 && ExtraBits(PositionSlot(m.distance - 1)) > 4 * m.length - 6) continue;
            const Choice c{m.length, m.distance};
            if (!best.length || Gain(c) > Gain(best)) best = c;
        }
        return best;
    }
    // What a match saves, in half bits: a bit and a half for each byte it covers,
    // less its position's extra bits. A longer match farther back is taken only where
    // its length pays for the bits its position costs more.
    static int Gain(const Choice& c) {
        return 3 * static_cast<int>(c.length) - 2 * static_cast<int>(ExtraBits(PositionSlot(c.distance - 1)));
    }
    // Whether a literal and the match one byte on beat the match here.
    static bool Later(const Choice& cur, const Choice& next) {
        return next.length && Gain(next) > Gain(cur);
    }
    void Parse(std::uint64_t p, std::uint64_t end) {
        Choice cur = Best(p, end);
        while (p < end) {
            if (cur.length && cur.length < kMaxMatch && p + 1 < end) {
                const Choice next = Best(p + 1, end);
                if (Later(cur, next)) {
                    Literal(finder_.At(p));
                    ++p;
                    cur = next;
                    continue;
                }
            }
            if (cur.length == 0) {
                Literal(finder_.At(p));
                ++p;
            } else {
                Match(cur);
                p += cur.length;
            }
            if (p < end) cur = Best(p, end);
        }
    }
    void Literal(std::uint8_t byte) {
        coder_.Encode(selector_, byte >> 6);
        coder_.Encode(literals_[byte >> 6], byte);
    }
    void Position(Model& model, std::uint32_t distance) {
        const std::uint32_t value = distance - 1;
        const unsigned slot = PositionSlot(value);
        coder_.Encode(model, slot);
        coder_.Raw(value - PositionBase(slot), ExtraBits(slot));
    }
    void Match(const Choice& c) {
        if (c.length < 5) {
            coder_.Encode(selector_, c.length == 3 ? 4 : 5);
            Position(c.length == 3 ? near_ : middle_, c.distance);
            return;
        }
        coder_.Encode(selector_, 6);
        const std::uint32_t value = c.length - 5;
        const unsigned slot = LengthSlot(value);
        coder_.Encode(lengths_, slot);
        coder_.Raw(value - kLengthBase[slot], kLengthExtra[slot]);
        Position(far_, c.distance);
    }

    const std::uint32_t window_;
    MatchFinder finder_;
    Model selector_, lengths_, near_, middle_, far_;
    std::array<Model, 4> literals_;
    Coder coder_;
    std::uint64_t pos_ = 0;
};

} // namespace

std::unique_ptr<FolderCodec> MakeQuantumCodec(int level, int windowBits) {
    return std::make_unique<QuantumCodec>(std::clamp(level, 1, 7), std::clamp(windowBits, 10, 21));
}

} // namespace qm::platform::cabinet

// LZX folders. The stream: a translation header (one bit, then the 32-bit size the
// decoder's E8 call translation works with), then blocks, each a 3-bit type (1
// verbatim, 2 aligned offset), a 24-bit unpacked size and its trees: the aligned
// offset tree (aligned blocks only, eight 3-bit lengths) and the main and length trees,
// whose lengths are sent as changes from the block before through small pre-trees. Bits
// go out most significant first in little-endian 16-bit words; every 32 KiB of output
// (a frame, one data block) ends on a word boundary and no match runs across one.
//
// A main symbol below 256 is a literal; above, (symbol - 256) / 8 is the position slot
// and the low three bits the length less two (7: a length symbol adds to it). Slots 0-2
// repeat the three most recent distances; a larger slot gives distance + 2 as its base
// plus extra bits, whose low three bits come from the aligned tree in aligned blocks.
#include "platform/cabinet/FolderCodec.h"
#include "platform/cabinet/HuffmanCode.h"
#include "platform/cabinet/MatchFinder.h"
#include "platform/cabinet/MsbBits.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace qm::platform::cabinet {

namespace {

constexpr unsigned kMinMatch = 2, kMaxMatch = 257, kPrimaryLengths = 7;
constexpr std::size_t kLengthSymbols = 249, kAlignedSymbols = 8, kPretreeSymbols = 20;
constexpr unsigned kMainBits = 16, kAlignedBits = 7, kPretreeBits = 15;
constexpr int kVerbatimBlock = 1, kAlignedBlock = 2, kUncompressedBlock = 3;
// The translation size the decoder's E8 call translation works with; calls are
// translated in the first 2^30 bytes only.
constexpr std::uint32_t kTranslationSize = 12000000;
constexpr std::uint64_t kTranslationEnd = std::uint64_t(1) << 30;
// Frames gathered into one block (its trees are sent once).
constexpr std::size_t kFramesPerBlock = 8;
constexpr unsigned kDepth = 8, kNiceLength = 48, kRepeatLengths = 16;
constexpr std::uint16_t kNoLength = 0xFFFF;

struct SlotTable {
    std::array<std::uint32_t, 51> base{};
    std::array<std::uint8_t, 51> extra{};
    SlotTable() {
        for (std::size_t s = 0; s < base.size(); ++s) {
            extra[s] = static_cast<std::uint8_t>(s < 4 ? 0 : std::min<std::size_t>((s - 2) / 2, 17));
            if (s + 1 < base.size()) base[s + 1] = base[s] + (1u << extra[s]);
        }
    }
};
const SlotTable kSlots;

unsigned SlotOf(std::uint32_t formatted) {
    if (formatted < 4) return formatted;
    if (formatted >= 262144) return 36 + ((formatted - 262144) >> 17);
    const unsigned high = 31 - static_cast<unsigned>(__builtin_clz(formatted));
    return 2 * high + ((formatted >> (high - 1)) & 1);
}

int PositionSlots(int windowBits) {
    return windowBits < 20 ? windowBits * 2 : windowBits == 20 ? 42 : 50;
}

// A literal or a match as the block will code it.
struct Item {
    std::uint16_t main;
    std::uint16_t length = kNoLength;
    std::uint8_t extraBits = 0;
    std::uint32_t extra = 0;
};

// How the parse reaches a position: the step's length (1: a literal), the repeated
// distance it uses (kNewDistance: none) and its distance, packed in 32 bits.
constexpr unsigned kStepLengthBits = 9, kStepSlotBits = 2;
constexpr std::uint32_t kNewDistance = 3;
constexpr std::uint32_t Step(std::uint32_t length, std::uint32_t repSlot, std::uint32_t distance) {
    return length | repSlot << kStepLengthBits | distance << (kStepLengthBits + kStepSlotBits);
}
constexpr std::uint32_t StepLength(std::uint32_t s) {
    return s & ((1u << kStepLengthBits) - 1);
}
constexpr std::uint32_t StepSlot(std::uint32_t s) {
    return (s >> kStepLengthBits) & 3;
}
constexpr std::uint32_t StepDistance(std::uint32_t s) {
    return s >> (kStepLengthBits + kStepSlotBits);
}

// The E8 call translation the decoder undoes: in a frame, every E8 byte more than ten
// bytes before the frame's end is followed by a 32-bit offset, relative in the source,
// that is made absolute (the bytes after the offset are looked at again only past it).
void TranslateCalls(std::uint8_t* frame, std::size_t length, std::uint64_t start) {
    if (start >= kTranslationEnd || length <= 10) return;
    const auto size = static_cast<std::int64_t>(kTranslationSize);
    for (std::size_t i = 0; i + 10 < length;) {
        if (frame[i] != 0xE8) {
            ++i;
            continue;
        }
        std::uint8_t* p = &frame[i + 1];
        const auto cur = static_cast<std::int64_t>(start + i);
        const auto rel = static_cast<std::int32_t>(std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) |
                                                   (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24));
        if (rel >= -cur && rel < size) {
            const auto abs = static_cast<std::uint32_t>(rel < size - cur ? rel + cur : rel - size);
            for (int b = 0; b < 4; ++b) p[b] = static_cast<std::uint8_t>(abs >> (8 * b));
        }
        i += 5;
    }
}

class LzxCodec final : public FolderCodec {
public:
    explicit LzxCodec(int windowBits)
        : window_(std::uint32_t(1) << windowBits),
          mainSymbols_(256 + 8 * static_cast<std::size_t>(PositionSlots(windowBits))),
          finder_(window_, kDepth, kNiceLength, true), price_(kFrameSize + 1),
          step_(kFrameSize + 1), repsAt_(kFrameSize + 1), matchesAt_(kFrameSize + 1),
          prevMain_(mainSymbols_, 0), prevLength_(kLengthSymbols, 0) {}

    void Frame(const std::uint8_t* data, std::size_t size, std::vector<DataBlock>& out) override {
        std::uint8_t* copy = finder_.Append(data, size);
        TranslateCalls(copy, size, pos_);
        blockBytes_.insert(blockBytes_.end(), copy, copy + size);
        // A block's first frame is parsed twice: at flat prices, then at those of that
        // parse (at the block before's, a choice it never made would cost so much that it
        // would never be made again). Each later frame is parsed once, at the prices of
        // the block so far.
        Collect(pos_, size);
        if (frames_.empty()) {
            const std::array<std::uint32_t, 3> reps = reps_;
            DefaultPrices();
            Parse(pos_, size);
            Reprice();
            items_.clear();
            reps_ = reps;
        }
        Parse(pos_, size);
        pos_ += size;
        frames_.push_back({items_.size(), static_cast<std::uint32_t>(size)});
        if (frames_.size() == kFramesPerBlock)
            WriteBlock(out);
        else
            Reprice();
    }
    void Finish(std::vector<DataBlock>& out) override {
        if (!frames_.empty()) WriteBlock(out);
    }

private:
    struct Frequencies {
        std::vector<std::uint32_t> main, length, aligned;
    };
    void Collect(std::uint64_t start, std::size_t n);
    void Parse(std::uint64_t start, std::size_t n);
    Frequencies Count() const;
    void DefaultPrices();
    void Reprice();
    void Offer(std::size_t at, std::uint32_t from, std::uint32_t to, std::uint32_t price,
               unsigned slot, std::uint32_t step);
    void SetPrices(const std::vector<std::uint8_t>& main, const std::vector<std::uint8_t>& length);
    void AddMatch(std::uint32_t length, std::uint32_t distance);
    void WriteHeader(int type, std::uint32_t unpacked);
    std::vector<DataBlock> Coded(std::uint32_t unpacked);
    std::vector<DataBlock> Stored(std::uint32_t unpacked);
    void WriteBlock(std::vector<DataBlock>& out);
    void WriteLengths(std::vector<std::uint8_t>& prev, const std::vector<std::uint8_t>& cur,
                      std::size_t from, std::size_t to);

    const std::uint32_t window_;
    const std::size_t mainSymbols_;
    MatchFinder finder_;
    std::array<std::uint32_t, 3> reps_{1, 1, 1};
    std::uint64_t pos_ = 0;
    // Per position of the frame: the cheapest price found (bits), its step, and the
    // repeated distances after it.
    std::vector<std::uint32_t> price_, step_;
    std::vector<std::array<std::uint32_t, 3>> repsAt_;
    std::array<MatchFinder::Match, MatchFinder::maxMatches> found_;
    // The finder's matches of the frame: those at position i are matches_[matchesAt_[i]]
    // up to matches_[matchesAt_[i + 1]].
    std::vector<MatchFinder::Match> matches_;
    std::vector<std::uint32_t> matchesAt_;
    std::vector<std::uint32_t> path_; // ends of the steps of the cheapest parse, last first
    std::vector<Item> items_;
    std::vector<std::pair<std::size_t, std::uint32_t>> frames_; // item end, unpacked size
    std::vector<std::uint8_t> blockBytes_; // the block's bytes, calls translated
    std::vector<std::uint8_t> prevMain_, prevLength_;
    MsbBits<2> bits_;
    bool started_ = false;
    // The parse's prices in bits: flat ones, or the code lengths of the block so far.
    std::vector<std::uint32_t> mainPrice_, lengthPrice_;
};

// Offers the lengths from-to of a match at position at, priced from price plus its main
// symbol for position slot slot (and its length symbol).
void LzxCodec::Offer(std::size_t at, std::uint32_t from, std::uint32_t to, std::uint32_t price,
                     unsigned slot, std::uint32_t step) {
    const std::uint32_t* header = &mainPrice_[256 + slot * 8 - kMinMatch];
    std::uint32_t* prices = &price_[at];
    std::uint32_t* steps = &step_[at];
    const std::uint32_t shortEnd = std::min(to, kMinMatch + kPrimaryLengths - 1);
    // Written without branches: which lengths improve a position is hard to predict.
    for (std::uint32_t l = from; l <= shortEnd; ++l) {
        const std::uint32_t p = price + header[l];
        const bool better = p < prices[l];
        prices[l] = better ? p : prices[l];
        steps[l] = better ? (step | l) : steps[l];
    }
    const std::uint32_t longPrice = price + header[kMinMatch + kPrimaryLengths];
    const std::uint32_t* lengthPrice = &lengthPrice_[0] - (kMinMatch + kPrimaryLengths);
    for (std::uint32_t l = std::max(from, kMinMatch + kPrimaryLengths); l <= to; ++l) {
        const std::uint32_t p = longPrice + lengthPrice[l];
        const bool better = p < prices[l];
        prices[l] = better ? p : prices[l];
        steps[l] = better ? (step | l) : steps[l];
    }
}

// The finder's matches for every position of a frame, kept for each pass of the parse.
// Inside a match found before, the finder looks only for a longer match beginning
// there; inside one of kNiceLength or more, not at all.
void LzxCodec::Collect(std::uint64_t start, std::size_t n) {
    matches_.clear();
    std::size_t skipTo = 0, coveredTo = 0;
    for (std::size_t i = 0; i < n; ++i) {
        matchesAt_[i] = static_cast<std::uint32_t>(matches_.size());
        const auto maxLength = static_cast<std::uint32_t>(std::min<std::size_t>(kMaxMatch, n - i));
        if (i < skipTo || maxLength < kMinMatch) continue;
        const std::uint64_t p = start + i;
        const std::uint32_t known = i < coveredTo ? static_cast<std::uint32_t>(coveredTo - i) : 0;
        const auto reach = static_cast<std::uint32_t>(std::min<std::uint64_t>(window_ - 3, p));
        const std::size_t count = finder_.FindAll(p, maxLength, reach, known, found_.data());
        matches_.insert(matches_.end(), found_.begin(), found_.begin() + static_cast<std::ptrdiff_t>(count));
        const std::uint32_t longest = count ? found_[count - 1].length : 0;
        if (!known) coveredTo = std::max(coveredTo, i + longest);
        if (longest >= kNiceLength) skipTo = i + longest;
    }
    matchesAt_[n] = static_cast<std::uint32_t>(matches_.size());
}

// The cheapest parse of a frame at the current prices, over the matches collected and
// the repeated distances each position would have on the cheapest way to it. Every
// length of every match found is priced; a match of kNiceLength or more is taken whole,
// the positions inside it not parsed. The steps chosen are added to the block's items.
void LzxCodec::Parse(std::uint64_t start, std::size_t n) {
    price_[0] = 0;
    repsAt_[0] = reps_;
    std::fill(price_.begin() + 1, price_.begin() + static_cast<std::ptrdiff_t>(n) + 1, UINT32_MAX);
    const std::uint8_t* bytes = finder_.Bytes(start);
    std::size_t skip = 1;
    auto pair = [](const std::uint8_t* at) {
        std::uint16_t v;
        std::memcpy(&v, at, 2);
        return v;
    };
    for (std::size_t i = 0; i < n; i += skip) {
        skip = 1;
        std::array<std::uint32_t, 3>& reps = repsAt_[i];
        if (i > 0) {
            const std::uint32_t s = step_[i];
            const std::array<std::uint32_t, 3>& r = repsAt_[i - StepLength(s)];
            switch (StepSlot(s)) {
            case 0:
                reps = r;
                break;
            case 1:
                reps = {r[1], r[0], r[2]};
                break;
            case 2:
                reps = {r[2], r[1], r[0]};
                break;
            default:
                reps = {StepDistance(s), r[0], r[1]};
            }
        }
        const std::uint32_t price = price_[i];
        const std::uint64_t p = start + i;
        if (price + mainPrice_[bytes[i]] < price_[i + 1]) {
            price_[i + 1] = price + mainPrice_[bytes[i]];
            step_[i + 1] = Step(1, 0, 0);
        }
        const auto maxLength = static_cast<std::uint32_t>(std::min<std::size_t>(kMaxMatch, n - i));
        if (maxLength < kMinMatch) continue;
        for (unsigned r = 0; r < 3; ++r) {
            const std::uint32_t d = reps[r];
            // Most fail on their first two bytes.
            if (d > p || pair(bytes + i) != pair(bytes + i - d)) continue;
            const std::uint32_t len = finder_.Extend(p, d, maxLength);
            // Past kRepeatLengths, only its whole length: tried at every position, a
            // long repeat would price its every length again one byte on.
            if (len >= kMinMatch) Offer(i, kMinMatch, std::min(len, kRepeatLengths), price, r, Step(0, r, d));
            if (len > kRepeatLengths) Offer(i, len, len, price, r, Step(0, r, d));
            if (len >= kNiceLength) skip = std::max<std::size_t>(skip, len);
        }
        std::uint32_t from = kMinMatch;
        for (std::uint32_t k = matchesAt_[i]; k < matchesAt_[i + 1]; ++k) {
            const MatchFinder::Match m = matches_[k];
            const auto r = static_cast<unsigned>(std::find(reps.begin(), reps.end(), m.distance) -
                                                 reps.begin());
            if (r < 3) {
                Offer(i, from, m.length, price, r, Step(0, r, m.distance));
            } else {
                const unsigned slot = SlotOf(m.distance + 2);
                Offer(i, from, m.length, price + kSlots.extra[slot], slot,
                      Step(0, kNewDistance, m.distance));
            }
            from = m.length + 1;
        }
        if (from > kNiceLength) skip = std::max<std::size_t>(skip, from - 1);
    }
    // Back from the end along the cheapest path, then its steps in order.
    path_.clear();
    for (std::size_t i = n; i > 0; i -= StepLength(step_[i]))
        path_.push_back(static_cast<std::uint32_t>(i));
    for (auto e = path_.rbegin(); e != path_.rend(); ++e) {
        const std::uint32_t s = step_[*e];
        if (StepLength(s) == 1)
            items_.push_back({bytes[*e - 1]});
        else
            AddMatch(StepLength(s), StepDistance(s));
    }
}

void LzxCodec::AddMatch(std::uint32_t length, std::uint32_t distance) {
    Item item{0};
    unsigned slot;
    if (distance == reps_[0]) {
        slot = 0;
    } else if (distance == reps_[1]) {
        slot = 1;
        std::swap(reps_[0], reps_[1]);
    } else if (distance == reps_[2]) {
        slot = 2;
        std::swap(reps_[0], reps_[2]);
    } else {
        const std::uint32_t formatted = distance + 2;
        slot = SlotOf(formatted);
        item.extraBits = kSlots.extra[slot];
        item.extra = formatted - kSlots.base[slot];
        reps_ = {distance, reps_[0], reps_[1]};
    }
    const std::uint32_t header = std::min(length - kMinMatch, kPrimaryLengths);
    item.main = static_cast<std::uint16_t>(256 + slot * 8 + header);
    if (header == kPrimaryLengths)
        item.length = static_cast<std::uint16_t>(length - kMinMatch - kPrimaryLengths);
    items_.push_back(item);
}

void LzxCodec::SetPrices(const std::vector<std::uint8_t>& main,
                         const std::vector<std::uint8_t>& length) {
    // A symbol without a code would cost about as much as the rarest that has one.
    auto priced = [](const std::vector<std::uint8_t>& lengths) {
        const std::uint32_t rare = *std::max_element(lengths.begin(), lengths.end()) + 1u;
        std::vector<std::uint32_t> p(lengths.size());
        for (std::size_t i = 0; i < p.size(); ++i)
            p[i] = lengths[i] ? lengths[i] : rare;
        return p;
    };
    mainPrice_ = priced(main);
    lengthPrice_ = priced(length);
}

void LzxCodec::WriteLengths(std::vector<std::uint8_t>& prev, const std::vector<std::uint8_t>& cur,
                            std::size_t from, std::size_t to) {
    struct Token {
        std::uint8_t symbol, bits;
        std::uint32_t value;
    };
    std::vector<Token> tokens;
    auto delta = [&](std::size_t i) {
        return Token{static_cast<std::uint8_t>((prev[i] + 17 - cur[i]) % 17), 0, 0};
    };
    for (std::size_t i = from; i < to;) {
        std::size_t run = 1;
        while (i + run < to && cur[i + run] == cur[i]) ++run;
        if (cur[i] == 0 && run >= 20) {
            run = std::min<std::size_t>(run, 51);
            tokens.push_back({18, 5, static_cast<std::uint32_t>(run - 20)});
        } else if (cur[i] == 0 && run >= 4) {
            run = std::min<std::size_t>(run, 19);
            tokens.push_back({17, 4, static_cast<std::uint32_t>(run - 4)});
        } else if (run >= 4) {
            run = std::min<std::size_t>(run, 5);
            tokens.push_back({19, 1, static_cast<std::uint32_t>(run - 4)});
            tokens.push_back(delta(i)); // the first length's change stands for all
        } else {
            run = 1;
            tokens.push_back(delta(i));
        }
        i += run;
    }
    std::vector<std::uint32_t> freq(kPretreeSymbols, 0);
    for (const Token& t : tokens) ++freq[t.symbol];
    const std::vector<std::uint8_t> lengths = HuffmanLengths(freq, kPretreeBits);
    const std::vector<std::uint32_t> codes = CanonicalCodes(lengths);
    for (std::uint8_t l : lengths) bits_.Put(l, 4);
    for (const Token& t : tokens) {
        bits_.Put(codes[t.symbol], lengths[t.symbol]);
        if (t.bits) bits_.Put(t.value, t.bits);
    }
    std::copy(cur.begin() + static_cast<std::ptrdiff_t>(from), cur.begin() + static_cast<std::ptrdiff_t>(to),
              prev.begin() + static_cast<std::ptrdiff_t>(from));
}

LzxCodec::Frequencies LzxCodec::Count() const {
    Frequencies f{std::vector<std::uint32_t>(mainSymbols_, 0), std::vector<std::uint32_t>(kLengthSymbols, 0),
                  std::vector<std::uint32_t>(kAlignedSymbols, 0)};
    for (const Item& it : items_) {
        ++f.main[it.main];
        if (it.length != kNoLength) ++f.length[it.length];
        if (it.extraBits >= 3) ++f.aligned[it.extra & 7];
    }
    // Decoders begin undoing the call translation once the E8 literal has a code.
    f.main[0xE8] = std::max<std::uint32_t>(f.main[0xE8], 1);
    return f;
}

void LzxCodec::Reprice() {
    const Frequencies f = Count();
    SetPrices(HuffmanLengths(f.main, kMainBits), HuffmanLengths(f.length, kMainBits));
}

void LzxCodec::DefaultPrices() {
    mainPrice_.assign(mainSymbols_, 9);
    std::fill_n(mainPrice_.begin(), 256, 8);
    std::fill_n(mainPrice_.begin() + 256, 3 * 8, 7); // the repeated distances
    lengthPrice_.assign(kLengthSymbols, 6);
}

void LzxCodec::WriteHeader(int type, std::uint32_t unpacked) {
    if (!started_) {
        bits_.Put(1, 1);
        bits_.Put(kTranslationSize >> 16, 16);
        bits_.Put(kTranslationSize & 0xFFFF, 16);
    }
    bits_.Put(static_cast<std::uint32_t>(type), 3);
    bits_.Put(unpacked >> 8, 16);
    bits_.Put(unpacked & 0xFF, 8);
}

// The block's items coded; one data block per frame.
std::vector<DataBlock> LzxCodec::Coded(std::uint32_t unpacked) {
    const Frequencies freq = Count();
    const std::vector<std::uint8_t> mainLengths = HuffmanLengths(freq.main, kMainBits);
    const std::vector<std::uint8_t> lengthLengths = HuffmanLengths(freq.length, kMainBits);
    const std::vector<std::uint8_t> alignedLengths = HuffmanLengths(freq.aligned, kAlignedBits);
    std::uint64_t alignedCost = 3 * kAlignedSymbols, verbatimCost = 0;
    for (std::size_t i = 0; i < kAlignedSymbols; ++i) {
        alignedCost += std::uint64_t(freq.aligned[i]) * alignedLengths[i];
        verbatimCost += 3 * std::uint64_t(freq.aligned[i]);
    }
    const bool aligned = alignedCost < verbatimCost;

    WriteHeader(aligned ? kAlignedBlock : kVerbatimBlock, unpacked);
    if (aligned)
        for (std::uint8_t l : alignedLengths) bits_.Put(l, 3);
    WriteLengths(prevMain_, mainLengths, 0, 256);
    WriteLengths(prevMain_, mainLengths, 256, mainSymbols_);
    WriteLengths(prevLength_, lengthLengths, 0, kLengthSymbols);

    const std::vector<std::uint32_t> mainCodes = CanonicalCodes(mainLengths);
    const std::vector<std::uint32_t> lengthCodes = CanonicalCodes(lengthLengths);
    const std::vector<std::uint32_t> alignedCodes = CanonicalCodes(alignedLengths);
    std::vector<DataBlock> blocks;
    std::size_t frame = 0;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        const Item& it = items_[i];
        bits_.Put(mainCodes[it.main], mainLengths[it.main]);
        if (it.length != kNoLength) bits_.Put(lengthCodes[it.length], lengthLengths[it.length]);
        if (aligned && it.extraBits >= 3) {
            bits_.Put(it.extra >> 3, it.extraBits - 3u);
            bits_.Put(alignedCodes[it.extra & 7], alignedLengths[it.extra & 7]);
        } else if (it.extraBits) {
            bits_.Put(it.extra, it.extraBits);
        }
        if (i + 1 == frames_[frame].first) {
            bits_.Align();
            blocks.push_back({bits_.Take(), frames_[frame].second});
            ++frame;
        }
    }
    return blocks;
}

// The block's bytes as they are: after its header, padding up to a word (the header
// is 27 or 60 bits, so never on one already, where a decoder skips a whole word), the
// repeated distances as they stand after it, the bytes, and a padding byte if their
// count is odd. One data block per frame.
std::vector<DataBlock> LzxCodec::Stored(std::uint32_t unpacked) {
    WriteHeader(kUncompressedBlock, unpacked);
    bits_.Align();
    std::vector<std::uint8_t> head = bits_.Take();
    for (const std::uint32_t r : reps_)
        for (int b = 0; b < 4; ++b) head.push_back(static_cast<std::uint8_t>(r >> (8 * b)));
    std::vector<DataBlock> blocks;
    std::size_t at = 0;
    for (const auto& f : frames_) {
        std::vector<std::uint8_t> packed = blocks.empty() ? std::move(head) : std::vector<std::uint8_t>();
        packed.insert(packed.end(), blockBytes_.begin() + static_cast<std::ptrdiff_t>(at),
                      blockBytes_.begin() + static_cast<std::ptrdiff_t>(at + f.second));
        at += f.second;
        blocks.push_back({std::move(packed), f.second});
    }
    if (unpacked & 1) blocks.back().packed.push_back(0);
    return blocks;
}

// The block coded, or stored where that is smaller (noise): then the trees the next
// block's lengths are sent against stay those of the block before.
void LzxCodec::WriteBlock(std::vector<DataBlock>& out) {
    std::uint32_t unpacked = 0;
    for (const auto& f : frames_) unpacked += f.second;
    const std::vector<std::uint8_t> main = prevMain_, length = prevLength_;
    std::vector<DataBlock> blocks = Coded(unpacked);
    std::size_t coded = 0;
    for (const DataBlock& b : blocks) coded += b.packed.size();
    // The stored block: its header, at most 8 bytes, the distances and the bytes.
    if (8 + 12 + std::size_t(unpacked) + (unpacked & 1) < coded) {
        prevMain_ = main;
        prevLength_ = length;
        blocks = Stored(unpacked);
    }
    started_ = true;
    for (DataBlock& b : blocks) out.push_back(std::move(b));
    items_.clear();
    frames_.clear();
    blockBytes_.clear();
}

} // namespace

std::unique_ptr<FolderCodec> MakeLzxCodec(int windowBits) {
    return std::make_unique<LzxCodec>(std::clamp(windowBits, 15, 21));
}

} // namespace qm::platform::cabinet

/*
 * Decodes a stream of literals and matches whose Huffman tree adapts after every symbol, until the
 * requested size is reached. Run asks DecodeChar for a symbol; a value below 256 is a byte, a
 * larger one a match length whose position DecodePosition reads from a fixed code. Bytes go both
 * to window_, which later matches copy from, and to output_, which is written in blocks. The tree
 * depends on all symbols so far, so none may be skipped or decoded twice.
 */
#include "archive/codecs/Lh1Decoder.h"

#include "archive/codecs/BitInput.h"

#include <algorithm>
#include <array>
#include <new>
#include <vector>

namespace qm {
namespace {

constexpr unsigned kN = 4096;
constexpr unsigned kF = 60;
constexpr unsigned kNChar = 256 - 3 + kF + 1; // 314
// A binary tree with 314 leaves has 313 inner nodes, 627 in all; the root is the last one.
constexpr unsigned kT = kNChar * 2 - 1;       // 627
constexpr unsigned kR = kT - 1;
constexpr unsigned kMaxFreq = 0x8000;
constexpr std::size_t kBlock = 32768;

struct PositionTables {
    std::array<std::uint8_t, 256> code{};
    std::array<std::uint8_t, 256> length{};
};

// The upper 6 bits of a position and the length of its code, by the next 8 bits.
constexpr PositionTables MakePositionTables() {
    PositionTables t;
    struct Run {
        unsigned codes, entries, length;
    };
    // Each run covers codes * entries slots, and a code of n bits owns 2^(8 - n) of them. Slots 32
    // to 47 hold value 1 with length 4. The runs add up to 256 slots and 64 values.
    constexpr Run runs[] = {{1, 32, 3}, {3, 16, 4}, {8, 8, 5}, {12, 4, 6}, {24, 2, 7}, {16, 1, 8}};
    unsigned index = 0, value = 0;
    for (const Run& run : runs)
        for (unsigned c = 0; c < run.codes; ++c, ++value)
            for (unsigned e = 0; e < run.entries; ++e, ++index) {
                t.code[index] = std::uint8_t(value);
                t.length[index] = std::uint8_t(run.length);
            }
    return t;
}
constexpr PositionTables kPosition = MakePositionTables();

class Lh1Decoder {
public:
    Lh1Decoder(ByteSource& source, ByteSink& target, CodecHooks& hooks)
        : input_(source, kBlock), bits_(input_), target_(target), hooks_(hooks) {
        output_.reserve(kBlock);
    }

    CodecStatus Run(std::uint64_t unpackedSize);

private:
    void StartHuff();
    void Reconstruct();
    void Update(unsigned c);
    unsigned DecodeChar();
    unsigned DecodePosition();
    CodecStatus Output(std::uint8_t b);
    CodecStatus WriteOutput();

    InputBuffer input_;
    MsbBitReader bits_;
    ByteSink& target_;
    CodecHooks& hooks_;
    // Nodes are kept in order of rising frequency, with one extra element as a sentinel. A son_
    // value below kT is the first of two adjacent sons; from kT up it is a leaf for symbol value -
    // kT. prnt_ is indexed the same way.
    std::array<std::uint16_t, kT + 1> freq_{};
    std::array<std::uint16_t, kT> son_{};
    std::array<std::uint16_t, kT + kNChar> prnt_{};
    std::array<std::uint8_t, kN> window_{};
    std::vector<std::uint8_t> output_;
    std::uint64_t done_ = 0;
};

void Lh1Decoder::StartHuff() {
    for (unsigned i = 0; i < kNChar; ++i) {
        freq_[i] = 1;
        son_[i] = std::uint16_t(i + kT);
        prnt_[i + kT] = std::uint16_t(i);
    }
    // Joins neighbours in pairs: node 314 gets sons 0 and 1 and frequency 2, and so on up to the
    // root.
    for (unsigned i = kNChar, j = 0; i <= kR; ++i, j += 2) {
        freq_[i] = std::uint16_t(freq_[j] + freq_[j + 1]);
        son_[i] = std::uint16_t(j);
        prnt_[j] = prnt_[j + 1] = std::uint16_t(i);
    }
    // Larger than any frequency reached, so the search in Update stops at the root at the latest.
    freq_[kT] = 0xFFFF;
    // Parent 0 marks the root and ends the climb in Update.
    prnt_[kR] = 0;
}

// Halves every frequency (rounding up) and builds the tree again from its leaves.
void Lh1Decoder::Reconstruct() {
    // Moves the leaves to the front in their old order; i never passes j, so this works in place.
    unsigned i = 0;
    for (unsigned j = 0; j < kT; ++j)
        if (son_[j] >= kT) {
            freq_[i] = std::uint16_t((freq_[j] + 1) / 2);
            son_[i] = son_[j];
            ++i;
        }
    // Each new node is inserted after the last one whose frequency is not larger, which keeps the
    // order. The search stops at j + 1 at the latest, so the pair being joined is not moved.
    for (unsigned j = 0, k = kNChar; k < kT; j += 2, ++k) {
        const unsigned f = freq_[j] + freq_[j + 1];
        unsigned l = k - 1;
        while (f < freq_[l])
            --l;
        ++l;
        for (unsigned m = k; m > l; --m) {
            freq_[m] = freq_[m - 1];
            son_[m] = son_[m - 1];
        }
        freq_[l] = std::uint16_t(f);
        son_[l] = std::uint16_t(j);
    }
    for (unsigned n = 0; n < kT; ++n) {
        const unsigned k = son_[n];
        prnt_[k] = std::uint16_t(n);
        if (k < kT) prnt_[k + 1] = std::uint16_t(n);
    }
}

void Lh1Decoder::Update(unsigned c) {
    // The root counts all symbols. It starts at 314, so the first rebuild comes before the 32455th
    // update.
    if (freq_[kR] == kMaxFreq) Reconstruct();
    c = prnt_[c + kT];
    do {
        const unsigned k = ++freq_[c];
        // If the raised count breaks the order, the node trades places with the last one of
        // smaller frequency. In the fresh tree, raising leaf 0 to 2 swaps it with node 313.
        if (k > freq_[c + 1]) {
            unsigned l = c + 1;
            while (k > freq_[l + 1])
                ++l;
            freq_[c] = freq_[l];
            freq_[l] = std::uint16_t(k);
            const unsigned i = son_[c];
            prnt_[i] = std::uint16_t(l);
            // An inner node has two sons to redirect, a leaf only its one entry.
            if (i < kT) prnt_[i + 1] = std::uint16_t(l);
            const unsigned j = son_[l];
            son_[l] = std::uint16_t(i);
            prnt_[j] = std::uint16_t(c);
            if (j < kT) prnt_[j + 1] = std::uint16_t(c);
            son_[c] = std::uint16_t(j);
            c = l;
        }
        c = prnt_[c];
    } while (c != 0);
}

unsigned Lh1Decoder::DecodeChar() {
    unsigned c = son_[kR];
    while (c < kT) {
        bits_.Ensure(1);
        c = son_[c + bits_.Get(1)];
    }
    c -= kT;
    Update(c);
    return c;
}

unsigned Lh1Decoder::DecodePosition() {
    const unsigned i = bits_.Get(8);
    const unsigned upper = unsigned(kPosition.code[i]) << 6;
    // The 8 bits read hold the code and the first 8 - length bits of the lower six, so length - 2
    // more are needed. For 00100101 the code is 0010 (value 1); with next bits 10 the lower part
    // is 010110 = 22 and the position 64 + 22 = 86.
    const unsigned more = kPosition.length[i] - 2u;
    const unsigned lower = ((i << more) | bits_.Get(more)) & 63;
    return upper | lower;
}

CodecStatus Lh1Decoder::WriteOutput() {
    if (output_.empty()) return CodecStatus::Done;
    if (!target_.Write(output_.data(), output_.size())) return CodecStatus::WriteFailed;
    output_.clear();
    hooks_.Progress(done_);
    return CodecStatus::Done;
}

CodecStatus Lh1Decoder::Output(std::uint8_t b) {
    output_.push_back(b);
    ++done_;
    if (output_.size() < kBlock) return CodecStatus::Done;
    const CodecStatus status = WriteOutput();
    if (status != CodecStatus::Done) return status;
    return hooks_.Cancelled() ? CodecStatus::Cancelled : CodecStatus::Done;
}

CodecStatus Lh1Decoder::Run(std::uint64_t unpackedSize) {
    StartHuff();
    // Early matches may refer to text before the first byte, which reads as spaces.
    std::fill(window_.begin(), window_.begin() + (kN - kF), ' ');
    unsigned r = kN - kF;
    CodecStatus status = CodecStatus::Done;
    while (status == CodecStatus::Done && done_ < unpackedSize) {
        const unsigned c = DecodeChar();
        const unsigned position = c < 256 ? 0 : DecodePosition();
        // Checked before the output, so what was written is a prefix of the entry.
        if (bits_.Overrun()) {
            status = CodecStatus::InputEnded;
            break;
        }
        if (c < 256) {
            window_[r] = std::uint8_t(c);
            r = (r + 1) & (kN - 1);
            status = Output(std::uint8_t(c));
            continue;
        }
        // Position 0 is the byte just written; the mask wraps the subtraction around the window.
        const unsigned from = (r - position - 1) & (kN - 1);
        const std::uint64_t room = unpackedSize - done_;
        // Symbols 256 to 313 mean lengths 3 to 60, cut so the output never exceeds the requested
        // size.
        const unsigned length = std::min<std::uint64_t>(c - 253, room);
        // Copied byte by byte because source and destination may overlap: position 0 repeats the
        // last byte.
        for (unsigned k = 0; k < length && status == CodecStatus::Done; ++k) {
            const std::uint8_t b = window_[(from + k) & (kN - 1)];
            window_[r] = b;
            r = (r + 1) & (kN - 1);
            status = Output(b);
        }
    }
    if (status == CodecStatus::WriteFailed) return status;
    // Bytes still buffered are written after cut input or cancellation too; the earlier status is
    // kept unless this write fails.
    return WriteOutput() == CodecStatus::Done ? status : CodecStatus::WriteFailed;
}

} // namespace

CodecStatus Lh1Decode(ByteSource& source, ByteSink& target, std::uint64_t unpackedSize,
                      CodecHooks& hooks) {
    if (unpackedSize == 0) return CodecStatus::Done;
    try {
        Lh1Decoder decoder(source, target, hooks);
        return decoder.Run(unpackedSize);
    } catch (const std::bad_alloc&) {
        return CodecStatus::OutOfMemory;
    }
}

} // namespace qm

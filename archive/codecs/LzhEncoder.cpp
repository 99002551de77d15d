#include "archive/codecs/LzhEncoder.h"

#include <array>
#include <bit>
#include <cstring>
#include <new>
#include <vector>

namespace qm {
namespace {

constexpr unsigned kNC = 510;
constexpr unsigned kNT = 19;
constexpr unsigned kTBit = 5;
constexpr unsigned kCBit = 9;
constexpr unsigned kMaxMatch = 256;
constexpr unsigned kThreshold = 3;
constexpr std::size_t kBufSize = 32768;
constexpr unsigned kHashBits = 15;
constexpr std::uint32_t kReadAhead = 1u << 16; // text room beyond the dictionary
// Bytes past the text's capacity that loads may touch: 8-byte compares at the end of a
// match and the hash read 8 positions on.
constexpr std::uint32_t kLoadSlack = 16;
constexpr unsigned kPrefetchAhead = 8;

std::uint16_t Load16(const std::uint8_t* p) {
    std::uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

std::uint64_t Load64(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// The first byte from which a and b differ (little-endian loads), searched from
// len on; at least limit once it is reached.
unsigned CommonLength(const std::uint8_t* a, const std::uint8_t* b, unsigned len, unsigned limit) {
    while (len < limit) {
        const std::uint64_t x = Load64(a + len) ^ Load64(b + len);
        if (x != 0) return len + unsigned(std::countr_zero(x)) / 8;
        len += 8;
    }
    return len;
}

// Huffman code lengths (at most 16) and canonical codes from symbol frequencies.
class TreeMaker {
public:
    // freq holds room for 2n - 1 nodes. Returns the root: a symbol (< n) when at most
    // one symbol occurs, whose length is then 0.
    unsigned Make(unsigned n, std::uint32_t* freq, std::uint8_t* len, std::uint16_t* code);

private:
    void DownHeap(unsigned i);
    void CountLen(unsigned node, unsigned depth);
    void MakeLen(unsigned root);

    unsigned n_ = 0;
    std::uint32_t* freq_ = nullptr;
    std::uint8_t* len_ = nullptr;
    unsigned heapSize_ = 0;
    std::array<std::uint16_t, kNC + 1> heap_{};
    std::array<std::uint16_t, 2 * kNC> left_{};
    std::array<std::uint16_t, 2 * kNC> right_{};
    std::array<std::uint16_t, 18> lenCount_{};
    std::array<std::uint16_t, kNC> sorted_{}; // leaves, least frequent first
};

void TreeMaker::DownHeap(unsigned i) {
    const unsigned k = heap_[i];
    unsigned j;
    while ((j = 2 * i) <= heapSize_) {
        if (j < heapSize_ && freq_[heap_[j]] > freq_[heap_[j + 1]]) ++j;
        if (freq_[k] <= freq_[heap_[j]]) break;
        heap_[i] = heap_[j];
        i = j;
    }
    heap_[i] = std::uint16_t(k);
}

void TreeMaker::CountLen(unsigned node, unsigned depth) {
    if (node < n_) {
        ++lenCount_[depth < 16 ? depth : 16];
        return;
    }
    CountLen(left_[node], depth + 1);
    CountLen(right_[node], depth + 1);
}

void TreeMaker::MakeLen(unsigned root) {
    lenCount_.fill(0);
    CountLen(root, 0);
    std::uint32_t cum = 0;
    for (unsigned i = 16; i > 0; --i)
        cum += std::uint32_t(lenCount_[i]) << (16 - i);
    // Depths beyond 16 were counted as 16: move codes up until the lengths fit.
    while (cum != (1u << 16)) {
        --lenCount_[16];
        for (unsigned i = 15; i > 0; --i)
            if (lenCount_[i] != 0) {
                --lenCount_[i];
                lenCount_[i + 1] += 2;
                break;
            }
        --cum;
    }
    unsigned k = 0;
    for (unsigned i = 16; i > 0; --i)
        for (unsigned c = lenCount_[i]; c > 0; --c)
            len_[sorted_[k++]] = std::uint8_t(i);
}

unsigned TreeMaker::Make(unsigned n, std::uint32_t* freq, std::uint8_t* len, std::uint16_t* code) {
    n_ = n;
    freq_ = freq;
    len_ = len;
    heapSize_ = 0;
    heap_[1] = 0;
    for (unsigned i = 0; i < n; ++i) {
        len[i] = 0;
        if (freq[i] != 0) heap_[++heapSize_] = std::uint16_t(i);
    }
    if (heapSize_ < 2) {
        code[heap_[1]] = 0;
        return heap_[1];
    }
    for (unsigned i = heapSize_ / 2; i >= 1; --i)
        DownHeap(i);
    unsigned sortCount = 0;
    unsigned next = n;
    unsigned k;
    do {
        const unsigned i = heap_[1];
        if (i < n) sorted_[sortCount++] = std::uint16_t(i);
        heap_[1] = heap_[heapSize_--];
        DownHeap(1);
        const unsigned j = heap_[1];
        if (j < n) sorted_[sortCount++] = std::uint16_t(j);
        k = next++;
        freq[k] = freq[i] + freq[j];
        heap_[1] = std::uint16_t(k);
        DownHeap(1);
        left_[k] = std::uint16_t(i);
        right_[k] = std::uint16_t(j);
    } while (heapSize_ > 1);
    MakeLen(k);
    std::array<std::uint16_t, 18> start{};
    for (unsigned i = 1; i <= 16; ++i)
        start[i + 1] = std::uint16_t((start[i] + lenCount_[i]) << 1);
    for (unsigned i = 0; i < n; ++i)
        if (len[i] != 0) code[i] = start[len[i]]++;
    return k;
}

class LzhEncoder {
public:
    LzhEncoder(const LzhEncodeParams& params, ByteSource& source, ByteSink& target,
               CodecHooks& hooks)
        : dicSize_(1u << params.dicBit), np_(params.np), pBit_(params.pBit),
          maxChain_(params.maxChain), lazyLen_(params.lazyLen), niceLen_(params.niceLen),
          source_(source),
          target_(target), hooks_(hooks), capacity_(dicSize_ + kReadAhead + 2 * kMaxMatch + 4),
          text_(capacity_ + kLoadSlack, 0), head_(1u << kHashBits, 0), prev_(dicSize_, 0),
          buf_(kBufSize + 1, 0), out_(kBufSize, 0) {}

    CodecStatus Run();

private:
    // Match finder.
    void Fill();
    void Slide();
    // Of the first three bytes at p (a little-endian load, the fourth byte shifted out).
    static std::uint32_t Hash(const std::uint8_t* p) {
        std::uint32_t v;
        std::memcpy(&v, p, 4);
        return ((v << 8) * 2654435761u) >> (32 - kHashBits);
    }
    // Links p (when kThreshold bytes are left there) into its hash chain and, when
    // search is set, returns the longest match at p (0 when there is none).
    unsigned InsertAndFind(std::uint32_t p, bool search, std::uint32_t& distance) {
        if (p + 2 >= end_) return 0;
        const std::uint32_t h = Hash(&text_[p]);
        const std::uint16_t at = std::uint16_t(base_ + p);
        const std::uint16_t older = head_[h];
        prev_[at & (dicSize_ - 1)] = older;
        head_[h] = at;
        // The chain head a few positions on is needed soon.
        __builtin_prefetch(&head_[Hash(&text_[p + kPrefetchAhead])]);
        return search ? Find(p, older, distance) : 0;
    }
    unsigned Find(std::uint32_t p, std::uint16_t cand, std::uint32_t& distance) const;
    void Advance() {
        ++pos_;
        if (end_ - pos_ < kMaxMatch + 2 && !eof_) Refill();
    }
    void Refill();

    // Symbols and blocks.
    void Output(unsigned c, unsigned p) {
        mask_ >>= 1;
        if (mask_ == 0) {
            mask_ = 0x80;
            if (bufPos_ >= kBufSize - 24) {
                SendBlock();
                if (unpackable_) return;
                bufPos_ = 0;
            }
            flagPos_ = bufPos_++;
            buf_[flagPos_] = 0;
        }
        buf_[bufPos_++] = std::uint8_t(c);
        ++cFreq_[c];
        if (c >= 256) {
            buf_[flagPos_] |= std::uint8_t(mask_);
            buf_[bufPos_++] = std::uint8_t(p >> 8);
            buf_[bufPos_++] = std::uint8_t(p);
            ++pFreq_[std::bit_width(p)];
        }
    }
    void SendBlock();
    void CountTFreq();
    void WritePtLen(unsigned n, unsigned nbit, int special);
    void WriteCLen();
    void EncodeC(unsigned c) { PutBits(cLen_[c], cCode_[c]); }
    void EncodeP(unsigned p);

    // Bit output: codes (n < 32 bits) collect in acc_ and leave it 32 bits at a time;
    // a block ends with its whole bytes emitted.
    void PutBits(unsigned n, unsigned x) {
        acc_ = (acc_ << n) | x;
        accBits_ += n;
        if (accBits_ >= 32) {
            accBits_ -= 32;
            EmitWord(std::uint32_t(acc_ >> accBits_));
        }
    }
    void EmitWord(std::uint32_t w);
    void EmitWholeBytes();
    void EmitByte(std::uint8_t b);
    void FlushOutput();

    const std::uint32_t dicSize_;
    const unsigned np_;
    const unsigned pBit_;
    const unsigned maxChain_;
    const unsigned lazyLen_;
    const unsigned niceLen_;
    ByteSource& source_;
    ByteSink& target_;
    CodecHooks& hooks_;

    // The text in hand: the dictionary before pos_ and the look-ahead after it.
    // The hash chains hold source offsets modulo 2^16, twice the largest dictionary
    // (text_[0] is at base_); prev_ is indexed by offset modulo the dictionary size,
    // so only the last dicSize_ offsets live. A chain entry is taken only at a
    // distance within the dictionary and beyond the one before; an entry from an
    // older wrap of the offsets then names some position in the dictionary, which
    // the search compares like any other.
    const std::uint32_t capacity_;
    std::vector<std::uint8_t> text_;
    std::vector<std::uint16_t> head_;
    std::vector<std::uint16_t> prev_;
    std::uint64_t base_ = 0;
    std::uint32_t pos_ = 0;
    std::uint32_t end_ = 0;
    bool eof_ = false;
    std::uint64_t origSize_ = 0;

    std::vector<std::uint8_t> buf_;
    std::size_t bufPos_ = 0;
    std::size_t flagPos_ = 0;
    unsigned mask_ = 0;
    std::array<std::uint32_t, 2 * kNC - 1> cFreq_{};
    std::array<std::uint32_t, 2 * 17 - 1> pFreq_{};
    std::array<std::uint32_t, 2 * kNT - 1> tFreq_{};
    std::array<std::uint8_t, kNC> cLen_{};
    std::array<std::uint16_t, kNC> cCode_{};
    std::array<std::uint8_t, kNT> ptLen_{};
    std::array<std::uint16_t, kNT> ptCode_{};
    TreeMaker tree_;

    std::uint64_t acc_ = 0;
    unsigned accBits_ = 0;
    std::vector<std::uint8_t> out_;
    std::size_t outPos_ = 0;
    std::uint64_t compSize_ = 0;
    bool unpackable_ = false;
    bool writeFailed_ = false;
};

void LzhEncoder::Fill() {
    while (!eof_ && end_ < capacity_) {
        const std::size_t n = source_.Read(&text_[end_], capacity_ - end_);
        if (n == 0) {
            eof_ = true;
            break;
        }
        end_ += std::uint32_t(n);
        origSize_ += n;
        hooks_.Progress(origSize_);
    }
}

// Keeps only the dictionary before pos_ and the look-ahead.
void LzhEncoder::Slide() {
    const std::uint32_t shift = pos_ - dicSize_;
    std::memmove(text_.data(), text_.data() + shift, end_ - shift);
    base_ += shift;
    pos_ -= shift;
    end_ -= shift;
}

void LzhEncoder::Refill() {
    if (end_ == capacity_ && pos_ > dicSize_) Slide();
    Fill();
}

// The longest match at p within the dictionary (the nearest among equals), searched
// along the chain from cand, as its length (0 when shorter than the threshold) and
// distance.
unsigned LzhEncoder::Find(std::uint32_t p, std::uint16_t cand, std::uint32_t& distance) const {
    const std::uint32_t maxLen = std::min<std::uint32_t>(kMaxMatch, end_ - p);
    const std::uint32_t enough = std::min<std::uint32_t>(maxLen, niceLen_);
    const std::uint8_t* cur = &text_[p];
    const std::uint16_t at = std::uint16_t(base_ + p);
    const std::uint32_t maxDistance = std::min(dicSize_, p);
    const std::uint64_t head8 = Load64(cur);
    unsigned best = kThreshold - 1;
    std::uint32_t lastDistance = 0;
    for (unsigned chain = maxChain_; chain > 0; --chain) {
        const std::uint32_t d = std::uint16_t(at - cand);
        if (d <= lastDistance || d > maxDistance) break;
        lastDistance = d;
        const std::uint8_t* c = cur - d;
        unsigned len = unsigned(std::countr_zero(Load64(c) ^ head8)) / 8;
        // Past the first 8 bytes, only a candidate that also matches at the end of
        // the best so far can beat it.
        if (len == 8 && (best < 8 || Load16(c + best - 1) == Load16(cur + best - 1)))
            len = CommonLength(c, cur, 8, maxLen);
        len = std::min(len, maxLen);
        if (len > best) {
            best = len;
            distance = d;
            if (len >= enough) break;
        }
        cand = prev_[cand & (dicSize_ - 1)];
    }
    return best >= kThreshold ? best : 0;
}

void LzhEncoder::EmitByte(std::uint8_t b) {
    if (compSize_ >= origSize_) {
        unpackable_ = true;
        return;
    }
    ++compSize_;
    out_[outPos_++] = b;
    if (outPos_ == kBufSize) FlushOutput();
}

void LzhEncoder::EmitWord(std::uint32_t w) {
    if (compSize_ + 4 > origSize_ || outPos_ + 4 > kBufSize) {
        for (int shift = 24; shift >= 0; shift -= 8)
            EmitByte(std::uint8_t(w >> shift));
        return;
    }
    compSize_ += 4;
    std::uint8_t* o = &out_[outPos_];
    o[0] = std::uint8_t(w >> 24);
    o[1] = std::uint8_t(w >> 16);
    o[2] = std::uint8_t(w >> 8);
    o[3] = std::uint8_t(w);
    outPos_ += 4;
    if (outPos_ == kBufSize) FlushOutput();
}

void LzhEncoder::EmitWholeBytes() {
    while (accBits_ >= 8) {
        accBits_ -= 8;
        EmitByte(std::uint8_t(acc_ >> accBits_));
    }
}

void LzhEncoder::FlushOutput() {
    if (outPos_ > 0 && !writeFailed_ && !target_.Write(out_.data(), outPos_)) writeFailed_ = true;
    outPos_ = 0;
}

void LzhEncoder::CountTFreq() {
    tFreq_.fill(0);
    unsigned n = kNC;
    while (n > 0 && cLen_[n - 1] == 0)
        --n;
    for (unsigned i = 0; i < n;) {
        const unsigned k = cLen_[i++];
        if (k != 0) {
            ++tFreq_[k + 2];
            continue;
        }
        unsigned count = 1;
        while (i < n && cLen_[i] == 0)
            ++i, ++count;
        if (count <= 2) {
            tFreq_[0] += count;
        } else if (count <= 18) {
            ++tFreq_[1];
        } else if (count == 19) {
            ++tFreq_[0];
            ++tFreq_[1];
        } else {
            ++tFreq_[2];
        }
    }
}

void LzhEncoder::WritePtLen(unsigned n, unsigned nbit, int special) {
    while (n > 0 && ptLen_[n - 1] == 0)
        --n;
    PutBits(nbit, n);
    for (unsigned i = 0; i < n;) {
        const unsigned k = ptLen_[i++];
        if (k <= 6)
            PutBits(3, k);
        else
            PutBits(k - 3, (1u << (k - 3)) - 2);
        if (int(i) == special) {
            while (i < 6 && ptLen_[i] == 0)
                ++i;
            PutBits(2, (i - 3) & 3);
        }
    }
}

void LzhEncoder::WriteCLen() {
    unsigned n = kNC;
    while (n > 0 && cLen_[n - 1] == 0)
        --n;
    PutBits(kCBit, n);
    auto putPt = [this](unsigned s) { PutBits(ptLen_[s], ptCode_[s]); };
    for (unsigned i = 0; i < n;) {
        const unsigned k = cLen_[i++];
        if (k != 0) {
            putPt(k + 2);
            continue;
        }
        unsigned count = 1;
        while (i < n && cLen_[i] == 0)
            ++i, ++count;
        if (count <= 2) {
            for (unsigned j = 0; j < count; ++j)
                putPt(0);
        } else if (count <= 18) {
            putPt(1);
            PutBits(4, count - 3);
        } else if (count == 19) {
            putPt(0);
            putPt(1);
            PutBits(4, 15);
        } else {
            putPt(2);
            PutBits(kCBit, count - 20);
        }
    }
}

// The position code and the bits below the position's top bit, in one piece of at
// most 31 bits.
void LzhEncoder::EncodeP(unsigned p) {
    const unsigned c = unsigned(std::bit_width(p));
    const unsigned extra = c > 1 ? c - 1 : 0;
    PutBits(ptLen_[c] + extra, unsigned(ptCode_[c]) << extra | (p & ((1u << extra) - 1)));
}

void LzhEncoder::SendBlock() {
    unsigned root = tree_.Make(kNC, cFreq_.data(), cLen_.data(), cCode_.data());
    const unsigned size = cFreq_[root];
    PutBits(16, size);
    if (root >= kNC) {
        CountTFreq();
        const unsigned troot = tree_.Make(kNT, tFreq_.data(), ptLen_.data(), ptCode_.data());
        if (troot >= kNT) {
            WritePtLen(kNT, kTBit, 3);
        } else {
            PutBits(kTBit, 0);
            PutBits(kTBit, troot);
        }
        WriteCLen();
    } else {
        PutBits(kTBit, 0);
        PutBits(kTBit, 0);
        PutBits(kCBit, 0);
        PutBits(kCBit, root);
    }
    root = tree_.Make(np_, pFreq_.data(), ptLen_.data(), ptCode_.data());
    if (root >= np_) {
        WritePtLen(np_, pBit_, -1);
    } else {
        PutBits(pBit_, 0);
        PutBits(pBit_, root);
    }
    unsigned flags = 0;
    for (std::size_t i = 0, at = 0; i < size && !unpackable_; ++i) {
        if (i % 8 == 0)
            flags = buf_[at++];
        else
            flags <<= 1;
        if (flags & 0x80) {
            EncodeC(buf_[at] + 256u);
            EncodeP(unsigned(buf_[at + 1]) << 8 | buf_[at + 2]);
            at += 3;
        } else {
            EncodeC(buf_[at++]);
        }
    }
    EmitWholeBytes();
    std::fill_n(cFreq_.begin(), kNC, 0);
    std::fill_n(pFreq_.begin(), np_, 0);
}

CodecStatus LzhEncoder::Run() {
    Fill();
    std::uint32_t distance = 0;
    unsigned matchLen = InsertAndFind(0, true, distance);
    unsigned steps = 0;
    bool cancelled = false;
    while (pos_ < end_ && !unpackable_ && !writeFailed_) {
        if (++steps % 4096 == 0 && hooks_.Cancelled()) {
            cancelled = true;
            break;
        }
        const unsigned lastLen = matchLen;
        const std::uint32_t lastDistance = distance;
        Advance();
        matchLen = InsertAndFind(pos_, lastLen < lazyLen_, distance);
        if (matchLen > lastLen || lastLen < kThreshold) {
            Output(text_[pos_ - 1], 0);
        } else {
            Output(lastLen + 256 - kThreshold, (lastDistance - 1) & (dicSize_ - 1));
            for (unsigned k = 2; k < lastLen; ++k) {
                Advance();
                InsertAndFind(pos_, false, distance);
            }
            Advance();
            matchLen = InsertAndFind(pos_, true, distance);
        }
        if (bufPos_ > origSize_) unpackable_ = true;
    }
    if (cancelled) return CodecStatus::Cancelled;
    if (!unpackable_) SendBlock();
    if (!unpackable_) {
        PutBits(7, 0);
        EmitWholeBytes();
        FlushOutput();
    }
    if (writeFailed_) return CodecStatus::WriteFailed;
    return unpackable_ ? CodecStatus::Unpackable : CodecStatus::Done;
}

} // namespace

CodecStatus LzhEncode(const LzhEncodeParams& params, ByteSource& source, ByteSink& target,
                      CodecHooks& hooks) {
    if (params.dicBit < 9 || params.dicBit > 15 || params.np > 17) return CodecStatus::BadData;
    try {
        LzhEncoder encoder(params, source, target, hooks);
        return encoder.Run();
    } catch (const std::bad_alloc&) {
        return CodecStatus::OutOfMemory;
    }
}

} // namespace qm

/*
 * Produces the input bytes for codec tests, moves them to and from disk, and collects what a codec
 * writes. Generated data depends on a size and a seed, so a failing case can be repeated. zlib
 * supplies reference streams, while the bit writer builds streams that no ordinary compressor
 * would emit. The sink keeps accepted bytes in memory and can start refusing at a chosen write.
 */
#include "archive/codecs/tests/CodecTestData.h"

#include <zlib.h>

#include <fstream>
#include <iterator>
#include <random>

namespace qm::testing {

bool VectorSink::Write(const std::uint8_t* bytes, std::size_t size) {
    // The counter also advances on refused writes, so with failAtWrite 1 the first call is stored
    // and every later one fails, adding nothing.
    if (writes++ >= failAtWrite) return false;
    data.insert(data.end(), bytes, bytes + size);
    return true;
}

Bytes MixedData(std::size_t size, std::uint32_t seed) {
    static const char* const kWords[] = {"archive ", "quill",  "mark ",   "the ",     "entry\n",
                                         "header ",  "0x7F, ", "window ", "Huffman ", "\t"};
    std::mt19937 rng(seed);
    Bytes out;
    out.reserve(size + 64);
    while (out.size() < size) {
        const unsigned kind = rng() % 16;
        if (kind < 11) {
            for (const char* w = kWords[rng() % 10]; *w; ++w)
                out.push_back(std::uint8_t(*w));
        } else if (kind < 14) {
            for (unsigned n = rng() % 40; n > 0; --n)
                out.push_back(std::uint8_t(rng()));
        } else if (kind < 15) {
            out.insert(out.end(), rng() % 300, std::uint8_t(rng()));
        } else if (out.size() > 1000) {
            const std::size_t from = out.size() - 1 - rng() % 1000;
            for (std::size_t n = rng() % 200; n > 0; --n)
                out.push_back(out[from + n % 50]);
        }
    }
    // The last piece may overshoot the requested size; this cuts it off.
    out.resize(size);
    return out;
}

Bytes RandomData(std::size_t size, std::uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes out(size);
    for (auto& b : out)
        b = std::uint8_t(rng());
    return out;
}

Bytes Deflated(const Bytes& data, int level, int windowBits, int strategy) {
    z_stream z{};
    deflateInit2(&z, level, Z_DEFLATED, windowBits, 8, strategy);
    // deflateBound leaves room for the whole result, so the single Z_FINISH call below can
    // complete.
    Bytes out(deflateBound(&z, uLong(data.size())) + 64);
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = uInt(data.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

Bytes ToBytes(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

Bytes ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::filesystem::path& path, const Bytes& data) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

BitWriter& BitWriter::Put(unsigned count, std::uint32_t value) {
    for (unsigned i = 0; i < count; ++i) {
        // A byte is added only when a bit needs it. Put(3, 5) into an empty writer gives 0xA0 most
        // significant first and 0x05 least significant first.
        if (used_ == 8) {
            bytes_.push_back(0);
            used_ = 0;
        }
        const unsigned bit = msbFirst_ ? (value >> (count - 1 - i)) & 1 : (value >> i) & 1;
        if (bit) bytes_.back() |= std::uint8_t(msbFirst_ ? 0x80 >> used_ : 1 << used_);
        ++used_;
    }
    return *this;
}

BitWriter& BitWriter::Align() {
    // Marks the last byte as full; its unused bits stay zero, and a second call adds nothing.
    used_ = 8;
    return *this;
}

} // namespace qm::testing

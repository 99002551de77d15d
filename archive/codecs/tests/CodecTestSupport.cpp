/*
 * Connects the codec tests to external tools and to the container formats those tools use. A test
 * can have a peer pack data, locate the packed bytes with the LHA or ARJ parser, and run our
 * decoder over them; in the other direction it encodes in memory and wraps the result in an LHA
 * archive for a peer. The codec wrappers build a fresh source for each call and return the status
 * together with the bytes written, even after a failure. The parsers read just the first entry.
 */
#include "archive/codecs/tests/CodecTestSupport.h"

#include "archive/codecs/Lh1Decoder.h"
#include "platform/testing/TestSupport.h"


namespace qm::testing {

std::optional<Bytes> PeerOutput(const Bytes& input, std::vector<std::string> argv,
                                const std::string& outName) {
    TempDir dir;
    WriteBytes(dir / "in.bin", input);
    // Only an argument that is exactly a placeholder is replaced; argv is a copy, so the caller's
    // list keeps its placeholders.
    for (std::string& arg : argv) {
        if (arg == "{in}") arg = (dir / "in.bin").string();
        if (arg == "{out}") arg = (dir / outName).string();
    }
    if (RunCommand(argv).exitCode != 0) return std::nullopt;
    return ReadBytes(dir / outName);
}

std::uint16_t LhaCrc16(const Bytes& data) {
    std::uint16_t crc = 0;
    for (std::uint8_t b : data) {
        // The low bit leaves first, so the byte enters at the low end. A single byte 0x01 gives
        // 0xC0C1.
        crc ^= b;
        for (int i = 0; i < 8; ++i)
            crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
    }
    return crc;
}

namespace {
std::uint32_t Le16(const Bytes& b, std::size_t at) {
    return b[at] | b[at + 1] << 8;
}
std::uint32_t Le32(const Bytes& b, std::size_t at) {
    return Le16(b, at) | Le16(b, at + 2) << 16;
}
void Put16(Bytes& b, std::uint32_t v) {
    b.push_back(std::uint8_t(v));
    b.push_back(std::uint8_t(v >> 8));
}
void Put32(Bytes& b, std::uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}
} // namespace

std::optional<PackedEntry> FirstLhaEntry(const Bytes& a) {
    if (a.size() < 27) return std::nullopt;
    PackedEntry e;
    e.method.assign(a.begin() + 2, a.begin() + 7);
    e.packedSize = Le32(a, 7);
    e.unpackedSize = Le32(a, 11);
    // Byte 20 is the header level, which decides how the header's length is stored. At level 0 the
    // first byte leaves out the first two bytes: a value of 30 puts the data at 32.
    switch (a[20]) {
    case 0:
        e.dataOffset = a[0] + 2u;
        break;
    case 1: {
        std::size_t at = a[0] + 2u;
        // Each header ends with the size of the next one, and the packed size counts these
        // extensions too. With a first byte of 25, a next size of 5 and a packed size of 105, the
        // data starts at 32 and is 100 bytes long.
        for (std::uint32_t next = Le16(a, at - 2); next != 0; next = Le16(a, at - 2)) {
            at += next;
            e.packedSize -= next;
        }
        e.dataOffset = at;
        break;
    }
    case 2:
        // Level 2 stores the length of the whole header, extensions included, in its first two
        // bytes.
        e.dataOffset = Le16(a, 0);
        break;
    default:
        return std::nullopt;
    }
    if (e.dataOffset + e.packedSize > a.size()) return std::nullopt;
    return e;
}

std::optional<PackedEntry> FirstArjEntry(const Bytes& a) {
    // Main header, then the first file header: 60 EA, basic size, basic header,
    // its CRC-32 and a chain of extended headers ended by a size of 0.
    std::size_t at = 0;
    for (int header = 0; header < 2; ++header) {
        if (at + 4 > a.size() || a[at] != 0x60 || a[at + 1] != 0xEA) return std::nullopt;
        const std::size_t basic = Le16(a, at + 2);
        const std::size_t start = at + 4;
        // Both headers have the same layout, so the main one is walked just to find the file
        // header. A basic size of 30 at offset 0 puts the CRC-32 at 34 and the closing zero size
        // at 38, so the next header starts at 40.
        at = start + basic + 4;
        while (at + 2 <= a.size() && Le16(a, at) != 0)
            at += 2 + Le16(a, at) + 4;
        at += 2;
        if (header == 1) {
            PackedEntry e;
            e.method = std::to_string(a[start + 5]);
            e.packedSize = Le32(a, start + 12);
            e.unpackedSize = Le32(a, start + 16);
            e.dataOffset = at;
            if (at + e.packedSize > a.size()) return std::nullopt;
            return e;
        }
    }
    return std::nullopt;
}

Coded DecodeLzh(const LzhParams& params, const Bytes& packed, std::uint64_t size) {
    MemorySource source(packed);
    VectorSink sink;
    CodecHooks hooks;
    const CodecStatus status = LzhDecode(params, source, sink, size, hooks);
    return {status, sink.data};
}

Coded DecodeLh1(const Bytes& packed, std::uint64_t size) {
    MemorySource source(packed);
    VectorSink sink;
    CodecHooks hooks;
    const CodecStatus status = Lh1Decode(source, sink, size, hooks);
    return {status, sink.data};
}

// The sink is taken by value so that a test can preset a failure; the bytes are returned in Coded
// and the caller's sink stays unchanged.
Coded EncodeLzh(const LzhEncodeParams& params, const Bytes& data, CodecHooks& hooks,
                VectorSink sink) {
    MemorySource source(data);
    const CodecStatus status = LzhEncode(params, source, sink, hooks);
    return {status, sink.data};
}

std::size_t GzipDataOffset(const Bytes& gz) {
    const std::uint8_t flags = gz.at(3);
    std::size_t at = 10;
    // Optional fields follow the ten fixed bytes in this order: extra data, name, comment, header
    // CRC. Each offset depends on the fields before it.
    if (flags & 0x04) at += 2 + Le16(gz, at);
    if (flags & 0x08)
        while (gz.at(at++) != 0) {
        }
    if (flags & 0x10)
        while (gz.at(at++) != 0) {
        }
    if (flags & 0x02) at += 2;
    return at;
}

Bytes MakeLhaArchive(const std::string& method, const std::string& name, const Bytes& packed,
                     const Bytes& original) {
    Bytes h;
    h.push_back(std::uint8_t(22 + name.size())); // header size after the first two bytes
    h.push_back(0);                              // checksum, below
    h.insert(h.end(), method.begin(), method.end());
    Put32(h, std::uint32_t(packed.size()));
    Put32(h, std::uint32_t(original.size()));
    Put32(h, 0x5A210000); // 2025-01-01 00:00 as a DOS date-time
    h.push_back(0x20);    // attribute
    h.push_back(0);       // header level
    h.push_back(std::uint8_t(name.size()));
    h.insert(h.end(), name.begin(), name.end());
    Put16(h, LhaCrc16(original));
    std::uint8_t sum = 0;
    // The checksum covers the header from its third byte on, so it must be taken before the packed
    // data is appended.
    for (std::size_t i = 2; i < h.size(); ++i)
        sum = std::uint8_t(sum + h[i]);
    h[1] = sum;
    h.insert(h.end(), packed.begin(), packed.end());
    // A header size of zero marks the end of the archive.
    h.push_back(0);
    return h;
}

} // namespace qm::testing

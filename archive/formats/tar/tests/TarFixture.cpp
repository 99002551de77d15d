/*
 * Builds tar records in memory: a 512-byte header with its checksum, then the data and zeros up to
 * a block bound. Link and PaxPath both go through Record, and Link then patches the header just
 * appended.
 */
#include "archive/formats/tar/tests/TarFixture.h"

#include "archive/formats/tar/Octal.h"

#include <cstring>

namespace qm::testing {

TarFixture& TarFixture::Record(const std::string& name, char type, const std::string& data,
                               const std::string& magic, const std::string& prefix) {
    std::string h(512, '\0');
    std::memcpy(h.data(), name.data(), std::min<size_t>(name.size(), 100));
    IntToOctal(0644, 8, true, h.data() + 100);
    IntToOctal(1000, 8, true, h.data() + 108);
    IntToOctal(1000, 8, true, h.data() + 116);
    IntToOctal(data.size(), 12, true, h.data() + 124);
    IntToOctal(1700000000, 12, true, h.data() + 136);
    h[156] = type;
    std::memcpy(h.data() + 257, magic.data(), std::min<size_t>(magic.size(), 8));
    std::memcpy(h.data() + 345, prefix.data(), std::min<size_t>(prefix.size(), 155));
    IntToOctal(TarHeaderSum(reinterpret_cast<const std::uint8_t*>(h.data())), 7, true,
               h.data() + 148);
    h[155] = ' ';
    // The outer modulo keeps whole blocks unpadded: 700 bytes get 324 zeros, while 512 or 0 bytes
    // get none.
    bytes_ += h + data + std::string((512 - data.size() % 512) % 512, '\0');
    return *this;
}

TarFixture& TarFixture::Link(const std::string& name, char type, const std::string& target) {
    Record(name, type, "");
    char* h = bytes_.data() + bytes_.size() - 512;
    std::memcpy(h + 157, target.data(), std::min<size_t>(target.size(), 100));
    // The target went in after Record had summed the header, so the checksum must be taken again.
    std::memset(h + 148, ' ', 8);
    IntToOctal(TarHeaderSum(reinterpret_cast<const std::uint8_t*>(h)), 7, true, h + 148);
    return *this;
}

TarFixture& TarFixture::PaxPath(const std::string& path) {
    return Record("./PaxHeaders/x", 'x', PaxRecord("path", path));
}

std::string PaxRecord(const std::string& key, const std::string& value) {
    const std::string body = " " + key + "=" + value + "\n";
    std::size_t length = body.size() + 1;
    // The length counts its own digits: " path=ab\n" has 9 bytes, so 10 is tried first and 11
    // fits.
    while (std::to_string(length).size() + body.size() != length)
        ++length;
    return std::to_string(length) + body;
}

} // namespace qm::testing

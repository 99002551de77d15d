#pragma once
// Wrong passwords that the encryption header of a zip's first entry turns away. One
// wrong password in 256 passes the header's one-byte check and only fails later on
// the entry's CRC, so a test that expects a password to be refused uses these.
#include "archive/core/ZipCrypt.h"
#include "archive/formats/HeaderSource.h"
#include "archive/formats/testing/ReaderRun.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qm::testing {

inline std::vector<std::string> RejectedPasswords(const std::filesystem::path& zip,
                                                  std::size_t count) {
    const std::string bytes = ReadFile(zip);
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const std::size_t header = 30 + Get16(p + 26) + Get16(p + 28);
    TEncryptionHeader encrypted{};
    std::copy(p + header, p + header + encrypted.size(), encrypted.begin());
    std::vector<std::string> rejected;
    for (int i = 0; rejected.size() < count; ++i) {
        const std::string candidate = "wrong" + std::to_string(i);
        TZipKeys keys;
        if (!CheckEncryptionHeader(keys, encrypted, Get16(p + 6), Get32(p + 14), Get16(p + 10),
                                   candidate))
            rejected.push_back(candidate);
    }
    return rejected;
}

} // namespace qm::testing

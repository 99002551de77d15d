#pragma once
// Tar archives built record by record for tests: headers with a correct checksum,
// long-name and pax records, and the data padded to whole blocks.
#include <cstdint>
#include <string>

namespace qm::testing {

class TarFixture {
public:
    // One header and its data. magic is written at 257 (GNU "ustar  " by default).
    TarFixture& Record(const std::string& name, char type, const std::string& data,
                       const std::string& magic = std::string("ustar  \0", 8),
                       const std::string& prefix = {});
    TarFixture& File(const std::string& name, const std::string& data) {
        return Record(name, '0', data);
    }
    // A link entry without data: type '1' (hard) or '2' (symbolic), naming target.
    TarFixture& Link(const std::string& name, char type, const std::string& target);
    // A GNU long-name record naming the next entry.
    TarFixture& LongName(const std::string& name) {
        return Record("././@LongLink", 'L', name + std::string(1, '\0'));
    }
    // A pax extended header with the given "path".
    TarFixture& PaxPath(const std::string& path);
    // Raw bytes appended as they are.
    TarFixture& Raw(const std::string& bytes) {
        bytes_ += bytes;
        return *this;
    }
    // The archive with two zero blocks at its end.
    std::string Build() const { return bytes_ + std::string(1024, '\0'); }
    const std::string& Bytes() const { return bytes_; }

private:
    std::string bytes_;
};

// A pax record "<length> <key>=<value>\n" with its correct length.
std::string PaxRecord(const std::string& key, const std::string& value);

} // namespace qm::testing

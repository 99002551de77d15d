#pragma once
// The list a reader fills in its first pass: one 10-byte position record per selected
// entry (its content is the format's) and the extra-data blocks added with entries.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qm {

class TUnBaseHeaderObj {
public:
    static constexpr int kRecordSize = 10;
    using Record = std::array<std::uint8_t, kRecordSize>;

    void Init() { ClearItems(); }
    // Copies the record, and extraLength bytes of extra when both are given; false when
    // memory runs out.
    bool AddItem(const void* record, const void* extra = nullptr, std::uint16_t extraLength = 0);
    const Record& GetItem(int index) const { return records_.at(static_cast<std::size_t>(index)); }
    const std::vector<std::uint8_t>& GetExtra(int index) const {
        return extras_.at(static_cast<std::size_t>(index));
    }
    void ClearItems();
    void Done() { ClearItems(); }

    int Count() const { return static_cast<int>(records_.size()); }
    int ExtraCount() const { return static_cast<int>(extras_.size()); }

private:
    std::vector<Record> records_;
    std::vector<std::vector<std::uint8_t>> extras_;
};

} // namespace qm

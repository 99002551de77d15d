#pragma once
// The files a tar extraction has written, by stored name, so that a hard link comes out
// as a copy of its target: the target must be an entry this run extracted before it.
// A symbolic link's file holds its target's path; so does a hard link's to one.
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace qm {

class TarLinks {
public:
    // onlyNeeded: for a run that knows its hard links before it starts, only the
    // entries some link names (Needed) are kept.
    explicit TarLinks(bool onlyNeeded = false) : onlyNeeded_(onlyNeeded) {}
    // Notes that a hard link to target is to be extracted.
    void Needed(const std::string& target);
    // Notes that the entry stored as name was written whole from the data of the entry
    // whose first record lies at contentAt (its own, or its hard link's target's).
    void Written(const std::string& name, std::int64_t contentAt);
    // Where the entry lies whose data the hard link to target holds; nothing when no
    // entry of that name was written earlier in the run.
    std::optional<std::int64_t> Find(const std::string& target) const;
    void Clear() {
        needed_.clear();
        written_.clear();
    }

private:
    bool onlyNeeded_;
    std::unordered_set<std::string> needed_;
    std::unordered_map<std::string, std::int64_t> written_;
};

} // namespace qm

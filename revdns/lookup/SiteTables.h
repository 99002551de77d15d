#pragma once
// The tables of a site's Data folder that the look-up run reads and writes: the traffic
// table ip (complete for interactive sites), several rows per visitor address with its
// number of clients, and IPMain, one row per address with its host name, country code,
// region and the flag Resolved.
#include "platform/Database.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

inline constexpr std::string_view kIPMainTableFile = "IPMain.DB";
inline constexpr std::string_view kIpTableFile = "ip.DB";
inline constexpr std::string_view kCompleteTableFile = "complete.DB";
inline constexpr std::string_view kInteractiveSiteType = "Interactive";

// complete.DB for the site type "Interactive" (compared exactly), ip.DB for any other.
std::string_view TrafficTableFile(std::string_view siteType);

struct UnresolvedAddresses {
    std::vector<std::string> addresses; // at most the cap, most clients first
    std::int64_t total = 0;             // every unresolved address
};

// The addresses that have traffic and an unresolved IPMain row, ordered by the sum of
// their clients, largest first. Keeps the first `cap` of them and counts them all.
UnresolvedAddresses ReadUnresolvedAddresses(const std::filesystem::path& dataFolder,
                                            std::string_view siteType, std::int64_t cap,
                                            std::chrono::milliseconds busyTimeout);

// Writes look-up results into IPMain, many results to a transaction.
class IPMainWriter {
public:
    IPMainWriter(const std::filesystem::path& dataFolder, std::chrono::milliseconds busyTimeout);
    IPMainWriter(const IPMainWriter&) = delete;
    IPMainWriter& operator=(const IPMainWriter&) = delete;

    // Marks every row of the address resolved; opens a transaction when none is open.
    void Store(const std::string& ip, const std::string& hostName, const std::string& countryCode,
               const std::string& region);
    // Results stored since the last commit.
    std::size_t Pending() const { return pending_; }
    // Commits the open transaction, if any. A failed commit rolls the batch back.
    void Commit();

private:
    platform::Database db_;
    platform::Statement update_;
    std::optional<platform::Transaction> transaction_;
    std::size_t pending_ = 0;
};

} // namespace qm

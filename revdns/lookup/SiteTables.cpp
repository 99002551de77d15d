/*
 * Reads a site's unresolved addresses and writes their look-up results back, through SQL on the
 * table files. The reader opens IPMain and attaches the traffic file to it, so one query can join
 * the two. The writer reuses one prepared UPDATE; the first Store opens a transaction that later
 * ones join until Commit.
 */
#include "revdns/lookup/SiteTables.h"

namespace qm {

using platform::Database;
using platform::OpenMode;

namespace {
constexpr std::string_view kTrafficSchema = "traffic";
} // namespace

std::string_view TrafficTableFile(std::string_view siteType) {
    return siteType == kInteractiveSiteType ? kCompleteTableFile : kIpTableFile;
}

UnresolvedAddresses ReadUnresolvedAddresses(const std::filesystem::path& dataFolder,
                                            std::string_view siteType, std::int64_t cap,
                                            std::chrono::milliseconds busyTimeout) {
    const std::filesystem::path trafficFile = dataFolder / TrafficTableFile(siteType);
    auto db = Database::Open(dataFolder / kIPMainTableFile, OpenMode::Existing, busyTimeout);
    db.Attach(trafficFile, kTrafficSchema);

    const std::string traffic = std::string(kTrafficSchema) + "." +
                                platform::QuoteIdentifier(platform::TableNameOf(trafficFile));
    // Several traffic rows of one address become one result: rows with 3 and 4 clients count as 7.
    auto query = db.Prepare("SELECT t.IP, sum(t.Clients) AS Clients FROM " + traffic +
                            " AS t, \"IPMain\" AS m WHERE t.IP = m.IP AND m.Resolved = 0"
                            " GROUP BY t.IP ORDER BY Clients DESC");
    UnresolvedAddresses result;
    while (query.Step()) {
        // Compares the count before this row: with a cap of 2 and five rows, two addresses are
        // kept and total is 5.
        if (result.total++ < cap) result.addresses.push_back(query.Text(0));
    }
    return result;
}

IPMainWriter::IPMainWriter(const std::filesystem::path& dataFolder,
                           std::chrono::milliseconds busyTimeout)
    : db_(Database::Open(dataFolder / kIPMainTableFile, OpenMode::Existing, busyTimeout)),
      update_(db_.Prepare("UPDATE \"IPMain\" SET ipresolved = :IPResolved, CountryCode = "
                          ":CountryCode, Resolved = :Resolved, RegionCode = :RegionCode"
                          " WHERE IP = :ip")) {}

void IPMainWriter::Store(const std::string& ip, const std::string& hostName,
                         const std::string& countryCode, const std::string& region) {
    if (!transaction_) transaction_.emplace(db_);
    update_.Reset();
    // The values follow the order in which the UPDATE names its parameters, ip last.
    update_.BindAll({hostName, countryCode, true, region, ip});
    update_.Step();
    ++pending_;
}

void IPMainWriter::Commit() {
    if (!transaction_) return;
    // Zeroed before the attempt, because a failed commit loses the batch as well.
    pending_ = 0;
    try {
        transaction_->Commit();
    } catch (...) {
        transaction_.reset(); // rolls back
        throw;
    }
    transaction_.reset();
}

} // namespace qm

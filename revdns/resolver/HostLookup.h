#pragma once
// Blocking IPv4 host look-ups over the system resolver's thread-safe calls, with the
// result in the form the resolver component reports.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qm {

// Four parts separated by "." (the fourth is everything after the third "."), each
// plain decimal without sign or leading zeros: the first 1..254, the others 0..254.
bool IsDottedQuad(std::string_view text);

// The address of a dotted quad as the 32-bit word in network byte order, sign-extended;
// -1 for text that IsDottedQuad refuses.
std::int64_t DottedQuadAddress(std::string_view text);

struct HostEntry {
    int errorCode = 0;        // 0, or the WinSock number of the failure
    std::int64_t address = 0; // first address, network byte order, sign-extended
    std::string ipAddress;    // its dotted form
    std::string hostName;     // the official name
};

// Reverse look-up of an address (as DottedQuadAddress gives it); a name is required.
HostEntry LookupHostByAddress(std::int64_t address);
// Forward look-up of a name (IPv4 addresses only).
HostEntry LookupHostByName(const std::string& name);

} // namespace qm

#pragma once
// Host name to IPv4 address look-up, replaceable so tests can make names fail
// without any network.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace qm::platform {

struct LookupResult {
    int error = 0;          // 0, or a WinSock error number (11001 host not found, ...)
    std::uint32_t addr = 0; // host byte order
};

// Called on a worker thread; must be thread-safe.
using NameResolver = std::function<LookupResult(const std::string& host)>;

// getaddrinfo for IPv4 addresses.
LookupResult SystemResolve(const std::string& host);

// The resolver every socket uses from now on; returns the previous one. An empty
// function restores the system resolver.
NameResolver SetNameResolver(NameResolver resolver);
NameResolver CurrentNameResolver();

// A port number or a service name ("ftp"); empty when it is neither.
std::optional<std::uint16_t> ResolvePort(const std::string& port);

std::string AddrToText(std::uint32_t addr);

} // namespace qm::platform

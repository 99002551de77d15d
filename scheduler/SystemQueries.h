#pragma once
#include <string_view>

namespace qm {

// The integer value of Text with blanks trimmed; 0 for an empty text, "-" and any
// text that is no integer.
int StrToIntSafe(std::string_view text);

// True when the program runs in a remote session: over SSH, in a remote-desktop
// session, or on a display of another host.
bool IsRemoteSession();

// True when the machine has a usable default route (IPv4 or IPv6) over an interface
// other than loopback; False when the route tables cannot be read.
bool IsInternetConnected();
// The test behind IsInternetConnected, on the texts of /proc/net/route and
// /proc/net/ipv6_route.
bool HasDefaultRoute(std::string_view ipv4Routes, std::string_view ipv6Routes);

// True when a word processor that can convert documents is on PATH.
bool IsWordAvailable();

} // namespace qm

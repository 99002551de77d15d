#pragma once
// WinSock error numbers, which the programs report and test as the product always
// has, their texts, and how system errors map onto them.
#include <string>

namespace qm::platform {

inline constexpr int WSAEINVAL = 10022;
inline constexpr int WSAEWOULDBLOCK = 10035;
inline constexpr int WSAEADDRINUSE = 10048;
inline constexpr int WSAECONNABORTED = 10053;
inline constexpr int WSAECONNRESET = 10054;
inline constexpr int WSAENOBUFS = 10055;
inline constexpr int WSAENOTCONN = 10057;
inline constexpr int WSAETIMEDOUT = 10060;
inline constexpr int WSAECONNREFUSED = 10061;
inline constexpr int WSAEPROCLIM = 10067;
inline constexpr int WSAHOST_NOT_FOUND = 11001;
inline constexpr int WSATRY_AGAIN = 11002;
inline constexpr int WSANO_RECOVERY = 11003;
inline constexpr int WSANO_DATA = 11004;

// The text of a WinSock error number; "Not a WinSock v1.1 error" for any other.
std::string WinSockErrorDescription(int code);

// The WinSock number for an errno value (10000 + errno when there is no closer match).
int WsaErrorFromErrno(int err);

// The WinSock number of a getaddrinfo/getnameinfo failure (EAI_* value).
int WsaErrorFromLookupError(int eaiError);

} // namespace qm::platform

#pragma once
// WinSock error numbers that callers of the resolver test, and their texts.
#include <string>

namespace qm {

inline constexpr int WSAEINVAL = 10022;
inline constexpr int WSAENOBUFS = 10055;
inline constexpr int WSAEPROCLIM = 10067;
inline constexpr int WSAHOST_NOT_FOUND = 11001;
inline constexpr int WSATRY_AGAIN = 11002;
inline constexpr int WSANO_RECOVERY = 11003;
inline constexpr int WSANO_DATA = 11004;

// The code's text, " - Code:" and the code in decimal, e.g. "Host not found - Code:11001".
std::string WinSockErrorText(int code);

// The WinSock number of a getaddrinfo/getnameinfo failure (EAI_* value).
int WinSockCodeOfLookupError(int eaiError);

} // namespace qm

#pragma once
// WinSock-style error numbers, which the FTP component reports to its users, and
// their texts.
#include <string>

namespace qm::platform {

inline constexpr int kWsaWouldBlock = 10035;
inline constexpr int kWsaAddrInUse = 10048;
inline constexpr int kWsaConnAborted = 10053;
inline constexpr int kWsaConnReset = 10054;
inline constexpr int kWsaNotConn = 10057;
inline constexpr int kWsaTimedOut = 10060;
inline constexpr int kWsaConnRefused = 10061;
inline constexpr int kWsaHostNotFound = 11001;
inline constexpr int kWsaTryAgain = 11002;
inline constexpr int kWsaNoRecovery = 11003;
inline constexpr int kWsaNoData = 11004;

// The WinSock number for an errno value (10000 + errno when there is no closer match).
int WsaErrorFromErrno(int err);

// The text of a WinSock error number, as the socket layer reports it.
std::string WSocketErrorDesc(int error);

} // namespace qm::platform

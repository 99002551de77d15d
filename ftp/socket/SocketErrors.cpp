/*
 * Translates errno values into WinSock numbers, and WinSock numbers into English texts. The two
 * switches are separate: a number added to the first gets a text only if the second has a case for
 * it too.
 */
#include "ftp/socket/SocketErrors.h"

#include <cerrno>

namespace qm::platform {

int WsaErrorFromErrno(int err) {
    switch (err) {
    // On Linux EWOULDBLOCK has the same value, so this case covers both.
    case EAGAIN:
        return kWsaWouldBlock;
    case EINPROGRESS:
        return 10036;
    case EALREADY:
        return 10037;
    case ENOTSOCK:
        return 10038;
    case EMSGSIZE:
        return 10040;
    case EADDRINUSE:
        return kWsaAddrInUse;
    case EADDRNOTAVAIL:
        return 10049;
    case ENETDOWN:
        return 10050;
    case ENETUNREACH:
        return 10051;
    case ENETRESET:
        return 10052;
    case ECONNABORTED:
        return kWsaConnAborted;
    case ECONNRESET:
        return kWsaConnReset;
    // Sending on a connection that is already broken gives EPIPE; it is reported as a reset, so
    // callers see one number for both.
    case EPIPE:
        return kWsaConnReset;
    case ENOBUFS:
        return 10055;
    case EISCONN:
        return 10056;
    case ENOTCONN:
        return kWsaNotConn;
    case ETIMEDOUT:
        return kWsaTimedOut;
    case ECONNREFUSED:
        return kWsaConnRefused;
    case EHOSTDOWN:
        return 10064;
    case EHOSTUNREACH:
        return 10065;
    case EMFILE:
        return 10024;
    case EACCES:
        return 10013;
    case EINVAL:
        return 10022;
    default:
        // Keeps the errno recognisable: ENOENT, 2 on Linux, becomes 10002, for which
        // WSocketErrorDesc answers "Unknown Error".
        return 10000 + err;
    }
}

// Expects a WinSock number, not an errno: a raw ECONNREFUSED ends in the default case.
std::string WSocketErrorDesc(int error) {
    switch (error) {
    case 0:
        return "No Error";
    case 10013:
        return "Permission denied";
    case 10022:
        return "Invalid argument";
    case 10024:
        return "Too many open files";
    case kWsaWouldBlock:
        return "Operation would block";
    case 10036:
        return "Operation now in progress";
    case 10037:
        return "Operation already in progress";
    case 10038:
        return "Socket operation on non-socket";
    case 10040:
        return "Message too long";
    case kWsaAddrInUse:
        return "Address already in use";
    case 10049:
        return "Address not available";
    case 10050:
        return "Network is down";
    case 10051:
        return "Network is unreachable";
    case 10052:
        return "Network dropped connection on reset";
    case kWsaConnAborted:
        return "Connection aborted";
    case kWsaConnReset:
        return "Connection reset by peer";
    case 10055:
        return "No buffer space available";
    case 10056:
        return "Socket is already connected";
    case kWsaNotConn:
        return "Socket is not connected";
    case kWsaTimedOut:
        return "Connection timed out";
    case kWsaConnRefused:
        return "Connection refused";
    case 10064:
        return "Host is down";
    case 10065:
        return "No route to host";
    // The numbers from 11001 on concern name look-ups; WsaErrorFromErrno has no case that yields
    // them.
    case kWsaHostNotFound:
        return "Host not found";
    case kWsaTryAgain:
        return "Non-authoritative host not found";
    case kWsaNoRecovery:
        return "Non-recoverable error";
    case kWsaNoData:
        return "Valid name, no data record of requested type";
    default:
        return "Unknown Error";
    }
}

} // namespace qm::platform

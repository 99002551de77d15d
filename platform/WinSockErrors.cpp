/*
 * Translates between the system's error numbers and WinSock's. Two functions turn an errno value
 * or a getaddrinfo result into a WinSock code, and a third looks up the English text for such a
 * code in a fixed table. The two kinds of input have overlapping meanings but separate numbering,
 * so each must go to its own function.
 */
#include "platform/WinSockErrors.h"

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <netdb.h>

namespace qm::platform {

namespace {

struct ErrorText {
    int code;
    const char* text;
};

// The search goes from the top and takes the first match, so the order is free but a code should
// appear only once.
constexpr ErrorText kErrorTexts[] = {
    {10004, "Interrupted system call"},
    {10009, "Bad file number"},
    {10013, "Permission denied"},
    {10014, "Bad address"},
    {10022, "Invalid argument"},
    {10024, "Too many open files"},
    {10035, "Oper would block, but socket in nonblock mode"},
    {10036, "Operation now in progress"},
    {10037, "Operation already in progress"},
    {10038, "Socket operation on non-socket"},
    {10039, "Destination address required"},
    {10040, "Message too long"},
    {10041, "Protocol wrong type for socket"},
    {10042, "Protocol not available"},
    {10043, "Protocol not supported"},
    {10044, "Socket type not supported"},
    {10045, "Operation not supported on socket"},
    {10046, "Protocol family not supported"},
    {10047, "Address family not supported by protocol family"},
    {10048, "Address already in use"},
    {10049, "Can't assign requested address"},
    {10050, "Network is down"},
    {10051, "Network is unreachable"},
    {10052, "Network dropped connection on reset"},
    {10053, "Software caused connection abort"},
    {10054, "Connection reset by peer"},
    {10055, "No buffer space available"},
    {10056, "Socket is already connected"},
    {10057, "Socket is not connected"},
    {10058, "Can't send after socket shutdown"},
    {10059, "Too many references: can't splice"},
    {10060, "Connection timed out"},
    {10061, "Connection refused"},
    {10062, "Too many levels of symbolic links"},
    {10063, "File name too long"},
    {10064, "Host is down"},
    {10065, "No route to host"},
    {10066, "Directory not empty"},
    {10067, "Too many processes"},
    {10068, "Too many users"},
    {10069, "Disc quota exceeded"},
    {10070, "Stale NFS file handle"},
    {10071, "Too many levels of remote in path"},
    {10091, "WinSock DLL not found, or not responding"},
    {10092, "Your WinSock DLL is an old version"},
    {10093, "WinSock has not been initialized"},
    {11001, "Host not found"},
    {11002, "Non-authoritative host not found"},
    {11003, "Non-recoverable error"},
    {11004, "No Data"},
};

} // namespace

// A code outside the table gets the general text, and so does 10000, which WsaErrorFromErrno gives
// for 0.
std::string WinSockErrorDescription(int code) {
    const auto* end = std::end(kErrorTexts);
    const auto* found = std::find_if(std::begin(kErrorTexts), end,
                                     [code](const ErrorText& e) { return e.code == code; });
    return found != end ? found->text : "Not a WinSock v1.1 error";
}

int WsaErrorFromErrno(int err) {
    switch (err) {
    // On Linux EWOULDBLOCK is the same number as EAGAIN, so this case covers both, and a second
    // label would not compile.
    case EAGAIN:
        return WSAEWOULDBLOCK;
    case EINPROGRESS:
        return 10036;
    case EALREADY:
        return 10037;
    case ENOTSOCK:
        return 10038;
    case EMSGSIZE:
        return 10040;
    case EADDRINUSE:
        return WSAEADDRINUSE;
    case EADDRNOTAVAIL:
        return 10049;
    case ENETDOWN:
        return 10050;
    case ENETUNREACH:
        return 10051;
    case ENETRESET:
        return 10052;
    case ECONNABORTED:
        return WSAECONNABORTED;
    case ECONNRESET:
        return WSAECONNRESET;
    // WinSock has no counterpart to EPIPE, so writing to a connection that the other side has
    // closed is reported as a reset.
    case EPIPE:
        return WSAECONNRESET;
    case ENOBUFS:
        return WSAENOBUFS;
    case EISCONN:
        return 10056;
    case ENOTCONN:
        return WSAENOTCONN;
    case ETIMEDOUT:
        return WSAETIMEDOUT;
    case ECONNREFUSED:
        return WSAECONNREFUSED;
    case EHOSTDOWN:
        return 10064;
    case EHOSTUNREACH:
        return 10065;
    case EMFILE:
        return 10024;
    case EACCES:
        return 10013;
    case EINVAL:
        return WSAEINVAL;
    default:
        // Several WinSock codes are the classic errno number plus 10000: EINTR is 4 and gives
        // 10004, EBADF is 9 and gives 10009, both found in the table. A number without such a
        // partner, like ENOENT with 2, gives 10002 and ends up with the general text.
        return 10000 + err;
    }
}

// Takes the EAI_ values that getaddrinfo returns, not errno. On Linux they are negative, so
// passing them to WsaErrorFromErrno would give codes below 10000.
int WsaErrorFromLookupError(int eaiError) {
    switch (eaiError) {
    case EAI_NONAME:
        return WSAHOST_NOT_FOUND;
    case EAI_AGAIN:
        return WSATRY_AGAIN;
    // Both mean that the host is known but has no address of the kind asked for, unlike
    // EAI_NONAME.
    case EAI_NODATA:
    case EAI_ADDRFAMILY:
        return WSANO_DATA;
    case EAI_MEMORY:
        return WSAENOBUFS;
    case EAI_BADFLAGS:
    case EAI_FAMILY:
        return WSAEINVAL;
    // For EAI_SYSTEM the actual reason is in errno, which is not looked at here.
    default: // EAI_FAIL, EAI_SYSTEM and whatever else the resolver reports
        return WSANO_RECOVERY;
    }
}

} // namespace qm::platform

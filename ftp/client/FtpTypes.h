/*
 * Gives FTP client code and its users a shared vocabulary: an exception type, option bits,
 * enumerations for share mode, connection type, state and request, and the signatures of the event
 * handlers. Options travel as a plain unsigned whose bits HasOption tests. Handlers receive the
 * client by reference, and several also take a reference parameter through which they can hand a
 * decision or a changed text back to the caller.
 */
#pragma once
// Types shared by the FTP component and its users.
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qm {

class FtpException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class TFtpOption : unsigned { ftpAcceptLF = 1, ftpNoAutoResumeAt = 2 };
using TFtpOptions = unsigned; // bits of TFtpOption

// Options combine with bitwise or: in a set of 3 both options test true, in a set of 2 just
// ftpNoAutoResumeAt does. A new option needs a bit of its own.
inline constexpr bool HasOption(TFtpOptions set, TFtpOption o) {
    return (set & static_cast<unsigned>(o)) != 0;
}

// Not independent bits: 48 equals 16 | 32, so compare the whole value instead of masking it.
enum class TFtpShareMode : std::uint8_t {
    ftpShareCompat = 0,
    ftpShareExclusive = 16,
    ftpShareDenyWrite = 32,
    ftpShareDenyRead = 48,
    ftpShareDenyNone = 64,
};

enum class TFtpConnectionType { ftpDirect, ftpProxy, ftpSocks4, ftpSocks4A, ftpSocks5 };

enum class TFtpClientState : std::uint8_t {
    ftpsNotConnected = 0,
    ftpsReady = 1,
    ftpsInternalReady = 2, // between the steps of a multi-step request
    ftpsDnsLookup = 3,
    ftpsConnected = 4,
    ftpsAborting = 5,
    ftpsWaitingGreeting = 7,
    ftpsWaitingReply = 8,
};

// The numbers are written out, with a gap at 20 and 21, so adding an entry does not shift the
// others.
enum class TFtpRequest : std::uint8_t {
    ftpReqNone = 0,
    ftpReqOpen = 1,
    ftpReqUser = 2,
    ftpReqPass = 3,
    ftpReqCwd = 4,
    ftpReqConnect = 5,
    ftpReqReceive = 6,
    ftpReqDir = 7,
    ftpReqLs = 8,
    ftpReqPort = 9,
    ftpReqGet = 10,
    ftpReqDirectory = 11,
    ftpReqList = 12,
    ftpReqSystem = 13,
    ftpReqSyst = 14,
    ftpReqQuit = 15,
    ftpReqAbor = 16,
    ftpReqSize = 17,
    ftpReqPut = 18,
    ftpReqAppend = 19,
    ftpReqMkd = 22,
    ftpReqRmd = 23,
    ftpReqRename = 24,
    ftpReqDele = 25,
    ftpReqRen = 26,
    ftpReqRenTo = 27,
    ftpReqRenFrom = 28,
    ftpReqDelete = 29,
    ftpReqMkdir = 30,
    ftpReqRmdir = 31,
    ftpReqPwd = 32,
    ftpReqQuote = 33,
    ftpReqCDup = 34,
    ftpReqDoQuote = 35,
    ftpReqTransmit = 36,
    ftpReqTypeSet = 37,
    ftpReqRest = 38,
    ftpReqRestGet = 39,
    ftpReqRestartGet = 40,
    ftpReqRestPut = 41,
    ftpReqRestartPut = 42,
};

// A forward declaration is enough, since the handler types name the client only by reference.
class TCustomFtpClient;

using TFtpDisplay = std::function<void(TCustomFtpClient& sender, std::string& msg)>;
using TFtpProgress = std::function<void(TCustomFtpClient& sender, std::int64_t count, bool& abort)>;
using TFtpDataReceived = std::function<void(TCustomFtpClient& sender, std::string_view data)>;
using TFtpCommand = std::function<void(TCustomFtpClient& sender, std::string& cmd)>;
using TFtpRequestDone =
    std::function<void(TCustomFtpClient& sender, TFtpRequest rqType, std::uint16_t error)>;
using TFtpReadyToTransmit = std::function<void(TCustomFtpClient& sender, bool& cancel)>;
using TNotifyEvent = std::function<void(TCustomFtpClient& sender)>;
using TSessionEvent = std::function<void(TCustomFtpClient& sender, std::uint16_t error)>;
using TBgExceptionEvent =
    std::function<void(TCustomFtpClient& sender, const std::exception& e, bool& canClose)>;

} // namespace qm

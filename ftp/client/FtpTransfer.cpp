// The data connection: PORT and PASV, REST, downloads and listings (RETR, LIST,
// NLST), uploads (STOR, APPE), progress and the transfer statistics line.
#include "ftp/client/CustomFtpClient.h"

#include "ftp/client/FtpReply.h"
#include "platform/WinSockErrors.h"

#include <chrono>
#include <cstring>
#include <utility>

namespace qm {

using platform::TAsyncSocket;
using platform::TSocketState;

namespace {

// Milliseconds of a steady clock: changes to the system time do not disturb measured durations,
// but a value has meaning only in relation to another one.
std::uint64_t NowTick() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

bool IsFinalTransferReply(int code) {
    return code == 226 || code == 250;
}

// Bytes moved per socket call. Large blocks keep the calls few; progress is still
// reported before every block.
constexpr std::size_t kTransferBlock = 256 * 1024;
// Bytes moved in one turn of the event loop while the socket keeps up; then the
// control connection and the rest of the program have their turn.
constexpr std::size_t kTurnBytes = 4 * 1024 * 1024;

} // namespace

// Prepares the data socket for the next transfer, then sends PORT with a listening port, or PASV.
// It has to run before every transfer step, which relies on the socket or the 227 reply it leaves
// behind.
void TCustomFtpClient::PortAsync() {
    if (!CheckReady()) return;
    if (!connected_) {
        ReportError("FTP component not connected");
        return;
    }
    // Handlers are removed before the close, so the end of an old connection cannot be taken for
    // an event of the new transfer.
    data_->OnSessionAvailable = nullptr;
    data_->OnSessionClosed = nullptr;
    data_->OnDataAvailable = nullptr;
    data_->OnSessionConnected = nullptr;
    data_->OnDataSent = nullptr;
    if (data_->State() != TSocketState::wsClosed) data_->Close();
    data_->Addr = "0.0.0.0";
    // Port 0 lets the system choose a free port, which LocalPort reports once the socket listens.
    data_->Port = "0";
    std::string line = "PASV";
    if (!passive_) {
        // Listen only where the server is told to connect.
        const std::uint32_t addr = PortAddress(serverAddr_, control_->LocalAddress());
        data_->Addr = platform::AddrToText(addr);
        try {
            data_->Listen();
        } catch (const std::exception& e) {
            // StartCommand is not reached on this path, so a PORT issued on its own has to record
            // its request type here.
            if (!inSequence_) requestType_ = TFtpRequest::ftpReqPort;
            requestDone_ = false;
            FinishRequest(SocketStartFailed(500, e));
            return;
        }
        line = PortCommand(addr, data_->LocalPort());
    }
    byteCount_ = 0;
    // PORT is answered with 200 and PASV with 227; the address inside a 227 is read only when the
    // transfer connects.
    StartCommand(TFtpRequest::ftpReqPort, line, {200, 227});
}

// Settles where a transfer resumes. For downloads the size of the local file is the offset: 1000
// bytes already there give "REST 1000". A missing file gives -1 and an empty one 0, and then no
// command is sent.
void TCustomFtpClient::RestAsync() {
    if (requestType_ != TFtpRequest::ftpReqRestPut &&
        requestType_ != TFtpRequest::ftpReqRestartPut &&
        !HasOption(Options, TFtpOption::ftpNoAutoResumeAt)) {
        ResumeAt = FtpLocalFile::SizeOf(LocalFileName);
    }
    if (ResumeAt > 0) {
        StartCommand(TFtpRequest::ftpReqRest, "REST " + std::to_string(ResumeAt), {});
        return;
    }
    // Nothing to restart, so the step completes at once with success. What StartCommand would have
    // checked and set has to be done by hand here.
    if (!CheckReady()) return;
    if (!inSequence_) requestType_ = TFtpRequest::ftpReqRest;
    requestDone_ = false;
    FinishRequest(0);
}

// Asks the application before each block whether to go on. The position reported includes the
// resumed part. False means the data connection was closed and the caller must stop; the request
// itself ends later, when TransferResult turns the flag into 426.
bool TCustomFtpClient::TriggerProgress() {
    Touch();
    bool abort = false;
    if (OnProgress) OnProgress(*this, byteCount_ + ResumeAt, abort);
    if (!abort) return true;
    TriggerDisplay("! Abort requested");
    abortRequested_ = true;
    if (data_->State() != TSocketState::wsClosed) data_->Close();
    return false;
}

void TCustomFtpClient::TransferStats() {
    endTick_ = NowTick();
    TriggerDisplay(TransferStatsLine(byteCount_, startTick_, endTick_));
}

// Clears everything that belongs to a single transfer. ResumeAt is left alone on purpose: the Rest
// step has just set it, and opening the local file still needs it.
void TCustomFtpClient::ResetTransfer() {
    requestDone_ = false;
    requestResult_ = 0;
    errorMessage_.clear();
    finalReplySeen_ = dataClosed_ = endOfFile_ = serverReady_ = false;
    dataEstablished_ = sendingStarted_ = localIoFailed_ = abortRequested_ = false;
    byteCount_ = 0;
    startTick_ = 0;
    dataError_ = 0;
    listingLine_.clear();
    expectedSize_.reset();
    checkSize_ = tooLong_ = false;
}

// Connects the data socket to the port of the stored 227 reply on the control
// connection's server; the reply's own address is not used. 0, or the failure code.
int TCustomFtpClient::ConnectPassiveData(int failCode, TAsyncSocket::TSocketEvent onConnected) {
    const auto port = PassivePort(pasvReply_);
    if (!port) {
        lastResponse_ = "Unable to establish data connection, malformed reply: " + pasvReply_;
        statusCode_ = 550;
        errorMessage_ = lastResponse_;
        return 550;
    }
    // A result of 0 only means that the attempt has begun; whether it succeeded is told to the
    // onConnected handler, which is therefore set before Connect.
    data_->Addr = platform::AddrToText(serverAddr_);
    data_->Port = std::to_string(*port);
    data_->LocalAddr = LocalAddr;
    data_->OnSessionConnected = std::move(onConnected);
    try {
        data_->Connect();
    } catch (const std::exception& e) {
        return SocketStartFailed(failCode, e);
    }
    return 0;
}

// True means that the request has been finished here and the caller must do nothing more with the
// transfer.
bool TCustomFtpClient::DataConnectFailed(int error) {
    if (error == 0) return false;
    lastResponse_ = "Unable to establish data connection, error #" + std::to_string(error);
    statusCode_ = 550;
    errorMessage_ = lastResponse_;
    FinishRequest(550);
    return true;
}

// Takes the waiting connection on the listening socket when it comes from the
// server; anyone else is turned away and the socket keeps listening.
bool TCustomFtpClient::AcceptFromServer() {
    std::uint32_t peer = 0;
    const int fd = data_->Accept(&peer);
    if (fd < 0) return false;
    if (peer != serverAddr_) {
        TAsyncSocket::CloseHandle(fd);
        TriggerDisplay("! Data connection from " + platform::AddrToText(peer) + " refused");
        return false;
    }
    data_->Dup(fd);
    return true;
}

int TCustomFtpClient::FinalReplyCode() {
    TriggerDisplay("< " + lastResponse_);
    // ParseReplyCode returns a value here because a final line always begins with a digit.
    statusCode_ = ParseReplyCode(lastResponse_)->code; // the reader passes only final lines
    return statusCode_;
}

// A transfer ends when both the final reply and the close of the data connection are in, whichever
// comes first. This notes the close and says whether the reply was already there; the handlers of
// the final reply make the opposite check.
bool TCustomFtpClient::DataClosed(int error) {
    // The first error is kept: the close that follows a failed send may report no error or a
    // different one.
    if (dataError_ == 0) dataError_ = error;
    dataClosed_ = true;
    return finalReplySeen_;
}

// Lets a transfer finish only once. It also resets ResumeAt, so anything that needs the offset
// must be computed before this call.
bool TCustomFtpClient::EndTransfer() {
    if (requestDone_) return false;
    TransferStats();
    ResumeAt = 0;
    return true;
}

// Ranks the causes of a failure: a socket error comes before an abort by the application, and that
// before a local file error. 0 means none of them occurred. A message set earlier is kept.
int TCustomFtpClient::TransferResult(int localFailureCode, const std::string& localFailureText) {
    int result = dataError_;
    std::string text;
    if (result != 0) {
        text = NetworkErrorReply(result);
    } else if (abortRequested_) {
        result = 426;
        text = "426 Transfer aborted";
    } else if (localIoFailed_) {
        result = localFailureCode;
        text = localFailureText;
    }
    if (result != 0 && errorMessage_.empty()) errorMessage_ = text;
    return result;
}

// ---- downloads and listings ----------------------------------------------------------

void TCustomFtpClient::GetStepAsync() {
    DownloadStep(TFtpRequest::ftpReqGet, "RETR");
}
void TCustomFtpClient::DirStepAsync() {
    DownloadStep(TFtpRequest::ftpReqDir, "LIST");
}
void TCustomFtpClient::LsStepAsync() {
    DownloadStep(TFtpRequest::ftpReqLs, "NLST");
}

// Shared by RETR, LIST and NLST. Misuse is reported before any transfer state changes; after that
// the socket, the local file and the reply handler are made ready, and the command goes out last.
void TCustomFtpClient::DownloadStep(TFtpRequest request, const char* verb) {
    if (!connected_) {
        ReportError(std::string(verb) + ": not connected");
        return;
    }
    // With DisplayFileFlag the data goes to the display handler and no local file is needed.
    if (LocalFileName.empty() && !DisplayFileFlag) {
        ReportError("LocalFileName empty");
        return;
    }
    // Without a name the bare verb is sent, which for LIST and NLST means the current directory.
    const std::string line = HostFileName.empty() ? verb : verb + (" " + HostFileName);
    if (!CheckReady() || !CheckCommandLine(line)) return;
    if (!inSequence_) requestType_ = request;
    ResetTransfer();
    // Sizes are compared only where the bytes travel as they are stored.
    checkSize_ = request == TFtpRequest::ftpReqGet && Binary();
    // A size learned earlier counts only for the same file name. It is forgotten right afterwards,
    // so a later download cannot be measured against an outdated value.
    if (checkSize_ && !sizeName_.empty() && sizeName_ == HostFileName) expectedSize_ = sizeResult_;
    sizeName_.clear();
    // Bound before events are enabled, because a connection may already be waiting and would
    // otherwise find no handler.
    data_->OnSessionAvailable = Bind(&TCustomFtpClient::DownloadAccept);
    data_->EnableEvents(); // the server may have connected already
    if (!DisplayFileFlag && !localFile_.OpenForDownload(LocalFileName, ResumeAt)) {
        lastResponse_ = "Unable to open local file " + LocalFileName;
        statusCode_ = 550;
        errorMessage_ = lastResponse_;
        FinishRequest(550);
        return;
    }
    if (passive_) {
        // Unlike an upload, a download sends its command without waiting for this connection; data
        // and replies may then arrive in either order.
        if (const int failed =
                ConnectPassiveData(550, Bind(&TCustomFtpClient::DownloadConnected))) {
            FinishRequest(failed);
            return;
        }
    }
    SetState(TFtpClientState::ftpsWaitingReply);
    // Set before the command is sent, so the reply finds its handler in place.
    replyHandler_ = &TCustomFtpClient::DownloadFirstReply;
    SendCommand(line);
}

void TCustomFtpClient::DownloadConnected(int error) {
    if (!DataConnectFailed(error)) DownloadEstablished();
}

void TCustomFtpClient::DownloadAccept() {
    if (AcceptFromServer()) DownloadEstablished();
}

// Active and passive mode meet here once the connection is up. The clock starts now, so the time
// spent connecting does not lower the rate.
void TCustomFtpClient::DownloadEstablished() {
    data_->OnDataAvailable = Bind(&TCustomFtpClient::DownloadData);
    data_->OnSessionClosed = Bind(&TCustomFtpClient::DownloadClosed);
    startTick_ = NowTick();
}

void TCustomFtpClient::DownloadFirstReply() {
    const int code = FinalReplyCode();
    // A preliminary reply means that data will follow; any other code ends the request with that
    // code.
    if ((code >= 150 && code <= 159) || code == 125) {
        if (const auto announced = TransferTotal(lastResponse_);
            checkSize_ && announced && *announced >= 0) {
            // The size announced for this very transfer replaces the one from an earlier SIZE.
            expectedSize_ = announced;
        }
        replyHandler_ = &TCustomFtpClient::DownloadSecondReply;
        return;
    }
    errorMessage_ = lastResponse_;
    ResumeAt = 0;
    FinishRequest(code);
}

void TCustomFtpClient::DownloadSecondReply() {
    const int code = FinalReplyCode();
    // After a local failure or too many bytes the connection was cut from this side, so the code
    // of the reply no longer matters and the request ends without waiting for the close.
    if (localIoFailed_ || tooLong_) {
        FinishDownload();
        return;
    }
    if (code == 125 || IsFinalTransferReply(code)) {
        finalReplySeen_ = true;
        // If the connection is still open, data may still be on its way, and DownloadClosed
        // finishes the transfer instead.
        if (dataClosed_) FinishDownload();
        return;
    }
    errorMessage_ = lastResponse_;
    TriggerDisplay("! RETR/LIST/NLST Failed");
    FinishRequest(code);
}

// Allocated at first use and then shared by downloads and uploads; the next block overwrites the
// contents.
char* TCustomFtpClient::TransferBlock() {
    if (!transferBlock_) transferBlock_ = std::make_unique<char[]>(kTransferBlock);
    return transferBlock_.get();
}

// Receives block after block while the socket has them; a block that does not fill
// the buffer has emptied the socket, and the next one waits for its data event.
void TCustomFtpClient::DownloadData() {
    char* buffer = TransferBlock();
    // A turn is at most 4 MiB, which is 16 full blocks of 256 KiB.
    for (std::size_t moved = 0; moved < kTurnBytes;) {
        if (!TriggerProgress()) return;
        const ssize_t n = data_->Receive(buffer, kTransferBlock);
        // Neither 0 nor a would-block error is a failure: one is followed by the close event, the
        // other by more data.
        if (n <= 0) {
            if (n < 0 && data_->State() == TSocketState::wsConnected &&
                data_->LastError() != platform::WSAEWOULDBLOCK) {
                TriggerDisplay("! Data: Receive error " + std::to_string(data_->LastError()));
                data_->ShutDown(2);
            }
            return;
        }
        // Stops as well when DownloadBlock has closed or shut down the socket.
        if (!DownloadBlock(std::string_view(buffer, static_cast<std::size_t>(n))) ||
            static_cast<std::size_t>(n) < kTransferBlock) {
            return;
        }
        moved += static_cast<std::size_t>(n);
    }
}

bool TCustomFtpClient::DownloadBlock(std::string_view block) {
    byteCount_ += static_cast<std::int64_t>(block.size());
    // The resumed part counts: with 1000 bytes kept and 5000 announced, the 4001st received byte
    // is one too many.
    if (expectedSize_ && ResumeAt + byteCount_ > *expectedSize_) {
        // More than announced: nothing of it is kept, and the rest is not awaited.
        tooLong_ = true;
        // Discarded before the data connection is closed, so that the close handler finds no open
        // file to flush.
        localFile_.Discard();
        errorMessage_ = SizeMismatch();
        TriggerDisplay("! " + errorMessage_);
        data_->Close();
        return false;
    }
    bool more = true;
    // No file is open when the data is only displayed.
    if (localFile_.IsOpen() && !localFile_.Write(block.data(), block.size())) {
        LocalWriteFailed();
        data_->ShutDown(2);
        more = false;
    }
    if (DisplayFileFlag) DisplayListing(block);
    if (OnDataReceived) OnDataReceived(*this, block);
    // The state is read after the handlers have run, since they may have closed the connection.
    return more && data_->State() == TSocketState::wsConnected;
}

// Lines may span blocks: the unfinished end of a block waits for the next one, and the
// last line for the close of the data connection. CR and LF both end a line.
void TCustomFtpClient::DisplayListing(std::string_view block) {
    // Bounds what a server that never ends its line can make us hold.
    constexpr std::size_t kLongestLine = 1 << 20;
    const char* at = block.data();
    const char* const end = at + block.size();
    while (at < end) {
        const auto* lf = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
        const char* const lineEnd = lf ? lf : end;
        // Handles the CRs before the next LF. In "a\r\nb" the CR ends "a", the LF then ends an
        // empty line that EndListingLine drops, and "b" waits for more data.
        while (const auto* cr = static_cast<const char*>(std::memchr(at, '\r', static_cast<std::size_t>(lineEnd - at)))) {
            listingLine_.append(at, cr);
            EndListingLine();
            at = cr + 1;
        }
        listingLine_.append(at, lineEnd);
        if (!lf) {
            // A line that reaches 1 MiB without an end is shown as it is, and its remainder counts
            // as a new line.
            if (listingLine_.size() >= kLongestLine) EndListingLine();
            return;
        }
        EndListingLine();
        at = lf + 1;
    }
}

// The line goes to the handler as it stands, and its buffer is kept for the next.
void TCustomFtpClient::EndListingLine() {
    // Drops the empty line between CR and LF, and with it any blank line in the listing.
    if (listingLine_.empty()) return;
    TriggerDisplayFile(listingLine_);
    listingLine_.clear();
}

void TCustomFtpClient::LocalWriteFailed() {
    TriggerDisplay("! Error writing local file");
    // Only the first failure makes the message, as it holds the real cause; a failure during the
    // close does not replace it.
    if (!localIoFailed_) {
        localFailure_ = "550 Error writing local file " + LocalFileName + ": " +
                        std::strerror(localFile_.Error());
    }
    localIoFailed_ = true;
    localFile_.Discard();
}

void TCustomFtpClient::DownloadClosed(int error) {
    // The last bytes may still sit in the buffer, so a full disk can show only here. This must
    // come before FinishDownload, which relies on localIoFailed_.
    if (!localFile_.Close()) LocalWriteFailed();
    if (DisplayFileFlag) EndListingLine();
    if (DataClosed(error)) FinishDownload();
}

// Compares the end position with the announced size and returns an empty text when they agree or
// no size is known. If the transfer was cut off for excess, the text says "more than 5000 bytes
// received, 5000 announced", because the true total was never seen.
std::string TCustomFtpClient::SizeMismatch() const {
    const std::int64_t received = ResumeAt + byteCount_;
    if (!expectedSize_ || received == *expectedSize_) return {};
    return "426 Transfer size mismatch: " + std::string(tooLong_ ? "more than " : "") +
           std::to_string(tooLong_ ? *expectedSize_ : received) + " bytes received, " +
           std::to_string(*expectedSize_) + " announced";
}

void TCustomFtpClient::FinishDownload() {
    // Taken before EndTransfer sets ResumeAt to 0; otherwise each resumed download would seem too
    // short.
    const std::string mismatch = SizeMismatch();
    if (!EndTransfer()) return;
    // The server's reply to a transfer we broke off is not what went wrong.
    if (localIoFailed_) {
        errorMessage_ = localFailure_;
        FinishRequest(550);
        return;
    }
    int result = TransferResult(550, localFailure_);
    // A socket error or an abort explains a short file better, so a mismatch counts only when
    // nothing else went wrong.
    if (result == 0 && !mismatch.empty()) {
        result = 426;
        statusCode_ = 426;
        errorMessage_ = mismatch;
        // An excess was already displayed by DownloadBlock.
        if (!tooLong_) TriggerDisplay("! " + mismatch);
    }
    // The only place where a fresh download replaces the target, reached only when all else
    // succeeded. With no file open, as in a listing that is only displayed, Commit returns true.
    if (result == 0 && !localFile_.Commit()) {
        result = 550;
        errorMessage_ = "550 Unable to replace local file " + LocalFileName;
    }
    FinishRequest(result);
}

// ---- uploads --------------------------------------------------------------------------

void TCustomFtpClient::PutStepAsync() {
    UploadStep(TFtpRequest::ftpReqPut, false);
}
void TCustomFtpClient::AppendStepAsync() {
    UploadStep(TFtpRequest::ftpReqAppend, true);
}

void TCustomFtpClient::UploadStep(TFtpRequest request, bool append) {
    // Storing or appending may change the remote file, so a remembered size is no longer valid.
    sizeName_.clear();
    if (!connected_) {
        ReportError("STOR/APPE: not connected");
        return;
    }
    if (LocalFileName.empty()) {
        ReportError("LocalFileName empty");
        return;
    }
    const std::string line = (append ? "APPE " : "STOR ") + HostFileName;
    if (!CheckReady() || !CheckCommandLine(line)) return;
    if (!inSequence_) requestType_ = request;
    // Kept because in passive mode the command is sent later, from UploadConnected.
    transferCommand_ = line;
    ResetTransfer();
    bool cancel = false;
    // The application can still cancel here, before the local file is opened or a command is sent.
    TriggerReadyToTransmit(cancel);
    if (cancel) {
        errorMessage_ = "426 Transmit cancelled by application";
        statusCode_ = 426;
        TriggerDisplay("! " + errorMessage_);
        FinishRequest(426);
        return;
    }
    data_->OnSessionAvailable = Bind(&TCustomFtpClient::UploadAccept);
    data_->EnableEvents();
    // Reading starts at the restart offset, so only the part after it is sent.
    if (!localFile_.OpenForUpload(LocalFileName, ResumeAt)) {
        UploadSourceRefused();
        return;
    }
    SetState(TFtpClientState::ftpsWaitingReply);
    if (passive_) {
        // The command goes out once the data connection is up.
        if (const int failed = ConnectPassiveData(426, Bind(&TCustomFtpClient::UploadConnected))) {
            FinishRequest(failed);
        }
        // Nothing has been sent at this point, so a failed connection does not leave the server
        // waiting for a STOR or APPE.
        return;
    }
    replyHandler_ = &TCustomFtpClient::UploadFirstReply;
    SendCommand(transferCommand_);
}

// Also used by StartSequence, which refuses an unsuitable source before the first step.
void TCustomFtpClient::UploadSourceRefused() {
    errorMessage_ = "426 Unable to open local file " + LocalFileName;
    statusCode_ = 426;
    TriggerDisplay("! " + errorMessage_);
    FinishRequest(426);
}

void TCustomFtpClient::UploadConnected(int error) {
    if (DataConnectFailed(error)) return;
    UploadEstablished();
    replyHandler_ = &TCustomFtpClient::UploadFirstReply;
    SendCommand(transferCommand_);
}

void TCustomFtpClient::UploadAccept() {
    if (!AcceptFromServer()) return;
    UploadEstablished();
    // In active mode the connection and the preliminary reply can come in either order, and the
    // later of the two triggers the sending. UploadFirstReply holds the matching check.
    if (serverReady_ && !sendingStarted_) PostMessage(WM_FTP_SENDDATA, 0, 0);
}

void TCustomFtpClient::UploadEstablished() {
    data_->OnDataAvailable = Bind(&TCustomFtpClient::UploadDrain);
    data_->OnSessionClosed = Bind(&TCustomFtpClient::UploadClosed);
    data_->OnDataSent = Bind(&TCustomFtpClient::UploadDataSent);
    dataEstablished_ = true;
}

// An upload expects nothing from the server on this connection; whatever arrives is read and
// dropped.
void TCustomFtpClient::UploadDrain() {
    char sink[2048];
    data_->Receive(sink, sizeof sink);
}

void TCustomFtpClient::UploadFirstReply() {
    const int code = FinalReplyCode();
    if (code == 150 || code == 125) {
        serverReady_ = true;
        replyHandler_ = &TCustomFtpClient::UploadFinalReply;
        // In passive mode the command went out only after the connection was up, so sending can
        // begin at once.
        if (passive_) {
            StartSending();
        } else if (dataEstablished_ && !sendingStarted_) {
            PostMessage(WM_FTP_SENDDATA, 0, 0);
        }
        return;
    }
    errorMessage_ = lastResponse_;
    ResumeAt = 0;
    FinishRequest(code);
}

void TCustomFtpClient::StartSending() {
    // Sending needs both the server's reply and the connection, and begins only once even if it is
    // triggered twice.
    if (requestDone_ || sendingStarted_ || !serverReady_ || !dataEstablished_) return;
    sendingStarted_ = true;
    startTick_ = NowTick();
    SendNextBlock();
}

void TCustomFtpClient::UploadDataSent(int error) {
    if (error != 0) {
        TriggerDisplay("! Error #" + std::to_string(error) + " sending data");
        // Stored before the close, so that DataClosed keeps this error and not the one the close
        // reports.
        dataError_ = error;
        if (data_->State() != TSocketState::wsClosed) data_->Close();
        return;
    }
    SendNextBlock();
}

// Sends block after block while the socket takes each whole at once; the block it
// cannot take whole, and the last of a turn, bring the next through the sent event.
void TCustomFtpClient::SendNextBlock() {
    char* block = TransferBlock();
    for (std::size_t moved = 0;;) {
        // UploadClosed closes the local file, which stops a late sent event here.
        if (!localFile_.IsOpen() || !TriggerProgress()) return;
        if (endOfFile_ || !serverReady_ || !dataEstablished_) return;
        const ssize_t n = localFile_.Read(block, kTransferBlock);
        if (n == 0) {
            // Closing the data connection tells the server that the file is complete. The flag
            // lets FinishUpload tell this close from a premature one; an empty file comes here on
            // the first read.
            endOfFile_ = true;
            data_->CloseDelayed();
            return;
        }
        if (n < 0) {
            TriggerDisplay("! Error reading file");
            // Read has already retried interrupted calls, so this is a real failure;
            // TransferResult later reports it as 426.
            localIoFailed_ = true;
            if (data_->State() != TSocketState::wsClosed) data_->Close();
            return;
        }
        byteCount_ += n;
        moved += static_cast<std::size_t>(n);
        // The 16th full block reaches 4 MiB and goes out through Send, so the loop ends even when
        // the socket keeps up.
        if (moved >= kTurnBytes) {
            data_->Send(block, static_cast<std::size_t>(n));
            return;
        }
        if (!data_->SendWhole(block, static_cast<std::size_t>(n))) return;
    }
}

void TCustomFtpClient::UploadFinalReply() {
    const int code = FinalReplyCode();
    if (IsFinalTransferReply(code)) {
        finalReplySeen_ = true;
        // If the data connection is still open, UploadClosed finishes the upload.
        if (dataClosed_) FinishUpload();
        return;
    }
    errorMessage_ = lastResponse_;
    TriggerDisplay("! STOR Failed");
    FinishRequest(code);
}

void TCustomFtpClient::UploadClosed(int error) {
    localFile_.Close();
    if (DataClosed(error)) FinishUpload();
}

void TCustomFtpClient::FinishUpload() {
    if (!EndTransfer()) return;
    // The text must be chosen before the next line may set the flag, or a lost connection would be
    // described as a read error.
    const char* text = localIoFailed_ ? "426 Error reading file"
                                      : "426 Data connection closed before the end of the file";
    // A connection that closed before the end of the file makes the upload fail with 426, even
    // when the server answered 226.
    if (!endOfFile_) localIoFailed_ = true;
    FinishRequest(TransferResult(426, text));
}

} // namespace qm

/*
 * Runs FTP requests over a control socket without blocking. Each request method checks its inputs
 * and passes a line to StartCommand, which sends it and waits; reply lines arriving by socket
 * event go to CheckCommandReply, and FinishRequest either takes the next step of a sequence or
 * returns to ready and posts the result to a hidden window. OpenAsync must have received its
 * greeting before ordinary commands are accepted. Socket, timer and window callbacks share state_,
 * requestDone_ and requestResult_, and pass through RunGuarded so that standard exceptions do not
 * reach the event loop.
 */
#include "ftp/client/CustomFtpClient.h"

#include "ftp/client/FtpReply.h"
#include "platform/WinSockErrors.h"
#include "platform/Text.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>

#include <algorithm>

namespace qm {

using platform::TAsyncSocket;
using platform::TSocketState;

namespace {

// Qt hands out this number once per process, so it cannot clash with other event types registered
// the same way.
const QEvent::Type kMessageEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

struct FtpMessage : QEvent {
    FtpMessage(int m, int w, int l) : QEvent(kMessageEvent), msg(m), wParam(w), lParam(l) {}
    int msg;
    int wParam;
    int lParam;
};

} // namespace

// The component's hidden window: receives the messages the component posts to itself.
class FtpWindow : public QObject {
public:
    explicit FtpWindow(TCustomFtpClient& client) : client_(client) {}

    bool event(QEvent* e) override {
        // Only FtpMessage objects are posted with this type, which is what makes the cast below
        // valid.
        if (e->type() != kMessageEvent) return QObject::event(e);
        const auto* m = static_cast<FtpMessage*>(e);
        client_.RunGuarded([&] { client_.WndProc(m->msg, m->wParam, m->lParam); });
        return true;
    }

private:
    TCustomFtpClient& client_;
};

TCustomFtpClient::TCustomFtpClient()
    : window_(std::make_unique<FtpWindow>(*this)), watchdog_(std::make_unique<QTimer>()),
      control_(std::make_unique<TAsyncSocket>()), data_(std::make_unique<TAsyncSocket>()) {
    // The timer fires once per silence; Touch starts it anew whenever there is progress.
    watchdog_->setSingleShot(true);
    // With the window as context object, the connection ends when the window is destroyed.
    QObject::connect(watchdog_.get(), &QTimer::timeout, window_.get(),
                     [this] { RunGuarded([this] { WatchdogFired(); }); });
    control_->NoDelay = true;
    control_->OnDnsLookupDone = Bind(&TCustomFtpClient::ControlDnsLookupDone);
    control_->OnSessionConnected = Bind(&TCustomFtpClient::ControlSessionConnected);
    // This handler takes no error argument, so the second Bind overload is chosen here.
    control_->OnDataAvailable = Bind(&TCustomFtpClient::ControlDataAvailable);
    control_->OnSessionClosed = Bind(&TCustomFtpClient::ControlSessionClosed);
}

TCustomFtpClient::~TCustomFtpClient() {
    // The timer and the window go first: destroying the window also removes messages still queued
    // for it, so neither can call into a client that is being taken apart.
    watchdog_.reset();
    window_.reset();
    localFile_.Discard();
}

TAsyncSocket::TSocketEvent TCustomFtpClient::Bind(void (TCustomFtpClient::*handler)(int)) {
    return
        [this, handler](TAsyncSocket&, int error) { RunGuarded([&] { (this->*handler)(error); }); };
}

TAsyncSocket::TSocketEvent TCustomFtpClient::Bind(Handler handler) {
    return [this, handler](TAsyncSocket&, int) { RunGuarded([&] { (this->*handler)(); }); };
}

void TCustomFtpClient::RunGuarded(const std::function<void()>& f) {
    try {
        // Runs inside callbacks from the event loop, where no caller is there to catch for us.
        // Only types derived from std::exception are handled.
        f();
    } catch (const std::exception& e) {
        HandleBackgroundException(e);
    }
}

void TCustomFtpClient::HandleBackgroundException(const std::exception& e) {
    if (!OnBgException) return;
    // An exception thrown by the OnBgException handler itself ends here, as it would otherwise
    // leave RunGuarded after all.
    try {
        bool canClose = true;
        OnBgException(*this, e, canClose);
    } catch (...) {
    }
}

bool TCustomFtpClient::Connected() const {
    // True as soon as the socket is in use, even while it is still connecting; connected_ becomes
    // true only once the session is up.
    return control_->State() != TSocketState::wsClosed;
}

void TCustomFtpClient::SetState(TFtpClientState state) {
    const bool changed = state != state_;
    // The state is stored before OnStateChange runs, so the handler sees the new value. Setting
    // the same state again raises no event but still restarts the watchdog.
    state_ = state;
    Touch();
    if (!changed) return;
    if (OnStateChange) OnStateChange(*this);
}

void TCustomFtpClient::SetConnectionType(TFtpConnectionType type) {
    if (connected_) {
        ReportError("FTP component connected");
        return;
    }
    connectionType_ = type;
    // Every type but a direct connection forces passive mode, and SetPassiveMode keeps it on.
    if (type != TFtpConnectionType::ftpDirect) passive_ = true;
}

void TCustomFtpClient::SetPassiveMode(bool value) {
    passive_ = connectionType_ == TFtpConnectionType::ftpDirect ? value : true;
}

void TCustomFtpClient::ReportError(const std::string& msg) {
    // Recorded before TriggerError, which may throw and skip whatever follows it.
    misuseReported_ = true;
    lastMisuse_ = msg;
    TriggerError(msg);
}

void TCustomFtpClient::TriggerError(const std::string& msg) {
    // Without an OnError handler a misuse throws; with one, this call returns. Code that calls
    // ReportError must therefore return by itself afterwards.
    if (!OnError) throw FtpException(msg);
    std::string text = msg;
    OnError(*this, text);
}

void TCustomFtpClient::TriggerDisplay(const std::string& msg) {
    if (!OnDisplay) return;
    std::string text = msg;
    OnDisplay(*this, text);
}

void TCustomFtpClient::TriggerDisplayFile(std::string& msg) {
    if (OnDisplayFile) OnDisplayFile(*this, msg);
}

void TCustomFtpClient::TriggerReadyToTransmit(bool& cancel) {
    if (OnReadyToTransmit) OnReadyToTransmit(*this, cancel);
}

bool TCustomFtpClient::CheckReady() {
    // ftpsInternalReady is the pause between the steps of a sequence, when the next step must be
    // allowed to start.
    if (state_ == TFtpClientState::ftpsReady || state_ == TFtpClientState::ftpsInternalReady) {
        return true;
    }
    ReportError("FTP component not ready");
    return false;
}

bool TCustomFtpClient::CheckCommandLine(const std::string& line) {
    // One call must send one command: "RMD a" followed by a line break and "DELE b" would reach
    // the server as two.
    if (!HasLineBreak(line)) return true;
    ReportError("FTP command contains CR, LF or NUL");
    return false;
}

bool TCustomFtpClient::Idle() const {
    // Between the steps of a sequence the request is still running, so ftpsInternalReady counts as
    // idle only outside one.
    return state_ == TFtpClientState::ftpsReady || state_ == TFtpClientState::ftpsNotConnected ||
           (state_ == TFtpClientState::ftpsInternalReady && !inSequence_);
}

void TCustomFtpClient::Touch() {
    const int seconds = RequestTimeout();
    // A time-out of zero or less turns the watchdog off. Otherwise each call grants the full
    // period again, so 15 seconds means 15 seconds without progress, not 15 in total.
    if (seconds <= 0 || Idle()) {
        watchdog_->stop();
        return;
    }
    watchdog_->start(seconds * 1000);
}

// A request that made no progress for the time-out ends like an abort, with 426; the
// control connection goes with it, as its next reply could belong to either request.
void TCustomFtpClient::WatchdogFired() {
    // The request may have ended between the timer running out and this call.
    if (Idle()) return;
    TriggerDisplay("! No progress for " + std::to_string(RequestTimeout()) + " seconds");
    // Set before the abort, because ControlSessionClosed passes requestResult_ on to
    // FinishRequest. Clearing requestDone_ lets that call through, so that 426 is what gets
    // reported.
    requestResult_ = 426;
    statusCode_ = 426;
    if (!tooLong_) errorMessage_ = "426 Timeout";
    requestDone_ = false;
    AbortAsync();
}

void TCustomFtpClient::PostMessage(int msg, int wParam, int lParam) {
    // The event queue takes ownership of the message. It is delivered later from the event loop,
    // after the current handler has returned.
    QCoreApplication::postEvent(window_.get(), new FtpMessage(msg, wParam, lParam));
}

void TCustomFtpClient::WndProc(int msg, int wParam, int lParam) {
    if (msg == WM_FTP_REQUEST_DONE) {
        // The request that ended travels with the message, so a request started in
        // between cannot take its place.
        if (OnRequestDone) {
            OnRequestDone(*this, static_cast<TFtpRequest>(wParam),
                          static_cast<std::uint16_t>(lParam));
        }
    } else if (msg == WM_FTP_SENDDATA) {
        StartSending();
    }
}

// ---- control connection -------------------------------------------------------------

void TCustomFtpClient::OpenAsync() {
    if (!CheckReady()) return;
    if (connected_) {
        ReportError("FTP component already connected");
        return;
    }
    // Inside a sequence requestType_ keeps naming the whole request, which is what the done
    // message must report.
    if (!inSequence_) requestType_ = TFtpRequest::ftpReqOpen;
    requestDone_ = false;
    requestResult_ = 0;
    // Bytes and multi-line state of an earlier connection must not mix with the new greeting.
    received_.clear();
    replyLines_.Reset();
    serverAddr_ = 0;
    SetState(TFtpClientState::ftpsDnsLookup);
    control_->DnsLookup(connectionType_ == TFtpConnectionType::ftpProxy ? ProxyServer : HostName);
}

void TCustomFtpClient::FailNetwork(int error) {
    lastResponse_ = NetworkErrorReply(error);
    statusCode_ = 500;
    requestResult_ = 500;
    errorMessage_ = lastResponse_;
    // The posted result is the socket error itself, for example 10057 for WSAENOTCONN, and it
    // replaces the 500 in requestResult_. The status code stays 500 unless a sequence has saved
    // another one.
    FinishRequest(error);
}

void TCustomFtpClient::ControlDnsLookupDone(int error) {
    if (error != 0) {
        FailNetwork(error);
        return;
    }
    serverAddr_ = control_->DnsResult();
    control_->Addr = platform::AddrToText(serverAddr_);
    control_->LocalAddr = LocalAddr;
    // A proxy without a port of its own is reached on the normal Port.
    const bool viaProxy = connectionType_ == TFtpConnectionType::ftpProxy && !proxyPort_.empty();
    control_->Port = viaProxy ? proxyPort_ : Port;
    // Set before connecting, so that a loss from here on counts as a missing greeting in
    // ControlLost.
    SetState(TFtpClientState::ftpsWaitingGreeting);
    try {
        // Thrown inside the try block so that an unsupported type ends the request in the same way
        // as a failed Connect, with code 500.
        if (connectionType_ != TFtpConnectionType::ftpDirect &&
            connectionType_ != TFtpConnectionType::ftpProxy) {
            throw platform::ESocketException("SOCKS connections are not supported");
        }
        control_->Connect();
    } catch (const std::exception& e) {
        FinishRequest(SocketStartFailed(500, e));
    }
}

int TCustomFtpClient::SocketStartFailed(int code, const std::exception& e) {
    lastResponse_ = std::to_string(code) + " ESocketException: " + e.what();
    statusCode_ = code;
    errorMessage_ = lastResponse_;
    // Returning the code lets the caller record the failure and pass it to FinishRequest in one
    // expression.
    return code;
}

void TCustomFtpClient::ControlSessionConnected(int error) {
    if (error == 0) {
        // A connected socket does not finish the open request; that waits for the 220 greeting in
        // HandleGreeting.
        connected_ = true;
        return;
    }
    continueSequence_ = false;
    FailNetwork(error);
    control_->Close();
    // Closing may lead to ControlSessionClosed, which leaves ftpsInternalReady; the request has
    // failed, so the state must end at ready.
    SetState(TFtpClientState::ftpsReady);
}

void TCustomFtpClient::ControlLost(int code, const std::string& text) {
    const bool awaitingReply = state_ == TFtpClientState::ftpsWaitingReply ||
                               state_ == TFtpClientState::ftpsWaitingGreeting;
    // Only a request still waiting without a result takes the code, so an earlier and more precise
    // one survives. Closing then finishes the request through ControlSessionClosed.
    if (awaitingReply && !requestDone_ && requestResult_ == 0) {
        requestResult_ = code;
        if (errorMessage_.empty()) errorMessage_ = text;
    }
    control_->Close();
}

void TCustomFtpClient::ControlDataAvailable() {
    constexpr std::size_t kBufferSize = 4096;
    // At most 4095 bytes are held. If they contain no line end, no room is left to read one, and
    // the connection is given up.
    if (received_.size() >= kBufferSize - 1) {
        ControlLost(500, "500 Reply line too long");
        return;
    }
    char buffer[kBufferSize];
    const ssize_t n = control_->Receive(buffer, kBufferSize - 1 - received_.size());
    if (n == 0) {
        ControlLost(421, "421 Connection closed by server");
        return;
    }
    if (n < 0) {
        const int error = control_->LastError();
        // WSAEWOULDBLOCK only means that nothing is there yet; the next data event brings the
        // rest.
        if (error != platform::WSAEWOULDBLOCK) {
            ControlLost(error, NetworkErrorReply(error));
        }
        return;
    }
    received_.append(buffer, static_cast<std::size_t>(n));
    // Any received bytes count as progress, even if they do not complete a line.
    Touch();

    const bool acceptLF = HasOption(Options, TFtpOption::ftpAcceptLF);
    while (!received_.empty()) {
        // For "220 Hi" with CR LF, the search finds position 7 with ftpAcceptLF and 6 without.
        // Trimming brings the length to 6 either way, and 8 bytes are removed below.
        const std::size_t end = acceptLF ? received_.find('\n') : received_.find("\r\n");
        if (end == std::string::npos) break;
        std::size_t length = end;
        while (length > 0 && (received_[length - 1] == '\r' || received_[length - 1] == '\n')) {
            --length;
        }
        lastResponse_ = received_.substr(0, length);
        // Removed before the callbacks run, so whatever they start finds only the input that
        // follows this line.
        received_.erase(0, end + (acceptLF ? 1 : 2));
        if (OnResponse) OnResponse(*this);

        // Asked for each line in every state, because replyLines_ follows multi-line replies from
        // one line to the next.
        const bool finalLine = replyLines_.IsFinal(lastResponse_);
        if (state_ == TFtpClientState::ftpsWaitingGreeting) {
            HandleGreeting(finalLine);
        } else if (state_ == TFtpClientState::ftpsWaitingReply) {
            if (finalLine) {
                if (!replyHandler_) {
                    ReportError("Program error: FNext is nil");
                } else {
                    (this->*replyHandler_)();
                }
            }
        } else {
            // Lines that no request is waiting for are shown but change nothing.
            TriggerDisplay("< " + lastResponse_);
        }
        // A handler may have closed the connection, and the remaining lines then belong to no
        // request.
        if (!Connected()) break;
    }
}

void TCustomFtpClient::HandleGreeting(bool finalLine) {
    TriggerDisplay("< " + lastResponse_);
    if (!finalLine) return;
    const auto reply = ParseReplyCode(lastResponse_);
    // Relies on a final line having a reply code, which is why the check above must come first.
    statusCode_ = reply->code;
    if (reply->code != 220) {
        errorMessage_ = lastResponse_;
        requestResult_ = reply->code;
        // The request is not finished here: ControlSessionClosed does it with the code just
        // stored.
        control_->Close();
        return;
    }
    SetState(TFtpClientState::ftpsConnected);
    if (OnSessionConnected) OnSessionConnected(*this, 0);
    FinishRequest(0);
}

void TCustomFtpClient::ControlSessionClosed(int error) {
    // During an abort the state is left alone, since AbortAsync sets ready itself once both
    // sockets are closed.
    const bool aborting = state_ == TFtpClientState::ftpsAborting;
    if (connected_) {
        connected_ = false;
        if (!aborting) SetState(TFtpClientState::ftpsNotConnected);
        if (OnSessionClosed) OnSessionClosed(*this, static_cast<std::uint16_t>(error));
    }
    if (!aborting) SetState(TFtpClientState::ftpsInternalReady);
    // Does nothing if the request has already ended. For QUIT this is the regular end, with the
    // result CheckCommandReply stored.
    FinishRequest(requestResult_);
}

// ---- single commands ------------------------------------------------------------------

void TCustomFtpClient::StartCommand(TFtpRequest request, const std::string& line,
                                    std::vector<int> okCodes, Handler doneAction) {
    // These three may be sent while another request is running, so they skip the ready check. The
    // test on the socket at the end still covers them.
    if (line != "ABOR" && line != "STAT" && line != "QUIT") {
        if (!CheckReady()) return;
        if (!connected_) {
            ReportError("FTP component not connected");
            return;
        }
    }
    if (!CheckCommandLine(line)) return;
    if (!inSequence_) requestType_ = request;
    // command_ names the single step and decides how its reply is read, while requestType_ may
    // name the sequence around it.
    command_ = request;
    // A SIZE result stands for the file only until something else may change it.
    if (request != TFtpRequest::ftpReqSize && request != TFtpRequest::ftpReqPort &&
        request != TFtpRequest::ftpReqTypeSet && request != TFtpRequest::ftpReqRest) {
        sizeName_.clear();
    }
    okCodes_ = std::move(okCodes);
    requestDone_ = false;
    requestResult_ = 0;
    replyHandler_ = &TCustomFtpClient::CheckCommandReply;
    doneAction_ = doneAction;
    errorMessage_.clear();
    // Must come before sending: in any other state the reply would only be displayed.
    SetState(TFtpClientState::ftpsWaitingReply);
    SendCommand(line);
    // No reply can come on a closed connection: end the request instead of waiting.
    if (control_->State() != TSocketState::wsConnected) FailNetwork(platform::WSAENOTCONN);
}

void TCustomFtpClient::SendCommand(const std::string& line) {
    std::string cmd = line;
    // The handler may change the text; the changed line is what gets shown, masked, and sent.
    if (OnCommand) OnCommand(*this, cmd);
    TriggerDisplay("> " + MaskedCommand(cmd));
    if (control_->State() == TSocketState::wsConnected) control_->SendStr(cmd + "\r\n");
}

void TCustomFtpClient::CheckCommandReply() {
    TriggerDisplay("< " + lastResponse_);
    const auto reply = ParseReplyCode(lastResponse_);
    statusCode_ = reply->code;
    // Without a list of codes, anything below 500 is a success: a quoted command answered with 450
    // passes, one with 500 fails.
    const bool ok = okCodes_.empty() ? reply->code < 500
                                     : std::find(okCodes_.begin(), okCodes_.end(), reply->code) !=
                                           okCodes_.end();
    if (ok) {
        requestResult_ = 0;
    } else {
        requestResult_ = reply->code;
        // The first error text is kept, so a later one does not hide the cause.
        if (errorMessage_.empty()) errorMessage_ = lastResponse_;
    }
    if (passive_ && reply->code == 227) pasvReply_ = lastResponse_;
    if (ok) {
        switch (command_) {
        case TFtpRequest::ftpReqSize: {
            // A reply without a size holds no download to one.
            const auto size = SizeOfReply(lastResponse_);
            // The size and the name it belongs to are set together; an empty name marks the size
            // as not valid for any file.
            sizeResult_ = size.value_or(0);
            sizeName_ = size ? sizeAsked_ : std::string();
            break;
        }
        case TFtpRequest::ftpReqCwd:
        case TFtpRequest::ftpReqMkd:
        case TFtpRequest::ftpReqPwd:
        case TFtpRequest::ftpReqCDup:
            dirResult_ = QuotedDirectory(lastResponse_);
            break;
        default:
            break;
        }
    }
    // A done action takes over the duty to end the request, so FinishRequest is not called here as
    // well.
    if (doneAction_) {
        (this->*doneAction_)();
    } else {
        FinishRequest(requestResult_);
    }
}

void TCustomFtpClient::UserAsync() {
    if (UserName.empty()) {
        ReportError("UserName emtpy");
        return;
    }
    std::string line = "USER " + UserName;
    // Through a proxy the real server travels in the user name, as in "USER ann@host:2121". The
    // port is left out when it is the standard one.
    if (connectionType_ == TFtpConnectionType::ftpProxy) {
        line += "@" + HostName;
        if (!platform::EqualsNoCase(Port, "ftp") && Port != "21") line += ":" + Port;
    }
    // 331 asks for a password, while 230 means the user is already logged in.
    StartCommand(TFtpRequest::ftpReqUser, line, {331, 230});
}

void TCustomFtpClient::PassAsync() {
    if (PassWord.empty()) {
        ReportError("Password emtpy");
        return;
    }
    StartCommand(TFtpRequest::ftpReqPass, "PASS " + PassWord, {230});
}

void TCustomFtpClient::CwdAsync() {
    if (HostDirName.empty()) {
        ReportError("HostDirName emtpy");
        return;
    }
    StartCommand(TFtpRequest::ftpReqCwd, "CWD " + HostDirName, {200, 250, 257});
}

void TCustomFtpClient::SystAsync() {
    StartCommand(TFtpRequest::ftpReqSyst, "SYST", {215});
}

void TCustomFtpClient::CloseControlAfterQuit() {
    control_->Close();
}

void TCustomFtpClient::QuitAsync() {
    localFile_.Discard();
    // The done action closes the connection whatever code the server answers, and the closing ends
    // the request.
    StartCommand(TFtpRequest::ftpReqQuit, "QUIT", {221}, &TCustomFtpClient::CloseControlAfterQuit);
}

void TCustomFtpClient::AborAsync() {
    StartCommand(TFtpRequest::ftpReqAbor, "ABOR", {});
}

void TCustomFtpClient::SizeAsync() {
    sizeResult_ = 0;
    // Kept apart from sizeName_, which takes this name only when a reply with a size arrives.
    sizeAsked_ = HostFileName;
    StartCommand(TFtpRequest::ftpReqSize, "SIZE " + HostFileName, {213});
}

void TCustomFtpClient::MkdAsync() {
    StartCommand(TFtpRequest::ftpReqMkd, "MKD " + HostFileName, {257});
}

void TCustomFtpClient::RmdAsync() {
    StartCommand(TFtpRequest::ftpReqRmd, "RMD " + HostFileName, {250, 257});
}

void TCustomFtpClient::DeleAsync() {
    StartCommand(TFtpRequest::ftpReqDele, "DELE " + HostFileName, {250, 257});
}

void TCustomFtpClient::RenToAsync() {
    // The new name is read from LocalFileName. RenFromAsync must have succeeded first: its code
    // 350 means that the server expects this command next.
    StartCommand(TFtpRequest::ftpReqRenTo, "RNTO " + LocalFileName, {200, 250, 257});
}

void TCustomFtpClient::RenFromAsync() {
    StartCommand(TFtpRequest::ftpReqRenFrom, "RNFR " + HostFileName, {350});
}

void TCustomFtpClient::PwdAsync() {
    StartCommand(TFtpRequest::ftpReqPwd, "PWD", {250, 257});
}

void TCustomFtpClient::QuoteAsync() {
    // Here LocalFileName holds the whole command line to send.
    StartCommand(TFtpRequest::ftpReqQuote, LocalFileName, {});
}

void TCustomFtpClient::CDupAsync() {
    StartCommand(TFtpRequest::ftpReqCDup, "CDUP", {250});
}

void TCustomFtpClient::TypeSetAsync() {
    StartCommand(TFtpRequest::ftpReqTypeSet, std::string("TYPE ") + typeChar_, {200});
}

void TCustomFtpClient::TypeSetBinaryAsync() {
    SetBinary(true);
    TypeSetAsync();
}

void TCustomFtpClient::TypeSetAsciiAsync() {
    SetBinary(false);
    TypeSetAsync();
}

// ---- completion -----------------------------------------------------------------------

void TCustomFtpClient::FinishRequest(int error) {
    // Several paths can end the same request, such as a reply followed by the closing of the
    // connection. Only the first one counts, and StartCommand or OpenAsync opens the gate again.
    if (requestDone_) return;
    requestDone_ = true;
    // A successful step leads to the next one without a done message, so a sequence reports once,
    // at its end.
    if (error == 0 && inSequence_ && continueSequence_) {
        if (state_ != TFtpClientState::ftpsAborting) SetState(TFtpClientState::ftpsInternalReady);
        NextSequenceStep(false);
        return;
    }
    requestResult_ = error;
    SetState(TFtpClientState::ftpsReady);
    localFile_.Discard();
    if (data_->State() != TSocketState::wsClosed) data_->Close();
    // Restores the saved reply, so that the caller sees it instead of the one from the last step.
    // The value -1 means that none was saved.
    if (inSequence_ && savedStatus_ != -1) {
        lastResponse_ = savedResponse_;
        statusCode_ = savedStatus_;
    }
    inSequence_ = false;
    continueSequence_ = false;
    savedStatus_ = -1;
    // Posted rather than called, so OnRequestDone runs after this has unwound and can start a new
    // request from a settled state.
    PostMessage(WM_FTP_REQUEST_DONE, static_cast<int>(requestType_), error);
}

void TCustomFtpClient::AbortAsync() {
    // Comes first so that ControlSessionClosed, if closing the socket triggers it, recognises the
    // abort and leaves the state alone.
    SetState(TFtpClientState::ftpsAborting);
    localFile_.Discard();
    control_->CancelDnsLookup();
    if (control_->State() != TSocketState::wsClosed) control_->Close();
    if (data_->State() != TSocketState::wsClosed) data_->Close();
    // A request still waiting for a look-up or a connect ends here as well.
    if (!requestDone_) ControlSessionClosed(0);
    connected_ = false;
    SetState(TFtpClientState::ftpsReady);
}

} // namespace qm

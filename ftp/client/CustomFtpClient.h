#pragma once
// The FTP protocol component: a control connection that reads replies and runs
// commands, multi-step requests made of such commands, and a data connection for
// listings and file transfers. Nothing blocks: each request starts socket work and
// returns; it ends later with OnRequestDone, delivered from the event loop.
#include "ftp/client/FtpLocalFile.h"
#include "ftp/client/FtpReply.h"
#include "ftp/client/FtpTypes.h"
#include "ftp/socket/AsyncSocket.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QTimer;

namespace qm {

class FtpWindow;

// Steps of a multi-step request; each id is one bit of a step set.
enum class FtpStep : std::uint8_t {
    None = 0,
    Open = 1,
    User,
    Pass,
    Cwd,
    Size,
    Mkd,
    Rmd,
    RenFrom,
    RenTo,
    Get,
    Dir,
    Quit,
    Syst,
    Dele,
    Pwd,
    Quote,
    Put,
    TypeSet,
    Rest,
    CDup,
    Ls,
    Append,
    Port,
    Abor,
};

class TCustomFtpClient {
public:
    // Posted to the component's hidden window.
    static constexpr int WM_USER = 0x400;
    static constexpr int WM_FTP_REQUEST_DONE = WM_USER + 1;
    static constexpr int WM_FTP_SENDDATA = WM_USER + 2;

    TCustomFtpClient();
    virtual ~TCustomFtpClient();
    TCustomFtpClient(const TCustomFtpClient&) = delete;
    TCustomFtpClient& operator=(const TCustomFtpClient&) = delete;

    // Settings read by the requests.
    std::string HostName;
    std::string Port = "ftp";
    std::string LocalAddr = "0.0.0.0";
    std::string UserName;
    std::string PassWord;
    std::string HostDirName;
    std::string HostFileName;
    std::string LocalFileName; // also the argument of RNTO and the line of QuoteAsync
    bool DisplayFileFlag = false;
    TFtpShareMode ShareMode = TFtpShareMode::ftpShareExclusive;
    TFtpOptions Options = static_cast<unsigned>(TFtpOption::ftpAcceptLF);
    std::string ProxyServer;
    std::string SocksPassword, SocksPort, SocksServer, SocksUserCode;

    bool Binary() const { return typeChar_ == 'I'; }
    void SetBinary(bool value) { typeChar_ = value ? 'I' : 'A'; }
    TFtpConnectionType ConnectionType() const { return connectionType_; }
    void SetConnectionType(TFtpConnectionType type);
    bool Passive() const { return passive_; }

    // Events.
    TFtpDisplay OnDisplay;
    TFtpDisplay OnDisplayFile;
    TFtpCommand OnCommand;
    TNotifyEvent OnResponse;
    TFtpProgress OnProgress;
    // Each block a download or listing receives, as it arrives (after it went to the
    // local file).
    TFtpDataReceived OnDataReceived;
    TSessionEvent OnSessionConnected;
    TSessionEvent OnSessionClosed;
    TFtpRequestDone OnRequestDone;
    TNotifyEvent OnStateChange;
    TFtpReadyToTransmit OnReadyToTransmit;
    TBgExceptionEvent OnBgException;
    TFtpDisplay OnError; // misuse goes here when assigned, else FtpException is thrown

    // Results.
    TFtpClientState State() const { return state_; }
    const std::string& LastResponse() const { return lastResponse_; }
    const std::string& ErrorMessage() const { return errorMessage_; }
    int StatusCode() const { return statusCode_; }
    std::int64_t SizeResult() const { return sizeResult_; }
    // True when the last SIZE reply named a usable size (a number, 0 or more) of the
    // file it asked about; "213", "213 abc" and "213 -1" name none.
    bool SizeNamed() const { return !sizeName_.empty(); }
    // Set by ReportError; lets a caller tell a request that never started.
    bool MisuseReported() const { return misuseReported_; }
    void ClearMisuse() { misuseReported_ = false; }
    // Stands in for a SIZE reply where the server gives none: the next download of
    // HostFileName must come to `size` bytes, unless its 150 reply names a size.
    void AssumeSize(std::int64_t size) {
        sizeResult_ = size;
        sizeName_ = HostFileName;
    }
    const std::string& DirResult() const { return dirResult_; }
    std::int64_t ResumeAt = 0;
    TFtpRequest RequestType() const { return requestType_; }
    bool Connected() const;

    // Single-command requests.
    virtual void OpenAsync();
    virtual void UserAsync();
    virtual void PassAsync();
    virtual void CwdAsync();
    virtual void PortAsync();
    virtual void SystAsync();
    virtual void QuitAsync();
    virtual void AborAsync();
    virtual void SizeAsync();
    virtual void MkdAsync();
    virtual void RmdAsync();
    virtual void DeleAsync();
    virtual void RenToAsync();
    virtual void RenFromAsync();
    virtual void PwdAsync();
    virtual void QuoteAsync();
    virtual void CDupAsync();
    virtual void TypeSetAsync();
    virtual void TypeSetBinaryAsync();
    virtual void TypeSetAsciiAsync();
    virtual void RestAsync();
    // Transfer steps.
    virtual void GetStepAsync();
    virtual void DirStepAsync();
    virtual void LsStepAsync();
    virtual void PutStepAsync();
    virtual void AppendStepAsync();
    // Multi-step requests.
    virtual void ConnectAsync();
    virtual void ReceiveAsync();
    virtual void DirAsync();
    virtual void LsAsync();
    virtual void GetAsync();
    virtual void DirectoryAsync();
    virtual void ListAsync();
    virtual void SystemAsync();
    virtual void FileSizeAsync();
    virtual void PutAsync();
    virtual void AppendAsync();
    virtual void RenameAsync();
    virtual void RenAsync();
    virtual void DeleteAsync();
    virtual void MkdirAsync();
    virtual void RmdirAsync();
    virtual void DoQuoteAsync();
    virtual void TransmitAsync();
    virtual void AppendFileAsync();
    virtual void RestGetAsync();
    virtual void RestartGetAsync();
    virtual void RestPutAsync();
    virtual void RestartPutAsync();
    // Closes everything at once; sends nothing to the server.
    virtual void AbortAsync();

protected:
    virtual void SendCommand(const std::string& line);
    virtual void TriggerDisplay(const std::string& msg);
    virtual void TriggerReadyToTransmit(bool& cancel);
    // A received line; the handler may change it, as it is not used afterwards.
    virtual void TriggerDisplayFile(std::string& msg);
    virtual void TriggerError(const std::string& msg);
    virtual bool TriggerProgress();
    virtual void TransferStats();
    virtual void WndProc(int msg, int wParam, int lParam);
    virtual void HandleBackgroundException(const std::exception& e);
    // Seconds a running request may go without progress (a reply line, a block of
    // data, a step) before it ends with 426; 0 waits without limit.
    virtual int RequestTimeout() const { return 0; }

    // Misuse: OnError when assigned, else FtpException.
    void ReportError(const std::string& msg);
    void SetPassiveMode(bool value);
    int RequestResult() const { return requestResult_; }
    void SetErrorMessage(const std::string& text) { errorMessage_ = text; }
    void SetStatusCode(int code) { statusCode_ = code; }

private:
    friend class FtpWindow;
    using Handler = void (TCustomFtpClient::*)();
    using ErrorHandler = void (TCustomFtpClient::*)(int);

    // Socket handlers that call a member; exceptions go to HandleBackgroundException.
    platform::TAsyncSocket::TSocketEvent Bind(ErrorHandler handler);
    platform::TAsyncSocket::TSocketEvent Bind(Handler handler);
    void RunGuarded(const std::function<void()>& f);

    // Control connection and single commands (CustomFtpClient.cpp).
    void SetState(TFtpClientState state);
    bool CheckReady();
    bool CheckCommandLine(const std::string& line);
    void StartCommand(TFtpRequest request, const std::string& line, std::vector<int> okCodes,
                      Handler doneAction = nullptr);
    void CheckCommandReply();
    void ControlDnsLookupDone(int error);
    void ControlSessionConnected(int error);
    void ControlDataAvailable();
    void ControlSessionClosed(int error);
    void ControlLost(int code, const std::string& text);
    void HandleGreeting(bool finalLine);
    void FinishRequest(int error);
    void FailNetwork(int error);
    // A socket operation could not start: the reply texts get code + the exception; returns code.
    int SocketStartFailed(int code, const std::exception& e);
    void CloseControlAfterQuit();
    void PostMessage(int msg, int wParam, int lParam);
    // No request is running (nor a multi-step request between its steps).
    bool Idle() const;
    // Restarts the time-out of the running request; stops it when none runs.
    void Touch();
    void WatchdogFired();

    // Multi-step requests (FtpSequence.cpp).
    void StartSequence(TFtpRequest request, std::initializer_list<FtpStep> steps);
    void NextSequenceStep(bool firstStep);
    void RunStep(FtpStep step);
    void EndSequenceAfterMisuse(bool firstStep);

    // Data connection (FtpTransfer.cpp).
    void ResetTransfer();
    int ConnectPassiveData(int failCode, platform::TAsyncSocket::TSocketEvent onConnected);
    bool DataConnectFailed(int error);
    bool AcceptFromServer();
    // Displays the final reply line handed to a transfer handler; its code.
    int FinalReplyCode();
    // The data connection has closed; true when the final reply has come as well.
    bool DataClosed(int error);
    // Statistics and offset reset at the end of a transfer; false when the request
    // has already ended.
    bool EndTransfer();
    int TransferResult(int localFailureCode, const std::string& localFailureText);
    void DownloadStep(TFtpRequest request, const char* verb);
    void DownloadConnected(int error);
    void DownloadAccept();
    void DownloadEstablished();
    void DownloadFirstReply();
    void DownloadSecondReply();
    void DownloadData();
    // Keeps a received block; false when the transfer takes no more.
    bool DownloadBlock(std::string_view block);
    // The buffer of the data connection's blocks, made at its first transfer.
    char* TransferBlock();
    void DownloadClosed(int error);
    void DisplayListing(std::string_view block);
    void EndListingLine();
    void LocalWriteFailed();
    void FinishDownload();
    // The size mismatch of a download that was announced a size; empty when none.
    std::string SizeMismatch() const;
    void UploadStep(TFtpRequest request, bool append);
    // The local file of an upload cannot be opened, or is no regular file: 426.
    void UploadSourceRefused();
    void UploadConnected(int error);
    void UploadAccept();
    void UploadEstablished();
    void UploadDrain();
    void UploadFirstReply();
    void UploadFinalReply();
    void StartSending();
    void UploadDataSent(int error);
    void SendNextBlock();
    void UploadClosed(int error);
    void FinishUpload();

    std::unique_ptr<FtpWindow> window_;
    std::unique_ptr<QTimer> watchdog_;
    std::unique_ptr<platform::TAsyncSocket> control_;
    std::unique_ptr<platform::TAsyncSocket> data_;

    TFtpClientState state_ = TFtpClientState::ftpsReady;
    TFtpConnectionType connectionType_ = TFtpConnectionType::ftpDirect;
    TFtpRequest requestType_ = TFtpRequest::ftpReqNone;
    bool connected_ = false;
    char typeChar_ = 'I';
    std::string proxyPort_ = "ftp";
    std::uint32_t serverAddr_ = 0;
    std::string lastResponse_;
    std::string errorMessage_;
    int statusCode_ = 0;
    std::int64_t sizeResult_ = 0;
    std::string sizeAsked_; // HostFileName of the running SIZE command
    std::string sizeName_;  // the file SizeResult belongs to; empty when none
    std::string dirResult_;
    int requestResult_ = 0;
    std::vector<int> okCodes_;
    Handler replyHandler_ = nullptr;
    Handler doneAction_ = nullptr;
    bool requestDone_ = true;
    std::string received_; // unfinished control lines
    ReplyLines replyLines_;
    bool misuseReported_ = false;
    std::string lastMisuse_;
    TFtpRequest command_ = TFtpRequest::ftpReqNone; // the single command awaiting its reply

    // Multi-step state.
    std::uint32_t stepSet_ = 0;
    FtpStep currentStep_ = FtpStep::None;
    int finalResult_ = 0;
    bool inSequence_ = false;
    bool continueSequence_ = false;
    std::string savedResponse_;
    int savedStatus_ = -1;

    // Transfer state.
    bool passive_ = false;
    std::string pasvReply_;
    std::int64_t byteCount_ = 0;
    std::uint64_t startTick_ = 0;
    std::uint64_t endTick_ = 0;
    FtpLocalFile localFile_;
    std::unique_ptr<char[]> transferBlock_;
    bool finalReplySeen_ = false;
    bool dataClosed_ = false;
    bool endOfFile_ = false;
    bool serverReady_ = false;
    bool dataEstablished_ = false;
    bool sendingStarted_ = false;
    bool localIoFailed_ = false;
    bool abortRequested_ = false;
    int dataError_ = 0;
    std::string transferCommand_;
    std::string listingLine_;  // unfinished listing line (DisplayFileFlag)
    std::string localFailure_; // error text of the first local write failure
    // The size a download must come to (the 150 reply's, else a SIZE of the same file
    // before it); the transfer fails when the bytes received differ.
    std::optional<std::int64_t> expectedSize_;
    bool checkSize_ = false;
    bool tooLong_ = false;
};

} // namespace qm

/*
 * Drives one FTP client through log-in, tree walk, browsing and queued transfers. An action starts
 * an asynchronous request, and its end arrives in RequestDone, which starts the next request or
 * posts a message that event turns back into a call. Posted steps run after the client's callback
 * has returned. The walk position, TreeWalkMode, the queue and the file names kept between steps
 * are shared by these calls, so they must be set before the step that reads them. Results leave
 * through the On... callbacks, which may be unset.
 */
#include "ftp/marlgate/RemoteSession.h"
#include "ftp/client/FtpReply.h"
#include "ftp/marlgate/KeepAlive.h"
#include "ftp/marlgate/LogRouting.h"

#include <QCoreApplication>
#include <QEvent>

#include <charconv>
#include <optional>
#include <system_error>

namespace qm::marlgate {

namespace {
std::string Trim(const std::string& s) { return QString::fromStdString(s).trimmed().toStdString(); }

// The size a listing row gives the file it names. A link's row gives the link's own
// size, not its target's: only a row whose name is the name transferred gives one.
std::optional<std::int64_t> ListedSize(const ListingRow& row) {
    if (row.folder || row.name != row.commandName) return std::nullopt;
    std::int64_t size = 0;
    const char* end = row.size.data() + row.size.size();
    const auto [at, ec] = std::from_chars(row.size.data(), end, size);
    // The whole text must be a number that fits: an empty cell, "12a" and "-5" give no size, not a
    // partial one.
    if (ec != std::errc() || at != end || size < 0) return std::nullopt;
    return size;
}

// `name` for a log line: its CR, LF and NUL characters written as \r, \n and \0.
std::string Visible(const std::string& name) {
    std::string shown;
    for (const char c : name) {
        if (c == '\r') {
            shown += "\\r";
        } else if (c == '\n') {
            shown += "\\n";
        } else if (c == '\0') {
            shown += "\\0";
        } else {
            shown += c;
        }
    }
    return shown;
}
} // namespace

RemoteSession::RemoteSession() {
    FtpClient1.Timeout = 30;
    FtpClient1.MultiThreaded = false;
    FtpClient1.Port = "ftp";
    FtpClient1.LocalAddr = "0.0.0.0";
    FtpClient1.DisplayFileFlag = true;
    FtpClient1.SetBinary(true);
    FtpClient1.ShareMode = TFtpShareMode::ftpShareExclusive;
    FtpClient1.Options = static_cast<unsigned>(TFtpOption::ftpAcceptLF);
    FtpClient1.SetConnectionType(TFtpConnectionType::ftpDirect);

    // Display lines are swallowed until PrepareRequest puts the real handler in place.
    FtpClient1.OnDisplay = [](TCustomFtpClient&, std::string&) {};
    FtpClient1.OnResponse = [this](TCustomFtpClient&) {
        if (ResponseIsInformation(FtpClient1.LastResponse())) Line(SessionLine::Information, FtpClient1.LastResponse());
    };
    FtpClient1.OnProgress = [this](TCustomFtpClient&, std::int64_t count, bool& abort) { Progress(count, abort); };
    FtpClient1.OnDataReceived = [this](TCustomFtpClient&, std::string_view block) { DataReceived(block); };
    FtpClient1.OnSessionConnected = [this](TCustomFtpClient&, std::uint16_t) {
        Line(SessionLine::Information, "Session Connected");
    };
    FtpClient1.OnSessionClosed = [this](TCustomFtpClient&, std::uint16_t) {
        Line(SessionLine::Information, "Session Disconnected");
        // Emptied before the owner is told, so that a queue started from its callback is not
        // wiped.
        ClearQueue();
        if (OnSessionClosed) OnSessionClosed(*this);
    };
    FtpClient1.OnRequestDone = [this](TCustomFtpClient&, TFtpRequest request, std::uint16_t error) {
        RequestDone(request, error);
    };
    FtpClient1.OnStateChange = [this](TCustomFtpClient&) {
        if (OnStateChange) OnStateChange(*this);
    };
    // A background exception is dropped.
    FtpClient1.OnBgException = [](TCustomFtpClient&, const std::exception&, bool&) {};
    FtpClient1.OnError = [this](TCustomFtpClient&, std::string& msg) {
        RestartKeepAlive();
        if (OnError) OnError(*this, msg);
    };

    keepAlive_.setInterval(kKeepAliveIntervalMs);
    connect(&keepAlive_, &QTimer::timeout, this, &RemoteSession::SendKeepAlive);
    keepAlive_.start();
}

// The handlers hold this object's address. They are taken off while the members still exist, so
// that an event raised during the client's own destruction finds none of them.
RemoteSession::~RemoteSession() {
    keepAlive_.stop();
    FtpClient1.OnDisplay = nullptr;
    FtpClient1.OnError = nullptr;
    FtpClient1.OnResponse = nullptr;
    FtpClient1.OnProgress = nullptr;
    FtpClient1.OnDataReceived = nullptr;
    FtpClient1.OnSessionConnected = nullptr;
    FtpClient1.OnSessionClosed = nullptr;
    FtpClient1.OnRequestDone = nullptr;
    FtpClient1.OnStateChange = nullptr;
    FtpClient1.OnBgException = nullptr;
}

void RemoteSession::Post(WindowMessage message) {
    // Qt takes ownership of the event and delivers it from the event loop, not from inside this
    // call. The offset added here is subtracted again in event, and the sum must stay within Qt's
    // range for user events.
    QCoreApplication::postEvent(this, new QEvent(static_cast<QEvent::Type>(int{QEvent::User} + int{message})));
}

bool RemoteSession::event(QEvent* event) {
    switch (static_cast<int>(event->type()) - QEvent::User) {
    case WM_NEXTDOWNLOAD: NextDownload(); return true;
    case WM_NEXTUPLOAD: NextUpload(); return true;
    case WM_NEXTDELETE: NextDelete(); return true;
    case WM_TREEWALKSTEP: WalkStep(); return true;
    // Both list messages end in Dir, which goes by TreeWalkMode at that moment and not by the
    // message.
    case WM_WALKLIST: Dir(); return true;
    case WM_BROWSECWD: BrowseCwd(); return true;
    case WM_BROWSELIST: Dir(); return true;
    case WM_REMOVEFOLDER: RemoveFolderStep(); return true;
    case WM_STARTWALK: StartWalk(); return true;
    // Qt's own events come out negative after the subtraction and land here; without this call the
    // object's queued signals would no longer be delivered.
    default: return QObject::event(event);
    }
}

void RemoteSession::Line(SessionLine kind, const std::string& text) {
    if (OnLine) OnLine(*this, kind, text);
}

void RemoteSession::Idle() {
    RestartKeepAlive();
    if (OnIdle) OnIdle(*this);
}

void RemoteSession::Status(const std::string& text) {
    if (OnStatus) OnStatus(*this, text);
}

// True means that the request has started, not that it has succeeded; its outcome comes through
// RequestDone. A start that throws is reported here and gives false.
bool RemoteSession::RunRequest(void (TCustomFtpClient::*request)()) {
    try {
        // Cleared first, or misuse left over from an earlier request would be counted against this
        // one.
        FtpClient1.ClearMisuse();
        (FtpClient1.*request)();
        // Misuse went to the error event: the request did not start.
        return !FtpClient1.MisuseReported();
    } catch (const std::exception& e) {
        RestartKeepAlive();
        if (OnError) OnError(*this, e.what());
        return false;
    }
}

// The display handler is set anew before a request. With false, DisplayFileFlag stays as the
// previous request left it, which is what Rename asks for.
void RemoteSession::PrepareRequest(bool copyDisplayFlag) {
    FtpClient1.OnDisplay = [this](TCustomFtpClient&, std::string& msg) { Display(msg); };
    if (copyDisplayFlag) FtpClient1.DisplayFileFlag = DisplayData;
}

// hostFile_ and localFile_ must be filled in before this call; NextDownload does so one request
// earlier, NextUpload just before.
void RemoteSession::PrepareTransfer() {
    FtpClient1.HostDirName = DefaultDir();
    FtpClient1.HostFileName = hostFile_;
    FtpClient1.LocalFileName = localFile_;
    FtpClient1.SetBinary(true);
    FtpClient1.SetPassive(site_.PassiveMode);
}

std::string RemoteSession::DefaultDir() const { return NormalizeDefaultDir(site_.DefaultDir); }

void RemoteSession::Display(std::string& msg) {
    RestartKeepAlive();
    const DisplayAction action = RouteDisplayLine(msg);
    if (action.idleFirst) Idle();
    switch (action.route) {
    case LogRoute::Command: Line(SessionLine::Command, action.text); break;
    case LogRoute::Information: Line(SessionLine::Information, action.text); break;
    case LogRoute::Reply: Line(SessionLine::Reply, action.text); break;
    case LogRoute::TransferStart:
        // A 150 line that names no size raises no event.
        if (action.total && OnTransferStart) OnTransferStart(*this, *action.total);
        break;
    }
}

void RemoteSession::Progress(std::int64_t count, bool& abort) {
    RestartKeepAlive();
    if (OnProgress) OnProgress(*this, count);
    // Tested after the callback, so a stop requested inside it takes effect in this same event.
    // The flag is used up here, so that it does not abort the next transfer too.
    if (StopRequested) {
        abort = true;
        StopRequested = false;
    }
}

void RemoteSession::RestartKeepAlive() {
    // Stopping and starting gives the timer its full interval again. As traffic and finished
    // requests call this, a noop goes out after a quiet spell and not in the middle of work.
    keepAlive_.stop();
    keepAlive_.start();
}

void RemoteSession::SetKeepAliveInterval(int ms) {
    keepAlive_.setInterval(ms);
    RestartKeepAlive();
}

void RemoteSession::SendKeepAlive() {
    if (KeepAliveActionFor(FtpClient1.State()) == KeepAliveAction::RestartOnly) {
        RestartKeepAlive();
        return;
    }
    // QuoteAsync takes its command text from LocalFileName. The real file name is overwritten by
    // this, so a request that needs one must set it again, as Dir and PrepareTransfer do.
    FtpClient1.LocalFileName = "noop";
    PrepareRequest();
    RunRequest(&TCustomFtpClient::QuoteAsync);
}

// The log-in, then the binary type, then PWD; the walk follows.
bool RemoteSession::Connect(const TMyData& site, const std::string& port) {
    site_ = site;
    // What the last connection left is reset: the layout is decided anew from the new server's
    // lines, and a leftover stop would break off the first transfer.
    NameColumn = kLayoutUndecided;
    StopRequested = false;
    TreeWalkMode = false;
    ClearQueue();
    FtpClient1.HostName = site_.SiteAddress;
    FtpClient1.Port = port;
    FtpClient1.UserName = site_.UserName;
    FtpClient1.PassWord = site_.Password;
    Line(SessionLine::Information, "Connecting to " + FtpClient1.HostName);
    PrepareRequest();
    return RunRequest(&TCustomFtpClient::ConnectAsync);
}

void RemoteSession::Quit() {
    PrepareRequest();
    RunRequest(&TCustomFtpClient::QuitAsync);
    ClearQueue();
}

void RemoteSession::Abort() {
    RunRequest(&TCustomFtpClient::AbortAsync);
    try {
        FtpClient1.TypeBinary();
    } catch (const std::exception& e) {
        if (OnError) OnError(*this, e.what());
    }
    StopRequested = true;
}

void RemoteSession::ClearQueue() {
    // A SIZE answer that arrives after this is logged like any other and starts no download.
    sizingDownload_ = false;
    Queue.Clear();
    queueKind_ = QueueKind::None;
    folderToRemove_.clear();
}

void RemoteSession::RequestDone(TFtpRequest request, std::uint16_t error) {
    RestartKeepAlive();
    // SIZE can be the first half of a download, and the exchange lets one answer be used once.
    // This comes before the error test because a refused SIZE still leads to a download, while the
    // general error path would clear the queue.
    if (request == TFtpRequest::ftpReqSize && std::exchange(sizingDownload_, false)) {
        Sized(error);
        return;
    }
    if (error != 0) {
        if (!SkipRefusedWalkFolder(request, error)) RequestFailed(request, error);
        return;
    }
    using R = TFtpRequest;
    switch (request) {
    case R::ftpReqConnect:
        // The log-in steps start their successor right here in the callback, whereas walk and
        // queue steps are posted.
        FtpClient1.SetBinary(true);
        PrepareRequest();
        RunRequest(&TCustomFtpClient::TypeSetAsync);
        break;
    case R::ftpReqTypeSet:
        PrepareRequest();
        RunRequest(&TCustomFtpClient::PwdAsync);
        break;
    case R::ftpReqPwd:
        if (!Trim(FtpClient1.DirResult()).empty()) {
            Line(SessionLine::Information, "Directory is \"" + FtpClient1.DirResult() + "\"");
        }
        if (OnRootReady) OnRootReady(*this);
        // An empty position makes NextWalkPath begin at "/".
        Walk.CurrentRemotePath.clear();
        Post(WM_STARTWALK);
        // The posted step runs after this function has returned, so it already sees the mode set
        // here.
        TreeWalkMode = true;
        break;
    case R::ftpReqCwd:
        if (!FtpClient1.DirResult().empty()) {
            Line(SessionLine::Information, "Directory is \"" + FtpClient1.DirResult() + "\"");
        }
        Post(TreeWalkMode ? WM_WALKLIST : WM_BROWSELIST);
        break;
    case R::ftpReqDir:
    case R::ftpReqLs:
    case R::ftpReqDirectory:
    case R::ftpReqList: ParseListing(); break;
    case R::ftpReqSize:
        Line(SessionLine::Information, "File size is " + std::to_string(FtpClient1.SizeResult()) + " bytes");
        break;
    default: QueueStepDone(request); break;
    }
    RestartKeepAlive();
}

// A folder on the way to DefaultDir that the server will not enter or list is passed
// by: the walk goes on to the next.
bool RemoteSession::SkipRefusedWalkFolder(TFtpRequest request, std::uint16_t error) {
    // With DefaultDir "/a/b", a 550 for "/" or "/a/" is passed over, but a 550 for "/a/b" is a
    // real failure, as nothing deeper is left to try. Codes outside 500 to 599 are never passed
    // over.
    if (!TreeWalkMode || error < 500 || error >= 600 || Walk.CurrentRemotePath == DefaultDir() ||
        (request != TFtpRequest::ftpReqCwd && request != TFtpRequest::ftpReqDir)) {
        return false;
    }
    listingStream_.Stop();
    // The walk position already names the refused folder, so the next step goes deeper instead of
    // trying it again.
    Post(WM_TREEWALKSTEP);
    return true;
}

void RemoteSession::RequestFailed(TFtpRequest request, std::uint16_t error) {
    Line(SessionLine::Error, "Error = " + std::to_string(error) + " (" + FtpClient1.ErrorMessage() + ")");
    listingStream_.Stop();
    // Rows already shown belong to a listing that will not be completed. They and the queue go
    // before OnRequestFailed, so that what the owner starts there is not undone.
    DropRows();
    ClearQueue();
    Idle();
    if (OnRequestFailed) OnRequestFailed(*this, request, error);
    RestartKeepAlive();
}

void RemoteSession::QueueStepDone(TFtpRequest request) {
    using R = TFtpRequest;
    switch (request) {
    // A finished item posts the message for the next one, so the queue advances one item per event
    // and needs no loop.
    case R::ftpReqGet: Post(WM_NEXTDOWNLOAD); break;
    case R::ftpReqPut: Post(WM_NEXTUPLOAD); break;
    case R::ftpReqDele: Post(WM_NEXTDELETE); break;
    // CDUP is the first half of RemoveFolder; the RMD follows from the posted step.
    case R::ftpReqCDup: Post(WM_REMOVEFOLDER); break;
    case R::ftpReqMkd:
        if (OnFolderMade) OnFolderMade(*this, mkdName_);
        break;
    case R::ftpReqRmd:
        // The path is taken out before the callback runs, so a removal started inside it can store
        // its own.
        if (OnFolderRemoved) OnFolderRemoved(*this, std::exchange(folderToRemove_, {}));
        // RMD serves both the delete queue and RemoveFolder, and just the queue has a next item.
        if (queueKind_ == QueueKind::Delete) Post(WM_NEXTDELETE);
        break;
    case R::ftpReqRen:
        if (OnRenamed) OnRenamed(*this);
        break;
    // Requests without a follow-up, such as the keep-alive's noop, end here.
    default: break;
    }
}

// The walk and browsing.

void RemoteSession::Cwd(const std::string& folder) {
    FtpClient1.HostDirName = folder;
    PrepareRequest();
    RunRequest(&TCustomFtpClient::CwdAsync);
}

void RemoteSession::Dir() {
    std::error_code ignored;
    // The previous listing is deleted so that its lines cannot be read as this folder's. That
    // there may be no such file is not an error.
    std::filesystem::remove(ListingFile(), ignored);
    FtpClient1.HostFileName.clear();
    FtpClient1.LocalFileName = ListingFile().string();
    FtpClient1.SetPassive(site_.PassiveMode);
    PrepareRequest();
    DropRows();
    // Started before the request, so that no early block is missed. Take later compares the mode
    // and layout given here, so neither may change while the listing runs.
    listingStream_.Start(TreeWalkMode, NameColumn);
    if (!RunRequest(&TCustomFtpClient::DirAsync)) listingStream_.Stop();
}

void RemoteSession::ListAgain() { Dir(); }

// The walk after Connect starts at "/" and lists every folder on the way down to
// DefaultDir, so that the tree holds the folders beside that way as well.
void RemoteSession::StartWalk() { WalkStep(); }

void RemoteSession::WalkStep() {
    const std::string next = NextWalkPath(Walk, DefaultDir());
    if (next.empty()) {
        EndWalk();
        return;
    }
    // Stored before the CWD, because the answer is judged by it and the folders found are reported
    // under it.
    Walk.CurrentRemotePath = next;
    Cwd(next);
}

void RemoteSession::WalkFrom(const std::string& path) {
    Walk.CurrentRemotePath = path;
    // The flag sends the next step to DefaultDir at once, and the step after that finds the walk
    // at its end, so a single folder is listed.
    Walk.WalkFromDefaultDir = true;
    TreeWalkMode = true;
    Post(WM_TREEWALKSTEP);
}

void RemoteSession::EndWalk() {
    // Switched off before the callback, so that a folder browsed from there is listed as rows and
    // not as tree folders.
    TreeWalkMode = false;
    if (OnWalkEnd) OnWalkEnd(*this);
    Idle();
}

void RemoteSession::Browse(const std::string& folder) {
    Walk.CurrentRemotePath.clear();
    BrowseFolder(folder);
}

void RemoteSession::BrowseFolder(const std::string& folder) {
    browseFolder_ = folder;
    Post(WM_BROWSECWD);
}

void RemoteSession::BrowseCwd() {
    // An empty folder stands for DefaultDir.
    if (browseFolder_.empty()) browseFolder_ = DefaultDir();
    Walk.CurrentRemotePath = browseFolder_;
    browseFolder_.clear();
    Cwd(Walk.CurrentRemotePath);
}

void RemoteSession::ParseListing() {
    const std::filesystem::path file = ListingFile();
    std::optional<ListingParse> parse = listingStream_.Take(file, TreeWalkMode, NameColumn);
    if (!parse) {
        // Rows handed over block by block are withdrawn first, since the file is now read from its
        // beginning and would show them twice.
        DropRows();
        parse = ParseListingLines(ReadListingLines(file), TreeWalkMode, NameColumn);
    }
    NameColumn = parse->nameColumn;
    if (TreeWalkMode) {
        if (OnFoldersFound) OnFoldersFound(*this, Walk.CurrentRemotePath, parse->folders);
        Idle();
        Post(WM_TREEWALKSTEP);
        return;
    }
    // After a streamed listing these are the rows since the last HandOver, such as a final line
    // without LF; after a read from the file they are the whole listing. The receiver therefore
    // has to add them to those it holds.
    if (OnListed) OnListed(*this, Walk.CurrentRemotePath, parse->rows);
    Idle();
    Status("Ready");
}

void RemoteSession::DataReceived(std::string_view block) {
    listingStream_.Feed(block);
    if (listingStream_.OverBound()) {
        Line(SessionLine::Error, "The listing holds more than " + std::to_string(listingStream_.MaxEntries()) +
                                     " entries or " + std::to_string(listingStream_.MaxBytes() >> 20) +
                                     " MiB, more than is read: it was broken off");
        // Stopping also resets the counts, so later blocks are ignored and the message appears
        // once.
        listingStream_.Stop();
        DropRows();
        StopRequested = true; // the next progress event breaks the transfer off
        return;
    }
    // Browse rows go out with each block. The folders of a walk stay in the parse until the
    // listing is complete.
    if (ListingParse* parse = listingStream_.Parse(); parse && !parse->TreeWalk()) HandOver(parse->rows);
}

void RemoteSession::HandOver(std::vector<ListingRow>& rows) {
    if (OnRowsReady) OnRowsReady(*this, rows);
    rows.clear(); // keeps the vector's room for the next block's rows
}

void RemoteSession::DropRows() {
    if (OnRowsDropped) OnRowsDropped(*this);
}

// The queues.

bool RemoteSession::QueueFinished() {
    // On true the items and the kind are already gone, but TransferFolder stays, as uploads and
    // deletions still browse to it.
    if (!Queue.AtEnd()) return false;
    Queue.Clear();
    queueKind_ = QueueKind::None;
    return true;
}

void RemoteSession::StartQueue(QueueKind kind, std::vector<QueueItem> items, const std::string& folder) {
    // A queue still running is replaced, not added to.
    Queue.Clear();
    Queue.Items = std::move(items);
    TransferFolder = folder;
    queueKind_ = kind;
    switch (kind) {
    case QueueKind::Download: Post(WM_NEXTDOWNLOAD); break;
    case QueueKind::Upload: Post(WM_NEXTUPLOAD); break;
    case QueueKind::Delete: Post(WM_NEXTDELETE); break;
    case QueueKind::None: break;
    }
}

void RemoteSession::Download(const std::string& remoteFolder, const std::vector<ListingRow>& rows,
                             const std::string& targetFolder) {
    std::vector<QueueItem> items = RemoteItems(remoteFolder, rows);
    // Sizes are matched by position, so RemoteItems must give one item per row, in row order.
    for (std::size_t i = 0; i < items.size(); ++i) items[i].listedSize = ListedSize(rows[i]);
    // The target folder must not be empty, since back() reads its last character.
    StartQueue(QueueKind::Download, std::move(items),
               targetFolder.back() == '/' ? targetFolder : targetFolder + "/");
}

void RemoteSession::NextDownload() {
    if (QueueFinished()) {
        if (OnDownloadsDone) OnDownloadsDone(*this);
        return;
    }
    const QueueItem& item = Queue.Next();
    // The whole path is tested, not just the name, because the path is what the commands carry.
    if (HasLineBreak(item.path)) {
        Line(SessionLine::Error, "Not downloaded: the name \"" + Visible(item.name) +
                                     "\" holds CR, LF or NUL, which no FTP command can carry");
        Post(WM_NEXTDOWNLOAD);
        return;
    }
    if (item.folder) {
        // Only files are fetched: the folder is passed over and the files go on.
        Line(SessionLine::Information, "Passed over: \"" + item.name + "\" is a folder, and only files are downloaded");
        Post(WM_NEXTDOWNLOAD);
        return;
    }
    const std::string target = DownloadTarget(TransferFolder, item.name);
    if (target.empty()) {
        Line(SessionLine::Error, "Not downloaded: the name \"" + item.name + "\" would leave " + TransferFolder);
        Post(WM_NEXTDOWNLOAD);
        return;
    }
    // Copied into members because the download itself starts in a later event, after SIZE is
    // answered.
    hostFile_ = item.path;
    localFile_ = target;
    listedSize_ = item.listedSize;
    if (OnDownloadItem) OnDownloadItem(*this, item.name, TransferFolder);
    // The size the download must come to: the 150 reply may name none.
    FtpClient1.HostFileName = hostFile_;
    PrepareRequest();
    // The flag is set after the start, which relies on RequestDone not being called before
    // SizeAsync returns.
    sizingDownload_ = RunRequest(&TCustomFtpClient::SizeAsync);
    if (!sizingDownload_) QueueStopped();
}

// A request of the queue could not start (the error event said why): the queue ends
// here, as after a failed request.
void RemoteSession::QueueStopped() {
    // Read before ClearQueue resets the kind.
    const bool downloads = queueKind_ == QueueKind::Download;
    ClearQueue();
    Idle();
    Status("Ready");
    if (downloads && OnDownloadsDone) OnDownloadsDone(*this);
}

// A size SIZE names holds the download to it. A SIZE refused, or answered without a
// usable number, counts as no answer: the listing row's size stands in.
void RemoteSession::Sized(std::uint16_t error) {
    if (error == 0 && FtpClient1.SizeNamed()) {
        Line(SessionLine::Information, "File size is " + std::to_string(FtpClient1.SizeResult()) + " bytes");
        Get(std::nullopt);
    } else if (error == 0) {
        Line(SessionLine::Information, "The SIZE reply names no file size");
        // If the row says 1200 and the reply has no number, 1200 is assumed; a reply of 1300 would
        // have won over the row.
        Get(listedSize_);
    } else if (error >= 500 && error < 600) {
        Get(listedSize_);
    } else {
        // Other errors, such as a 421, say nothing about the file and end the queue.
        RequestFailed(TFtpRequest::ftpReqSize, error);
    }
}

void RemoteSession::Get(std::optional<std::int64_t> listedSize) {
    // The handler set before SIZE still holds, so PrepareRequest is not called again.
    PrepareTransfer();
    if (listedSize) FtpClient1.AssumeSize(*listedSize);
    if (!RunRequest(&TCustomFtpClient::GetAsync)) QueueStopped();
}

void RemoteSession::Upload(const std::vector<std::string>& paths, const std::string& remoteFolder) {
    StartQueue(QueueKind::Upload, LocalItems(paths), remoteFolder);
}

void RemoteSession::NextUpload() {
    if (QueueFinished()) {
        // Listing the target folder again brings the new files into view.
        BrowseFolder(TransferFolder);
        return;
    }
    const QueueItem& item = Queue.Next();
    // An upload item's path is the local file and its name becomes the remote one; in a download
    // the path is the remote side.
    hostFile_ = JoinRemotePath(TransferFolder, item.name);
    localFile_ = item.path;
    PrepareTransfer();
    PrepareRequest();
    if (!RunRequest(&TCustomFtpClient::PutAsync)) QueueStopped();
}

void RemoteSession::Delete(const std::string& folder, const std::vector<ListingRow>& rows) {
    StartQueue(QueueKind::Delete, RemoteItems(folder, rows), folder);
}

// A folder row is removed with RMD, anything else with DELE.
void RemoteSession::NextDelete() {
    if (QueueFinished()) {
        BrowseFolder(TransferFolder);
        return;
    }
    const QueueItem& item = Queue.Next();
    FtpClient1.HostFileName = item.path;
    PrepareRequest();
    // Kept until the RMD is answered, when QueueStepDone reports it as the removed folder.
    if (item.folder) folderToRemove_ = item.path;
    if (!RunRequest(item.folder ? &TCustomFtpClient::RmdAsync : &TCustomFtpClient::DeleAsync)) QueueStopped();
}

void RemoteSession::Rename(const std::string& oldPath, const std::string& newPath) {
    FtpClient1.HostFileName = oldPath;
    // For a rename LocalFileName carries the new remote path, not a local file.
    FtpClient1.LocalFileName = newPath;
    PrepareRequest(false);
    RunRequest(&TCustomFtpClient::RenAsync);
}

void RemoteSession::MakeFolder(const std::string& name) {
    Queue.Clear();
    // The bare name is kept for OnFolderMade, while the request gets the full path below
    // DefaultDir.
    mkdName_ = name;
    FtpClient1.HostFileName = JoinRemotePath(DefaultDir(), name);
    PrepareRequest();
    RunRequest(&TCustomFtpClient::MkdAsync);
}

void RemoteSession::RemoveFolder() {
    Queue.Clear();
    // The path must outlast the CDUP, which leaves the folder first, as a server may refuse to
    // remove the current one.
    hostFile_ = DefaultDir();
    folderToRemove_ = hostFile_;
    PrepareRequest();
    RunRequest(&TCustomFtpClient::CDupAsync);
}

void RemoteSession::RemoveFolderStep() {
    FtpClient1.HostFileName = hostFile_;
    PrepareRequest();
    RunRequest(&TCustomFtpClient::RmdAsync);
}

} // namespace qm::marlgate

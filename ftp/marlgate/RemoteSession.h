#pragma once
// Marlgate's conversation with the FTP server, without widgets: the FTP component,
// the chain of requests after Connect, the folder walk, browsing, the listing
// received while it arrives, the download, upload and delete queues, renames, remote
// folders made and removed, and the keep-alive timer. The main window forwards its
// commands here and paints what the events tell it.
#include "ftp/client/FtpClient.h"
#include "ftp/marlgate/ListingFile.h"
#include "ftp/marlgate/ListingParser.h"
#include "ftp/marlgate/ListingStream.h"
#include "ftp/marlgate/RemotePaths.h"
#include "ftp/marlgate/SiteRecord.h"
#include "ftp/marlgate/TransferQueue.h"
#include "ftp/marlgate/WindowMessages.h"

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qm::marlgate {

// The kinds of line the session gives the log pane.
enum class SessionLine { Command, Information, Reply, Error };

class RemoteSession : public QObject {
public:
    RemoteSession();
    ~RemoteSession() override;

    // Events, in the order a session meets them.
    std::function<void(RemoteSession&, SessionLine kind, const std::string& text)> OnLine;
    // A request could not start or the component reported an error: a red line, and
    // the connection counts as gone.
    std::function<void(RemoteSession&, const std::string& text)> OnError;
    // A request ended with an error (already logged); the session has stopped its
    // listing and queue.
    std::function<void(RemoteSession&, TFtpRequest request, std::uint16_t error)> OnRequestFailed;
    std::function<void(RemoteSession&, const std::string& text)> OnStatus;
    // The session is no longer busy.
    std::function<void(RemoteSession&)> OnIdle;
    std::function<void(RemoteSession&)> OnStateChange;
    std::function<void(RemoteSession&)> OnSessionClosed;
    // Logged in: the tree starts with the site and the chain of folders to DefaultDir.
    std::function<void(RemoteSession&)> OnRootReady;
    // The walk listed the folder `path`: these are its sub-folders.
    std::function<void(RemoteSession&, const std::string& path, const std::vector<ListingFolder>& folders)>
        OnFoldersFound;
    // Rows of the listing being received (taken by the handler); they belong to the
    // list only once OnListed says so, and are void after OnRowsDropped.
    std::function<void(RemoteSession&, std::vector<ListingRow>& rows)> OnRowsReady;
    std::function<void(RemoteSession&)> OnRowsDropped;
    // The listing of `folder` is complete: `rows` are its last rows, after those
    // handed over by OnRowsReady.
    std::function<void(RemoteSession&, const std::string& folder, std::vector<ListingRow>& rows)> OnListed;
    std::function<void(RemoteSession&)> OnWalkEnd;
    // A transfer opened announcing `total` bytes.
    std::function<void(RemoteSession&, std::int64_t total)> OnTransferStart;
    std::function<void(RemoteSession&, std::int64_t count)> OnProgress;
    // A download of `name` into `folder` starts.
    std::function<void(RemoteSession&, const std::string& name, const std::string& folder)> OnDownloadItem;
    // The download queue is done.
    std::function<void(RemoteSession&)> OnDownloadsDone;
    std::function<void(RemoteSession&, const std::string& name)> OnFolderMade;
    std::function<void(RemoteSession&, const std::string& path)> OnFolderRemoved;
    std::function<void(RemoteSession&)> OnRenamed;

    // Commands. Connect logs in as `site` on `port`; false when it could not start.
    bool Connect(const TMyData& site, const std::string& port);
    void Quit();
    void Abort();
    // Walks the tree from `path` one folder deeper each step towards DefaultDir.
    void WalkFrom(const std::string& path);
    // Lists `folder` (DefaultDir when empty) into the list.
    void Browse(const std::string& folder);
    // Lists the folder the walk stands in again (Dir).
    void ListAgain();
    // Downloads the selected `rows` of the listed `remoteFolder` into `targetFolder`;
    // folder rows are passed over with a line that says so.
    void Download(const std::string& remoteFolder, const std::vector<ListingRow>& rows,
                  const std::string& targetFolder);
    void Upload(const std::vector<std::string>& paths, const std::string& remoteFolder);
    // Deletes the selected `rows` of the listed `folder`: folder rows with RMD.
    void Delete(const std::string& folder, const std::vector<ListingRow>& rows);
    void Rename(const std::string& oldPath, const std::string& newPath);
    // Makes `name` inside DefaultDir.
    void MakeFolder(const std::string& name);
    // Removes DefaultDir (after stepping out of it).
    void RemoveFolder();
    void ClearQueue();

    const TMyData& Site() const { return site_; }
    // The folder to work on: the bound site's DefaultDir.
    std::string DefaultDir() const;
    void SetDefaultDir(const std::string& folder) { site_.DefaultDir = folder; }
    // The file the listing requests fetch the listing into.
    std::filesystem::path ListingFile() const { return listing_.Path(); }
    void SetListingBounds(std::size_t entries, std::uintmax_t bytes) { listingStream_ = ListingStream(entries, bytes); }

    void RestartKeepAlive();
    void SetKeepAliveInterval(int ms);
    // The component's display event: a line of the dialogue for the log pane.
    void Display(std::string& msg);

    TFtpClient FtpClient1;
    bool DisplayData = false; // DisplayFileFlag of the requests (the "Display Data" box)
    bool StopRequested = false;
    bool TreeWalkMode = false;
    WalkState Walk; // CurrentRemotePath, WalkFromDefaultDir
    int NameColumn = kLayoutUndecided;
    TransferQueue Queue;
    std::string TransferFolder;

protected:
    bool event(QEvent* event) override;

private:
    enum class QueueKind { None, Download, Upload, Delete };

    void Post(WindowMessage message);
    bool RunRequest(void (TCustomFtpClient::*request)());
    void PrepareRequest(bool copyDisplayFlag = true);
    void PrepareTransfer();
    void Line(SessionLine kind, const std::string& text);
    void Idle();
    void Status(const std::string& text);

    void RequestDone(TFtpRequest request, std::uint16_t error);
    void RequestFailed(TFtpRequest request, std::uint16_t error);
    bool SkipRefusedWalkFolder(TFtpRequest request, std::uint16_t error);
    void QueueStepDone(TFtpRequest request);
    void Progress(std::int64_t count, bool& abort);
    void DataReceived(std::string_view block);
    void SendKeepAlive();

    void Cwd(const std::string& folder);
    void Dir();
    void StartWalk();
    void WalkStep();
    void BrowseCwd();
    void BrowseFolder(const std::string& folder);
    void ParseListing();
    void EndWalk();
    void HandOver(std::vector<ListingRow>& rows);
    void DropRows();
    void StartQueue(QueueKind kind, std::vector<QueueItem> items, const std::string& folder);
    bool QueueFinished();
    void NextDownload();
    void QueueStopped();
    // The SIZE before a download ended with `error`: the download follows.
    void Sized(std::uint16_t error);
    // RETR of hostFile_ after its SIZE; `listedSize` stands in for a SIZE that gave none.
    void Get(std::optional<std::int64_t> listedSize);
    void NextUpload();
    void NextDelete();
    void RemoveFolderStep();

    TMyData site_;
    QTimer keepAlive_;
    marlgate::ListingFile listing_;
    ListingStream listingStream_;
    bool sizingDownload_ = false;             // the SIZE before a download is under way
    std::optional<std::int64_t> listedSize_; // the listing's size of the file downloaded
    std::string browseFolder_;
    std::string hostFile_;
    std::string localFile_;
    std::string mkdName_;
    std::string folderToRemove_;
    QueueKind queueKind_ = QueueKind::None;
};

} // namespace qm::marlgate

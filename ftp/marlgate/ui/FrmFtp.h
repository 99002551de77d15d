#pragma once
// Marlgate's main window: the remote and local panes, the log of the FTP dialogue,
// the status bar, the keep-alive timer, the site manager it owns, and every request
// it starts on its FTP component.
#include "common/BatchedLines.h"
#include "ftp/client/FtpClient.h"
#include "ftp/marlgate/ListingFile.h"
#include "ftp/marlgate/ListingParser.h"
#include "ftp/marlgate/ListingStream.h"
#include "ftp/marlgate/RemotePaths.h"
#include "ftp/marlgate/SiteFiles.h"
#include "ftp/marlgate/SiteRecord.h"
#include "ftp/marlgate/TransferQueue.h"
#include "ftp/marlgate/WindowMessages.h"
#include "ftp/marlgate/ui/SystemImages.h"

#include <QColor>
#include <QMainWindow>
#include <QStringList>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class QAction;
class QCheckBox;
class QFileSystemModel;
class QLabel;
class QLineEdit;
class QListView;
class QStackedWidget;
class QMenu;
class QTabWidget;
class QPlainTextEdit;
class QSplitter;
class QTreeView;
class QTreeWidget;
class QTreeWidgetItem;

namespace qm::marlgate {

class ShellView;
class SiteItem;
class TfrmProperties;
class TfrmFTPStatus;
struct TDirectoryForm;
enum class SiteField;

class TfrmFTP : public QMainWindow {
    Q_OBJECT
public:
    // `programFile` places the program folder (site files, INI file); `arguments` are
    // the program's path and its parameters.
    TfrmFTP(const std::filesystem::path& programFile, std::vector<std::string> arguments,
            TfrmFTPStatus* statusWindow, TDirectoryForm* directoryForm);
    ~TfrmFTP() override; // FormDestroy

    // The start-up asked the application to end (the tree file is missing).
    bool TerminateRequested() const { return terminateRequested_; }
    // The session asked the program to stop: the window closes as by its close box,
    // asking nothing on the way.
    void StopFromSession();

    // Commands.
    void BtnFastConClick();
    void QuitAsyncButtonClick();
    void RzToolbarButton3Click();
    void BtnStopClick();
    void BtnExitClick();
    void btnSitesClick();
    void NewFolder1Click();
    void NewSite1Click();

    // Request starters.
    bool ConnectAsyncButtonClick();
    void TypeSetAsyncButtonClick();
    void PwdAsyncButtonClick();
    void CwdAsyncStep(const std::string& folder);
    void DirAsyncStep();
    void GetAsyncButtonClick();
    void PutAsyncButtonClick();
    void DeleAsyncButtonClick();
    void RmdAsyncButtonClick();
    void MkdAsyncStep(const std::string& name);
    void CDupAsyncStep();
    void RenAsyncStep(const std::string& oldName, const std::string& newName);
    void SendKeepAlive();
    // False when the request could not start (the reason is in the log).
    bool RunRequest(void (TCustomFtpClient::*request)());

    // Component events.
    void Display(std::string& msg);
    void FtpClient1Response();
    void FtpClient1SessionConnected();
    void FtpClient1SessionClosed();
    void FtpClient1StateChange();
    void FtpClient1RequestDone(TFtpRequest request, std::uint16_t error);
    void FtpClient1Progress(std::int64_t count, bool& abort);

    // Log pane.
    void SetLineStyle(const QString& text, bool bold, const QColor& color);
    // Writes the lines still waiting for the pane (they are written a few times a second).
    void FlushLog();
    void LogCommand(const std::string& line);
    void LogInfo(const std::string& text);
    void DisError(const std::string& msg);

    // Status and keep-alive.
    void SetStatus(const QString& text);
    void SetIdle();
    void RestartKeepAlive();
    void SetKeepAliveInterval(int ms);
    // Shows the log pane and its splitter, opening it again when it was dragged shut.
    void ShowLogPanes();

    // Site records, edited through the site manager.
    void SetSiteName();
    void SetSiteDescription();
    void SetSiteAddress();
    void SetSiteDefaultDir();
    void SetSiteUserName();
    void SetSitePassword();
    void SetSiteAnonymous();
    void SetSitePassiveMode();
    void LoadSites();
    void SaveSites();

    // The file the listing steps fetch the listing into.
    std::filesystem::path ListingFile() const;

    // The remote tree and the walk.
    void BuildRemoteRoot();
    QTreeWidgetItem* FindRemoteNode(const std::string& path) const;
    static QTreeWidgetItem* FindChildNode(QTreeWidgetItem* node, const std::string& name);
    static bool HasChildNamed(QTreeWidgetItem* node, const std::string& name);
    std::string GetNodePath(QTreeWidgetItem* node) const;
    void StartBrowse();
    void ClearRemoteList();
    void ClearRemoteView();
    void WMStartWalk();
    void WMTreeWalkStep();
    void WMWalkList();
    void WMBrowseCwd();
    void WMBrowseList();
    void WMParseListing();
    void ParseListing(const std::filesystem::path& file);
    void EndWalk();

    // Remote pane events.
    void TreeView2MouseUp(const QPoint& at);
    void TreeView2Click();
    void ListView1Click();
    void ListView1DblClick();
    void ListView1KeyUp(int key);
    void ListView1ColumnClick(int column);
    void Collapse1Click();

    // The folder to work on: the DefaultDir of the site connected to.
    std::string DefaultDir() const;
    void SetDefaultDir(const std::string& folder);
    // The remote folder whose listing the list shows; empty when it shows none.
    const std::string& ListedFolder() const { return listedFolder_; }

    // Queues, renames and folders.
    bool CollectSelectedRemoteFiles();
    bool UseSelectedRemoteFolder();
    void CollectDroppedFiles(const std::vector<std::string>& paths);
    void StartDownload(const std::string& targetFolder, bool showStatus);
    void WMNextDownload();
    void WMNextUpload();
    void WMNextDelete();
    void WMRemoveFolder();
    void Delete2Click();
    void Edit2Click();
    void ListView1Edited(QTreeWidgetItem* row);
    void NewFolder2Click();
    void DeleteFolder1Click();
    void StShellListView1KeyUp(int key, Qt::KeyboardModifiers modifiers);
    // A drop on either local view: remote rows dropped on an existing folder download.
    void StShellDragDrop(ShellView* view, QDropEvent* drop);

    // Asks a yes/no question (replaced by tests).
    std::function<bool(const QString& text)> Confirm;

    TFtpClient FtpClient1;
    TfrmProperties* SiteManager;
    TfrmFTPStatus* frmFTPStatus;
    TDirectoryForm* DirectoryForm;
    SystemImages SmallImages; // the large icons are the same list

    QAction* actConnect;
    QAction* actDisconnect;
    QAction* actClear;
    QAction* actAbort;
    QAction* actExit;
    QAction* actSites;
    QAction* actNewFolder;
    QAction* actNewSite;
    QAction* btnFTP; // "Comms": on no bar; down while the log pane is shown for a connection
    QLineEdit* Address;
    QLabel* lblStatus;

    QWidget* Panel2; // hidden working values
    QLineEdit* HostFileEdit;
    QLineEdit* LocalFileEdit;
    QLineEdit* PortEdit;
    QLabel* InfoLabel;
    QLabel* StateLabel;
    QCheckBox* cbDisplay;

    QTabWidget* PageControl1;
    QTreeWidget* TreeView2;
    QTreeWidget* ListView1;
    QMenu* PopupMenu4;
    ShellView* StShellTreeView1;
    ShellView* StShellListView1;
    QPlainTextEdit* DisplayMemo;
    QTimer Timer1;

    std::string IniFileName;
    bool Shown = false;
    bool Busy = false;
    bool StopRequested = false;
    bool ExpandAllOnWalkEnd = true;
    bool TreeWalkMode = false;
    WalkState Walk; // CurrentRemotePath, WalkFromDefaultDir
    QTreeWidgetItem* CurrentRemoteNode = nullptr;
    int NameColumn = kLayoutUndecided;
    int FolderCount = 0;
    int SortColumn = 0;
    TransferQueue Queue;
    std::string TransferFolder;
    QTreeWidgetItem* FolderToRemove = nullptr;

    QMenu* PopupMenu2; // the remote list's menu: Delete, Rename and the view styles
    QListView* ListIcons; // the list in the icon and list styles
    enum class ViewStyle { LargeIcons, SmallIcons, List, Details };
    void SetViewStyle(ViewStyle style);

    // Bounds of the listings read from now on (tests make them small).
    void SetListingBounds(std::size_t entries, std::uintmax_t bytes) { listingStream_ = ListingStream(entries, bytes); }

    // Posts a message to the window's own queue.
    void Post(WindowMessage message);

protected:
    void showEvent(QShowEvent* event) override; // FormShow
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override; // StDropFiles2DropFiles

private:
    // FormCreate, in parts.
    void BuildBars();
    void BuildPanel2();
    QWidget* BuildRemotePane();
    QWidget* BuildLocalPane();
    void LoadSkin();
    void PlaceWindow();
    void AttachComponentEvents();
    void FillSiteTree();


    // OnDisplay := Display, DisplayFileFlag := the "Display Data" box (when asked).
    void PrepareRequest(bool copyDisplayFlag = true);
    // Folder, file names, binary type and passive mode of a transfer step.
    void PrepareTransfer();
    void SetConnectedButtons(bool connected);
    void SiteFieldEdited(SiteField field);
    void ClearRemotePanes();
    void RestoreCursor();
    void LogError(const std::string& text);
    void HandleRequestError(TFtpRequest request, std::uint16_t error);
    void HandleQueueDone(TFtpRequest request);
    // Stops the transfer status window and clears its figures.
    void EndTransferStatus();
    // True, with the queue emptied, when it has no more items.
    bool QueueFinished();
    void AddFolderNode(QTreeWidgetItem* parent, const ListingFolder& folder);
    void FillRemoteList(std::vector<ListingRow>& rows);
    void ListingDataReceived(std::string_view block);
    // Makes list rows of the listing rows (which it takes); the list takes them at the fill.
    void MakeRemoteRows(std::vector<ListingRow>& rows);
    void DropMadeRows();
    void BrowseFolder(const std::string& folder);
    QTreeWidgetItem* ListRowNamed(const std::string& name) const;
    SiteItem* BoundSiteNode() const;
    void FitRemoteTreeToLocalTree();
    std::string LocalDropFolder(ShellView* view, const QPoint& at) const;
    QMenu* BuildLocalMenu(ShellView* view);
    // The local items a command of `view` acts on: the list's selection, the tree's folder.
    QStringList SelectedLocalPaths(ShellView* view) const;
    void OpenLocalItem(ShellView* view);
    void DeleteLocalItems(ShellView* view, bool permanently);
    void RefreshLocalList();
    QByteArray RemoteDragMark() const;

    std::filesystem::path programFolder_;
    std::vector<std::string> arguments_;
    bool commandLineSite_;
    SiteFiles siteFiles_;
    bool terminateRequested_ = false;
    bool stoppedBySession_ = false;
    bool overrideCursor_ = false;
    TBatchedLines* logLines_;
    void ClearLog();
    QFileSystemModel* localFolders_;
    QFileSystemModel* localFiles_;

    enum class QueueKind { None, Download, Upload, Delete };
    // The site record bound at Connect, the node it came from (checked before each
    // write), and the walk's and list's folders.
    TMyData session_;
    SiteItem* sessionNode_ = nullptr;
    std::string browseFolder_;
    std::string listedFolder_;
    QueueKind queueKind_ = QueueKind::None;
    std::string mkdName_;
    bool fillingList_ = false;
    QStackedWidget* listStyles_;
    QSplitter* areas_;       // remote pane, local pane, log
    QSplitter* remoteSplit_; // remote tree, remote list
    QSplitter* localSplit_;  // local tree, local list
    marlgate::ListingFile listing_;
    // The listing being received, parsed while it arrives, and the list rows made of
    // it so far.
    ListingStream listingStream_;
    QList<QTreeWidgetItem*> madeRows_;
    int madeFolders_ = 0;
};

} // namespace qm::marlgate

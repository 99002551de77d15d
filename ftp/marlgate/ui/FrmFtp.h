#pragma once
// Marlgate's main window: the remote and local panes, the log of the FTP dialogue,
// the status bar, and the site manager it owns. Its conversation with the server is
// the remote session's; the window forwards its commands there and paints its events.
#include "common/BatchedLines.h"
#include "ftp/marlgate/ListingParser.h"
#include "ftp/marlgate/RemoteSession.h"
#include "ftp/marlgate/SiteFiles.h"
#include "ftp/marlgate/SiteRecord.h"
#include "ftp/marlgate/ui/SystemImages.h"

#include <QColor>
#include <QMainWindow>
#include <QStringList>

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
enum class SiteField;

class TfrmFTP : public QMainWindow {
    Q_OBJECT
public:
    // `programFile` places the program folder (site files, INI file); `arguments` are
    // the program's path and its parameters.
    TfrmFTP(const std::filesystem::path& programFile, std::vector<std::string> arguments,
            TfrmFTPStatus* statusWindow);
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

    // The remote tree and the walk.
    void BuildRemoteRoot();
    QTreeWidgetItem* FindRemoteNode(const std::string& path) const;
    static QTreeWidgetItem* FindChildNode(QTreeWidgetItem* node, const std::string& name);
    std::string GetNodePath(QTreeWidgetItem* node) const;
    void StartBrowse();
    void ClearRemoteList();
    void ClearRemoteView();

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
    bool CollectSelectedRemoteFiles(std::vector<ListingRow>& rows) const;
    bool UseSelectedRemoteFolder();
    void StartDownload(const std::string& targetFolder, bool showStatus);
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

    RemoteSession Session;
    TfrmProperties* SiteManager;
    TfrmFTPStatus* frmFTPStatus;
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

    std::string IniFileName;
    bool Shown = false;
    bool Busy = false;
    bool ExpandAllOnWalkEnd = true;
    QTreeWidgetItem* CurrentRemoteNode = nullptr;
    int FolderCount = 0;
    int SortColumn = 0;
    QTreeWidgetItem* FolderToRemove = nullptr;

    QMenu* PopupMenu2; // the remote list's menu: Delete, Rename and the view styles
    QListView* ListIcons; // the list in the icon and list styles
    enum class ViewStyle { LargeIcons, SmallIcons, List, Details };
    void SetViewStyle(ViewStyle style);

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
    void AttachSessionEvents();
    void FillSiteTree();

    void SetConnectedButtons(bool connected);
    void SiteFieldEdited(SiteField field);
    void ClearRemotePanes();
    void RestoreCursor();
    void LogError(const std::string& text);
    void HandleRequestError(TFtpRequest request, std::uint16_t error);
    void FoldersFound(const std::string& path, const std::vector<ListingFolder>& folders);
    void WalkEnded();
    void FolderMade(const std::string& name);
    void FolderRemoved(const std::string& path);
    void Renamed();
    void ShowDownloadItem(const std::string& name, const std::string& folder);
    // Stops the transfer status window and clears its figures.
    void EndTransferStatus();
    void AddFolderNode(QTreeWidgetItem* parent, const ListingFolder& folder);
    void FillRemoteList(std::vector<ListingRow>& rows);
    // Makes list rows of the listing rows (which it takes); the list takes them at the fill.
    void MakeRemoteRows(std::vector<ListingRow>& rows);
    // A row of the remote list, with its icon (by index) kept by the list.
    QTreeWidgetItem* NewRemoteRow(ListingRow row, int icon);
    void DropMadeRows();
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

    // The node of the site bound at Connect (checked before each write) and the
    // list's folder.
    SiteItem* sessionNode_ = nullptr;
    std::string listedFolder_;
    bool fillingList_ = false;
    QStackedWidget* listStyles_;
    QSplitter* areas_;       // remote pane, local pane, log
    QSplitter* remoteSplit_; // remote tree, remote list
    QSplitter* localSplit_;  // local tree, local list
    // The list rows made of the listing being received.
    QList<QTreeWidgetItem*> madeRows_;
    int madeFolders_ = 0;
};

} // namespace qm::marlgate

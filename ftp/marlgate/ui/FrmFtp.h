#pragma once
// Marlgate's main window: the remote and local panes, the log of the FTP dialogue,
// the status bar, the keep-alive timer, the site manager it owns, and every request
// it starts on its FTP component.
#include "ftp/client/FtpClient.h"
#include "ftp/marlgate/SiteFiles.h"
#include "ftp/marlgate/ui/SystemImages.h"

#include <QColor>
#include <QMainWindow>
#include <QTimer>

#include <filesystem>
#include <string>
#include <vector>

class QAction;
class QCheckBox;
class QFileSystemModel;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QTabWidget;
class QTextEdit;
class QTreeView;
class QTreeWidget;
class QTreeWidgetItem;

namespace qm::marlgate {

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
    void ConnectAsyncButtonClick();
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
    void RunRequest(void (TCustomFtpClient::*request)());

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
    void LogCommand(const std::string& line);
    void LogInfo(const std::string& text);
    void DisError(const std::string& msg);

    // Status and keep-alive.
    void SetStatus(const QString& text);
    void SetIdle();
    void RestartKeepAlive();
    void SetKeepAliveInterval(int ms);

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
    QLineEdit* Address;
    QLabel* lblStatus;

    QWidget* Panel2; // hidden working values
    QLineEdit* HostFileEdit;
    QLineEdit* LocalFileEdit;
    QLineEdit* PortEdit;
    QLabel* InfoLabel;
    QLabel* StateLabel;
    QCheckBox* cbDisplay;
    QListWidget* ListBox2;

    QTabWidget* PageControl1;
    QTreeWidget* TreeView2;
    QTreeWidget* ListView1;
    QMenu* PopupMenu4;
    QTreeView* StShellTreeView1;
    QTreeView* StShellListView1;
    QTextEdit* DisplayMemo;
    QTimer Timer1;

    std::string IniFileName;
    bool Shown = false;
    bool Busy = false;
    bool StopRequested = false;
    bool ExpandAllOnWalkEnd = true;
    bool TreeWalkMode = false;
    bool WalkFromDefaultDir = false;
    std::string CurrentRemotePath;
    QTreeWidgetItem* CurrentRemoteNode = nullptr;
    int NameColumn = 0;
    int FolderCount = 0;
    int QueueIndex = 0;
    std::string TransferFolder;
    QTreeWidgetItem* FolderToRemove = nullptr;

protected:
    void showEvent(QShowEvent* event) override; // FormShow
    bool eventFilter(QObject* watched, QEvent* event) override;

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

    std::filesystem::path programFolder_;
    std::vector<std::string> arguments_;
    bool commandLineSite_;
    SiteFiles siteFiles_;
    bool terminateRequested_ = false;
    bool overrideCursor_ = false;
    QFileSystemModel* localFolders_;
    QFileSystemModel* localFiles_;
};

} // namespace qm::marlgate

// The main window's toolbar commands and the handlers of the remote session's events.
#include "ftp/marlgate/ui/FrmFtp.h"
#include "ftp/marlgate/ui/FrmFtpStatus.h"
#include "ftp/marlgate/ui/FrmProperties.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTreeWidget>

namespace qm::marlgate {

namespace {
QString U(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
} // namespace

// Connects the session to the window, the way every answer to a request comes back. The handlers
// capture this window, so the session must not call them once the window is gone. It also has to
// run before the first connection, or the early events would be lost.
void TfrmFTP::AttachSessionEvents() {
    Session.OnLine = [this](RemoteSession&, SessionLine kind, const std::string& text) {
        switch (kind) {
        case SessionLine::Command: LogCommand(text); break;
        case SessionLine::Information: LogInfo(text); break;
        case SessionLine::Reply: SetLineStyle(U(text), false, Qt::black); break;
        case SessionLine::Error: LogError(text); break;
        }
    };
    Session.OnError = [this](RemoteSession&, const std::string& text) { DisError(text); };
    // OnError only reports a text; this event also undoes what the window had prepared for the
    // request, such as a pending rename or the folder marked for removal.
    Session.OnRequestFailed = [this](RemoteSession&, TFtpRequest request, std::uint16_t error) {
        HandleRequestError(request, error);
    };
    Session.OnStatus = [this](RemoteSession&, const std::string& text) { SetStatus(U(text)); };
    Session.OnIdle = [this](RemoteSession&) { SetIdle(); };
    Session.OnStateChange = [this](RemoteSession& session) {
        // Shows the bare number of the client's state.
        StateLabel->setText(QString::number(static_cast<int>(session.FtpClient1.State())));
    };
    Session.OnSessionClosed = [this](RemoteSession&) {
        ClearRemotePanes();
        SetConnectedButtons(false);
    };
    Session.OnRootReady = [this](RemoteSession&) { BuildRemoteRoot(); };
    Session.OnFoldersFound = [this](RemoteSession&, const std::string& path,
                                    const std::vector<ListingFolder>& folders) { FoldersFound(path, folders); };
    // The rows come by a reference that may be changed, because MakeRemoteRows moves them out and
    // hands back an empty vector. OnListed later shows what was gathered, or OnRowsDropped deletes
    // it.
    Session.OnRowsReady = [this](RemoteSession&, std::vector<ListingRow>& rows) { MakeRemoteRows(rows); };
    Session.OnRowsDropped = [this](RemoteSession&) { DropMadeRows(); };
    Session.OnListed = [this](RemoteSession&, const std::string& folder, std::vector<ListingRow>& rows) {
        FillRemoteList(rows);
        // Set together with the rows, as every command on the list builds its paths from this
        // name; FillRemoteList does not set it itself.
        listedFolder_ = folder;
    };
    Session.OnWalkEnd = [this](RemoteSession&) { WalkEnded(); };
    Session.OnTransferStart = [this](RemoteSession&, std::int64_t total) {
        if (!frmFTPStatus) return;
        // Gives the bar its scale, which ShowDownloadItem had put back to 0 for the new file.
        frmFTPStatus->SetTotalParts(total);
        frmFTPStatus->update();
    };
    Session.OnProgress = [this](RemoteSession&, std::int64_t count) {
        // Arriving bytes count as activity, so a long transfer keeps pushing the keep-alive back.
        RestartKeepAlive();
        InfoLabel->setText(QString::number(count));
        if (!frmFTPStatus) return;
        frmFTPStatus->SetPartsComplete(count);
        const std::int64_t total = frmFTPStatus->TotalParts();
        // A count of 500 with a total of 2000 reads "500 of 2000 bytes"; without a known total it
        // reads "500 bytes".
        frmFTPStatus->Label3->setText(QString::number(count) +
                                      (total > 0 ? " of " + QString::number(total) : QString()) + " bytes");
        frmFTPStatus->update();
    };
    Session.OnDownloadItem = [this](RemoteSession&, const std::string& name, const std::string& folder) {
        ShowDownloadItem(name, folder);
    };
    Session.OnDownloadsDone = [this](RemoteSession&) {
        // The window is reset and closed before the status line says the program is ready again.
        EndTransferStatus();
        SetStatus("Ready");
        RefreshLocalList(); // a resumed download is written in place
    };
    Session.OnFolderMade = [this](RemoteSession&, const std::string& name) { FolderMade(name); };
    Session.OnFolderRemoved = [this](RemoteSession&, const std::string& path) { FolderRemoved(path); };
    Session.OnRenamed = [this](RemoteSession&) { Renamed(); };
    connect(cbDisplay, &QCheckBox::toggled, this, [this](bool on) { Session.DisplayData = on; });
    // The signal above comes only when the box changes, so its present state has to be copied once
    // by hand.
    Session.DisplayData = cbDisplay->isChecked();
}

// The panes are emptied at once without waiting for the server; the buttons change when
// OnSessionClosed reports the end.
void TfrmFTP::QuitAsyncButtonClick() {
    Session.Quit();
    ClearRemotePanes();
}

void TfrmFTP::RzToolbarButton3Click() { ClearLog(); }

void TfrmFTP::BtnStopClick() { Session.Abort(); }

void TfrmFTP::BtnExitClick() { QApplication::quit(); }

void TfrmFTP::btnSitesClick() {
    SiteManager->show();
    // Showing a window that is already open does not bring it to the front, so it is raised and
    // activated as well.
    SiteManager->raise();
    SiteManager->activateWindow();
}

void TfrmFTP::NewFolder1Click() { SiteManager->NewFolderClick(); }

void TfrmFTP::NewSite1Click() { SiteManager->NewSiteClick(); }

} // namespace qm::marlgate

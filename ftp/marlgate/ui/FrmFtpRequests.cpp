// The main window's commands and the routines that start every request it makes.
#include "ftp/marlgate/ui/FrmFtp.h"
#include "ftp/marlgate/ui/FrmProperties.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTreeWidget>

namespace qm::marlgate {

namespace {
std::string Text(const QLineEdit* edit) { return edit->text().toStdString(); }
} // namespace

bool TfrmFTP::RunRequest(void (TCustomFtpClient::*request)()) {
    try {
        (FtpClient1.*request)();
        return true;
    } catch (const std::exception& e) {
        DisError(e.what());
        return false;
    }
}

void TfrmFTP::PrepareRequest(bool copyDisplayFlag) {
    FtpClient1.OnDisplay = [this](TCustomFtpClient&, std::string& msg) { Display(msg); };
    if (copyDisplayFlag) FtpClient1.DisplayFileFlag = cbDisplay->isChecked();
}

// The log-in with the site record bound at Connect.
bool TfrmFTP::ConnectAsyncButtonClick() {
    FtpClient1.HostName = session_.SiteAddress;
    FtpClient1.Port = Text(PortEdit);
    FtpClient1.UserName = session_.UserName;
    FtpClient1.PassWord = session_.Password;
    LogInfo("Connecting to " + FtpClient1.HostName);
    PrepareRequest();
    return RunRequest(&TCustomFtpClient::ConnectAsync);
}

void TfrmFTP::QuitAsyncButtonClick() {
    PrepareRequest();
    RunRequest(&TCustomFtpClient::QuitAsync);
    ClearRemotePanes();
}

void TfrmFTP::RzToolbarButton3Click() { ClearLog(); }

void TfrmFTP::BtnStopClick() {
    RunRequest(&TCustomFtpClient::AbortAsync);
    try {
        FtpClient1.TypeBinary();
    } catch (const std::exception& e) {
        DisError(e.what());
    }
    StopRequested = true;
}

void TfrmFTP::BtnExitClick() { QApplication::quit(); }

void TfrmFTP::btnSitesClick() {
    SiteManager->show();
    SiteManager->raise();
    SiteManager->activateWindow();
}

void TfrmFTP::NewFolder1Click() { SiteManager->NewFolderClick(); }

void TfrmFTP::NewSite1Click() { SiteManager->NewSiteClick(); }

void TfrmFTP::TypeSetAsyncButtonClick() {
    FtpClient1.SetBinary(true);
    PrepareRequest();
    RunRequest(&TCustomFtpClient::TypeSetAsync);
}

void TfrmFTP::PwdAsyncButtonClick() {
    PrepareRequest();
    RunRequest(&TCustomFtpClient::PwdAsync);
}

void TfrmFTP::CwdAsyncStep(const std::string& folder) {
    FtpClient1.HostDirName = folder;
    PrepareRequest();
    RunRequest(&TCustomFtpClient::CwdAsync);
}

void TfrmFTP::DirAsyncStep() {
    std::error_code ignored;
    std::filesystem::remove(ListingFile(), ignored);
    FtpClient1.HostFileName.clear();
    FtpClient1.LocalFileName = ListingFile().string();
    FtpClient1.SetPassive(session_.PassiveMode);
    PrepareRequest();
    DropMadeRows();
    listingStream_.Start(TreeWalkMode, NameColumn);
    if (!RunRequest(&TCustomFtpClient::DirAsync)) listingStream_.Stop();
}

void TfrmFTP::PrepareTransfer() {
    FtpClient1.HostDirName = DefaultDir();
    FtpClient1.HostFileName = Text(HostFileEdit);
    FtpClient1.LocalFileName = Text(LocalFileEdit);
    FtpClient1.SetBinary(true);
    FtpClient1.SetPassive(session_.PassiveMode);
}

void TfrmFTP::GetAsyncButtonClick() {
    PrepareTransfer();
    RunRequest(&TCustomFtpClient::GetAsync);
}

void TfrmFTP::PutAsyncButtonClick() {
    PrepareTransfer();
    PrepareRequest();
    RunRequest(&TCustomFtpClient::PutAsync);
}

void TfrmFTP::DeleAsyncButtonClick() {
    FtpClient1.HostFileName = Text(HostFileEdit);
    PrepareRequest();
    RunRequest(&TCustomFtpClient::DeleAsync);
}

void TfrmFTP::RmdAsyncButtonClick() {
    FtpClient1.HostFileName = Text(HostFileEdit);
    PrepareRequest();
    RunRequest(&TCustomFtpClient::RmdAsync);
}

void TfrmFTP::MkdAsyncStep(const std::string& name) {
    FtpClient1.HostFileName = name;
    PrepareRequest();
    RunRequest(&TCustomFtpClient::MkdAsync);
}

void TfrmFTP::CDupAsyncStep() {
    HostFileEdit->setText(QString::fromUtf8(DefaultDir()));
    PrepareRequest();
    RunRequest(&TCustomFtpClient::CDupAsync);
}

void TfrmFTP::RenAsyncStep(const std::string& oldName, const std::string& newName) {
    FtpClient1.HostFileName = oldName;
    FtpClient1.LocalFileName = newName;
    PrepareRequest(false);
    RunRequest(&TCustomFtpClient::RenAsync);
}

} // namespace qm::marlgate

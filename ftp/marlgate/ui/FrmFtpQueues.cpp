// The download, upload and delete queues, renames, remote folders made and removed,
// and files dropped on the window from other programs.
#include "ftp/marlgate/ui/FolderDialogs.h"
#include "ftp/marlgate/ui/FrmFtp.h"
#include "ftp/marlgate/ui/FrmFtpStatus.h"
#include "ftp/marlgate/ui/RemoteRow.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileSystemModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QTreeView>
#include <QTreeWidget>

#include <unistd.h>

namespace qm::marlgate {

namespace {
QString U(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
std::string B(const QString& s) { return s.toUtf8().toStdString(); }
} // namespace

bool TfrmFTP::CollectSelectedRemoteFiles() {
    Queue.Clear();
    if (listedFolder_.empty()) return false;
    TransferFolder = listedFolder_;
    std::vector<std::string> names;
    for (int i = 0; i < ListView1->topLevelItemCount(); ++i) {
        auto* row = static_cast<RemoteRow*>(ListView1->topLevelItem(i));
        if (row->isSelected()) names.push_back(row->CommandName());
    }
    Queue.Items = RemoteItems(TransferFolder, names);
    return true;
}

bool TfrmFTP::UseSelectedRemoteFolder() {
    QTreeWidgetItem* node = TreeView2->currentItem();
    if (!node) return false;
    SetDefaultDir(GetNodePath(node));
    return true;
}

void TfrmFTP::CollectDroppedFiles(const std::vector<std::string>& paths) {
    Queue.Clear();
    Queue.Items = LocalItems(paths);
}

void TfrmFTP::StartDownload(const std::string& targetFolder, bool showStatus) {
    if (!CollectSelectedRemoteFiles()) return;
    TransferFolder = targetFolder.back() == '/' ? targetFolder : targetFolder + "/";
    if (showStatus && frmFTPStatus) {
        frmFTPStatus->SetTotalParts(0);
        frmFTPStatus->SetPartsComplete(0);
        frmFTPStatus->show();
        frmFTPStatus->Animate1->SetActive(true);
    }
    queueKind_ = QueueKind::Download;
    Post(WM_NEXTDOWNLOAD);
}

void TfrmFTP::EndTransferStatus() {
    if (!frmFTPStatus) return;
    frmFTPStatus->Animate1->SetActive(false);
    frmFTPStatus->SetTotalParts(0);
    frmFTPStatus->SetPartsComplete(0);
    frmFTPStatus->Label3->clear();
    frmFTPStatus->close();
}

bool TfrmFTP::QueueFinished() {
    if (!Queue.AtEnd()) return false;
    Queue.Clear();
    queueKind_ = QueueKind::None;
    return true;
}

void TfrmFTP::WMNextDownload() {
    if (QueueFinished()) {
        EndTransferStatus();
        SetStatus("Ready");
        RefreshLocalList(); // a resumed download is written in place
        return;
    }
    const QueueItem& item = Queue.Next();
    const std::string target = DownloadTarget(TransferFolder, item.name);
    if (target.empty()) {
        LogError("Not downloaded: the name \"" + item.name + "\" would leave " + TransferFolder);
        Post(WM_NEXTDOWNLOAD);
        return;
    }
    HostFileEdit->setText(U(item.path));
    LocalFileEdit->setText(U(target));
    SetStatus("Downloading " + U(item.name));
    if (frmFTPStatus) {
        frmFTPStatus->SetTotalParts(0);
        frmFTPStatus->SetPartsComplete(0);
        frmFTPStatus->Label3->clear();
        frmFTPStatus->Label5->setText(U(item.name));
        frmFTPStatus->Label6->setText("To " + U(TransferFolder));
    }
    GetAsyncButtonClick();
}

void TfrmFTP::WMNextUpload() {
    if (QueueFinished()) {
        BrowseFolder(TransferFolder);
        return;
    }
    const QueueItem& item = Queue.Next();
    HostFileEdit->setText(U(JoinRemotePath(TransferFolder, item.name)));
    LocalFileEdit->setText(U(item.path));
    PutAsyncButtonClick();
}

void TfrmFTP::Delete2Click() {
    if (!CollectSelectedRemoteFiles()) return;
    const QString question = "Delete " + QString::number(Queue.Items.size()) + " Files from " +
                             U(TransferFolder) + "?";
    if (!Confirm(question)) return;
    queueKind_ = QueueKind::Delete;
    Post(WM_NEXTDELETE);
}

void TfrmFTP::WMNextDelete() {
    if (QueueFinished()) {
        BrowseFolder(TransferFolder);
        return;
    }
    const QueueItem& item = Queue.Next();
    HostFileEdit->setText(U(item.path));
    // An item whose row has gone (the list was filled again) is deleted as a file.
    QTreeWidgetItem* row = ListRowNamed(item.name);
    if (row && row->text(2) == "File Folder") {
        FolderToRemove = FindRemoteNode(item.path);
        RmdAsyncButtonClick();
    } else {
        DeleAsyncButtonClick();
    }
}

void TfrmFTP::WMRemoveFolder() { RmdAsyncButtonClick(); }

void TfrmFTP::HandleQueueDone(TFtpRequest request) {
    using R = TFtpRequest;
    switch (request) {
    case R::ftpReqGet: Post(WM_NEXTDOWNLOAD); break;
    case R::ftpReqPut: Post(WM_NEXTUPLOAD); break;
    case R::ftpReqDele: Post(WM_NEXTDELETE); break;
    case R::ftpReqCDup: Post(WM_REMOVEFOLDER); break;
    case R::ftpReqMkd:
        if (QTreeWidgetItem* node = TreeView2->currentItem()) {
            AddFolderNode(node, {mkdName_, mkdName_});
            node->setExpanded(true);
        }
        break;
    case R::ftpReqRmd:
        for (QTreeWidgetItem* node = CurrentRemoteNode; node && FolderToRemove; node = node->parent()) {
            if (node == FolderToRemove) CurrentRemoteNode = nullptr;
        }
        delete FolderToRemove;
        FolderToRemove = nullptr;
        if (queueKind_ == QueueKind::Delete) Post(WM_NEXTDELETE);
        break;
    case R::ftpReqRen:
        for (int i = 0; i < ListView1->topLevelItemCount(); ++i) {
            auto* row = static_cast<RemoteRow*>(ListView1->topLevelItem(i));
            if (!row->renaming) continue;
            row->Renamed(B(row->text(0)));
        }
        break;
    default: break;
    }
}

void TfrmFTP::Edit2Click() {
    QTreeWidgetItem* row = ListView1->currentItem();
    if (!row) return;
    if (ListIcons->isVisible()) {
        ListIcons->edit(ListIcons->currentIndex());
    } else {
        ListView1->editItem(row, 0);
    }
}

void TfrmFTP::ListView1Edited(QTreeWidgetItem* item) {
    auto* row = static_cast<RemoteRow*>(item);
    if (fillingList_ || row->text(0) == U(row->Caption())) return;
    RestartKeepAlive();
    CurrentRemoteNode = TreeView2->currentItem();
    if (listedFolder_.empty() || row->text(0).isEmpty()) {
        row->RestoreCaption();
        return;
    }
    row->renaming = true;
    RenAsyncStep(JoinRemotePath(listedFolder_, row->CommandName()),
                 JoinRemotePath(listedFolder_, B(row->text(0))));
}

void TfrmFTP::NewFolder2Click() {
    const std::optional<QString> name = TfrmNewFolder::Ask(this);
    if (!name || name->isEmpty()) return;
    Queue.Clear();
    if (!UseSelectedRemoteFolder()) return;
    mkdName_ = B(*name);
    MkdAsyncStep(JoinRemotePath(DefaultDir(), mkdName_));
}

void TfrmFTP::DeleteFolder1Click() {
    QTreeWidgetItem* node = TreeView2->currentItem();
    if (!node) return;
    FolderToRemove = node;
    if (!TfrmDelFolder::Confirm(this, node->text(0)) || node->text(0).trimmed().isEmpty()) {
        FolderToRemove = nullptr;
        return;
    }
    Queue.Clear();
    if (!UseSelectedRemoteFolder()) return;
    CDupAsyncStep();
}

QByteArray TfrmFTP::RemoteDragMark() const {
    return QByteArray::number(static_cast<qint64>(::getpid())) + ":" +
           QByteArray::number(reinterpret_cast<quintptr>(this));
}

void TfrmFTP::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

// Files dropped from outside go to the remote folder the list shows.
void TfrmFTP::dropEvent(QDropEvent* event) {
    std::vector<std::string> paths;
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile()) paths.push_back(B(url.toLocalFile()));
    }
    if (paths.empty()) return;
    event->acceptProposedAction();
    CollectDroppedFiles(paths);
    if (listedFolder_.empty() && !UseSelectedRemoteFolder()) return;
    TransferFolder = listedFolder_.empty() ? DefaultDir() : listedFolder_;
    queueKind_ = QueueKind::Upload;
    Post(WM_NEXTUPLOAD);
}

} // namespace qm::marlgate
